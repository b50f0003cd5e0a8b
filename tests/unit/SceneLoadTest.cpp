#include "image/PixelBudget.h"
#include "platform/CRandom.h"
#include "platform/MessageBox.h"
#include "scene3d/Scene3D.h"
#include "scene3d/SceneFileReader.h"
#include "scene3d/SceneWriter.h"
#include "support/H3dFixture.h"
#include "support/TestFiles.h"
#include "support/TestJpeg.h"
#include "support/TestScenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Loads bytes through a real file, as the player does.
void loadBytes(Scene3D& scene, const std::vector<std::uint8_t>& bytes)
{
    TestDir dir;
    writeBytes(dir.file("scene.h3d"), bytes);
    scene.loadH3D(dir.file("scene.h3d").c_str());
}

// A JPEG stream whose frame header declares another size than it holds.
std::vector<std::uint8_t> declaringSize(std::vector<std::uint8_t> jpeg, int width, int height)
{
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = std::uint8_t(height >> 8);
            jpeg[i + 6] = std::uint8_t(height);
            jpeg[i + 7] = std::uint8_t(width >> 8);
            jpeg[i + 8] = std::uint8_t(width);
            break;
        }
    }
    return jpeg;
}

void expectEmpty(const Scene3D& scene)
{
    EXPECT_EQ(scene.loadStatus, -1);
    EXPECT_EQ(scene.objectCount, 0u);
    EXPECT_EQ(scene.cameraCount, 0u);
    EXPECT_EQ(scene.materialCount, 0u);
    EXPECT_EQ(scene.lightCount, 0u);
    EXPECT_TRUE(scene.objects.empty());
    EXPECT_TRUE(scene.cameras.empty());
    EXPECT_TRUE(scene.materials.empty());
    EXPECT_TRUE(scene.lights.empty());
    EXPECT_EQ(scene.fieldOfView, 90.0f);
    EXPECT_EQ(scene.speed, 1);
    EXPECT_EQ(scene.endFrame, 0);
    EXPECT_EQ(scene.trackKeyCount, 0u);
}

class SceneLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        MessageBox::resetLog();
        CRandom::instance().reset();
    }
};
}

TEST_F(SceneLoad, WrittenScenesReadBackToTheSameModel)
{
    for (int materials : {1, 2, 3}) {
        for (std::uint32_t trackKeys : {11u, 4u}) {
            SCOPED_TRACE(std::to_string(materials) + " materials, trackKeyCount " + std::to_string(trackKeys));
            Scene3D built = makeTestScene(materials, trackKeys);
            std::string why;
            std::vector<std::uint8_t> bytes = SceneWriter::toBytes(built, &why);
            ASSERT_FALSE(bytes.empty()) << why;
            Scene3D loaded;
            loadBytes(loaded, bytes);
            ASSERT_EQ(loaded.loadStatus, 0) << loaded.loadError;
            EXPECT_EQ(MessageBox::shownCount(), 0);
            expectSameModel(built, loaded);
            // A loaded scene writes back byte for byte.
            EXPECT_EQ(SceneWriter::toBytes(loaded), bytes);
            if (const char* seeds = std::getenv("DURVO_H3D_SEED_DIR")) {
                writeBytes(std::string(seeds) + "/written-" + std::to_string(materials) + "-" +
                               std::to_string(trackKeys) + ".h3d",
                           bytes);
            }
        }
    }
}

TEST_F(SceneLoad, WriterRefusesScenesTheFormatCannotHold)
{
    struct Case {
        const char* what;
        void (*spoil)(Scene3D&);
        const char* reason;
    };
    const Case cases[] = {
        {"no camera", [](Scene3D& s) { s.cameras.clear(); }, "at least one camera"},
        {"first camera name", [](Scene3D& s) { s.cameras[0].setName("Cam01"); }, "begin with \"Camera\""},
        {"Camera in an object name", [](Scene3D& s) { s.objects[0].setName("Camera_x"); }, "occurs before"},
        {"eleven materials",
         [](Scene3D& s) {
             while (s.materials.size() < 11) s.addMaterial(s.materials[0].jpegData);
         },
         "more than 10"},
        {"vertex index", [](Scene3D& s) { s.objects[0].faces[0].c = 4; }, "uses a vertex"},
        {"short keys", [](Scene3D& s) { s.objects[0].keys.resize(3); }, "endFrame + 1"},
        {"pixels without JPEG", [](Scene3D& s) { s.materials[0].jpegData.clear(); }, "no JPEG stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene3D scene = makeTestScene();
        c.spoil(scene);
        std::string why;
        EXPECT_TRUE(SceneWriter::toBytes(scene, &why).empty());
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

TEST_F(SceneLoad, TrackFlagCountsOnlyItsFirstByte)
{
    H3dFixture f;
    f.trackFlags = {0x01, 0x05, 0x00, 0x01, 0x00, 0x00};
    Scene3D scene;
    loadBytes(scene, f.bytes());
    ASSERT_EQ(scene.loadStatus, 0) << scene.loadError;
    const SceneObject& o = scene.objects[0];
    EXPECT_EQ(o.hasPositionTrack, 1);
    EXPECT_EQ(o.hasRotationTrack, 0);
    EXPECT_EQ(o.hasScaleTrack, 0);
    ASSERT_EQ(o.keys.size(), 3u);
    EXPECT_EQ(o.keys[2].position, (std::array<float, 3>{2, 1, 2}));
    // The record ended after the position track: the camera and light that follow are whole.
    EXPECT_STREQ(scene.cameras[0].name, "Camera01");
    EXPECT_EQ(scene.lights[0].position, (std::array<float, 3>{7, 8, 9}));

    H3dFixture none;
    Scene3D plain;
    loadBytes(plain, none.bytes());
    ASSERT_EQ(plain.loadStatus, 0);
    EXPECT_TRUE(plain.objects[0].keys.empty());
}

TEST_F(SceneLoad, ObjectDataAsLoaded)
{
    H3dFixture f;
    f.objectName = "abcdefghijk";  // 11 characters: stored whole
    Scene3D scene;
    loadBytes(scene, f.bytes());
    ASSERT_EQ(scene.loadStatus, 0) << scene.loadError;
    const SceneObject& o = scene.objects[0];
    EXPECT_STREQ(o.name, "abcdefghijk");
    // Pivot minus vertex, not vertex minus pivot.
    EXPECT_EQ(o.offsets[0], (std::array<float, 3>{1, 0, -2}));
    EXPECT_EQ(o.rotation, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(o.scale, (std::array<float, 3>{1, 1, 1}));
    for (const SceneVertex& v : o.vertices) {
        EXPECT_EQ(v.r, 0.1f);
        EXPECT_EQ(v.g, 0.1f);
        EXPECT_EQ(v.b, 0.1f);
        EXPECT_EQ(v.nz, 1.0f);  // the normalised sum of the face normals
    }
    EXPECT_EQ(o.renderType, 3);
    EXPECT_EQ(o.fillerType, 20);
    EXPECT_EQ(o.shaderType, 100);
    EXPECT_EQ(o.transparencyType, 301);
    EXPECT_EQ(o.hidden, 0);
    EXPECT_EQ(o.texU[1], 0.25f);
    EXPECT_EQ(o.texV[1], 0.75f);
    EXPECT_EQ(scene.fieldOfView, 90.0f);
    EXPECT_EQ(scene.speed, 1);
    EXPECT_EQ(scene.currentFrame, 0.0f);
    EXPECT_EQ(scene.lightsEnabled, 1);
}

namespace {
// The vertex normals as a reader would compute them by hand: each axis summed over the faces
// in face order, then scaled by one over the length.
std::vector<std::array<float, 3>> expectedNormals(const SceneObject& object)
{
    std::vector<std::array<float, 3>> sums(object.vertices.size(), {0.0f, 0.0f, 0.0f});
    for (const SceneFace& face : object.faces) {
        if (face.a >= sums.size() || face.b >= sums.size() || face.c >= sums.size()) continue;
        for (std::uint32_t corner : {face.a, face.b, face.c}) {
            sums[corner][0] += face.nx;
            sums[corner][1] += face.ny;
            sums[corner][2] += face.nz;
        }
    }
    for (std::array<float, 3>& n : sums) {
        float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length > 0.0f && length <= std::numeric_limits<float>::max()) {
            float inverse = 1.0f / length;
            n = {n[0] * inverse, n[1] * inverse, n[2] * inverse};
        } else {
            n = {0.0f, 0.0f, 0.0f};
        }
    }
    return sums;
}
}

TEST_F(SceneLoad, VertexNormalsAreTheirFacesNormalsSummedInFaceOrder)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<SceneFace> faces;
    };
    // Sums that round differently in another order: 1e8 + 1 + -1e8 is 0 one way, 1 another.
    const Case cases[] = {
        {"shared corners, sums that depend on the order",
         {{0, 1, 2, 1e8f, 0.5f, 3.0f}, {2, 1, 3, 1.0f, 1e-8f, -3.0f}, {3, 0, 2, -1e8f, 0.25f, 1e-7f}}},
        {"opposite faces cancel: no direction", {{0, 1, 2, 0.0f, 0.0f, 1.0f}, {0, 2, 1, 0.0f, 0.0f, -1.0f}}},
        {"negative zero sums", {{0, 1, 2, -0.0f, -0.0f, -2.0f}}},
        {"an infinite or unusable normal: no direction", {{0, 1, 2, inf, 0.0f, 1.0f}, {1, 2, 3, nan, 1.0f, 0.0f}}},
        {"a face beyond the vertices is skipped", {{0, 1, 9, 5.0f, 0.0f, 0.0f}, {1, 2, 3, 0.0f, 3.0f, 4.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneObject object;
        object.vertices.resize(5);  // vertex 4 has no faces
        object.faces = c.faces;
        object.computeVertexNormals();
        const std::vector<std::array<float, 3>> expected = expectedNormals(object);
        for (std::size_t i = 0; i < object.vertices.size(); ++i) {
            const SceneVertex& v = object.vertices[i];
            // Bit for bit: the normals feed the sphere mapping of the picture.
            EXPECT_EQ(std::memcmp(&v.nx, expected[i].data(), 12), 0)
                << "vertex " << i << ": " << v.nx << " " << v.ny << " " << v.nz << " against " << expected[i][0]
                << " " << expected[i][1] << " " << expected[i][2];
        }
    }

    // A long random mesh, where every vertex has many faces.
    std::mt19937 random(11);
    std::uniform_int_distribution<std::uint32_t> corner(0, 99);
    std::uniform_real_distribution<float> component(-1.0f, 1.0f);
    SceneObject mesh;
    mesh.vertices.resize(100);
    for (int i = 0; i < 3000; ++i)
        mesh.faces.push_back({corner(random), corner(random), corner(random), component(random),
                              component(random) * 1e4f, component(random) * 1e-4f});
    mesh.computeVertexNormals();
    const std::vector<std::array<float, 3>> expected = expectedNormals(mesh);
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i)
        EXPECT_EQ(std::memcmp(&mesh.vertices[i].nx, expected[i].data(), 12), 0) << "vertex " << i;
}

TEST_F(SceneLoad, CameraTextSearchDoesNotRetryTheBreakingByte)
{
    H3dFixture f;
    f.objectName = "CCamera";
    Scene3D scene;
    loadBytes(scene, f.bytes());
    ASSERT_EQ(scene.loadStatus, 0) << scene.loadError;
    EXPECT_STREQ(scene.objects[0].name, "CCamera");
    EXPECT_STREQ(scene.cameras[0].name, "Camera01");
    EXPECT_EQ(scene.cameras[0].eye, (std::array<float, 3>{0, 0, 10}));

    // The first plain occurrence wins, wherever it is: here the object's name is taken
    // for the camera's.
    H3dFixture early;
    early.objectName = "Camera";
    Scene3D wrong;
    loadBytes(wrong, early.bytes());
    ASSERT_EQ(wrong.loadStatus, 0) << wrong.loadError;
    EXPECT_STREQ(wrong.cameras[0].name, "Camera");
    EXPECT_NE(wrong.cameras[0].eye, (std::array<float, 3>{0, 0, 10}));
}

namespace {
// The camera text search as stated: one byte at a time from the reader's position; a byte
// that breaks a partial match is not tried again as a first letter. Whether it is found, and
// the position after the match (the size when there is none).
std::pair<bool, std::size_t> searchByteByByte(const std::vector<std::uint8_t>& data, std::size_t from,
                                              const std::string& text)
{
    std::size_t i = 0;
    for (std::size_t j = from; j < data.size(); ++j) {
        if (!text.empty() && data[j] == std::uint8_t(text[i]))
            ++i;
        else
            i = 0;
        if (i >= text.size()) return {true, j + 1};
    }
    return {false, data.size()};
}
}

TEST_F(SceneLoad, TextSearchMatchesTheByteByByteSearchEverywhere)
{
    struct Case {
        const char* what;
        std::string data;
        std::string text;
    };
    const Case cases[] = {
        {"plain", "xxxxCamera01", "Camera"},
        {"a partial match hides the occurrence", "CCamera", "Camera"},
        {"a longer partial match hides it", "CamerCamera", "Camera"},
        {"the hidden one, then a second one", "CaCamera......Camera", "Camera"},
        {"letters of the text lead up to it", "eraCmaCamera", "Camera"},
        {"across the sixteen-byte steps", std::string(15, 'C') + "Camera" + std::string(20, 'x'), "Camera"},
        {"the last bytes of the file", std::string(30, 'x') + "Camera", "Camera"},
        {"cut off at the end", std::string(30, 'x') + "Camer", "Camera"},
        {"a text whose first letter comes back", "aabaab", "aab"},
        {"two letters", "xCCa", "Ca"},
        {"one letter", "xyzC", "C"},
        {"not there", "Kamera", "C"},
        {"an empty text", "abc", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> data(c.data.begin(), c.data.end());
        for (std::size_t from = 0; from <= data.size(); ++from) {
            SceneFileReader file(data.data(), data.size());
            file.seek(long(from));
            const auto [found, after] = searchByteByByte(data, from, c.text);
            EXPECT_EQ(Scene3D::seekToText(file, c.text.c_str()), found) << "from " << from;
            EXPECT_EQ(std::size_t(file.tell()), after) << "from " << from;
        }
    }

    // Random bytes drawn mostly from the text's letters, where partial matches are everywhere.
    std::mt19937 random(5);
    const std::string letters = "Cameraxx";
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::uint8_t> data(std::size_t(random() % 200));
        for (std::uint8_t& byte : data) byte = std::uint8_t(letters[pick(random)]);
        for (const char* text : {"Camera", "Ca", "ama"}) {
            SceneFileReader file(data.data(), data.size());
            const auto [found, after] = searchByteByByte(data, 0, text);
            EXPECT_EQ(Scene3D::seekToText(file, text), found) << "round " << round << ", " << text;
            EXPECT_EQ(std::size_t(file.tell()), after) << "round " << round << ", " << text;
        }
    }
}

TEST_F(SceneLoad, RollIsConvertedInDoublePrecision)
{
    H3dFixture f;
    f.rollValue = 1.0f;
    Scene3D scene;
    loadBytes(scene, f.bytes());
    ASSERT_EQ(scene.loadStatus, 0);
    EXPECT_EQ(double(scene.cameras[0].roll), 153.25669860839844);
}

TEST_F(SceneLoad, MaterialsFollowEachOtherAtImageStartPlusLength)
{
    H3dFixture f;
    f.materialCount = 2;
    f.images = {encodeJpeg(makeSolidImage(16, 8, 250, 0, 0)), encodeJpeg(makeSolidImage(8, 4, 0, 0, 250))};
    // Enough bytes after the materials that the decoder's read-ahead past the first image
    // does not reach the end of the file.
    f.gapAfterMaterials = 5000;
    Scene3D scene;
    loadBytes(scene, f.bytes());
    ASSERT_EQ(scene.loadStatus, 0) << scene.loadError;
    ASSERT_EQ(scene.materials.size(), 2u);
    EXPECT_EQ(scene.materials[0].imageWidth, 16);
    EXPECT_EQ(scene.materials[0].imageHeight, 8);
    EXPECT_EQ(scene.materials[1].imageWidth, 8);
    EXPECT_EQ(scene.materials[1].imageHeight, 4);
    ASSERT_EQ(scene.materials[1].pixels.size(), 8u * 4 * 3);
    EXPECT_NEAR(scene.materials[0].pixels[0], 250, 4);
    EXPECT_NEAR(scene.materials[1].pixels[2], 250, 4);
    EXPECT_EQ(scene.materials[1].jpegData, f.images[1]);
}

TEST_F(SceneLoad, EveryMaterialFollowsAtImageStartPlusLengthInAShortFile)
{
    // Two and three materials with nothing but a camera and a light after them: the
    // decoder's read-ahead past the first image reaches the end of the file, and the next
    // material is still read from image start + N.
    for (int count : {2, 3}) {
        SCOPED_TRACE(count);
        H3dFixture f;
        f.materialCount = std::uint16_t(count);
        f.images = {encodeJpeg(makeSolidImage(16, 8, 250, 0, 0)), encodeJpeg(makeSolidImage(8, 4, 0, 0, 250))};
        Scene3D scene;
        loadBytes(scene, f.bytes());
        ASSERT_EQ(scene.loadStatus, 0) << scene.loadError;
        ASSERT_EQ(scene.materials.size(), std::size_t(count));
        EXPECT_EQ(scene.materials[1].imageWidth, 8);
        EXPECT_NEAR(scene.materials[1].pixels[2], 250, 4);
        EXPECT_EQ(scene.materials[std::size_t(count) - 1].jpegData, f.images[std::size_t(count - 1) % 2]);
        EXPECT_STREQ(scene.cameras[0].name, "Camera01");
        EXPECT_EQ(scene.lights[0].position, (std::array<float, 3>{7, 8, 9}));
    }
}

TEST_F(SceneLoad, WritersPaddingBeforeTheCamerasChangesNothing)
{
    // The writer pads short files after the materials for readers that stop where their
    // decoder stopped; the same file without the padding loads to the same model.
    Scene3D built = makeTestScene(3, 11);
    std::vector<std::uint8_t> padded = SceneWriter::toBytes(built);
    ASSERT_FALSE(padded.empty());
    const std::vector<std::uint8_t>& lastImage = built.materials.back().jpegData;
    auto image = std::search(padded.begin(), padded.end(), lastImage.begin(), lastImage.end());
    const char cameraField[] = "\x08\0Camera01";
    auto camera = std::search(padded.begin(), padded.end(), cameraField, cameraField + 10);
    ASSERT_NE(image, padded.end());
    ASSERT_NE(camera, padded.end());
    auto padding = image + long(lastImage.size());
    ASSERT_GE(camera - padding, 2000);
    std::vector<std::uint8_t> bare(padded.begin(), padding);
    std::copy(camera, padded.end(), std::back_inserter(bare));
    Scene3D withPadding, without;
    loadBytes(withPadding, padded);
    CRandom::instance().reset();
    loadBytes(without, bare);
    ASSERT_EQ(withPadding.loadStatus, 0) << withPadding.loadError;
    ASSERT_EQ(without.loadStatus, 0) << without.loadError;
    expectSameModel(withPadding, without);
    expectSameModel(built, without);
}

TEST_F(SceneLoad, PicturesLargerThan4096ASideLoad)
{
    // Our own writer makes such files; what GL cannot take is scaled down at upload.
    H3dFixture f;
    f.materialCount = 2;
    f.images = {encodeJpeg(makeSolidImage(4100, 8, 1, 2, 3), 50), encodeJpeg(makeSolidImage(8, 5000, 9, 9, 9), 50)};
    Scene3D scene;
    loadBytes(scene, f.bytes());
    ASSERT_EQ(scene.loadStatus, 0) << scene.loadError;
    EXPECT_EQ(scene.materials[0].imageWidth, 4100);
    EXPECT_EQ(scene.materials[1].imageHeight, 5000);
    EXPECT_EQ(scene.materials[1].pixels.size(), 8u * 5000 * 3);
    EXPECT_TRUE(scene.loadNotes.empty());
}

TEST_F(SceneLoad, PictureBeyondItsBudgetIsLeftOutAndNamed)
{
    // A few hundred bytes whose header declares 8192 x 8192 pixels: refused before anything
    // is allocated for it; the scene and its other material load.
    H3dFixture f;
    f.materialCount = 2;
    f.images = {declaringSize(encodeJpeg(makeSolidImage(16, 16, 1, 2, 3)), 8192, 8192),
                encodeJpeg(makeSolidImage(16, 8, 250, 0, 0))};
    const std::uint64_t before = PixelBudget::demo().used();
    Scene3D scene;
    testing::internal::CaptureStderr();
    loadBytes(scene, f.bytes());
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(scene.loadStatus, 0) << scene.loadError;
    EXPECT_EQ(MessageBox::shownCount(), 0);
    EXPECT_EQ(scene.materials[0].imageWidth, 0);
    EXPECT_TRUE(scene.materials[0].pixels.empty());
    EXPECT_EQ(scene.materials[0].jpegData, f.images[0]);  // kept, so that it is written back
    EXPECT_EQ(scene.materials[1].imageWidth, 16);
    ASSERT_EQ(scene.loadNotes.size(), 1u);
    EXPECT_NE(scene.loadNotes[0].find("material 0"), std::string::npos) << scene.loadNotes[0];
    EXPECT_NE(scene.loadNotes[0].find("8192 x 8192"), std::string::npos) << scene.loadNotes[0];
    EXPECT_NE(err.find("scene.h3d: material 0"), std::string::npos) << err;
    // The decoded picture counts against the demo's budget, the refused one does not.
    EXPECT_EQ(PixelBudget::demo().used() - before, 16u * 8);
}

TEST_F(SceneLoad, NoTextureCoordinatesOrNoMaterialsLoadUntextured)
{
    struct Case {
        const char* what;
        void (*shape)(H3dFixture&);
    };
    const Case cases[] = {
        {"faces without texture coordinates", [](H3dFixture& f) { f.texCoordCount = 0; }},
        {"no materials", [](H3dFixture& f) { f.materialCount = 0; }},
        {"no materials, any index", [](H3dFixture& f) {
             f.materialCount = 0;
             f.materialIndex = 7;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageBox::resetLog();
        H3dFixture f;
        c.shape(f);
        Scene3D scene;
        loadBytes(scene, f.bytes());
        ASSERT_EQ(scene.loadStatus, 0) << scene.loadError;
        EXPECT_EQ(MessageBox::shownCount(), 0);
        EXPECT_EQ(scene.objects[0].faceCount, 1u);
        EXPECT_EQ(scene.objects[0].textured(), f.texCoordCount > 0);
        EXPECT_EQ(scene.materials.size(), std::size_t(f.materialCount));
        EXPECT_STREQ(scene.cameras[0].name, "Camera01");
        // The writer writes such scenes, and they read back the same.
        std::string why;
        std::vector<std::uint8_t> written = SceneWriter::toBytes(scene, &why);
        ASSERT_FALSE(written.empty()) << why;
        Scene3D again;
        loadBytes(again, written);
        ASSERT_EQ(again.loadStatus, 0) << again.loadError;
        EXPECT_EQ(SceneWriter::toBytes(again), written);
    }
}

TEST_F(SceneLoad, CameraEyeTrackWithoutTargetTrack)
{
    H3dFixture f;
    f.endFrame = 5;
    f.trackKeyCount = 3;
    f.eyeFlag = 1;
    Scene3D scene;
    loadBytes(scene, f.bytes());
    ASSERT_EQ(scene.loadStatus, 0) << scene.loadError;
    const SceneCamera& c = scene.cameras[0];
    EXPECT_EQ(c.hasEyeTrack, 1);
    EXPECT_EQ(c.hasTargetTrack, 0);
    ASSERT_EQ(c.eyeKeys.size(), 6u);
    EXPECT_TRUE(c.targetKeys.empty());
    EXPECT_EQ(c.eyeKeys[2].position, (std::array<float, 3>{2, 0, 10}));
    EXPECT_EQ(c.eyeKeys[1].rotation, (std::array<float, 3>{0, 1, 0}));
    // Keys past the stored ones repeat the last stored key.
    EXPECT_EQ(c.eyeKeys[5].position, c.eyeKeys[2].position);
    EXPECT_EQ(c.eyeKeys[5].rotation, c.eyeKeys[2].rotation);
    // 1 flag byte, 9 + 9 floats, 1 flag byte: the light right after is read whole.
    EXPECT_EQ(scene.lights[0].position, (std::array<float, 3>{7, 8, 9}));
}

TEST_F(SceneLoad, LightsDrawTheirFlareStateInLoadingOrder)
{
    H3dFixture f;
    f.lightCount = 2;
    f.lightFlag = 1;
    Scene3D scene;
    loadBytes(scene, f.bytes());
    ASSERT_EQ(scene.loadStatus, 0) << scene.loadError;
    const SceneLight& first = scene.lights[0];
    EXPECT_EQ(first.flareSize1Max, 81);
    EXPECT_EQ(first.flareSize1, 101.0f);
    EXPECT_EQ(first.flareSize2Max, 104);
    EXPECT_EQ(first.flareSize2, 84.0f);
    EXPECT_EQ(first.flareSize1Growing, 1);
    EXPECT_EQ(first.flareSize2Growing, 0);
    EXPECT_EQ(first.flareSwingUp, 0);
    EXPECT_EQ(first.glowRadius, 120.0f);
    EXPECT_EQ(first.glowIntensity, 1.2f);
    EXPECT_EQ(first.flareOn, 1);
    EXPECT_EQ(first.useGlLight, 0);
    EXPECT_EQ(first.glowEnabled, 1);
    EXPECT_EQ(first.glLight, 0x4000u);      // GL_LIGHT0
    EXPECT_EQ(scene.lights[1].glLight, 0x4001u);
    EXPECT_EQ(first.hasTrack, 1u);
    ASSERT_EQ(first.keys.size(), 3u);
    EXPECT_EQ(first.keys[2].position, (std::array<float, 3>{2, 8, 9}));
    // The second light takes the next four values: 19169, 15724, 11478, 29358.
    EXPECT_EQ(scene.lights[1].flareSize1Max, 40 + 19169 % 50);
    EXPECT_EQ(scene.lights[1].flareSize1, float(15724 % (40 + 19169 % 50) + 21));
    EXPECT_EQ(scene.lights[1].flareSize2Max, 70 + 11478 % 50);
    EXPECT_EQ(scene.lights[1].flareSize2, float(29358 % (70 + 11478 % 50)));
}

TEST_F(SceneLoad, FileThatCannotBeOpenedShowsOneMessageNamesItAndLeavesTheSceneEmpty)
{
    TestDir dir;
    std::filesystem::create_directories(dir.file("folder.h3d"));
    ASSERT_EQ(mkfifo(dir.file("fifo.h3d").c_str(), 0600), 0);
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {"/nonexistent/escena/none.h3d", "no such file"},
        {dir.file("folder.h3d"), "not a regular file"},
        // A FIFO without a writer would block an ordinary open for ever.
        {dir.file("fifo.h3d"), "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        MessageBox::resetLog();
        Scene3D scene;
        testing::internal::CaptureStderr();
        std::future<void> load = std::async(std::launch::async, [&] { scene.loadH3D(c.path.c_str()); });
        bool finished = load.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (!finished) {
            // Let the blocked open go on, so that the test ends with its failure.
            int writer = ::open(c.path.c_str(), O_WRONLY);
            load.wait();
            if (writer >= 0) ::close(writer);
        }
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(finished) << "loading blocked";
        EXPECT_EQ(MessageBox::shownCount(), 1);
        EXPECT_EQ(MessageBox::lastText(), "H3D Scene File Not Founde.");
        EXPECT_EQ(MessageBox::lastCaption(), "H3D Loading ERROR");
        EXPECT_NE(err.find(c.path + ": " + c.reason + "\n"), std::string::npos) << err;
        expectEmpty(scene);
    }
}

TEST_F(SceneLoad, DamagedFilesAreRejectedWithTheirReason)
{
    struct Case {
        const char* what;
        void (*spoil)(H3dFixture&);
        std::vector<const char*> expected;  // parts of the message
        void (*patch)(std::vector<std::uint8_t>&) = nullptr;
    };
    auto keep = [](H3dFixture&) {};
    const std::vector<Case> cases = {
        {"object name longer than 11", [](H3dFixture& f) { f.objectName = "abcdefghijkl"; }, {"object 0", "12 characters", "11"}},
        {"negative name length", [](H3dFixture& f) { f.objectNameLength = -3; }, {"object 0", "-3"}},
        {"material name longer than 27", [](H3dFixture& f) { f.materialNameLength = 28; }, {"material 0", "28 characters"}},
        {"camera name longer than 23", [](H3dFixture& f) { f.cameraName = "Camera_with_a_long_name_"; }, {"camera 0", "24 characters"}},
        {"eleven materials", [](H3dFixture& f) { f.materialCount = 11; }, {"11 materials", "at byte 32"}},
        {"trackKeyCount above endFrame + 1", [](H3dFixture& f) { f.trackKeyCount = 4; }, {"trackKeyCount 4", "endFrame + 1 = 3"}},
        {"face vertex index", [](H3dFixture& f) { f.faces[0][2] = 3; }, {"object 0 \"tri\"", "face 0", "vertex 3 of 3"}},
        {"texture coordinate index", [](H3dFixture& f) { f.faceTex[0][1] = 7; }, {"face 0", "texture coordinate 7 of 3"}},
        {"material index", [](H3dFixture& f) { f.materialIndex = 1; }, {"object 0", "material 1 of 1"}},
        {"no Camera text", [](H3dFixture& f) { f.cameraName = "Kamera01"; }, {"no \"Camera\" text"}},
        {"zero cameras", [](H3dFixture& f) { f.cameraCount = 0; }, {"no cameras"}},
        // The vertex count of object 0 lies at 56 + 5 (name field) + 6 (flags) + 12 (pivot).
        {"vertex count past the end", keep, {"object 0 \"tri\"", "the vertices", "bytes needed"},
         [](std::vector<std::uint8_t>& b) { b[79] = b[80] = 0xFF; }},
        {"more cameras than the file holds", keep, {"the camera records"},
         [](std::vector<std::uint8_t>& b) { b[28] = 200; }},
        // Camera and light tracks hold endFrame + 1 keys whatever the file stores: 70 keyed
        // lights of 65536 keys each pass the scene's budget of 4194304 keys.
        {"key arrays beyond the budget",
         [](H3dFixture& f) {
             f.endFrame = 65535;
             f.trackKeyCount = 0;
             f.lightCount = 70;
             f.lightFlag = 1;
         },
         {"light 64", "4194304 keys"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageBox::resetLog();
        CRandom::instance().reset();
        H3dFixture f;
        c.spoil(f);
        std::vector<std::uint8_t> bytes = f.bytes();
        if (c.patch) c.patch(bytes);
        Scene3D scene;
        testing::internal::CaptureStderr();
        loadBytes(scene, bytes);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(MessageBox::shownCount(), 1);
        EXPECT_EQ(MessageBox::lastCaption(), "H3D Loading ERROR");
        for (const char* part : c.expected) {
            EXPECT_NE(MessageBox::lastText().find(part), std::string::npos) << MessageBox::lastText();
        }
        // Besides the box, one line names the file and the reason.
        EXPECT_NE(err.find("scene.h3d: " + scene.loadError + "\n"), std::string::npos) << err;
        EXPECT_NE(MessageBox::lastText().find("scene.h3d"), std::string::npos);
        EXPECT_NE(MessageBox::lastText().find("at byte"), std::string::npos);
        expectEmpty(scene);
        // The flare state was not drawn: the generator is where a missing file leaves it.
        EXPECT_EQ(CRandom::instance().next(), 41);
    }
}

TEST_F(SceneLoad, EveryTruncationIsRejected)
{
    H3dFixture f;
    f.trackFlags = {1, 0, 1, 0, 1, 0};
    f.eyeFlag = f.targetFlag = f.lightFlag = 1;
    std::vector<std::uint8_t> whole = f.bytes();
    TestDir dir;
    for (std::size_t length = 0; length < whole.size(); ++length) {
        MessageBox::resetLog();
        writeBytes(dir.file("cut.h3d"), std::vector<std::uint8_t>(whole.begin(), whole.begin() + long(length)));
        Scene3D scene;
        scene.loadH3D(dir.file("cut.h3d").c_str());
        ASSERT_EQ(scene.loadStatus, -1) << "a file cut at " << length << " bytes was accepted";
        ASSERT_EQ(MessageBox::shownCount(), 1);
        ASSERT_TRUE(scene.objects.empty() && scene.cameras.empty() && scene.lights.empty() && scene.materials.empty());
    }
    Scene3D scene;
    loadBytes(scene, whole);
    EXPECT_EQ(scene.loadStatus, 0) << scene.loadError;
}

TEST_F(SceneLoad, CrashFixturesFromFuzzingLoadWithoutHarm)
{
    std::filesystem::path fixtures = std::filesystem::path(DURVO_SOURCE_DIR) / "tests/fixtures";
    int seen = 0;
    if (std::filesystem::exists(fixtures)) {
        for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
            if (entry.path().filename().string().rfind("h3d-", 0) != 0) continue;
            SCOPED_TRACE(entry.path().string());
            MessageBox::resetLog();
            Scene3D scene;
            scene.loadH3D(entry.path().c_str());
            ++seen;
            // Either a whole scene or an empty one with one message.
            if (scene.loadStatus == 0) {
                EXPECT_EQ(MessageBox::shownCount(), 0);
                EXPECT_GE(scene.cameraCount, 1u);
                // What the writer writes of it reads back and writes again the same.
                std::vector<std::uint8_t> written = SceneWriter::toBytes(scene);
                if (!written.empty()) {
                    Scene3D again;
                    loadBytes(again, written);
                    EXPECT_EQ(again.loadStatus, 0) << again.loadError;
                    EXPECT_EQ(SceneWriter::toBytes(again), written);
                }
            } else {
                EXPECT_EQ(MessageBox::shownCount(), 1);
                EXPECT_TRUE(scene.objects.empty());
            }
        }
    }
    RecordProperty("fixtures", seen);
}

TEST_F(SceneLoad, WriterLaysOutHeaderAndNameFields)
{
    Scene3D scene;
    scene.beginBuild(10, 7);
    scene.addMaterial(encodeJpeg(makeSolidImage(8, 8, 1, 2, 3)));
    addTriangle(scene, "m_trans", {0, 0, 0});
    scene.addCamera("Camera01");
    scene.addLight();
    scene.addLight();
    std::vector<std::uint8_t> bytes = SceneWriter::toBytes(scene);
    ASSERT_GE(bytes.size(), 65u);
    auto u16 = [&](std::size_t at) { return bytes[at] | (bytes[at + 1] << 8); };
    EXPECT_EQ(u16(26), 1);  // objects
    EXPECT_EQ(u16(28), 1);  // cameras
    EXPECT_EQ(u16(32), 1);  // materials
    EXPECT_EQ(u16(34), 2);  // lights
    EXPECT_EQ(u16(36), 7);  // trackKeyCount
    EXPECT_EQ(u16(50), 10);  // endFrame
    // The name field of "m_trans" is 9 bytes: the length, one skipped byte, the letters.
    EXPECT_EQ(bytes[56], 7);
    EXPECT_EQ(std::string(bytes.begin() + 58, bytes.begin() + 65), "m_trans");
    EXPECT_EQ(bytes[65], 0);  // the position track flag follows
}

TEST_F(SceneLoad, ScenesLoadedOneAfterAnotherContinueTheFlareSequence)
{
    H3dFixture f;
    Scene3D first, second;
    loadBytes(first, f.bytes());
    loadBytes(second, f.bytes());
    ASSERT_EQ(second.loadStatus, 0);
    EXPECT_EQ(first.lights[0].flareSize1Max, 81);
    // The fifth to eighth values: 19169, 15724, 11478, 29358.
    EXPECT_EQ(second.lights[0].flareSize1Max, 40 + 19169 % 50);
    EXPECT_EQ(second.lights[0].flareSize2, float(29358 % (70 + 11478 % 50)));
}
