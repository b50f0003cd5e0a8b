#include "support/DemoFixture.h"

#include "layers2d/LayerFileWriter.h"
#include "scene3d/Scene3D.h"
#include "support/TestFiles.h"
#include "support/TestJpeg.h"
#include "support/TestScenes.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

std::vector<std::uint8_t> solidJpeg(int size, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return encodeJpeg(makeSolidImage(size, size, r, g, b));
}

// A soft disc, bright in the middle and black at the edges, as a flare picture is.
std::vector<std::uint8_t> discJpeg(int size, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    TestImage image;
    image.width = image.height = size;
    image.pixels.resize(std::size_t(size) * size * 3);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double dx = (x + 0.5) / size * 2.0 - 1.0, dy = (y + 0.5) / size * 2.0 - 1.0;
            const double k = std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy));
            std::uint8_t* p = &image.pixels[(std::size_t(y) * size + x) * 3];
            p[0] = std::uint8_t(r * k);
            p[1] = std::uint8_t(g * k);
            p[2] = std::uint8_t(b * k);
        }
    return encodeJpeg(image);
}

void writeLayerFile(const std::string& path, int slots, std::uint8_t grey)
{
    LayerFileWriter writer;
    for (int slot = 0; slot < slots; ++slot)
        writer.addRecord(slot, "layer" + std::to_string(slot), solidJpeg(64, grey, grey, grey));
    writer.writeFile(path);
}

// A triangle of the given size facing +z at depth z, centred on the origin: big enough to
// show on screen through the fixture's cameras.
void addBigTriangle(Scene3D& scene, const char* name, float size, float z)
{
    SceneObject& object = scene.addObject(name);
    object.position = {0.0f, 0.0f, z};
    object.vertices.resize(3);
    object.vertices[0].x = -size;
    object.vertices[0].y = -size;
    object.vertices[1].x = size;
    object.vertices[1].y = -size;
    object.vertices[2].x = 0.0f;
    object.vertices[2].y = size;
    for (SceneVertex& v : object.vertices)
        v.z = z;
    object.faces.resize(1);
    object.faces[0].a = 0;
    object.faces[0].b = 1;
    object.faces[0].c = 2;
    object.faces[0].nz = 1.0f;
    object.finishMesh();
}

void addCameras(Scene3D& scene)
{
    const char* names[3] = {"Camera01", "Camera02", "Camera03"};
    for (int i = 0; i < 3; ++i) {
        SceneCamera& camera = scene.addCamera(names[i]);
        camera.eye = {0.0f, 0.0f, 100.0f + 50.0f * float(i)};
        camera.target = {0.0f, 0.0f, 0.0f};
    }
}

void addLights(Scene3D& scene, int count)
{
    for (int i = 0; i < count; ++i) {
        SceneLight& light = scene.addLight();
        light.position = {10.0f * float(i), 0.0f, 0.0f};
        light.color = {1.0f, 0.8f, 0.6f};
    }
}

void writeFixtureScene(const std::string& path, const DemoFixtureOptions& options, const char* const* objects,
                int objectCount, int lights, bool material)
{
    Scene3D scene;
    scene.startFrame = 0;
    scene.endFrame = options.endFrame;
    // Every object names material 0; prova's is the one its chrome object is mapped with.
    scene.addMaterial(material ? solidJpeg(32, 200, 200, 255) : solidJpeg(8, 90, 90, 90));
    for (int i = 0; i < objectCount; ++i)
        addBigTriangle(scene, objects[i], 40.0f - 8.0f * float(i), -5.0f * float(i));
    addCameras(scene);
    addLights(scene, lights);
    writeScene(scene, path);
}

} // namespace

void writeDemoFixture(const std::string& root, const DemoFixtureOptions& options)
{
    const std::string escena = root + "/escena";
    std::filesystem::create_directories(escena);
    if (options.layerFiles) {
        writeLayerFile(escena + "/load.h2d", 2, 120);
        writeLayerFile(escena + "/logos.h2d", 6, 160);
        writeLayerFile(escena + "/logox.h2d", 4, 200);
    }
    if (options.glowPicture)
        writeLayerFile(escena + "/gauss.h2d", 1, 255);
    if (options.sceneFiles) {
        const char* brain[3] = {"brain_a", "brain_b", "brain_c"};
        const char* canuto[1] = {"tube"};
        const char* prova[1] = {"m_trans"};
        writeFixtureScene(escena + "/brain.h3d", options, brain, 3, 1, false);
        writeFixtureScene(escena + "/canuto.h3d", options, canuto, 1, options.canutoLights, false);
        writeFixtureScene(escena + "/prova.h3d", options, prova, 1, options.provaLights, true);
        writeBytes(escena + "/raw1.dat", discJpeg(32, 255, 255, 255));
        writeBytes(escena + "/raw2.dat", discJpeg(32, 128, 128, 255));
        writeBytes(escena + "/raw3.dat", discJpeg(32, 255, 128, 64));
    }
}

void writeFixtureMarks(const std::string& root, const std::vector<FixtureMark>& marks)
{
    std::filesystem::create_directories(root + "/escena");
    ByteWriter bytes;
    for (const FixtureMark& mark : marks)
        bytes.u32(mark.position).i32(mark.event);
    writeBytes(root + "/escena/actions.bin", bytes.data);
}

bool writeToneMp3(const std::string& path, double seconds)
{
    const std::size_t frames = std::size_t(seconds * 44100.0);
    ByteWriter pcm;
    for (std::size_t i = 0; i < frames; ++i) {
        const auto sample = std::int16_t(8000.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / 44100.0));
        pcm.u16(std::uint16_t(sample)).u16(std::uint16_t(sample));
    }
    const std::string raw = path + ".raw";
    writeBytes(raw, pcm.data);
    const CommandResult result = runCommand("lame --quiet -r -s 44.1 --bitwidth 16 --signed --little-endian -m s -b 128 '" +
                                            raw + "' '" + path + "' 2>&1");
    std::filesystem::remove(raw);
    return result.exitCode == 0 && std::filesystem::exists(path);
}
