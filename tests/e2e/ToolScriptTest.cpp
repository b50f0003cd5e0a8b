// durvo-tool's script commands (events, marks --text, marks-build) and its check of a demo
// folder, run as a demo maker runs them, on our own generated escena/ and on broken copies.
#include "support/TestFiles.h"
#include "support/TestJpeg.h"
#include "support/TestMp3.h"

#include "layers2d/LayerFileWriter.h"
#include "scene3d/Scene3D.h"
#include "scene3d/SceneWriter.h"
#include "timeline/EventNames.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <sys/stat.h>

namespace {
const std::string builtEscena = std::string(DURVO_BUILD_DIR) + "/escena";

std::string tool(const std::string& arguments) { return std::string("'") + DURVO_TOOL_BINARY + "' " + arguments; }

std::string q(const std::string& path) { return "'" + path + "'"; }

CommandResult errorsOf(const std::string& arguments) { return runCommand(tool(arguments) + " 2>&1 >/dev/null"); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

class ScriptTool : public testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text)
    {
        writeBytes(dir.file(name), std::vector<std::uint8_t>(text.begin(), text.end()));
        return dir.file(name);
    }
    static void needEscena()
    {
        if (!std::filesystem::exists(builtEscena + "/actions.txt")) GTEST_SKIP() << "the build made no escena/";
    }

    TestDir dir;
};

TEST_F(ScriptTool, EventsListsTheNamesTheTraceAndTheTextUse)
{
    CommandResult result = runCommand(tool("events"));
    ASSERT_EQ(result.exitCode, 0);
    std::size_t start = 0;
    for (int event = 0; event < namedEventCount; ++event) {
        const std::size_t end = result.out.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = result.out.substr(start, end - start);
        char number[4];
        std::snprintf(number, sizeof number, "%2d", event);
        EXPECT_EQ(line.substr(0, 4 + std::strlen(eventName(event)->name)), std::string(number) + "  " + eventName(event)->name);
        EXPECT_TRUE(contains(line, eventName(event)->description)) << line;
        start = end + 1;
    }
    EXPECT_EQ(start, result.out.size());
}

TEST_F(ScriptTool, MarksWarnsAboutOrderUnknownEventsAndACutOffRecord)
{
    writeBytes(dir.file("actions.bin"),
               ByteWriter().u32(176400).i32(4).u32(100).i32(0).u32(200).i32(25).u32(300).i32(-7).zeros(5).data);
    CommandResult errors = errorsOf("marks " + q(dir.file("actions.bin")));
    EXPECT_EQ(errors.exitCode, 0);
    for (const char* says : {"mark 1 at 00:00.000 (@100) comes before mark 0", "unknown event 25", "unknown event -7",
                             "the last 5 bytes are a cut-off record"})
        EXPECT_TRUE(contains(errors.out, says)) << says << "\n" << errors.out;
    CommandResult json = runCommand(tool("marks " + q(dir.file("actions.bin")) + " 2>/dev/null"));
    EXPECT_TRUE(contains(json.out, R"({"position": 176400, "event": 4, "eventName": "white-flash"})")) << json.out;
    EXPECT_TRUE(contains(json.out, R"({"position": 200, "event": 25, "eventName": null})")) << json.out;

    // A file that is no marks file at all: the first warnings say so, then a count.
    ByteWriter noise;
    for (int i = 0; i < 300; ++i) noise.u32(std::uint32_t(1000 - i)).i32(100 + i);
    writeBytes(dir.file("noise.bin"), noise.data);
    CommandResult flood = errorsOf("marks " + q(dir.file("noise.bin")));
    EXPECT_EQ(std::count(flood.out.begin(), flood.out.end(), '\n'), 51) << flood.out;
    EXPECT_TRUE(contains(flood.out, "more warnings\n")) << flood.out;
}

TEST_F(ScriptTool, BuildWritesTheMarksOrNothingAtAll)
{
    const std::string text = write("script.txt", "# flashes\nbpm 125\n1.1 scene-brain\n2.1 4\n2.1+1 camera-2\n");
    const std::string out = dir.file("actions.bin");
    CommandResult result = runCommand(tool("marks-build " + q(text) + " " + q(out)));
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(readBytes(out), ByteWriter().u32(0).i32(6).u32(338688).i32(4).u32(338692).i32(2).data);

    // A script with errors leaves the old file as it was and no temporary file behind.
    const std::string bad = write("bad.txt", "1s 4\n0.5s 4\n2s flash\n");
    CommandResult errors = errorsOf("marks-build " + q(bad) + " " + q(out));
    EXPECT_EQ(errors.exitCode, 2);
    EXPECT_TRUE(contains(errors.out, bad + ":2: error: '0.5s' (@88200) is out of order")) << errors.out;
    EXPECT_TRUE(contains(errors.out, bad + ":3: error: unknown event 'flash'")) << errors.out;
    EXPECT_EQ(readBytes(out), ByteWriter().u32(0).i32(6).u32(338688).i32(4).u32(338692).i32(2).data);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"script.txt", "bad.txt", "actions.bin"}));

    // Notes are capped as errors are: the first ones, then a count of the rest.
    std::string rounded;
    for (int i = 0; i < 200; ++i) rounded += std::to_string(i + 1) + ".00001s 4\n";
    CommandResult notes = errorsOf("marks-build " + q(write("rounded.txt", rounded)) + " " + q(dir.file("r.bin")));
    EXPECT_EQ(notes.exitCode, 0);
    EXPECT_EQ(std::count(notes.out.begin(), notes.out.end(), '\n'), 51) << notes.out;
    EXPECT_TRUE(contains(notes.out, dir.file("rounded.txt") + ": 150 more notes\n")) << notes.out;

    const struct {
        std::string arguments;
        std::string named;
    } refused[] = {
        {"marks-build " + q(dir.file("none.txt")) + " " + q(out), dir.file("none.txt")},
        {"marks-build " + q(text) + " " + q(dir.file("no/such/dir.bin")), dir.file("no/such/dir.bin")},
        {"marks-build " + q(text) + " " + q(out) + " --music " + q(dir.file("none.mp3")), dir.file("none.mp3")},
        {"marks-build " + q(text), "usage"},
        {"marks-build " + q(text) + " " + q(text), "the script itself"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.arguments);
        CommandResult r = errorsOf(c.arguments);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(contains(r.out, c.named)) << r.out;
    }
}

TEST_F(ScriptTool, BuildWithMusicTakesItsRateAndRefusesMarksPastItsEnd)
{
    ASSERT_TRUE(makeSweepMp3(dir.file("one.mp3"), 48000, 2, 48000)) << "lame failed";
    const std::string text = write("script.txt", "0.5s 4\n2s 4\n");
    CommandResult errors = errorsOf("marks-build " + q(text) + " " + q(dir.file("a.bin")) + " --music " + q(dir.file("one.mp3")));
    EXPECT_EQ(errors.exitCode, 2);
    EXPECT_TRUE(contains(errors.out, text + ":2: error: '2s' (00:02.000) is at or past the end of the music (00:01.000)"))
        << errors.out;
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.bin")));

    write("script.txt", "0.5s 4\n");
    ASSERT_EQ(runCommand(tool("marks-build " + q(text) + " " + q(dir.file("a.bin")) + " --music " + q(dir.file("one.mp3")))).exitCode, 0);
    EXPECT_EQ(readBytes(dir.file("a.bin")), ByteWriter().u32(96000).i32(4).data);
}

TEST_F(ScriptTool, OurScriptGoesToTextAndBackByteForByte)
{
    needEscena();
    const std::vector<std::uint8_t> actions = readBytes(builtEscena + "/actions.bin");
    CommandResult text = runCommand(tool("marks --text " + q(builtEscena + "/actions.bin") + " 2>&1 > " + q(dir.file("a.txt"))));
    ASSERT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.out, "");  // no warnings about our own marks
    CommandResult built = runCommand(tool("marks-build " + q(dir.file("a.txt")) + " " + q(dir.file("a.bin")) + " 2>&1"));
    ASSERT_EQ(built.exitCode, 0) << built.out;
    EXPECT_EQ(readBytes(dir.file("a.bin")), actions);

    // The generator's own text, on its beat grid, against its music, without a note.
    CommandResult generated = runCommand(tool("marks-build " + q(builtEscena + "/actions.txt") + " " + q(dir.file("b.bin")) +
                                              " --music " + q(builtEscena + "/ozone.mp3") + " 2>&1 >/dev/null"));
    ASSERT_EQ(generated.exitCode, 0) << generated.out;
    EXPECT_EQ(generated.out, "");
    EXPECT_EQ(readBytes(dir.file("b.bin")), actions);
}

TEST_F(ScriptTool, CheckFindsOurDemoClean)
{
    needEscena();
    CommandResult result = runCommand(tool("check " + q(DURVO_BUILD_DIR) + " 2>&1"));
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_TRUE(contains(result.out, "/escena: no problems (76 marks, music 02:37.600 at 44100 Hz")) << result.out;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << result.out;
}

TEST_F(ScriptTool, CheckNamesEveryMissingFileAndWhatThePlayerDoes)
{
    std::filesystem::create_directories(dir.file("demo/escena"));
    CommandResult result = runCommand(tool("check " + q(dir.file("demo")) + " 2>/dev/null"));
    EXPECT_EQ(result.exitCode, 1);
    const std::string escena = dir.file("demo/escena/");
    for (const char* name : {"actions.bin", "ozone.mp3", "load.h2d", "logos.h2d", "logox.h2d", "gauss.h2d", "prova.h3d",
                             "brain.h3d", "canuto.h3d", "raw1.dat", "raw2.dat", "raw3.dat"})
        EXPECT_TRUE(contains(result.out, escena + name + ": problem: no such file")) << name << "\n" << result.out;
    EXPECT_TRUE(contains(result.out, "logos.h2d: problem: no such file; the player shows \"H2D Scene File Not Founde.\""));
    EXPECT_TRUE(contains(result.out, "raw1.dat: problem: no such file; the player says nothing and draws that flare black"));
    EXPECT_TRUE(contains(result.out, "demo/escena: 12 problems, 0 notes")) << result.out;

    // A FIFO under a data name is refused without waiting for a writer.
    ASSERT_EQ(::mkfifo(dir.file("demo/escena/actions.bin").c_str(), 0600), 0);
    CommandResult fifo = runCommand("timeout 20 " + tool("check " + q(dir.file("demo")) + " 2>/dev/null"));
    EXPECT_EQ(fifo.exitCode, 1);
    EXPECT_TRUE(contains(fifo.out, escena + "actions.bin: problem: not a regular file")) << fifo.out;

    EXPECT_EQ(runCommand(tool("check " + q(dir.file("nothing")) + " 2>/dev/null")).exitCode, 2);
    EXPECT_EQ(runCommand(tool("check 2>/dev/null")).exitCode, 2);
}

TEST_F(ScriptTool, CheckReportsOneFaultOfEachKind)
{
    needEscena();
    const std::string escena = dir.file("demo/escena");
    std::filesystem::create_directories(escena);
    std::filesystem::copy(builtEscena, escena, std::filesystem::copy_options::recursive);
    const auto file = [&](const char* name) { return escena + "/" + name; };

    // The marks: one out of order, an unknown event, one past the end, a cut-off record.
    std::vector<std::uint8_t> marks = readBytes(file("actions.bin"));
    const std::vector<std::uint8_t> extra = ByteWriter().u32(100).i32(4).u32(200).i32(25).u32(0xFFFFFF00u).i32(4).zeros(3).data;
    marks.insert(marks.end(), extra.begin(), extra.end());
    writeBytes(file("actions.bin"), marks);

    // The logo row: a picture of 100 x 60, a record for slot 12, no picture for slot 5.
    LayerFileWriter row;
    row.addRecord(0, "odd", encodeJpeg(makeTestImage(100, 60)));
    for (int slot = 1; slot <= 4; ++slot) row.addRecord(slot, "logo", encodeJpeg(makeTestImage(64, 64)));
    row.addRecord(12, "stray", encodeJpeg(makeTestImage(64, 64)));
    ASSERT_TRUE(row.writeFile(file("logos.h2d")));
    // Cut off in the middle of a picture.
    std::vector<std::uint8_t> logox = readBytes(file("logox.h2d"));
    logox.resize(logox.size() / 2);
    writeBytes(file("logox.h2d"), logox);
    LayerFileWriter glow;
    glow.addRecord(0, "glow", ByteWriter().text("not a picture").data);
    ASSERT_TRUE(glow.writeFile(file("gauss.h2d")));
    writeBytes(file("raw2.dat"), encodeJpeg(makeTestImage(100, 100)));
    std::filesystem::remove(file("raw1.dat"));

    // Scenes without what the director names: brain_b, m_trans, prova's lights 5 and 6, and
    // the tube's cameras 1 and 2, which the script selects while the tube shows.
    const auto rewrite = [&](const char* name, auto change) {
        auto scene = std::make_unique<Scene3D>();
        scene->loadH3D(file(name).c_str());
        ASSERT_EQ(scene->loadStatus, 0) << name;
        change(*scene);
        std::string why;
        ASSERT_TRUE(SceneWriter::writeFile(*scene, file(name), &why)) << why;
    };
    rewrite("brain.h3d", [](Scene3D& s) {
        for (SceneObject& o : s.objects)
            if (!std::strcmp(o.name, "brain_b")) std::strcpy(o.name, "brain_x");
    });
    rewrite("prova.h3d", [](Scene3D& s) {
        for (SceneObject& o : s.objects)
            if (!std::strcmp(o.name, "m_trans")) std::strcpy(o.name, "m_other");
        s.lights.resize(5);
        s.lightCount = 5;
    });
    rewrite("canuto.h3d", [](Scene3D& s) {
        s.cameras.resize(1);
        s.cameraCount = 1;
    });

    CommandResult result = runCommand(tool("check " + q(dir.file("demo")) + " 2>/dev/null"));
    EXPECT_EQ(result.exitCode, 1);
    const struct {
        const char* file;
        const char* says;
    } expected[] = {
        {"actions.bin", "mark 76 at 00:00.000 (@100) comes before mark 75"},
        {"actions.bin", "mark 77 at 00:00.001 (@200) has the unknown event 25"},
        {"actions.bin", "mark 78 at 405:47.885 (@4294967040) is at or past the end of the music at 02:37.600"},
        {"actions.bin", "the last 3 bytes are a cut-off record"},
        {"logos.h2d", "record 1 (slot 0), the logo row's first logo is 100 x 60, sides that are not powers of two"},
        {"logos.h2d", "record 6 (slot 12) names no slot of 0-9; the player skips it"},
        {"logos.h2d", "has no picture for slot 5 (the logo row's logo 6); the player draws a plain quad in its place"},
        {"logox.h2d", "is damaged: record 1 of 4 is cut short"},
        {"logox.h2d", "has no picture for slot 0 (the big logo); the player draws nothing there"},
        {"gauss.h2d", "record 1 (slot 0), the glow flash's picture is not a readable JPEG image"},
        {"raw1.dat", "no such file"},
        {"raw2.dat", "the flare picture is 100 x 100, sides that are not powers of two"},
        {"brain.h3d", "has no object \"brain_b\""},
        {"prova.h3d", "has no object \"m_trans\""},
        {"prova.h3d", "has 5 lights, no light 5"},
        {"prova.h3d", "has 5 lights, no light 6"},
        {"canuto.h3d", "has 1 camera, but the script shows the tube scene through camera 1 from mark "},
        {"canuto.h3d", "has 1 camera, but the script shows the tube scene through camera 2 from mark "},
    };
    for (const auto& e : expected)
        EXPECT_TRUE(contains(result.out, file(e.file) + ": problem: " + e.says)) << e.file << ": " << e.says << "\n"
                                                                                << result.out;
    // Nothing else (the cut-off layer file loses all four slots): the music, the loading
    // picture and raw3 are still fine.
    EXPECT_TRUE(contains(result.out, file("actions.txt") + ": note: gives other marks than actions.bin")) << result.out;
    EXPECT_TRUE(contains(result.out, "demo/escena: 21 problems, 1 note")) << result.out;
}
}
