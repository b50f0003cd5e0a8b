/*
 * Runs the tool's h3d-edit command as a child process and checks what it prints and what it leaves
 * on disk. Both tests start from a scene built by the tool itself: a generated 3DS model goes
 * through h3d-import, then h3d-edit adds a light, so a fault in either step is reported before the
 * edits under test. Accepted edits are judged by loading the result with Scene3D and comparing it
 * with the scene before. Refused edits are judged by exit code 2, a one-line reason and an output
 * file whose bytes have not changed.
 */
#include "platform/MessageBox.h"
#include "scene3d/Scene3D.h"
#include "support/TestFiles.h"
#include "support/ThreeDsModel.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
std::string edit(const std::string& arguments)
{
    // The error stream is folded into the captured output, so run.out holds a message whichever
    // stream it went to. Arguments are pasted in unquoted: a blank inside a path or name would
    // split it.
    return std::string(DURVO_TOOL_BINARY) + " h3d-edit " + arguments + " 2>&1";
}

Scene3D load(const std::string& path)
{
    MessageBox::setMode(MessageBox::Mode::Stderr);
    Scene3D scene;
    scene.loadH3D(path.c_str());
    // EXPECT, not ASSERT: gtest's ASSERT needs a void function. After a failed load the caller
    // still gets the scene.
    EXPECT_EQ(scene.loadStatus, 0) << scene.loadError;
    return scene;
}

// A scene of a box face, a moving camera "Camera01" and a light at (5, 5, 5).
std::string sceneFile(const TestDir& dir)
{
    writeBytes(dir.file("box.3ds"), make3ds(0, true));
    CommandResult run = runCommand(std::string(DURVO_TOOL_BINARY) + " h3d-import " + dir.file("box.3ds") + " " +
                                   dir.file("box.h3d") + " 2>&1");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    run = runCommand(edit(dir.file("box.h3d") + " " + dir.file("box.h3d") + " --add-light 5,5,5,1,0,0"));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    return dir.file("box.h3d");
}
}

TEST(ToolH3dEdit, RenamesAddsRemovesAndScales)
{
    TestDir dir;
    const std::string in = sceneFile(dir);
    Scene3D before = load(in);
    ASSERT_EQ(before.lightCount, 1u);
    // Option order does not matter here: --scale stands last, yet the new camera and light keep
    // their given coordinates, and --remove-light 0 takes the old light, not the one being added.
    CommandResult run = runCommand(edit(in + " " + dir.file("out.h3d") +
                                        " --rename box=m_trans --rename Camera01=CameraMain --add-camera Side 0,1,40 0,0,0"
                                        " --remove-light 0 --add-light 1,2,3 --scale 2"));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    Scene3D after = load(dir.file("out.h3d"));
    ASSERT_EQ(after.objectCount, before.objectCount);
    EXPECT_STREQ(after.objects[0].name, "m_trans");
    ASSERT_EQ(after.cameraCount, 2u);
    EXPECT_STREQ(after.cameras[0].name, "CameraMain");
    EXPECT_STREQ(after.cameras[1].name, "Side");
    EXPECT_EQ(after.cameras[1].eye, (std::array<float, 3>{0, 1, 40}));  // added after the scaling
    ASSERT_EQ(after.lightCount, 1u);
    EXPECT_EQ(after.lights[0].position, (std::array<float, 3>{1, 2, 3}));
    // No colour was given, so the light is white.
    EXPECT_EQ(after.lights[0].color, (std::array<float, 3>{1, 1, 1}));
    // Everything the file held is twice as far from the origin, tracks too.
    EXPECT_EQ(after.objects[0].vertices[1].x, 2 * before.objects[0].vertices[1].x);
    EXPECT_EQ(after.objects[0].position, (std::array<float, 3>{2 * before.objects[0].position[0],
                                                               2 * before.objects[0].position[1],
                                                               2 * before.objects[0].position[2]}));
    ASSERT_EQ(after.cameras[0].hasEyeTrack, 1);
    // The import puts this key at (30, 20, 100) and the target's at (0, 15, 0); both double. Roll
    // is an angle and must not.
    EXPECT_EQ(after.cameras[0].eyeKeys[60].position, (std::array<float, 3>{60, 40, 200}));
    EXPECT_EQ(after.cameras[0].targetKeys[60].position, (std::array<float, 3>{0, 30, 0}));
    EXPECT_EQ(after.cameras[0].roll, before.cameras[0].roll);

    // In place: OUT may be FILE.
    run = runCommand(edit(dir.file("out.h3d") + " " + dir.file("out.h3d") + " --remove-camera Side"));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(load(dir.file("out.h3d")).cameraCount, 1u);
}

TEST(ToolH3dEdit, AnEditThatDoesNotApplyWritesNothing)
{
    TestDir dir;
    const std::string in = sceneFile(dir);
    // Three bytes that are no scene: a write of any kind would show.
    writeBytes(dir.file("out.h3d"), {'o', 'l', 'd'});
    // The edits follow IN and OUT on the command line; the reason need only be part of the output.
    // Several cases sit just past a limit: "twelve_chars" has 12 characters against 11, and light
    // 1 does not exist when the single light is number 0.
    struct Case {
        const char* edits;
        const char* reason;
    } cases[] = {
        {"--rename nobody=x", "no object or camera is named \"nobody\""},
        {"--rename box=twelve_chars", "longer than an object's 11 characters"},
        {"--rename box=myCamera", "holds \"Camera\""},
        {"--rename box", "--rename takes OLD=NEW"},
        {"--remove-camera Camera01", "no camera would be left"},
        {"--remove-camera Nobody", "no camera is named \"Nobody\""},
        {"--remove-light 1", "the scene has 1 lights"},
        {"--remove-light -1", "a light's number from 0"},
        {"--add-camera Camera02 0,0,0 0,0,0", "the eye and the target are one point"},
        {"--add-camera Camera02 0,0 1,1,1", "--add-camera takes NAME X,Y,Z X,Y,Z"},
        {"--add-camera Camera02 0,0,0", "needs a name, an eye and a target"},
        {"--add-light 1,2,3,4,0,0", "colour 0 ... 1"},
        {"--add-light 1,2,nan", "--add-light takes X,Y,Z"},
        {"--scale 0", "--scale takes a number"},
        {"--rename Camera01=Side", "the first camera's name must begin with \"Camera\""},
        {"--frob", "unknown option '--frob'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edits);
        CommandResult run = runCommand(edit(in + " " + dir.file("out.h3d") + " " + c.edits));
        EXPECT_EQ(run.exitCode, 2) << run.out;
        EXPECT_NE(run.out.find(c.reason), std::string::npos) << run.out;
        // One newline means the reason stands alone, with no usage text after it.
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
        EXPECT_EQ(readBytes(dir.file("out.h3d")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    }
    CommandResult missing = runCommand(edit(dir.file("none.h3d") + " " + dir.file("out.h3d") + " --scale 2"));
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.out.find("none.h3d: no such file"), std::string::npos) << missing.out;
}
