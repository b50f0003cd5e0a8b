#include "tools/ToolCommands.h"

#include "platform/FileReplace.h"
#include "scene3d/Scene3D.h"
#include "tools/Json.h"
#include "tools/ToolFiles.h"
#include "tools/ToolOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
void usage(std::FILE* out)
{
    std::fprintf(out,
                 "usage: durvo-tool h3d FILE [--steps N] [--keys]\n\n"
                 "Prints a scene file as JSON: counts, objects, materials (name, picture size),\n"
                 "cameras with their tracks, and lights with their tracks and flare state (as\n"
                 "the player gives it to a scene it loads first). A track shows its stored\n"
                 "keys' count, first and last position; --keys prints every key. With\n"
                 "--steps N, prints the state after N animation steps instead: the clock,\n"
                 "camera eyes and targets, light positions, object positions and rotations.\n"
                 "A damaged file: the reason on standard error, exit code 2.\n");
}

// Names are bytes from the file; bytes above 127 are shown as the Latin-1 characters.
std::string name(const char* text)
{
    std::string plain;
    for (const char* p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            plain += char(c);
        } else {
            plain += char(0xC0 | (c >> 6));
            plain += char(0x80 | (c & 0x3F));
        }
    }
    return Json::quote(plain);
}

std::string vec(const std::array<float, 3>& v) { return Json::vector3(v.data()); }

const char* flag(bool on) { return on ? "true" : "false"; }

// A camera or light track: the keys the file stores (trackKeyCount), with their first and
// last position, or every key's positions (and second triples) with allKeys.
std::string track(bool present, const std::vector<SceneKey>& keys, std::uint32_t stored, bool secondTriples,
                  bool allKeys)
{
    if (!present) return "null";
    std::size_t count = std::min<std::size_t>(stored, keys.size());
    std::string out = "{\"keys\": " + std::to_string(count);
    if (count == 0) return out + "}";
    if (!allKeys) {
        return out + ", \"first\": " + vec(keys.front().position) + ", \"last\": " + vec(keys[count - 1].position) +
               "}";
    }
    out += ", \"positions\": [";
    for (std::size_t k = 0; k < count; ++k) out += (k ? ", " : "") + vec(keys[k].position);
    out += "]";
    if (secondTriples) {
        out += ", \"secondTriples\": [";
        for (std::size_t k = 0; k < count; ++k) out += (k ? ", " : "") + vec(keys[k].rotation);
        out += "]";
    }
    return out + "}";
}

void printModel(const Scene3D& scene, bool allKeys)
{
    std::printf("{\n  \"objectCount\": %u,\n  \"cameraCount\": %u,\n  \"materialCount\": %u,\n  \"lightCount\": %u,\n",
                scene.objectCount, scene.cameraCount, scene.materialCount, scene.lightCount);
    std::printf("  \"trackKeyCount\": %u,\n  \"endFrame\": %d,\n", scene.trackKeyCount, scene.endFrame);
    std::printf("  \"objects\": [");
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
        const SceneObject& o = scene.objects[i];
        std::printf("%s\n    {\"name\": %s, \"vertexCount\": %u, \"faceCount\": %u, \"texCoordCount\": %zu, "
                    "\"position\": %s, \"hasPositionTrack\": %s, \"hasRotationTrack\": %s, \"hasScaleTrack\": %s, "
                    "\"materialIndex\": %u}",
                    i ? "," : "", name(o.name).c_str(), o.vertexCount, o.faceCount, o.texU.size(),
                    vec(o.position).c_str(), flag(o.hasPositionTrack == 1), flag(o.hasRotationTrack == 1),
                    flag(o.hasScaleTrack == 1), o.materialIndex);
    }
    std::printf("%s],\n  \"materials\": [", scene.objects.empty() ? "" : "\n  ");
    for (std::size_t i = 0; i < scene.materials.size(); ++i) {
        const SceneMaterial& m = scene.materials[i];
        std::printf("%s\n    {\"name\": %s, \"width\": %d, \"height\": %d, \"jpegBytes\": %zu}", i ? "," : "",
                    name(m.name).c_str(), m.imageWidth, m.imageHeight, m.jpegData.size());
    }
    std::printf("%s],\n  \"cameras\": [", scene.materials.empty() ? "" : "\n  ");
    for (std::size_t i = 0; i < scene.cameras.size(); ++i) {
        const SceneCamera& c = scene.cameras[i];
        std::printf("%s\n    {\"name\": %s, \"eye\": %s, \"target\": %s, \"roll\": %s, \"hasEyeTrack\": %s, "
                    "\"hasTargetTrack\": %s, \"eyeTrack\": %s, \"targetTrack\": %s}",
                    i ? "," : "", name(c.name).c_str(), vec(c.eye).c_str(), vec(c.target).c_str(),
                    Json::number(c.roll).c_str(), flag(c.hasEyeTrack == 1), flag(c.hasTargetTrack == 1),
                    track(c.hasEyeTrack == 1, c.eyeKeys, scene.trackKeyCount, true, allKeys).c_str(),
                    track(c.hasTargetTrack == 1, c.targetKeys, scene.trackKeyCount, false, allKeys).c_str());
    }
    std::printf("%s],\n  \"lights\": [", scene.cameras.empty() ? "" : "\n  ");
    for (std::size_t i = 0; i < scene.lights.size(); ++i) {
        const SceneLight& l = scene.lights[i];
        std::printf("%s\n    {\"position\": %s, \"color\": %s, \"hasTrack\": %s, \"flareSize1Max\": %d, "
                    "\"flareSize1\": %s, \"flareSize2Max\": %d, \"flareSize2\": %s, \"flareSize1Growing\": %s, "
                    "\"flareSize2Growing\": %s, \"flareAngle1\": %s, \"flareAngle2\": %s, \"flareAngle3\": %s, "
                    "\"flareSwingUp\": %s, \"flareOn\": %s, \"glowEnabled\": %s, \"useGlLight\": %s, "
                    "\"glowRadius\": %s, \"glowIntensity\": %s, \"track\": %s}",
                    i ? "," : "", vec(l.position).c_str(), vec(l.color).c_str(), flag(l.hasTrack == 1),
                    l.flareSize1Max, Json::number(l.flareSize1).c_str(), l.flareSize2Max,
                    Json::number(l.flareSize2).c_str(), flag(l.flareSize1Growing != 0), flag(l.flareSize2Growing != 0),
                    Json::number(l.flareAngle1).c_str(), Json::number(l.flareAngle2).c_str(),
                    Json::number(l.flareAngle3).c_str(), flag(l.flareSwingUp != 0), flag(l.flareOn != 0),
                    flag(l.glowEnabled != 0), flag(l.useGlLight != 0), Json::number(l.glowRadius).c_str(),
                    Json::number(l.glowIntensity).c_str(),
                    track(l.hasTrack == 1, l.keys, scene.trackKeyCount, false, allKeys).c_str());
    }
    std::printf("%s]\n}\n", scene.lights.empty() ? "" : "\n  ");
}

void printState(const Scene3D& scene, long steps)
{
    std::printf("{\n  \"steps\": %ld,\n  \"currentFrame\": %s,\n  \"cameras\": [", steps,
                Json::number(scene.currentFrame).c_str());
    for (std::size_t i = 0; i < scene.cameras.size(); ++i) {
        const SceneCamera& c = scene.cameras[i];
        std::printf("%s\n    {\"name\": %s, \"eye\": %s, \"target\": %s}", i ? "," : "", name(c.name).c_str(),
                    vec(c.eye).c_str(), vec(c.target).c_str());
    }
    std::printf("%s],\n  \"lights\": [", scene.cameras.empty() ? "" : "\n  ");
    for (std::size_t i = 0; i < scene.lights.size(); ++i) {
        std::printf("%s\n    {\"position\": %s}", i ? "," : "", vec(scene.lights[i].position).c_str());
    }
    std::printf("%s],\n  \"objects\": [", scene.lights.empty() ? "" : "\n  ");
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
        const SceneObject& o = scene.objects[i];
        std::printf("%s\n    {\"name\": %s, \"position\": %s, \"rotation\": %s}", i ? "," : "", name(o.name).c_str(),
                    vec(o.position).c_str(), vec(o.rotation).c_str());
    }
    std::printf("%s]\n}\n", scene.objects.empty() ? "" : "\n  ");
}
}

int runH3d(int argc, char** argv)
{
    const char* path = nullptr;
    long steps = -1;
    bool allKeys = false;
    for (int i = 0; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            usage(stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--keys")) {
            allKeys = true;
        } else if (!std::strcmp(argv[i], "--steps")) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "durvo-tool h3d: --steps needs a number\n");
                return 2;
            }
            char* end = nullptr;
            errno = 0;
            steps = std::strtol(argv[++i], &end, 10);
            if (errno || end == argv[i] || *end || steps < 0 || steps > 100000000) {
                std::fprintf(stderr, "durvo-tool h3d: --steps takes a whole number from 0 to 100000000, not '%s'\n", argv[i]);
                return 2;
            }
        } else if (argv[i][0] == '-' && argv[i][1]) {
            std::fprintf(stderr, "durvo-tool h3d: unknown option '%s'\n", argv[i]);
            return 2;
        } else if (path) {
            std::fprintf(stderr, "durvo-tool h3d: one file only\n");
            return 2;
        } else {
            path = argv[i];
        }
    }
    if (!path) {
        usage(stderr);
        return 2;
    }
    static Scene3D scene;
    if (!ToolFiles::loadScene("h3d", path, scene)) return 2;
    if (steps < 0) {
        printModel(scene, allKeys);
    } else {
        for (long i = 0; i < steps; ++i) scene.advanceFrame();
        printState(scene, steps);
    }
    return 0;
}

int runH3dExtract(int argc, char** argv)
{
    const char* usageLine = "usage: durvo-tool h3d-extract FILE DIR\n";
    for (int i = 0; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::printf("%sWrites each material's JPEG stream into DIR as material-N.jpg (N the material\n"
                        "number, from 0), as it stands in the file; makes DIR when it is missing.\n"
                        "A damaged file: the reason on standard error, exit code 2.\n",
                        usageLine);
            return 0;
        }
    }
    if (argc != 2) {
        std::fprintf(stderr, "%s", usageLine);
        return 2;
    }
    static Scene3D scene;
    if (!ToolFiles::loadScene("h3d-extract", argv[0], scene)) return 2;
    const std::string dir = argv[1];
    std::string folderWhy;
    if (!makeFolder(dir, folderWhy)) {
        if (folderWhy == "not a folder")
            std::fprintf(stderr, "durvo-tool h3d-extract: %s is not a folder\n", dir.c_str());
        else
            std::fprintf(stderr, "durvo-tool h3d-extract: cannot make the folder %s: %s\n", dir.c_str(), folderWhy.c_str());
        return 2;
    }
    // Names come from the material's number only, never from the file's bytes; all are
    // checked before the first is written.
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < scene.materials.size(); ++i) {
        paths.push_back(dir + "/material-" + std::to_string(i) + ".jpg");
        if (const char* problem = AtomicOutput::refusal(paths.back())) {
            std::fprintf(stderr, "durvo-tool h3d-extract: cannot write %s: %s\n", paths.back().c_str(), problem);
            return 2;
        }
    }
    for (std::size_t i = 0; i < scene.materials.size(); ++i) {
        const std::vector<std::uint8_t>& jpeg = scene.materials[i].jpegData;
        std::string why;
        if (!ToolFiles::writeAtomically(paths[i], jpeg.data(), jpeg.size(), why)) {
            std::fprintf(stderr, "durvo-tool h3d-extract: cannot write %s: %s\n", paths[i].c_str(), why.c_str());
            return 2;
        }
        std::printf("%s\n", paths[i].c_str());
    }
    return 0;
}
