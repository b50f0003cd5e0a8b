#include "tools/ToolCommands.h"

#include "scene3d/Scene3D.h"
#include "tools/ToolFiles.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
void usage(std::FILE* out)
{
    std::fprintf(out,
                 "usage: durvo-tool h3d-edit FILE OUT [--rename OLD=NEW]... [--remove-camera NAME]...\n"
                 "                           [--remove-light N]... [--add-camera NAME EYE TARGET]...\n"
                 "                           [--add-light POSITION[,R,G,B]]... [--scale S]\n\n"
                 "Changes a scene file to fit a slot of the demo and writes it to OUT (which may\n"
                 "be FILE): --rename gives the objects and cameras named OLD the name NEW (objects\n"
                 "11 characters at most, cameras 23); --remove-camera takes out the cameras of\n"
                 "that name, --remove-light the light of that number (from 0, as `durvo-tool h3d`\n"
                 "lists them); --scale multiplies every coordinate of the file (meshes, pivots,\n"
                 "tracks, cameras, lights); --add-camera and --add-light append a still camera or\n"
                 "point light (EYE, TARGET and POSITION as X,Y,Z in OUT's units, after --scale; the\n"
                 "colour 0 ... 1, white when left out). The edits run in that order. OUT is\n"
                 "written beside itself under a temporary name, read back with the player's\n"
                 "reader and only then renamed; an edit that does not apply gives one line with\n"
                 "the reason and exit code 2, and nothing is written.\n");
}

// The still camera or light to append.
struct AddedCamera {
    std::string name;
    std::array<float, 3> eye, target;
};
struct AddedLight {
    std::array<float, 3> position, colour;
};

// Numbers separated by commas, `count` of them (or `alternative`), all finite.
bool numbers(const char* text, std::size_t count, std::size_t alternative, std::vector<float>& out)
{
    out.clear();
    const char* at = text;
    while (true) {
        char* end = nullptr;
        errno = 0;
        double value = std::strtod(at, &end);
        if (errno || end == at || !std::isfinite(value) || std::fabs(value) > 1e30) return false;
        out.push_back(float(value));
        if (*end == 0) break;
        if (*end != ',') return false;
        at = end + 1;
    }
    return out.size() == count || out.size() == alternative;
}

// What a name field can hold; an object's name may not spell "Camera", by which the reader
// finds the first camera.
const char* nameProblem(const std::string& name, std::size_t limit, bool object)
{
    if (name.empty()) return "is empty";
    if (name.size() > limit) return object ? "is longer than an object's 11 characters" : "is longer than a camera's 23 characters";
    if (name.find('\0') != std::string::npos) return "holds a zero byte";
    if (object && name.find("Camera") != std::string::npos)
        return "holds \"Camera\", the text the reader finds the first camera by";
    return nullptr;
}

// Every coordinate of the scene times s: what is drawn grows about the origin, tracks and
// all (the scale and rotation tracks are factors and angles, which stay).
void scaleScene(Scene3D& scene, float s)
{
    auto scaled = [s](std::array<float, 3>& v) {
        for (float& x : v) x *= s;
    };
    for (SceneObject& object : scene.objects) {
        scaled(object.position);
        for (SceneVertex& v : object.vertices) {
            v.x *= s;
            v.y *= s;
            v.z *= s;
        }
        for (std::array<float, 3>& offset : object.offsets) scaled(offset);
        if (object.hasPositionTrack == 1) {
            for (SceneKey& key : object.keys) scaled(key.position);
        }
    }
    for (SceneCamera& camera : scene.cameras) {
        scaled(camera.eye);
        scaled(camera.target);
        for (SceneKey& key : camera.eyeKeys) scaled(key.position);
        for (SceneKey& key : camera.targetKeys) scaled(key.position);
    }
    for (SceneLight& light : scene.lights) {
        scaled(light.position);
        for (SceneKey& key : light.keys) scaled(key.position);
    }
}

// The edits of one run, in the order they apply.
struct SceneEdits {
    std::vector<std::pair<std::string, std::string>> renames;
    std::vector<std::string> removedCameras;
    std::vector<long> removedLights;
    float scale = 1;
    std::vector<AddedCamera> addedCameras;
    std::vector<AddedLight> addedLights;
};

bool applyEdits(Scene3D& scene, const SceneEdits& edits, std::string& why)
{
    for (const auto& [from, to] : edits.renames) {
        bool found = false;
        for (SceneObject& object : scene.objects) {
            if (from != object.name) continue;
            if (const char* problem = nameProblem(to, sizeof object.name - 1, true)) {
                why = "--rename " + from + "=" + to + ": the object's new name " + problem;
                return false;
            }
            std::memset(object.name, 0, sizeof object.name);
            std::memcpy(object.name, to.data(), to.size());
            found = true;
        }
        for (SceneCamera& camera : scene.cameras) {
            if (from != camera.name) continue;
            if (const char* problem = nameProblem(to, sizeof camera.name - 1, false)) {
                why = "--rename " + from + "=" + to + ": the camera's new name " + problem;
                return false;
            }
            camera.setName(to.c_str());
            found = true;
        }
        if (!found) {
            why = "--rename: no object or camera is named \"" + from + "\"";
            return false;
        }
    }
    for (const std::string& name : edits.removedCameras) {
        std::size_t before = scene.cameras.size();
        std::erase_if(scene.cameras, [&](const SceneCamera& camera) { return name == camera.name; });
        if (scene.cameras.size() == before) {
            why = "--remove-camera: no camera is named \"" + name + "\"";
            return false;
        }
    }
    std::vector<bool> dropLight(scene.lights.size(), false);
    for (long index : edits.removedLights) {
        if (index < 0 || std::size_t(index) >= scene.lights.size()) {
            why = "--remove-light " + std::to_string(index) + ": the scene has " + std::to_string(scene.lights.size()) +
                  " lights, numbered from 0";
            return false;
        }
        dropLight[std::size_t(index)] = true;
    }
    std::vector<SceneLight> kept;
    for (std::size_t i = 0; i < scene.lights.size(); ++i) {
        if (!dropLight[i]) kept.push_back(std::move(scene.lights[i]));
    }
    scene.lights = std::move(kept);
    if (edits.scale != 1) scaleScene(scene, edits.scale);
    for (const AddedCamera& added : edits.addedCameras) {
        if (const char* problem = nameProblem(added.name, 23, false)) {
            why = "--add-camera: the name \"" + added.name + "\" " + problem;
            return false;
        }
        SceneCamera& camera = scene.addCamera(added.name.c_str());
        camera.eye = added.eye;
        camera.target = added.target;
    }
    for (const AddedLight& added : edits.addedLights) {
        SceneLight& light = scene.addLight();
        light.position = added.position;
        light.color = added.colour;
    }
    scene.cameraCount = std::uint32_t(scene.cameras.size());
    scene.lightCount = std::uint32_t(scene.lights.size());
    if (scene.cameras.empty()) {
        why = "no camera would be left, and a scene needs one";
        return false;
    }
    return true;
}

// Reads the command line into edits; false after saying why (exit code 2).
bool parseEdits(int argc, char** argv, const char* paths[2], SceneEdits& edits)
{
    int pathCount = 0;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        int values = arg == "--add-camera" ? 3
                     : arg == "--rename" || arg == "--remove-camera" || arg == "--remove-light" || arg == "--add-light" ||
                             arg == "--scale"
                         ? 1
                         : 0;
        if (values && i + values >= argc) {
            std::fprintf(stderr, "durvo-tool h3d-edit: %s needs %s\n", arg.c_str(),
                         values == 3 ? "a name, an eye and a target" : "a value");
            return false;
        }
        std::vector<float> v, w;
        if (arg == "--rename") {
            std::string pair = argv[++i];
            std::size_t equals = pair.find('=');
            if (equals == std::string::npos || equals == 0) {
                std::fprintf(stderr, "durvo-tool h3d-edit: --rename takes OLD=NEW, not '%s'\n", pair.c_str());
                return false;
            }
            edits.renames.push_back({pair.substr(0, equals), pair.substr(equals + 1)});
        } else if (arg == "--remove-camera") {
            edits.removedCameras.push_back(argv[++i]);
        } else if (arg == "--remove-light") {
            char* end = nullptr;
            errno = 0;
            long index = std::strtol(argv[++i], &end, 10);
            if (errno || end == argv[i] || *end || index < 0 || index > 65535) {
                std::fprintf(stderr, "durvo-tool h3d-edit: --remove-light takes a light's number from 0, not '%s'\n", argv[i]);
                return false;
            }
            edits.removedLights.push_back(index);
        } else if (arg == "--scale") {
            if (!numbers(argv[++i], 1, 1, v) || !(v[0] >= 1e-6f && v[0] <= 1e6f)) {
                std::fprintf(stderr, "durvo-tool h3d-edit: --scale takes a number from 0.000001 to 1000000, not '%s'\n", argv[i]);
                return false;
            }
            edits.scale *= v[0];
        } else if (arg == "--add-camera") {
            std::string name = argv[++i];
            if (!numbers(argv[i + 1], 3, 3, v) || !numbers(argv[i + 2], 3, 3, w)) {
                std::fprintf(stderr, "durvo-tool h3d-edit: --add-camera takes NAME X,Y,Z X,Y,Z, not '%s %s %s'\n", name.c_str(),
                             argv[i + 1], argv[i + 2]);
                return false;
            }
            if (v == w) {
                std::fprintf(stderr, "durvo-tool h3d-edit: --add-camera %s: the eye and the target are one point\n", name.c_str());
                return false;
            }
            edits.addedCameras.push_back({name, {v[0], v[1], v[2]}, {w[0], w[1], w[2]}});
            i += 2;
        } else if (arg == "--add-light") {
            if (!numbers(argv[++i], 3, 6, v) || (v.size() == 6 && !(v[3] >= 0 && v[3] <= 1 && v[4] >= 0 && v[4] <= 1 &&
                                                                    v[5] >= 0 && v[5] <= 1))) {
                std::fprintf(stderr, "durvo-tool h3d-edit: --add-light takes X,Y,Z or X,Y,Z,R,G,B (colour 0 ... 1), not '%s'\n",
                             argv[i]);
                return false;
            }
            if (v.size() == 3) v.insert(v.end(), {1, 1, 1});
            edits.addedLights.push_back({{v[0], v[1], v[2]}, {v[3], v[4], v[5]}});
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "durvo-tool h3d-edit: unknown option '%s'\n", arg.c_str());
            return false;
        } else if (pathCount < 2) {
            paths[pathCount++] = argv[i];
        } else {
            std::fprintf(stderr, "durvo-tool h3d-edit: one scene file and one output file\n");
            return false;
        }
    }
    if (pathCount != 2) {
        usage(stderr);
        return false;
    }
    return true;
}
}

int runH3dEdit(int argc, char** argv)
{
    for (int i = 0; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            usage(stdout);
            return 0;
        }
    }
    const char* paths[2] = {nullptr, nullptr};
    SceneEdits edits;
    if (!parseEdits(argc, argv, paths, edits)) return 2;
    static Scene3D scene;
    if (!ToolFiles::loadScene("h3d-edit", paths[0], scene)) return 2;
    std::string why;
    if (!applyEdits(scene, edits, why) || !ToolFiles::writeScene(scene, paths[1], why)) {
        std::fprintf(stderr, "durvo-tool h3d-edit: %s\n", why.c_str());
        return 2;
    }
    std::fprintf(stderr, "durvo-tool h3d-edit: %s: %u objects, %u materials, %u cameras, %u lights, endFrame %d\n", paths[1],
                 scene.objectCount, scene.materialCount, scene.cameraCount, scene.lightCount, scene.endFrame);
    return 0;
}
