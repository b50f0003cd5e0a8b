#include "scene3d/Scene3D.h"

#include "image/PixelBudget.h"
#include "platform/CRandom.h"
#include "platform/DataFile.h"
#include "platform/MessageBox.h"
#include "scene3d/SceneFileReader.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
const char* const errorCaption = "H3D Loading ERROR";

// Smallest record sizes, to test a count against the bytes left before allocating.
constexpr std::uint64_t minObjectRecord = 2 + 6 + 12 + 4 + 2 + 2;
constexpr std::uint64_t minMaterialRecord = 24 + 2 + 4;
constexpr std::uint64_t minCameraRecord = 2 + 12 + 8 + 4 + 12 + 1 + 1;
constexpr std::uint64_t minLightRecord = 12 + 12 + 1;
constexpr long headerSize = 56;
}

Scene3D::Scene3D() = default;

Scene3D::~Scene3D() = default;

void Scene3D::clear()
{
    *this = Scene3D();
    fieldOfView = 90.0f;
    speed = 1;
}

void Scene3D::loadH3D(const char* fileName)
{
    objectCount = cameraCount = materialCount = lightCount = 0;
    fieldOfView = 90.0f;
    speed = 1;
    const char* reason = nullptr;
    // A FIFO or a device under the name would block or read as garbage: regular files only.
    std::FILE* file = openDataFile(fileName, &reason);
    if (!file) {
        loadError = std::string("cannot open ") + (fileName ? fileName : "(no name)") + ": " + reason;
        reportDataFile(fileName, reason);
        MessageBox::show("H3D Scene File Not Founde.", errorCaption);
        loadStatus = -1;
        return;
    }
    loadH3DStream(file, fileName);
    std::fclose(file);
}

void Scene3D::loadH3DStream(std::FILE* stream, const char* fileName)
{
    objectCount = cameraCount = materialCount = lightCount = 0;
    fieldOfView = 90.0f;
    speed = 1;
    // Records of an earlier load would otherwise survive in part.
    objects.clear();
    cameras.clear();
    lights.clear();
    materials.clear();
    loadNotes.clear();
    SceneFileReader file(stream);
    file.setKeyBudget(maxSceneKeys);
    if (!stream || !readAll(file)) {
        std::string reason = stream ? file.error() : std::string("no file");
        clear();
        loadStatus = -1;
        loadError = reason;
        reportDataFile(fileName, reason.c_str());
        std::string text = std::string("H3D Scene File damaged: ") + (fileName ? fileName : "") + ": " + reason + ".";
        MessageBox::show(text.c_str(), errorCaption);
        return;
    }
    loadStatus = 0;
    loadError.clear();
    loadNotes = file.notes();
    for (const std::string& note : loadNotes) reportDataFile(fileName, note.c_str());
}

// The counts of the header, each checked against what a scene may hold.
bool Scene3D::readHeader(SceneFileReader& file)
{
    file.setRecord("header");
    if (file.size() < headerSize) {
        file.fail("the file of " + std::to_string(file.size()) + " bytes is shorter than the 56-byte header", 0);
        return false;
    }
    file.seek(26);
    objectCount = file.u16();
    cameraCount = file.u16();
    file.u16();
    materialCount = file.u16();
    lightCount = file.u16();
    trackKeyCount = file.u16();
    file.seek(50);
    endFrame = file.u16();
    file.u16();
    file.u16();
    startFrame = 0;
    currentFrame = 0.0f;
    if (!file.ok()) return false;
    if (materialCount > maxMaterials) {
        file.fail(std::to_string(materialCount) + " materials, more than the 10 a scene may have", 32);
        return false;
    }
    if (trackKeyCount > std::uint32_t(endFrame) + 1) {
        file.fail("trackKeyCount " + std::to_string(trackKeyCount) + " is above endFrame + 1 = " +
                      std::to_string(endFrame + 1),
                  36);
        return false;
    }
    if (cameraCount == 0) {
        file.fail("no cameras: a scene needs at least one", 28);
        return false;
    }
    return true;
}

bool Scene3D::readAll(SceneFileReader& file)
{
    if (!readHeader(file)) return false;
    if (!file.need(objectCount * minObjectRecord, "the object records")) return false;
    objects.resize(objectCount);
    for (std::uint32_t i = 0; i < objectCount; ++i) {
        file.setRecord("object " + std::to_string(i));
        objects[i].read(file, endFrame, materialCount);
        if (!file.ok()) return false;
    }

    file.setRecord("materials");
    if (!file.need(materialCount * minMaterialRecord, "the material records")) return false;
    materials.resize(materialCount);
    // What the pictures of one file may cost, drawn from the demo's budget.
    PixelBudget pictures = PixelBudget::forFile();
    for (std::uint32_t i = 0; i < materialCount; ++i) {
        file.setRecord("material " + std::to_string(i));
        materials[i].read(file, pictures);
        if (!file.ok()) return false;
    }

    // The cameras are found by the text "Camera" that begins the first camera's name: the
    // name field starts 2 bytes before it.
    file.setRecord("cameras");
    file.seek(0);
    if (!seekToText(file, "Camera")) {
        file.fail("no \"Camera\" text: the camera records cannot be found");
        return false;
    }
    long found = file.tell();
    if (found < 8) {
        file.fail("the \"Camera\" text lies too close to the start of the file", found - 6);
        return false;
    }
    file.seek(found - 8);
    if (!file.need(cameraCount * minCameraRecord, "the camera records")) return false;
    cameras.resize(cameraCount);
    for (std::uint32_t i = 0; i < cameraCount; ++i) {
        file.setRecord("camera " + std::to_string(i));
        cameras[i].read(file, trackKeyCount, endFrame);
        if (!file.ok()) return false;
    }

    lightsEnabled = 1;
    file.setRecord("lights");
    if (!file.need(lightCount * minLightRecord, "the light records")) return false;
    lights.resize(lightCount);
    for (std::uint32_t i = 0; i < lightCount; ++i) {
        file.setRecord("light " + std::to_string(i));
        lights[i].read(file, i, trackKeyCount, endFrame);
        if (!file.ok()) return false;
    }
    // The flare state comes from the runtime generator in loading order; drawn once the
    // file is known to be whole, so a damaged file leaves the generator untouched, as a
    // missing one does. Nothing else draws from it in between.
    for (SceneLight& light : lights) light.initFlareState(CRandom::instance());
    return true;
}

namespace {
// The first place at or after `from` where the n (at least 2) bytes of text occur, or size.
// Sixteen places at a time are tried on their first two bytes: in a scene file the first
// letter alone turns up every few dozen bytes, as a byte of the floats.
std::size_t findText(const std::uint8_t* data, std::size_t from, std::size_t size, const char* text, std::size_t n)
{
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(text[0]), second = _mm_set1_epi8(text[1]);
    for (; size - from >= 17; from += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from + 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, first), _mm_cmpeq_epi8(next, second))));
        for (; mask != 0; mask &= mask - 1) {
            const std::size_t at = from + std::size_t(__builtin_ctz(mask));
            if (n <= size - at && std::memcmp(data + at, text, n) == 0) return at;
        }
    }
#endif
    for (; from < size && n <= size - from; ++from)
        if (data[from] == std::uint8_t(text[0]) && std::memcmp(data + from, text, n) == 0) return from;
    return size;
}
}

bool Scene3D::seekToText(SceneFileReader& file, const char* text)
{
    const std::size_t n = std::strlen(text);
    const std::uint8_t* data = file.data();
    const std::size_t size = std::size_t(file.size());
    std::size_t j = std::size_t(file.tell());
    if (n < 2) {
        // An empty text is found at the current byte, a single letter at its first occurrence.
        const void* found = nullptr;
        if (j < size) found = n == 0 ? data + j : std::memchr(data + j, text[0], size - j);
        if (found) return file.seek(long(static_cast<const std::uint8_t*>(found) - data) + 1);
        file.seek(long(size));
        return false;
    }
    // A byte that is none of the text's letters leaves no partial match behind it.
    bool letter[256] = {};
    for (std::size_t k = 0; k < n; ++k) letter[std::uint8_t(text[k])] = true;
    std::size_t i = 0;
    while (j < size) {
        std::size_t until = size;
        if (i == 0) {
            // Only a true occurrence can match, and whether the byte-by-byte match below
            // finds the first one depends only on the run of the text's letters before it.
            const std::size_t at = findText(data, j, size, text, n);
            if (at >= size) break;
            std::size_t from = at;
            while (from > j && letter[data[from - 1]]) --from;
            j = from;
            until = at + n;
        }
        // Byte by byte over that run and the occurrence, until no partial match is left.
        for (; j < size; ++j) {
            // The byte that breaks a partial match is not tried again as a first letter.
            if (data[j] == std::uint8_t(text[i])) {
                ++i;
            } else {
                i = 0;
            }
            if (i >= n) {
                file.seek(long(j) + 1);
                return true;
            }
            if (i == 0 && j + 1 >= until) {
                ++j;
                break;
            }
        }
    }
    file.seek(long(size));
    return false;
}

void Scene3D::setSpeed(std::int32_t framesPerStep) { speed = framesPerStep; }

void Scene3D::advanceFrame()
{
    currentFrame = currentFrame + float(speed);
    // The overshoot is dropped: past endFrame the clock starts again at startFrame.
    if (currentFrame > float(endFrame)) currentFrame = float(startFrame);
    std::int32_t frame = std::int32_t(currentFrame);
    for (SceneCamera& camera : cameras) {
        if (camera.hasEyeTrack == 1) camera.applyKeys(frame);
    }
    for (SceneLight& light : lights) {
        if (light.hasTrack == 1) light.applyKeys(frame);
    }
    for (SceneObject& object : objects) object.applyKeys(frame);
}

void Scene3D::beginBuild(std::int32_t lastFrame, std::uint32_t keysPerTrack)
{
    clear();
    loadStatus = 0;
    lightsEnabled = 1;
    endFrame = lastFrame;
    trackKeyCount = keysPerTrack;
}

SceneObject& Scene3D::addObject(const char* name)
{
    SceneObject& object = objects.emplace_back();
    object.setDefaultAttributes();
    object.setName(name);
    objectCount = std::uint32_t(objects.size());
    return object;
}

SceneCamera& Scene3D::addCamera(const char* name)
{
    SceneCamera& camera = cameras.emplace_back();
    camera.setName(name);
    cameraCount = std::uint32_t(cameras.size());
    return camera;
}

SceneLight& Scene3D::addLight()
{
    SceneLight& light = lights.emplace_back();
    light.setDefaults(std::uint32_t(lights.size() - 1));
    lightCount = std::uint32_t(lights.size());
    return light;
}

SceneMaterial& Scene3D::addMaterial(std::vector<std::uint8_t> jpeg)
{
    SceneMaterial& material = materials.emplace_back();
    material.setJpeg(std::move(jpeg));
    materialCount = std::uint32_t(materials.size());
    return material;
}
