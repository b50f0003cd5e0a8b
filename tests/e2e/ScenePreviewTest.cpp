#include "support/TestFiles.h"
#include "support/TestScenes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {
std::string durvo(const std::string& arguments)
{
    return std::string(DURVO_BINARY) + " --data " + DURVO_BUILD_DIR + " " + arguments + " 2>&1";
}

std::vector<std::string> lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}
}

TEST(ScenePreviewCapture, CapturesOneLoopAndAppliesObjectAttributes)
{
    TestDir dir;
    writeScene(makeTestScene(2, 11), dir.file("scene.h3d"));
    std::string scene = " --scene " + dir.file("scene.h3d") + " --resolution 320x200";
    CommandResult run = runCommand(durvo(scene + " --capture " + dir.file("frames/") + " --frame-hashes " + dir.file("a.txt")));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // endFrame 10: one loop is 11 steps, 11 frames at 60 a second.
    std::vector<std::string> plain = lines(dir.file("a.txt"));
    EXPECT_EQ(plain.size(), 11u);
    EXPECT_GT(std::set<std::string>(plain.begin(), plain.end()).size(), 1u);  // it moves
    EXPECT_FALSE(readBytes(dir.file("frames/frame_000010.png")).empty());
    EXPECT_FALSE(readBytes(dir.file("frames/audio.wav")).empty());

    run = runCommand(durvo(scene + " --render-type box=1 --hidden-type m_trans=1 --capture " + dir.file("frames2/") +
                           " --frame-hashes " + dir.file("b.txt") + " --to 0.05"));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::vector<std::string> hidden = lines(dir.file("b.txt"));
    ASSERT_EQ(hidden.size(), 3u);
    EXPECT_NE(hidden[0], plain[0]);

    // Shown as a slot of the demo shows it: --as, or the slot the file's name gives (brain: 45
    // degrees and its objects as lines), against no slot at all.
    std::filesystem::copy_file(dir.file("scene.h3d"), dir.file("brain.h3d"));
    std::vector<std::string> hashes[2];
    for (int k = 0; k < 2; ++k) {
        std::string which = k ? " --scene " + dir.file("brain.h3d") : scene + " --as brain";
        std::string out = dir.file("slot" + std::to_string(k) + ".txt");
        run = runCommand(durvo(which + " --resolution 320x200 --capture " + dir.file("slot" + std::to_string(k) + "/") +
                               " --frame-hashes " + out + " --to 0.05"));
        ASSERT_EQ(run.exitCode, 0) << run.out;
        hashes[k] = lines(out);
    }
    EXPECT_EQ(hashes[0], hashes[1]);
    ASSERT_FALSE(hashes[0].empty());
    EXPECT_NE(hashes[0][0], plain[0]);

    for (const char* bad : {" --render-type nobody=2", " --render-type box", " --render-type box=x"}) {
        SCOPED_TRACE(bad);
        CommandResult r = runCommand(durvo(scene + bad + " --capture " + dir.file("frames3/")));
        EXPECT_EQ(r.exitCode, 2) << r.out;
    }
    // The scene's capture is the demo's: --mute leaves the sound track out, the options of
    // the demo's timeline are refused.
    run = runCommand(durvo(scene + " --capture " + dir.file("muted/") + " --mute --to 0.05"));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_FALSE(readBytes(dir.file("muted/frame_000002.png")).empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("muted/audio.wav")));
    for (const char* refused : {" --jobs 2", " --trace t.jsonl", " --print-segments"}) {
        CommandResult r = runCommand(durvo(scene + " --capture " + dir.file("f5/") + refused));
        EXPECT_EQ(r.exitCode, 2) << refused;
        EXPECT_NE(r.out.find("a capture of a scene"), std::string::npos) << r.out;
    }

    CommandResult alone = runCommand(durvo("--render-type box=2"));
    EXPECT_EQ(alone.exitCode, 2);
    EXPECT_NE(alone.out.find("need --scene"), std::string::npos) << alone.out;
    CommandResult missing = runCommand(durvo("--scene " + dir.file("none.h3d") + " --capture " + dir.file("f4/")));
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.out.find("none.h3d"), std::string::npos) << missing.out;
}
