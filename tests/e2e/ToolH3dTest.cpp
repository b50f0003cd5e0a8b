#include "support/H3dFixture.h"
#include "support/TestFiles.h"
#include "support/TestScenes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

namespace {
std::string tool(const std::string& arguments) { return std::string(DURVO_TOOL_BINARY) + " h3d " + arguments; }

void expectHas(const std::string& out, const std::string& part)
{
    EXPECT_NE(out.find(part), std::string::npos) << part << " in\n" << out;
}
}

TEST(ToolH3d, PrintsTheSceneAsJson)
{
    TestDir dir;
    writeScene(makeTestScene(2, 4), dir.file("scene.h3d"));
    CommandResult run = runCommand(tool(dir.file("scene.h3d")));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    for (const char* part : {"\"objectCount\": 2", "\"cameraCount\": 2", "\"materialCount\": 2", "\"lightCount\": 2",
                             "\"trackKeyCount\": 4", "\"endFrame\": 10",
                             "{\"name\": \"box\", \"vertexCount\": 4, \"faceCount\": 2, \"texCoordCount\": 4, "
                             "\"position\": [1, 2, 3], \"hasPositionTrack\": true, \"hasRotationTrack\": true, "
                             "\"hasScaleTrack\": true, \"materialIndex\": 1}",
                             "{\"name\": \"mat1\", \"width\": 16, \"height\": 8, \"jpegBytes\": ",
                             // Keys past the 4 stored repeat the last one; the track shows what is stored.
                             "{\"name\": \"Camera02\", \"eye\": [50, 50, 50], \"target\": [1, 1, 1], \"roll\": 0, "
                             "\"hasEyeTrack\": true, \"hasTargetTrack\": false, \"eyeTrack\": {\"keys\": 4, \"first\": "
                             "[50, 50, 50], \"last\": [50, 50, 53]}, \"targetTrack\": null}",
                             // A fresh process: the first light draws 41, 18467, 6334, 26500.
                             "\"hasTrack\": true, \"flareSize1Max\": 81, \"flareSize1\": 101, \"flareSize2Max\": 104, "
                             "\"flareSize2\": 84, \"flareSize1Growing\": true, \"flareSize2Growing\": false, \"flareAngle1\": 0, "
                             "\"flareAngle2\": 0, \"flareAngle3\": 0, \"flareSwingUp\": false, \"flareOn\": true, "
                             "\"glowEnabled\": true, \"useGlLight\": false, \"glowRadius\": 120, \"glowIntensity\": 1.2, "
                             "\"track\": {\"keys\": 4, \"first\": "}) {
        expectHas(run.out, part);
    }
    // The roll is printed so that it reads back to the same float.
    expectHas(run.out, "\"roll\": 153.2567");

    // Every stored key with --keys.
    CommandResult keys = runCommand(tool(dir.file("scene.h3d") + " --keys"));
    ASSERT_EQ(keys.exitCode, 0) << keys.out;
    expectHas(keys.out, "\"eyeTrack\": {\"keys\": 4, \"positions\": [[50, 50, 50], [50, 50, 51], [50, 50, 52], "
                        "[50, 50, 53]], \"secondTriples\": [");
}

TEST(ToolH3d, ExtractWritesEachMaterialsJpegUnderFixedNames)
{
    TestDir dir;
    Scene3D scene = makeTestScene(2, 4);
    scene.materials[1].setName("../../escape");  // a name from the file never makes a path
    writeScene(scene, dir.file("scene.h3d"));
    std::filesystem::create_directories(dir.file("out"));
    // A link planted under an output name is refused, never followed.
    writeBytes(dir.file("victim"), {'k', 'e', 'e', 'p'});
    std::filesystem::create_symlink(dir.file("victim"), dir.file("out/material-1.jpg"));
    const std::string extract = std::string(DURVO_TOOL_BINARY) + " h3d-extract " + dir.file("scene.h3d") + " " + dir.file("out");
    CommandResult planted = runCommand(extract + " 2>&1");
    EXPECT_EQ(planted.exitCode, 2) << planted.out;
    EXPECT_NE(planted.out.find("material-1.jpg: a symbolic link"), std::string::npos) << planted.out;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/material-0.jpg")));  // nothing written before the refusal
    EXPECT_EQ(readBytes(dir.file("victim")), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
    std::filesystem::remove(dir.file("out/material-1.jpg"));

    CommandResult run = runCommand(extract);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out, dir.file("out") + "/material-0.jpg\n" + dir.file("out") + "/material-1.jpg\n");
    EXPECT_EQ(readBytes(dir.file("out/material-0.jpg")), scene.materials[0].jpegData);
    EXPECT_EQ(readBytes(dir.file("out/material-1.jpg")), scene.materials[1].jpegData);
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("out"))) entries += !entry.path().empty();
    EXPECT_EQ(entries, 2u);  // no temporary file left
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/../escape"));

    // A folder that does not exist yet is made.
    CommandResult fresh = runCommand(std::string(DURVO_TOOL_BINARY) + " h3d-extract " + dir.file("scene.h3d") + " " +
                                     dir.file("new"));
    EXPECT_EQ(fresh.exitCode, 0);
    EXPECT_EQ(readBytes(dir.file("new/material-1.jpg")), scene.materials[1].jpegData);
}

TEST(ToolH3d, ExtractRefusesWhatItCannotReadWithTwo)
{
    TestDir dir;
    H3dFixture damaged;
    damaged.materialIndex = 5;
    writeBytes(dir.file("bad.h3d"), damaged.bytes());
    writeScene(makeTestScene(1, 4), dir.file("good.h3d"));
    writeBytes(dir.file("plain"), {'x'});
    ASSERT_EQ(mkfifo(dir.file("fifo.h3d").c_str(), 0600), 0);
    struct Case {
        std::string arguments;
        const char* reason;
    };
    const Case cases[] = {
        {dir.file("bad.h3d") + " " + dir.file("out"), "material 5 of 1 materials"},
        {dir.file("fifo.h3d") + " " + dir.file("out"), "not a regular file"},
        {dir.path() + " " + dir.file("out"), "not a regular file"},
        {dir.file("none.h3d") + " " + dir.file("out"), "no such file"},
        {dir.file("good.h3d") + " " + dir.file("plain"), "not a folder"},
        {dir.file("good.h3d"), "usage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        CommandResult run = runCommand("timeout 20 " + std::string(DURVO_TOOL_BINARY) + " h3d-extract " + c.arguments + " 2>&1");
        EXPECT_EQ(run.exitCode, 2) << run.out;
        expectHas(run.out, c.reason);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/material-0.jpg")));
}

TEST(ToolH3d, StepsPrintTheAnimatedState)
{
    TestDir dir;
    writeScene(makeTestScene(1, 11), dir.file("scene.h3d"));
    CommandResult run = runCommand(tool(dir.file("scene.h3d") + " --steps 12"));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // 12 steps of endFrame 10: frames 1 ... 10, 0, 1.
    expectHas(run.out, "\"currentFrame\": 1,");
    expectHas(run.out, "{\"name\": \"Camera01\", \"eye\": [1, 10, 99], \"target\": [0, 2, 0]}");
    expectHas(run.out, "{\"position\": [1, 5, 5]}");
    // Rotation keys (0, 5, 0.25 k) added over the frames shown.
    expectHas(run.out, "{\"name\": \"box\", \"position\": [1, 0.5, -1], \"rotation\": [0, 60, 14]}");
    expectHas(run.out, "{\"name\": \"m_trans\", \"position\": [-4, 0, 1], \"rotation\": [0, 0, 0]}");
}

TEST(ToolH3d, DamagedOrMissingFilesAndBadArgumentsExitWithTwo)
{
    TestDir dir;
    H3dFixture f;
    f.materialIndex = 5;
    writeBytes(dir.file("bad.h3d"), f.bytes());
    CommandResult damaged = runCommand(tool(dir.file("bad.h3d")) + " 2>&1");
    EXPECT_EQ(damaged.exitCode, 2);
    expectHas(damaged.out, "H3D Loading ERROR");
    expectHas(damaged.out, "object 0 \"tri\": material 5 of 1 materials");

    CommandResult missing = runCommand(tool(dir.file("none.h3d")) + " 2>&1");
    EXPECT_EQ(missing.exitCode, 2);
    expectHas(missing.out, "cannot open");
    expectHas(missing.out, "none.h3d: no such file");

    // A FIFO would block an ordinary open; a folder is no scene either.
    ASSERT_EQ(mkfifo(dir.file("fifo.h3d").c_str(), 0600), 0);
    for (const std::string& odd : {dir.file("fifo.h3d"), dir.path()}) {
        CommandResult run = runCommand("timeout 20 " + tool(odd) + " 2>&1");
        EXPECT_EQ(run.exitCode, 2) << odd;
        expectHas(run.out, "not a regular file");
    }

    // A FIFO under a scene's name is refused at once by the commands that read scenes.
    ASSERT_EQ(runCommand("mkfifo '" + dir.file("pipe.h3d") + "'").exitCode, 0);
    for (const std::string& command : {std::string("h3d"), std::string("h3d-export")}) {
        const std::string out = command == "h3d" ? "" : " '" + dir.file("out.glb") + "'";
        CommandResult pipe = runCommand("timeout 20 " + std::string(DURVO_TOOL_BINARY) + " " + command + " '" +
                                        dir.file("pipe.h3d") + "'" + out + " 2>&1");
        EXPECT_EQ(pipe.exitCode, 2) << command;
        expectHas(pipe.out, "not a regular file");
    }

    writeBytes(dir.file("good.h3d"), H3dFixture().bytes());
    for (const char* arguments : {"", " --steps", " --steps -1", " --steps x", " --frobnicate"}) {
        SCOPED_TRACE(arguments);
        CommandResult run = runCommand(tool((*arguments ? dir.file("good.h3d") : std::string()) + arguments) + " 2>&1");
        EXPECT_EQ(run.exitCode, 2) << run.out;
    }
    CommandResult help = runCommand(tool("--help"));
    EXPECT_EQ(help.exitCode, 0);
    expectHas(help.out, "usage: durvo-tool h3d FILE [--steps N] [--keys]");
}
