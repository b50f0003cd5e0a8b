// The player linked to a sync editor of our own (a local server speaking the protocol), on a
// copy of the build's demo under a private X server, as the README's section on timing with
// a sync tracker says to run it: the editor opens the document rocket-export wrote, serves
// its keys, moves the cursor, pauses, drops the link and saves; the saved script gives the
// same marks and the same trace as the demo's own.
#include "support/TestFiles.h"
#include "support/TestSyncEditor.h"
#include "support/XvfbDisplay.h"
#include "timeline/RowGrid.h"
#include "timeline/ScriptMarks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> result;
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

struct Key {
    std::uint32_t row;
    float value;
    std::uint8_t type;
};

// The editor's side of a document: the keys of each track by name.
std::map<std::string, std::vector<Key>> documentKeys(const std::string& xml)
{
    std::map<std::string, std::vector<Key>> tracks;
    const std::regex tag(R"re(<track name="([^"]+)">|<key row="(\d+)" value="([^"]+)" interpolation="(\d)"/>)re");
    std::string current;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), tag); it != std::sregex_iterator(); ++it) {
        if ((*it)[1].matched) tracks[current = (*it)[1]];
        else tracks[current].push_back({std::uint32_t(std::stoul((*it)[2])), std::stof((*it)[3]), std::uint8_t(std::stoi((*it)[4]))});
    }
    return tracks;
}

// The commands of a README code block that start with `build/`, with build/ made `build`.
std::vector<std::string> readmeCommands(const std::string& section, const std::string& build)
{
    const std::string readme = readText(std::string(DURVO_SOURCE_DIR) + "/README.md");
    const std::size_t at = readme.find(section);
    const std::size_t start = readme.find("```sh\n", at);
    const std::size_t end = readme.find("```", start + 6);
    std::vector<std::string> commands;
    std::istringstream block(readme.substr(start + 6, end - start - 6));
    for (std::string line; std::getline(block, line);) {
        line = line.substr(0, line.find('#'));
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (line.rfind("build/", 0) != 0) continue;
        commands.push_back(std::regex_replace(line, std::regex(R"((^| )build(/| |$))"), "$1" + build + "$2"));
    }
    return commands;
}

class SyncE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        built = DURVO_BUILD_DIR;
        if (!std::filesystem::exists(built + "/escena/actions.bin")) GTEST_SKIP() << "the build made no escena/";
        // A build folder of our own: the programs beside a copy of escena/.
        std::filesystem::create_directories(dir.file("build/escena"));
        std::filesystem::copy(built + "/escena", dir.file("build/escena"), std::filesystem::copy_options::recursive);
        std::filesystem::copy_file(DURVO_BINARY, dir.file("build/durvo"));
        std::filesystem::copy_file(DURVO_TOOL_BINARY, dir.file("build/durvo-tool"));
        xvfb = std::make_unique<XvfbDisplay>(800, 600);
        ASSERT_TRUE(xvfb->ok()) << "Xvfb did not start";
    }

    // Serves the player: answers the requests for tracks with the document's keys, once a
    // connection.
    void serve()
    {
        editor.service();
        const std::vector<std::string> names = editor.requestedTracks();
        if (editor.accepted != served && names.size() == 30) {
            served = editor.accepted;
            for (std::size_t i = 0; i < names.size(); ++i)
                for (const Key& key : document[names[i]])
                    editor.sendRaw(TestSyncEditor::setKey(std::uint32_t(i), key.row, key.value, key.type));
        }
    }
    bool serveUntil(double seconds, const std::function<bool()>& done)
    {
        return waitUntil(seconds, [&] {
            serve();
            return done();
        });
    }
    bool traceHas(const std::string& text)
    {
        for (const std::string& line : lines(trace))
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    TestDir dir;
    std::string built;
    std::unique_ptr<XvfbDisplay> xvfb;
    std::unique_ptr<BackgroundProgram> program;
    TestSyncEditor editor;
    std::map<std::string, std::vector<Key>> document;
    int served = 0;
    std::string trace = dir.file("trace.jsonl");
};
}

TEST_F(SyncE2e, TheReadmesRoundTripThroughAnEditorKeepsTheDemosScript)
{
    const std::vector<std::string> commands = readmeCommands("### Timing with a sync tracker", dir.file("build"));
    ASSERT_EQ(commands.size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        const CommandResult result = runCommand("cd '" + dir.path() + "' && " + commands[i] + " 2>&1");
        ASSERT_EQ(result.exitCode, 0) << commands[i] << "\n" << result.out;
    }
    document = documentKeys(readText(dir.file("demo.rocket")));
    ASSERT_EQ(document.size(), 30u);

    // The player as the README starts it, on the editor's port, with a trace to watch it by.
    std::string play = std::regex_replace(commands[2], std::regex("--sync 1338"), "--sync " + std::to_string(editor.port()));
    std::vector<std::string> argv;
    std::istringstream words(play);
    for (std::string word; words >> word;) argv.push_back(word);
    for (const char* extra : {"--mute", "--no-vsync", "--resolution", "320x200", "--trace"})
        argv.push_back(extra);
    argv.push_back(trace);
    program = std::make_unique<BackgroundProgram>(argv, dir.path(), xvfb->display());
    ASSERT_TRUE(serveUntil(30, [&] { return served == 1 && editor.rowsSent().size() > 3; })) << program->standardError();

    // The cursor on 17.1 (row 512, 30.72 s) while paused: the demo lands on the frame where the
    // first mark of that row fires.
    ScriptMarks marks;
    marks.clear();
    marks.load((built + "/escena/actions.bin").c_str());
    RowGrid grid;
    int first = 0;
    while (first < marks.markCount() && marks.markPosition(first) < grid.rowPosition(512)) ++first;
    ASSERT_EQ(marks.markPosition(first), grid.rowPosition(512)) << "the demo has a mark on 17.1";
    const std::string expected = "\"mark\": " + std::to_string(first) + ", \"event\": " + std::to_string(marks.markEvent(first));
    editor.sendRaw(TestSyncEditor::pause(true));
    editor.sendRaw(TestSyncEditor::setRow(512));
    ASSERT_TRUE(serveUntil(10, [&] { return traceHas(expected); })) << program->standardError();
    std::string landed;
    for (const std::string& line : lines(trace))
        if (line.find(expected) != std::string::npos) landed = line;
    EXPECT_NE(landed.find("\"seek\": true"), std::string::npos) << landed;
    EXPECT_NE(landed.find("\"position\": " + std::to_string(1844 * 2940)), std::string::npos)
        << "frame 1844 is the first past 30.72 s: " << landed;

    // A dropped editor: the demo goes on, and the player is back within a couple of seconds.
    editor.dropClient();
    editor.sendRaw(TestSyncEditor::pause(false));
    ASSERT_TRUE(serveUntil(10, [&] { return served == 2; })) << program->standardError();
    EXPECT_TRUE(program->running());

    editor.sendRaw(TestSyncEditor::saveTracks());
    ASSERT_TRUE(serveUntil(10, [&] { return program->standardError().find("saved the tracks") != std::string::npos; }))
        << program->standardError();
    const std::string saved = dir.file("build/escena");
    EXPECT_EQ(readBytes(saved + "/actions.bin"), readBytes(built + "/escena/actions.bin"));
    EXPECT_EQ(readText(saved + "/actions.txt~"), readText(built + "/escena/actions.txt"));
    program->sendSignal(15);
    program->waitForExit(10);

    // The same events on the same frames: the saved demo's trace is the demo's own.
    const auto traceOf = [&](const std::string& data, const std::string& name) {
        const CommandResult result = runCommand("'" + std::string(DURVO_BINARY) + "' --data '" + data + "' --capture '" +
                                                dir.file(name + ".mkv") + "' --codec ffv1 --resolution 320x200 --jobs 1 --to 30 --trace '" +
                                                dir.file(name + ".jsonl") + "' >/dev/null 2>&1");
        EXPECT_EQ(result.exitCode, 0);
        return readText(dir.file(name + ".jsonl"));
    };
    const std::string own = traceOf(built, "own");
    EXPECT_GT(std::count(own.begin(), own.end(), '\n'), 1500);
    EXPECT_EQ(traceOf(dir.file("build"), "saved"), own);
}

// --watch with a script text saved over the demo's: it is built into the marks at once (and
// into actions.bin), and a text with an error keeps the marks that play.
TEST_F(SyncE2e, WatchBuildsASavedScriptTextAndKeepsTheMarksOnAnError)
{
    const std::string escena = dir.file("build/escena");
    std::vector<std::string> argv = {DURVO_BINARY, "--data", dir.file("build"), "--no-dialog", "--window", "--mute",
                                     "--no-vsync", "--resolution", "320x200", "--watch", "--trace", trace};
    program = std::make_unique<BackgroundProgram>(argv, dir.path(), xvfb->display());
    ASSERT_TRUE(waitUntil(30, [&] { return lines(trace).size() > 5; })) << program->standardError();
    ASSERT_FALSE(traceHas("glow-flash")) << "the demo's first glow flash comes much later";

    // A glow flash on every beat, written beside and renamed in as editors save.
    std::string text = "bpm 125\n";
    for (int bar = 1; bar <= 40; ++bar)
        for (int beat = 1; beat <= 4; ++beat) text += std::to_string(bar) + "." + std::to_string(beat) + " glow-flash\n";
    writeBytes(escena + "/actions.txt.new", std::vector<std::uint8_t>(text.begin(), text.end()));
    std::filesystem::rename(escena + "/actions.txt.new", escena + "/actions.txt");
    ASSERT_TRUE(waitUntil(10, [&] { return traceHas("glow-flash"); })) << program->standardError();
    const CommandResult built = runCommand("'" + std::string(DURVO_TOOL_BINARY) + "' marks-build '" + escena +
                                           "/actions.txt' '" + dir.file("expected.bin") + "'");
    ASSERT_EQ(built.exitCode, 0);
    EXPECT_EQ(readBytes(escena + "/actions.bin"), readBytes(dir.file("expected.bin")));

    const std::string broken = "bpm 125\n1.1 glow-flash\n2.1 no-such-event\n";
    writeBytes(escena + "/actions.txt.new", std::vector<std::uint8_t>(broken.begin(), broken.end()));
    std::filesystem::rename(escena + "/actions.txt.new", escena + "/actions.txt");
    ASSERT_TRUE(waitUntil(10, [&] {
        return program->standardError().find("actions.txt failed: line 3: unknown event 'no-such-event'") != std::string::npos;
    })) << program->standardError();
    EXPECT_EQ(readBytes(escena + "/actions.bin"), readBytes(dir.file("expected.bin"))) << "nothing written";
    const std::size_t count = lines(trace).size();
    EXPECT_TRUE(waitUntil(10, [&] {
        const std::vector<std::string> now = lines(trace);
        for (std::size_t i = count; i < now.size(); ++i)
            if (now[i].find("glow-flash") != std::string::npos) return true;
        return false;
    })) << "the marks that played go on";
    program->sendSignal(15);
    program->waitForExit(10);
}
