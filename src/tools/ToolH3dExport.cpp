#include "tools/ToolCommands.h"

#include "import/SceneExporter.h"
#include "platform/DataFile.h"
#include "platform/MessageBox.h"
#include "scene3d/Scene3D.h"
#include "tools/ToolOutput.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
void usage(std::FILE* out)
{
    std::fprintf(out,
                 "usage: durvo-tool h3d-export FILE.h3d OUT\n\n"
                 "Writes a scene as a model for other programs: OUT ending in .gltf (with a .bin\n"
                 "beside it) or .glb holds the meshes, the materials' pictures, the cameras, the\n"
                 "lights and the tracks as node animation at 60 frames per second; .obj (with a\n"
                 ".mtl and the pictures beside it) holds the meshes as drawn at frame 0 and the\n"
                 "materials. `durvo-tool h3d-import` reads a .gltf or .glb back to the same scene.\n");
}

// OUT and what the exporter writes beside it: STEM.bin for .gltf; STEM.mtl and STEM_N.jpg for
// each material with a picture for .obj.
std::vector<std::string> writtenNames(const std::string& out, const Scene3D& scene)
{
    std::vector<std::string> names{out};
    const std::size_t dot = out.rfind('.');
    const std::size_t slash = out.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return names;
    std::string extension = out.substr(dot);
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string stem = out.substr(0, dot);
    if (extension == ".gltf") names.push_back(stem + ".bin");
    if (extension == ".obj") {
        names.push_back(stem + ".mtl");
        for (std::size_t i = 0; i < scene.materials.size(); ++i)
            if (!scene.materials[i].jpegData.empty()) names.push_back(stem + "_" + std::to_string(i) + ".jpg");
    }
    return names;
}
}

int runH3dExport(int argc, char** argv)
{
    if (argc >= 1 && (!std::strcmp(argv[0], "--help") || !std::strcmp(argv[0], "-h"))) {
        usage(stdout);
        return 0;
    }
    if (argc != 2 || argv[0][0] == '-' || argv[1][0] == '-') {
        usage(stderr);
        return 2;
    }
    // Only a regular file: a FIFO or a device would block the read.
    const char* reason = nullptr;
    std::FILE* file = openDataFile(argv[0], &reason);
    if (!file) {
        std::fprintf(stderr, "durvo-tool h3d-export: cannot open %s: %s\n", argv[0], reason ? reason : "cannot open it");
        return 2;
    }
    MessageBox::setMode(MessageBox::Mode::Stderr);
    static Scene3D scene;
    scene.loadH3DStream(file, argv[0]);
    std::fclose(file);
    if (scene.loadStatus != 0) return 2;
    // The exporter moves OUT and the files beside it into place by rename: each name is
    // checked first, so that no device, FIFO, folder or link under one is replaced.
    for (const std::string& name : writtenNames(argv[1], scene)) {
        if (const char* problem = AtomicOutput::refusal(name)) {
            std::fprintf(stderr, "durvo-tool h3d-export: cannot write %s: %s\n", name.c_str(), problem);
            return 2;
        }
    }
    SceneExporter exporter;
    std::string why;
    bool fine = exporter.exportFile(scene, argv[1], why);
    for (const std::string& note : exporter.notes) std::fprintf(stderr, "durvo-tool h3d-export: note: %s\n", note.c_str());
    if (!fine) {
        std::fprintf(stderr, "durvo-tool h3d-export: %s\n", why.c_str());
        return 2;
    }
    return 0;
}
