#include "import/ThreeDsCameras.h"
#include "support/ThreeDsModel.h"

#include <gtest/gtest.h>

// A camera object met inside another camera's keyframer node grows the camera list while
// that node's tracks are still to come: they must land on the camera the header named.
TEST(ThreeDsCameras, TracksAfterAnotherCameraObjectReachTheirCamera)
{
    std::vector<std::uint8_t> bytes = make3ds(0, true, true);
    ThreeDsCameras reader;
    ASSERT_TRUE(reader.parse(bytes.data(), bytes.size()));
    ASSERT_EQ(reader.cameras.size(), 2u);
    const ThreeDsCameras::Camera& first = reader.cameras[0];
    EXPECT_EQ(first.name, "Camera01");
    ASSERT_EQ(first.eyeTrack.frames, (std::vector<std::uint32_t>{0, 30}));
    EXPECT_EQ(first.eyeTrack.values[1], (std::array<float, 3>{30, -100, 20}));
    EXPECT_EQ(first.targetTrack.frames.size(), 2u);
    EXPECT_TRUE(reader.cameras[1].eyeTrack.frames.empty());
    EXPECT_EQ(reader.lastFrame, 30u);
}
