// durvo-tool's sync editor commands (tracks --list, rocket-export, rocket-import) and the
// check of tracks.txt, run as a demo maker runs them, on copies of our generated escena/.
#include "support/TestFiles.h"

#include "timeline/TrackTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {
// Runs the tool through a shell and judges it by its exit code, by what it prints and by the files
// it leaves. The built escena/ is only read: a test that needs a demo folder takes copies of it
// inside its own TestDir, so no test sees what another one wrote. The round trips use two copies,
// one that rocket-export reads and one that rocket-import writes, with the document as the only
// thing passed between them. The damage tests then hand over faulty input and check that the
// command gives the reason and leaves the folder as it was.
const std::string builtEscena = std::string(DURVO_BUILD_DIR) + "/escena";

// Quotes the binary's path but leaves the arguments to the shell, so a caller can append
// redirections such as 2>&1. Paths among the arguments go through q() first.
std::string tool(const std::string& arguments) { return std::string("'") + DURVO_TOOL_BINARY + "' " + arguments; }
// Makes one shell word of a path with spaces or shell characters; the path itself must hold no
// single quote.
std::string q(const std::string& path) { return "'" + path + "'"; }
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Goes through bytes, so the text is compared exactly as it lies in the file, line ends included.
std::string readText(const std::string& path)
{
    const std::vector<std::uint8_t> bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void writeText(const std::string& path, const std::string& text)
{
    writeBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

class RocketTool : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running. actions.txt stands for the whole
        // folder here: the other files are not looked for.
        if (!std::filesystem::exists(builtEscena + "/actions.txt")) GTEST_SKIP() << "the build made no escena/";
    }
    // A copy of the built demo's escena/ in a folder of its own.
    std::string demoCopy(const std::string& name)
    {
        // Returns the demo folder, not the escena/ in it, because that is what the commands take.
        // The folder has to exist before the copy, which creates only the last level of its
        // target. Without the recursive option, just the files directly in escena/ are copied.
        const std::string folder = dir.file(name);
        std::filesystem::create_directories(folder);
        std::filesystem::copy(builtEscena, folder + "/escena");
        return folder;
    }
    TestDir dir;
};
}

TEST_F(RocketTool, TracksListNamesEveryTrackInTheOrderThePlayerAsks)
{
    const CommandResult result = runCommand(tool("tracks --list"));
    ASSERT_EQ(result.exitCode, 0);
    std::size_t at = 0;
    for (int i = 0; i < TrackTable::trackCount; ++i) {
        // Each search starts where the last name was found, so a name listed too early is missed
        // and the order is tested along with the presence. The spaces on both sides keep a track
        // from matching inside a longer name.
        at = result.out.find(std::string(" ") + TrackTable::info(i)->name + " ", at);
        ASSERT_NE(at, std::string::npos) << TrackTable::info(i)->name;
    }
    // Without --list the command has nothing to do and counts as wrongly called.
    EXPECT_EQ(runCommand(tool("tracks 2>/dev/null")).exitCode, 2);
}

// The demo's own script through the editor's document and back: the same marks file byte for
// byte, and a script text that builds it again.
TEST_F(RocketTool, TheDemosScriptSurvivesExportAndImport)
{
    const std::string from = demoCopy("from");
    const std::string to = demoCopy("to");
    const std::string document = dir.file("demo.rocket");
    CommandResult result = runCommand(tool("rocket-export " + q(from) + " " + q(document) + " 2>&1"));
    ASSERT_EQ(result.exitCode, 0) << result.out;
    EXPECT_FALSE(contains(result.out, "note")) << "every mark of the demo lies on a row: " << result.out;
    const std::string xml = readText(document);
    // 157.6 s x 125 / 60 gives 328.33 beats, and at 8 rows each 2626.67 rows, so 2627 are needed
    // to cover the music.
    EXPECT_TRUE(contains(xml, "<sync rows=\"2627\">")) << "157.6 s of music at 125 bpm, 8 rows a beat";
    // The built escena/ has no tracks.txt, so the document names the track even though no file
    // gives it a key.
    EXPECT_TRUE(contains(xml, "<track name=\"fog:far\">"));

    // The copy arrives with the right marks already in it. Emptying them first means that the
    // comparison below can pass only if the import wrote the file.
    writeText(to + "/escena/actions.bin", "");
    result = runCommand(tool("rocket-import " + q(document) + " " + q(to) + " 2>&1"));
    ASSERT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(readBytes(to + "/escena/actions.bin"), readBytes(builtEscena + "/actions.bin"));
    EXPECT_EQ(readText(to + "/escena/actions.txt~"), readText(builtEscena + "/actions.txt")) << "the old text is kept";
    // The import wrote both a binary and a text. Building the text once more shows that the two
    // say the same.
    result = runCommand(tool("marks-build " + q(to + "/escena/actions.txt") + " " + q(dir.file("rebuilt.bin"))));
    ASSERT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(readBytes(dir.file("rebuilt.bin")), readBytes(builtEscena + "/actions.bin"));
    result = runCommand(tool("check " + q(to)));
    EXPECT_EQ(result.exitCode, 0) << result.out;
}

TEST_F(RocketTool, PictureTracksAndOffRowMarksGoThroughTheDocument)
{
    const std::string from = demoCopy("from");
    // One key for each of the four interpolation names, a value with a fraction and a grid other
    // than the 8 rows a beat used without this file.
    writeText(from + "/escena/tracks.txt", "rows-per-beat 4\nfog:far 0 3000 linear\nfog:far 64 250.5 smooth\n"
                                           "brain:fov 16 45 ramp\ncamera:index 32 2 step\n");
    // 1.1 and 1.1.5 on rows of 4 a beat; 1.1.1 (a tenth of a beat) lies on no row.
    writeText(from + "/escena/actions.txt", "bpm 125\n1.1 scene-brain\n1.1.1 white-flash\n1.1.5+3 camera-1\n");
    // Brings actions.bin in line with the new text, since the copied one still holds the demo's
    // marks.
    ASSERT_EQ(runCommand(tool("marks-build " + q(from + "/escena/actions.txt") + " " + q(from + "/escena/actions.bin")))
                  .exitCode,
              0);
    const std::string document = dir.file("demo.rocket");
    CommandResult result = runCommand(tool("rocket-export " + q(from) + " " + q(document) + " 2>&1"));
    ASSERT_EQ(result.exitCode, 0) << result.out;
    // At 125 bpm a beat lasts 0.48 s, so a tenth of it is 0.048 s. Rows of 4 a beat are 0.12 s
    // apart, which makes row 0 the nearest. This message counts marks from 1.
    EXPECT_TRUE(contains(result.out, "mark 2 (00:00.048) of event:white-flash is not on a row: moved to row 0"))
        << result.out;
    EXPECT_TRUE(contains(readText(document), "<key row=\"64\" value=\"250.5\" interpolation=\"2\"/>"));

    const std::string to = demoCopy("to");
    // The target has no tracks.txt to name the grid, so the option does. Row 64 is beat 16 at 4
    // rows a beat, but would be beat 8 at 8 rows.
    result = runCommand(tool("rocket-import " + q(document) + " " + q(to) + " --rows-per-beat 4 2>&1"));
    ASSERT_EQ(result.exitCode, 0) << result.out;
    const std::string tracks = readText(to + "/escena/tracks.txt");
    for (const char* line : {"rows-per-beat 4\n", "fog:far 0 3000 linear\n", "fog:far 64 250.5 smooth\n",
                             "brain:fov 16 45 ramp\n", "camera:index 32 2 step\n"})
        EXPECT_TRUE(contains(tracks, line)) << line << tracks;
    // White-flash is event 4 and scene-brain is event 6. The third mark shows that an offset of a
    // few samples from a row, here +3, comes back unchanged.
    const std::string script = readText(to + "/escena/actions.txt");
    // The moved mark now shares a sample with scene-brain: event-number order puts it first.
    EXPECT_TRUE(contains(script, "1.1           white-flash\n1.1           scene-brain\n1.1.5+3       camera-1\n"))
        << script;
    EXPECT_EQ(runCommand(tool("check " + q(to))).exitCode, 0);
}

TEST_F(RocketTool, DamagedDocumentsAreRefusedWholeAndWriteNothing)
{
    struct Case {
        const char* xml;
        const char* says;
    };
    // Several texts also break off after their fault, yet the fault met first is the one to be
    // named. 4294967296 is 2^32, which would turn into row 0 if it were cut to 32 bits, and "inf"
    // is a number to common parsers but not a finite one.
    const Case cases[] = {
        {"", "no <sync> element"},
        {"<tracks/>", "not a <sync> document"},
        {"<sync rows=\"-3\"></sync>", "is not a row count"},
        {"<sync rows=\"10\"><tracks><track name=\"fog:far\">", "<track> is not closed"},
        {"<sync rows=\"10\"><tracks></track></sync>", "</track> closes <tracks>"},
        {"<sync rows=\"10\"><tracks><track name=\"fog:far\"><key row=\"1\" value=\"x\" interpolation=\"0\"/>", "not a finite number"},
        {"<sync rows=\"10\"><tracks><track name=\"fog:far\"><key row=\"1\" value=\"inf\" interpolation=\"0\"/>", "not a finite number"},
        {"<sync rows=\"10\"><tracks><track name=\"fog:far\"><key row=\"1\" value=\"1\" interpolation=\"4\"/>", "not 0-3"},
        {"<sync rows=\"10\"><tracks><track name=\"fog:far\"><key row=\"4294967296\" value=\"1\" interpolation=\"0\"/>", "is not a row"},
        {"<sync rows=\"10\"><tracks><track name=\"fog:far\"><key row=\"1\" value=\"1\" interpolation=\"0\"/>"
         "<key row=\"1\" value=\"2\" interpolation=\"0\"/>", "two keys on row 1"},
        {"<sync rows=\"10\"><tracks><track name=\"fog:far\"><key row=1 value=\"1\"/>", "is not quoted"},
        {"<sync rows=\"10\"><tracks><track name=\"a&bogus;\">", "unknown entity"},
        {"<sync rows=\"10\"><tracks><track name=\"fog:far\"", "a tag is not closed"},
    };
    // All cases share one target folder: a refused import changes nothing, so the comparison after
    // the loop covers the whole series.
    const std::string to = demoCopy("to");
    const std::vector<std::uint8_t> marks = readBytes(to + "/escena/actions.bin");
    for (const Case& c : cases) {
        writeText(dir.file("bad.rocket"), c.xml);
        const CommandResult result = runCommand(tool("rocket-import " + q(dir.file("bad.rocket")) + " " + q(to) + " 2>&1"));
        EXPECT_EQ(result.exitCode, 2) << c.xml;
        EXPECT_TRUE(contains(result.out, c.says)) << c.xml << " -> " << result.out;
        EXPECT_TRUE(contains(result.out, "nothing written")) << result.out;
    }
    EXPECT_EQ(readBytes(to + "/escena/actions.bin"), marks);
    // The copy started without this file, so its presence would mean that a refused import had
    // written it.
    EXPECT_FALSE(std::filesystem::exists(to + "/escena/tracks.txt"));

    // Tracks the player does not have are left out with a note; the rest is taken.
    writeText(dir.file("other.rocket"), "<?xml version=\"1.0\"?><sync rows=\"5\"><tracks><track name=\"cam:zoom\" "
                                        "folded=\"1\"><key row=\"2\" value=\"1\" interpolation=\"1\" /></track>"
                                        "<track name=\"flash:white\"><key row=\"3\" value=\"0.5\" interpolation=\"0\"/>"
                                        "</track></tracks><bookmarks/></sync>");
    // The document also carries an XML declaration, an attribute and an element the import has no
    // use for, and a space before "/>"; none of these may make it fail.
    const CommandResult result = runCommand(tool("rocket-import " + q(dir.file("other.rocket")) + " " + q(to) + " 2>&1"));
    ASSERT_EQ(result.exitCode, 0) << result.out;
    EXPECT_TRUE(contains(result.out, "track 'cam:zoom' is not one of the player's; left out")) << result.out;
    // Interpolation 0 in the document is "step" in the text.
    EXPECT_TRUE(contains(readText(to + "/escena/tracks.txt"), "flash:white 3 0.5 step\n"));
}

TEST_F(RocketTool, CheckReportsADamagedTracksFile)
{
    const std::string demo = demoCopy("demo");
    writeText(demo + "/escena/tracks.txt", "fog:far 0 1 step\nfog:farther 0 1 step\nfog:far 0 2 step\n");
    const CommandResult result = runCommand(tool("check " + q(demo)));
    // Exit code 1 means that the check ran and found problems; 2 is for a command that could not
    // do its work.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(contains(result.out, "tracks.txt: problem: line 2: unknown track 'fog:farther'")) << result.out;
    EXPECT_TRUE(contains(result.out, "tracks.txt: problem: line 3: fog:far has a second key on row 0")) << result.out;
    EXPECT_TRUE(contains(result.out, "the player plays without the picture's tracks")) << result.out;
    // The export refuses it too, rather than give the editor half the tracks.
    EXPECT_EQ(runCommand(tool("rocket-export " + q(demo) + " " + q(dir.file("x.rocket")) + " 2>/dev/null")).exitCode, 2);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.rocket")));
}
