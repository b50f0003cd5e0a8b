#include "platform/MessageBox.h"
#include "support/TestFiles.h"
#include "support/TestScenes.h"
#include "viewer/ScenePreview.h"

#include <gtest/gtest.h>

TEST(ScenePreview, KeysChooseCamerasPauseAndStep)
{
    MessageBox::setMode(MessageBox::Mode::Stderr);
    TestDir dir;
    writeScene(makeTestScene(2, 11), dir.file("scene.h3d"));
    ScenePreview preview;
    std::string why;
    ASSERT_TRUE(preview.load(dir.file("scene.h3d"), why)) << why;
    // It starts on frame 0's keys.
    EXPECT_EQ(preview.model().objects[0].position, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(preview.model().cameras[0].eye, (std::array<float, 3>{0, 10, 100}));
    EXPECT_EQ(preview.camera(), 0);
    EXPECT_TRUE(preview.key(ScenePreview::keyC));
    EXPECT_EQ(preview.camera(), 1);
    preview.key(ScenePreview::keyC);
    EXPECT_EQ(preview.camera(), 0);  // wraps after the last camera
    // Number keys count the cameras from 0, as the overlay shows them.
    preview.key('1');
    EXPECT_EQ(preview.camera(), 1);
    preview.key('9');  // no camera 9: unchanged
    EXPECT_EQ(preview.camera(), 1);
    preview.key('0');
    EXPECT_EQ(preview.camera(), 0);
    preview.key('1');
    EXPECT_FALSE(preview.key('X'));

    for (int i = 0; i < 3; ++i) preview.tick();
    EXPECT_EQ(preview.model().currentFrame, 3.0f);
    preview.key(ScenePreview::keySpace);
    EXPECT_TRUE(preview.paused());
    preview.tick();
    EXPECT_EQ(preview.model().currentFrame, 3.0f);

    // One step on and one back give the state of frame 3 again, rotation included.
    const SceneObject& box = preview.model().objects[0];
    std::array<float, 3> rotation = box.rotation, position = box.position;
    float x = box.vertices[1].x;
    std::array<float, 3> eye = preview.model().cameras[0].eye;
    preview.key(ScenePreview::keyRight);
    EXPECT_EQ(preview.model().currentFrame, 4.0f);
    EXPECT_NE(box.rotation, rotation);
    preview.key(ScenePreview::keyLeft);
    EXPECT_EQ(preview.model().currentFrame, 3.0f);
    EXPECT_EQ(box.rotation, rotation);
    EXPECT_EQ(box.position, position);
    EXPECT_EQ(box.vertices[1].x, x);
    EXPECT_EQ(preview.model().cameras[0].eye, eye);
    // Back from frame 0 goes to the last frame, as the loop would.
    for (int i = 0; i < 3; ++i) preview.stepBack();
    EXPECT_EQ(preview.model().currentFrame, 0.0f);
    preview.stepBack();
    EXPECT_EQ(preview.model().currentFrame, 10.0f);

    ScenePreview missing;
    EXPECT_FALSE(missing.load(dir.file("none.h3d"), why));
    EXPECT_NE(why.find("none.h3d: no such file"), std::string::npos) << why;
    // A FIFO is refused at once instead of blocking the preview.
    ASSERT_EQ(runCommand("mkfifo '" + dir.file("pipe.h3d") + "'").exitCode, 0);
    EXPECT_FALSE(missing.load(dir.file("pipe.h3d"), why));
    EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
}
