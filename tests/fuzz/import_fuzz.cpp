// The import's own readers of outside bytes: texture pictures (PNG, JPEG, TGA, BMP), the
// nesting check of XML, JSON and binary glTF models, and the cameras of a 3DS file. The
// first byte picks the reader.
#include "import/ModelNesting.h"
#include "import/TextureImage.h"
#include "import/ThreeDsCameras.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    if (data[0] & 1) {
        TextureImage image;
        std::string why;
        if (image.decode(data + 1, size - 1, why)) image.fitPowerOfTwo(64);
    } else if (data[0] & 2) {
        std::string why;
        ModelNesting::check(data + 1, size - 1, 8 + data[0] / 4, 4 + data[0] / 8, why);
    } else {
        ThreeDsCameras cameras;
        cameras.parse(data + 1, size - 1);
        for (const ThreeDsCameras::Camera& camera : cameras.cameras) {
            ThreeDsCameras::sample(camera.eyeTrack, 15.5, camera.position);
            ThreeDsCameras::sample(camera.targetTrack, 1e9, camera.target);
        }
    }
    return 0;
}
