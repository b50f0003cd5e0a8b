#include "tools/ToolCommands.h"

#include "import/SceneImporter.h"
#include "scene3d/Scene3D.h"
#include "scene3d/SceneSlots.h"
#include "tools/ToolFiles.h"
#include "tools/ToolOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
void usage(std::FILE* out)
{
    std::fprintf(out,
                 "usage: durvo-tool h3d-import MODEL OUT.h3d [--fps N] [--max-texture N] [--scale S]\n"
                 "                             [--up y|z] [--camera NAME] [--fov DEGREES]\n\n"
                 "Converts a model (glTF, OBJ, 3DS, Collada, FBX, PLY, STL and what else assimp\n"
                 "reads) to a scene file: triangle meshes as objects, node animation sampled to\n"
                 "one key per frame (--fps, default 60), textures as the materials' JPEGs (sides\n"
                 "a power of two up to --max-texture, default 1024), cameras and lights with\n"
                 "their tracks. --scale multiplies every coordinate, --up z turns a z-up model\n"
                 "upright, --camera NAME puts that camera first. A scene is drawn at the field of\n"
                 "view of the demo's slot that shows it (brain.h3d 45 degrees, canuto.h3d 120,\n"
                 "any other 90, by the name of OUT; --fov to say another): cameras of another\n"
                 "field of view, or orthographic ones, move along their line of sight to frame\n"
                 "the model as they did. Lights: point lights stay, spot and area lights become\n"
                 "points, directional and ambient ones shade the plain colours. Notes about what\n"
                 "was dropped or changed go to standard error. The file is written only when it\n"
                 "reads back whole.\n");
}

bool number(const char* text, double low, double high, double& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return !errno && end != text && !*end && value >= low && value <= high;
}

// What the command line asks for.
struct ImportRequest {
    const char* model = nullptr;
    const char* output = nullptr;
    ImportOptions options;
    float fieldOfView = 0;  // 0: the slot's, by the output's name
};

bool takesValue(const std::string& arg)
{
    return arg == "--fps" || arg == "--max-texture" || arg == "--scale" || arg == "--up" || arg == "--camera" || arg == "--fov";
}

// Reads the value of one option that takes one; false after saying why on standard error.
bool readOptionValue(const std::string& arg, const char* text, ImportRequest& request)
{
    double value = 0;
    if (arg == "--fps") {
        if (!number(text, 1, 1000, value) || value != double(int(value))) {
            std::fprintf(stderr, "durvo-tool h3d-import: --fps takes a whole number from 1 to 1000, not '%s'\n", text);
            return false;
        }
        request.options.fps = int(value);
    } else if (arg == "--max-texture") {
        if (!number(text, 1, 4096, value) || value != double(int(value)) || (int(value) & (int(value) - 1))) {
            std::fprintf(stderr, "durvo-tool h3d-import: --max-texture takes a power of two from 1 to 4096, not '%s'\n", text);
            return false;
        }
        request.options.maxTexture = int(value);
    } else if (arg == "--scale") {
        if (!number(text, 1e-6, 1e6, value)) {
            std::fprintf(stderr, "durvo-tool h3d-import: --scale takes a number from 0.000001 to 1000000, not '%s'\n", text);
            return false;
        }
        request.options.scale = float(value);
    } else if (arg == "--up") {
        std::string axis = text;
        if (axis != "y" && axis != "z") {
            std::fprintf(stderr, "durvo-tool h3d-import: --up takes y or z, not '%s'\n", axis.c_str());
            return false;
        }
        request.options.zUp = axis == "z";
    } else if (arg == "--camera") {
        request.options.camera = text;
    } else if (arg == "--fov") {
        if (!number(text, 1, 179, value)) {
            std::fprintf(stderr, "durvo-tool h3d-import: --fov takes degrees from 1 to 179, not '%s'\n", text);
            return false;
        }
        request.fieldOfView = float(value);
    }
    return true;
}

// Returns -1 when the command should run, else the exit code (after --help or a refusal).
int parseArguments(int argc, char** argv, ImportRequest& request)
{
    const char* paths[2] = {nullptr, nullptr};
    int pathCount = 0;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        }
        if (takesValue(arg)) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "durvo-tool h3d-import: %s needs a value\n", arg.c_str());
                return 2;
            }
            if (!readOptionValue(arg, argv[++i], request)) return 2;
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "durvo-tool h3d-import: unknown option '%s'\n", arg.c_str());
            return 2;
        } else if (pathCount < 2) {
            paths[pathCount++] = argv[i];
        } else {
            std::fprintf(stderr, "durvo-tool h3d-import: one model and one output file\n");
            return 2;
        }
    }
    if (pathCount != 2) {
        usage(stderr);
        return 2;
    }
    request.model = paths[0];
    request.output = paths[1];
    request.options.fieldOfView = request.fieldOfView > 0 ? request.fieldOfView : SceneSlots::fieldOfViewFor(request.output);
    return -1;
}
}

int runH3dImport(int argc, char** argv)
{
    ImportRequest request;
    if (int code = parseArguments(argc, argv, request); code >= 0) return code;

    // Refused before the import, which may take long.
    if (const char* problem = AtomicOutput::refusal(request.output)) {
        std::fprintf(stderr, "durvo-tool h3d-import: cannot write %s: %s\n", request.output, problem);
        return 2;
    }
    static Scene3D scene;
    SceneImporter importer;
    std::string why;
    bool fine = importer.importFile(request.model, request.options, scene, why);
    for (const std::string& note : importer.notes) std::fprintf(stderr, "durvo-tool h3d-import: note: %s\n", note.c_str());
    if (!fine) {
        std::fprintf(stderr, "durvo-tool h3d-import: %s\n", why.c_str());
        return 2;
    }
    if (!ToolFiles::writeScene(scene, request.output, why)) {
        std::fprintf(stderr, "durvo-tool h3d-import: %s\n", why.c_str());
        return 2;
    }
    std::fprintf(stderr, "durvo-tool h3d-import: %s: %u objects, %u materials, %u cameras, %u lights, endFrame %d\n",
                 request.output, scene.objectCount, scene.materialCount, scene.cameraCount, scene.lightCount, scene.endFrame);
    return 0;
}
