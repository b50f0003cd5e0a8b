#include "layers2d/LayerFileWriter.h"
#include "support/DemoFixture.h"
#include "support/TestFiles.h"
#include "support/TestJpeg.h"
#include "support/TestScenes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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

// Every command that writes a file replaces only a missing name or a regular file: a device,
// a FIFO, a folder or a link under the name (or under a file written beside it) is refused in
// one line, left as it was, and no temporary stays behind.
TEST(ToolOutput, ANameThatIsNotARegularFileIsRefusedAndLeftAsItIs)
{
    TestDir dir;
    writeBytes(dir.file("script.txt"), {'1', 's', ' ', '4', '\n'});
    const std::string model = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    writeBytes(dir.file("tri.obj"), std::vector<std::uint8_t>(model.begin(), model.end()));
    writeBytes(dir.file("pic.jpg"), encodeJpeg(makeTestImage(16, 16), 90));
    writeScene(makeTestScene(1, 2), dir.file("scene.h3d"));
    ASSERT_EQ(runCommand("'" DURVO_TOOL_BINARY "' h2d-pack " + dir.file("layers.h2d") + " 0=" + dir.file("pic.jpg")).exitCode, 0);
    writeBytes(dir.file("victim"), {'k', 'e', 'e', 'p'});
    const std::string out = dir.file("out");
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);

    // What stands under the name, and what the refusal calls it.
    struct Kind {
        const char* says;
        std::function<bool(const std::string&)> make;
        std::function<bool(const std::string&)> still;
    };
    auto isKind = [](mode_t type) {
        return [type](const std::string& path) {
            struct stat info;
            return lstat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == type;
        };
    };
    const std::string victim = dir.file("victim");
    std::vector<Kind> kinds = {
        {"a FIFO, not a regular file", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }, isKind(S_IFIFO)},
        {"a folder, not a regular file", [](const std::string& p) { return mkdir(p.c_str(), 0755) == 0; }, isKind(S_IFDIR)},
        {"a symbolic link, not a regular file (name the file it points to)",
         [victim](const std::string& p) { return symlink(victim.c_str(), p.c_str()) == 0; }, isKind(S_IFLNK)},
    };
    // A device node of our own (root only): the rename would have swapped it for a file.
    if (geteuid() == 0)
        kinds.push_back({"a device, not a regular file",
                         [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
                         isKind(S_IFCHR)});

    struct Command {
        std::string arguments;
        std::string name;  // the name the refused thing stands under
    };
    const Command commands[] = {
        {"marks-build " + dir.file("script.txt") + " " + out + "/a.bin", out + "/a.bin"},
        {"h2d-pack " + out + "/a.h2d 0=" + dir.file("pic.jpg"), out + "/a.h2d"},
        {"h2d-extract " + dir.file("layers.h2d") + " " + out, out + "/01-slot0-pic.jpg"},
        {"h3d-import " + dir.file("tri.obj") + " " + out + "/a.h3d", out + "/a.h3d"},
        {"h3d-export " + dir.file("scene.h3d") + " " + out + "/a.glb", out + "/a.glb"},
        {"h3d-export " + dir.file("scene.h3d") + " " + out + "/b.gltf", out + "/b.bin"},
        {"h3d-export " + dir.file("scene.h3d") + " " + out + "/c.obj", out + "/c_0.jpg"},
        {"h3d-extract " + dir.file("scene.h3d") + " " + out, out + "/material-0.jpg"},
        {"h3d-edit " + dir.file("scene.h3d") + " " + out + "/e.h3d", out + "/e.h3d"},
    };
    for (const Command& c : commands) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(c.arguments + " over " + kind.says);
            ASSERT_TRUE(kind.make(c.name));
            CommandResult run = runCommand("timeout 20 '" DURVO_TOOL_BINARY "' " + c.arguments + " 2>&1 >/dev/null");
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_EQ(run.out, "durvo-tool " + c.arguments.substr(0, c.arguments.find(' ')) + ": cannot write " + c.name +
                                   ": " + kind.says + "\n");
            EXPECT_TRUE(kind.still(c.name));
            std::size_t entries = 0;
            for (const auto& entry : std::filesystem::directory_iterator(out)) entries += !entry.path().empty();
            EXPECT_EQ(entries, 1u) << "nothing else is written, no temporary is left";
            std::filesystem::remove(c.name);
        }
    }
    EXPECT_EQ(readBytes(victim), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));

    // As a user, /dev/null is refused for what it is, not with "Permission denied".
    if (geteuid() != 0) {
        CommandResult run = runCommand("'" DURVO_TOOL_BINARY "' marks-build " + dir.file("script.txt") + " /dev/null 2>&1");
        EXPECT_EQ(run.out, "durvo-tool marks-build: cannot write /dev/null: a device, not a regular file\n");
    }
}

// Past the file size limit a write fails like any other: the reason, exit code 2, the old
// file kept and no temporary left (the tool does not die of SIGXFSZ).
TEST(ToolOutput, TheFileSizeLimitIsAWriteErrorThatLeavesNoTemporary)
{
    TestDir dir;
    std::string text;
    for (int i = 0; i < 600; ++i) text += "@" + std::to_string(i * 4) + " 4\n";
    writeBytes(dir.file("script.txt"), std::vector<std::uint8_t>(text.begin(), text.end()));
    writeBytes(dir.file("old.bin"), {1, 2, 3, 4, 5, 6, 7, 8});
    // 600 marks are 4,800 bytes; the limit is 1,024.
    CommandResult run = runCommand("bash -c 'ulimit -f 1; exec \"$0\" marks-build \"$1\" \"$2\"' '" DURVO_TOOL_BINARY
                                   "' " + dir.file("script.txt") + " " + dir.file("old.bin") + " 2>&1");
    EXPECT_EQ(run.exitCode, 2) << run.out;
    EXPECT_NE(run.out.find("cannot write " + dir.file("old.bin") + ": File too large (the file size limit, ulimit -f)"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(readBytes(dir.file("old.bin")), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) entries += !entry.path().empty();
    EXPECT_EQ(entries, 2u);
}

// The tools open no window: durvo-tool runs where no display library is installed.
TEST(ToolInput, TheToolLinksNoDisplayLibrary)
{
    CommandResult linked = runCommand(std::string("ldd ") + DURVO_TOOL_BINARY + " 2>&1");
    ASSERT_EQ(linked.exitCode, 0) << linked.out;
    EXPECT_EQ(linked.out.find("libSDL2"), std::string::npos) << linked.out;
}
