#include "layers2d/LayerFileWriter.h"
#include "support/DemoFixture.h"
#include "support/TestFiles.h"
#include "support/TestJpeg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

// What the inspecting commands are given by mistake or on purpose - a folder, a FIFO, a file
// of another kind, a cut-off image - is refused with the reason on one line and exit code 2,
// never listed as if it were fine, never waited on.
TEST(ToolInput, WhatIsNotAReadableFileOfItsKindExitsTwoWithTheReason)
{
    TestDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_TRUE(writeToneMp3(dir.file("music.mp3"), 1.0));
    const std::vector<std::uint8_t> jpeg = encodeJpeg(makeTestImage(256, 192), 90);
    writeBytes(dir.file("whole.jpg"), jpeg);
    writeBytes(dir.file("cut.jpg"), std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2));
    writeBytes(dir.file("bomb.jpg"), pixelBombJpeg());
    LayerFileWriter junk;
    junk.addRecord(0, "junk", std::vector<std::uint8_t>(200, 0x55));
    junk.addRecord(1, "junk", std::vector<std::uint8_t>(100, 0x00));
    ASSERT_TRUE(junk.writeFile(dir.file("junk.h2d")));
    LayerFileWriter empty;
    ASSERT_TRUE(empty.writeFile(dir.file("empty.h2d")));

    struct Case {
        std::string arguments;
        int exitCode;
        std::string says;  // on standard error, or in the output when the exit code is 0
    };
    const Case cases[] = {
        {"h2d " + dir.path(), 2, "not a regular file"},
        {"h2d " + dir.file("fifo"), 2, "not a regular file"},
        {"h2d " + dir.file("music.mp3"), 2, "it holds no layer record, yet"},
        {"h2d " + dir.file("junk.h2d"), 2, "none of its 2 records holds a JPEG picture"},
        {"h2d-extract " + dir.file("fifo") + " " + dir.file("out"), 2, "not a regular file"},
        {"h2d-pack " + dir.file("x.h2d") + " 0=" + dir.file("fifo"), 2, "not a regular file"},
        {"h2d " + dir.file("empty.h2d"), 0, "{\"recordCount\": 0, \"records\": []}"},
        {"jpeg " + dir.file("cut.jpg"), 2, "truncated: its data ends within row"},
        {"jpeg " + dir.file("bomb.jpg"), 2, "premature end of data segment"},
        {"jpeg " + dir.file("fifo"), 2, "not a regular file"},
        {"jpeg " + dir.path(), 2, "not a regular file"},
        {"jpeg " + dir.file("music.mp3"), 2, "not a JPEG image"},
        {"jpeg " + dir.file("whole.jpg"), 0, "{\"width\": 256, \"height\": 192, \"components\": 3}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // The time limit only keeps a regression (a FIFO opened for reading) from hanging.
        const std::string output = c.exitCode == 0 ? " 2>&1" : " 2>&1 >/dev/null";
        CommandResult run = runCommand("timeout 20 '" DURVO_TOOL_BINARY "' " + c.arguments + output);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        // The reason is the last line (libjpeg may say what it met in a record before it).
        if (c.exitCode != 0) {
            EXPECT_NE(run.out.rfind(c.says), std::string::npos);
            EXPECT_EQ(run.out.find('\n', run.out.rfind(c.says)), run.out.size() - 1) << run.out;
        }
    }
}

// The tools open no window: durvo-tool runs where no display library is installed.
TEST(ToolInput, TheToolLinksNoDisplayLibrary)
{
    CommandResult linked = runCommand(std::string("ldd ") + DURVO_TOOL_BINARY + " 2>&1");
    ASSERT_EQ(linked.exitCode, 0) << linked.out;
    EXPECT_EQ(linked.out.find("libSDL2"), std::string::npos) << linked.out;
}
