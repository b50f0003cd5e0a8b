// libFuzzer target for the scene file reader: any bytes must load as a whole scene or as
// an empty one, without touching memory the scene does not own. A scene that loads is
// also animated, and when the writer can write it, written bytes must read back and
// write again to the same bytes.
#include "platform/MessageBox.h"
#include "scene3d/Scene3D.h"
#include "scene3d/SceneWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
bool loadFromMemory(Scene3D& scene, std::vector<std::uint8_t>& bytes)
{
    std::FILE* file = bytes.empty() ? nullptr : fmemopen(bytes.data(), bytes.size(), "rb");
    scene.loadH3DStream(file, "fuzz.h3d");
    if (file) std::fclose(file);
    return scene.loadStatus == 0;
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool quiet = [] {
        MessageBox::setMode(MessageBox::Mode::Stderr);
        return true;
    }();
    (void)quiet;
    std::vector<std::uint8_t> bytes(data, data + size);
    static Scene3D scene;
    scene = Scene3D();
    if (!loadFromMemory(scene, bytes)) {
        if (!scene.objects.empty() || !scene.cameras.empty() || scene.objectCount != 0) std::abort();
        return 0;
    }
    if (scene.cameraCount == 0 || scene.cameras.size() != scene.cameraCount) std::abort();
    for (int step = 0; step < 3; ++step) scene.advanceFrame();

    Scene3D fresh;
    if (!loadFromMemory(fresh, bytes)) std::abort();
    std::vector<std::uint8_t> written = SceneWriter::toBytes(fresh);
    if (written.empty()) return 0;
    Scene3D again;
    if (!loadFromMemory(again, written)) {
        std::fprintf(stderr, "written scene does not read back: %s\n", again.loadError.c_str());
        std::abort();
    }
    if (SceneWriter::toBytes(again) != written) std::abort();
    return 0;
}
