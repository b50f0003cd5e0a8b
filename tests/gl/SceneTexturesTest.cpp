#include "timeline/DemoFiles.h"
#include "platform/MessageBox.h"
#include "scene3d/FlareImages.h"
#include "scene3d/Scene3D.h"
#include "support/GlTestContext.h"
#include "support/TestFiles.h"
#include "support/TestJpeg.h"
#include "support/TestScenes.h"

#include <chrono>
#include <filesystem>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The demo's flares, decoded for this scene alone.
void createOwnTextures(Scene3D& scene)
{
    FlareImages own(DemoFiles::flarePaths());
    scene.createTextures(own);
}

// Runs in a folder with escena/raw1.dat ... raw3.dat (those given), restoring the working
// folder afterwards: the flare files are read relative to it.
class SceneTextures : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        home = std::filesystem::current_path();
        std::filesystem::create_directories(dir.file("escena"));
        std::filesystem::current_path(dir.path());
    }
    void TearDown() override
    {
        std::filesystem::current_path(home);
        GlTest::TearDown();
    }
    void writeFlare(const char* name, std::uint8_t r, std::uint8_t g, std::uint8_t b)
    {
        writeBytes(dir.file(std::string("escena/") + name), encodeJpeg(makeSolidImage(32, 32, r, g, b)));
    }
    // The texture over the whole picture, drawn in white so that the texel shows.
    std::array<int, 3> drawTexture(unsigned texture, int size = 64)
    {
        glViewport(0, 0, 64, 64);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 64, 0, 64, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        glColor3f(1, 1, 1);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(0, 0);
        glTexCoord2f(1, 0);
        glVertex2f(float(size), 0);
        glTexCoord2f(1, 1);
        glVertex2f(float(size), float(size));
        glTexCoord2f(0, 1);
        glVertex2f(0, float(size));
        glEnd();
        return pixel(size / 2, size / 2);
    }
    static void expectColour(std::array<int, 3> got, int r, int g, int b)
    {
        EXPECT_NEAR(got[0], r, 6);
        EXPECT_NEAR(got[1], g, 6);
        EXPECT_NEAR(got[2], b, 6);
    }

    TestDir dir;
    std::filesystem::path home;
};

Scene3D loadedScene(TestDir& dir, int materials)
{
    Scene3D built = makeTestScene(materials);
    writeScene(built, dir.file("scene.h3d"));
    Scene3D scene;
    scene.loadH3D(dir.file("scene.h3d").c_str());
    return scene;
}
}

TEST_F(SceneTextures, EachMaterialGetsItsOwnTexture)
{
    writeFlare("raw1.dat", 0, 0, 250);
    writeFlare("raw2.dat", 0, 250, 0);
    writeFlare("raw3.dat", 250, 0, 0);
    Scene3D scene = loadedScene(dir, 3);
    ASSERT_EQ(scene.loadStatus, 0) << scene.loadError;
    createOwnTextures(scene);
    std::vector<unsigned> names(scene.materialTextures.begin(), scene.materialTextures.begin() + 3);
    for (unsigned name : names) {
        EXPECT_NE(name, 0u);
        EXPECT_TRUE(glIsTexture(name));
    }
    EXPECT_NE(names[0], names[1]);
    EXPECT_NE(names[1], names[2]);
    EXPECT_NE(names[0], names[2]);
    for (std::size_t i = 3; i < scene.materialTextures.size(); ++i) EXPECT_EQ(scene.materialTextures[i], 0u);
    // GL holds the pictures now: the decoded pixels are freed, the sizes kept.
    for (const SceneMaterial& material : scene.materials) {
        EXPECT_TRUE(material.pixels.empty());
        EXPECT_EQ(material.pixels.capacity(), 0u);
        EXPECT_EQ(material.imageWidth, 16);
    }
    // Material i is solid (200 - 40 i, 40 i, 90).
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("material " + std::to_string(i));
        expectColour(drawTexture(scene.materialTextures[std::size_t(i)]), 200 - 40 * i, 40 * i, 90);
    }
}

TEST_F(SceneTextures, ImageOfAnySizeGivesACompleteMipmappedTexture)
{
    Scene3D scene;
    scene.beginBuild(0, 0);
    scene.addMaterial(encodeJpeg(makeSolidImage(200, 100, 30, 160, 220)));
    createOwnTextures(scene);
    glBindTexture(GL_TEXTURE_2D, scene.materialTextures[0]);
    GLint minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_NEAREST);
    // Every level down to 1 x 1 exists.
    GLint width = 0, height = 0, level = 0;
    for (;; ++level) {
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
        if ((width <= 1 && height <= 1) || level > 16) break;
    }
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 1);
    EXPECT_GE(level, 7);
    // Drawn small, the mipmapped minification samples the image (an incomplete texture
    // would not).
    expectColour(drawTexture(scene.materialTextures[0], 8), 30, 160, 220);
    expectColour(drawTexture(scene.materialTextures[0], 64), 30, 160, 220);
}

TEST_F(SceneTextures, FlaresComeInTheOrderRaw3Raw2Raw1)
{
    writeFlare("raw1.dat", 0, 0, 250);
    writeFlare("raw2.dat", 0, 250, 0);
    writeFlare("raw3.dat", 250, 0, 0);
    Scene3D scene;
    scene.beginBuild(0, 0);
    createOwnTextures(scene);
    expectColour(drawTexture(scene.flareTextures[0]), 250, 0, 0);
    expectColour(drawTexture(scene.flareTextures[1]), 0, 250, 0);
    expectColour(drawTexture(scene.flareTextures[2]), 0, 0, 250);
    EXPECT_EQ(scene.flareWidths[0], 32);
    EXPECT_EQ(scene.flareHeights[2], 32);
    // Each scene makes its own flare textures.
    Scene3D other;
    other.beginBuild(0, 0);
    createOwnTextures(other);
    for (unsigned name : other.flareTextures) {
        for (unsigned mine : scene.flareTextures) EXPECT_NE(name, mine);
    }
}

TEST_F(SceneTextures, UnreadableFlareOrImageUploadsOneBlackPixel)
{
    writeFlare("raw3.dat", 250, 250, 250);
    writeBytes(dir.file("escena/raw1.dat"), {0x12, 0x34, 0x56});  // not a JPEG; raw2 missing
    Scene3D scene;
    scene.beginBuild(0, 0);
    scene.addMaterial({0xFF, 0xD8, 0x00});  // a broken embedded image
    ASSERT_EQ(scene.materials[0].imageWidth, 0);
    createOwnTextures(scene);
    for (int f : {1, 2}) {
        SCOPED_TRACE("flare " + std::to_string(f));
        EXPECT_EQ(scene.flareWidths[std::size_t(f)], 0);  // not the 32 x 32 of the previous probe
        glBindTexture(GL_TEXTURE_2D, scene.flareTextures[std::size_t(f)]);
        GLint width = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, 1);
        expectColour(drawTexture(scene.flareTextures[std::size_t(f)]), 0, 0, 0);
    }
    expectColour(drawTexture(scene.flareTextures[0]), 250, 250, 250);
    expectColour(drawTexture(scene.materialTextures[0]), 0, 0, 0);
}

namespace {
GLint levelWidth(unsigned texture)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    return width;
}
}

TEST_F(SceneTextures, PicturesWiderThanGlTakesAreScaledDownToFit)
{
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    ASSERT_GT(maxSide, 0);
    const int wide = maxSide + 16;
    writeBytes(dir.file("escena/raw3.dat"), encodeJpeg(makeSolidImage(wide, 4, 0, 200, 0), 60));
    // Above the old limit of 4096 a side, below what GL takes: uploaded as it is.
    writeBytes(dir.file("escena/raw2.dat"), encodeJpeg(makeSolidImage(4100, 16, 0, 0, 200), 60));
    Scene3D scene;
    scene.beginBuild(0, 0);
    scene.addMaterial(encodeJpeg(makeSolidImage(wide, 4, 200, 0, 0), 60));
    ASSERT_EQ(scene.materials[0].imageWidth, wide);
    createOwnTextures(scene);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_LE(levelWidth(scene.materialTextures[0]), maxSide);
    EXPECT_EQ(levelWidth(scene.flareTextures[0]), maxSide);
    EXPECT_EQ(levelWidth(scene.flareTextures[1]), 4100);
    expectColour(drawTexture(scene.materialTextures[0]), 200, 0, 0);
    expectColour(drawTexture(scene.flareTextures[0]), 0, 200, 0);
    expectColour(drawTexture(scene.flareTextures[1]), 0, 0, 200);
}

TEST_F(SceneTextures, SharedFlaresAreDecodedOnceForEveryScene)
{
    writeFlare("raw1.dat", 0, 0, 250);
    writeFlare("raw2.dat", 0, 250, 0);
    writeFlare("raw3.dat", 250, 0, 0);
    FlareImages flares(DemoFiles::flarePaths());
    Scene3D first, second;
    first.beginBuild(0, 0);
    second.beginBuild(0, 0);
    first.createTextures(flares);
    // Gone after the first scene: the second uploads the same pixels without reading them.
    for (const char* name : {"raw1.dat", "raw2.dat", "raw3.dat"}) std::filesystem::remove(dir.file(std::string("escena/") + name));
    testing::internal::CaptureStderr();
    second.createTextures(flares);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    expectColour(drawTexture(second.flareTextures[0]), 250, 0, 0);
    expectColour(drawTexture(second.flareTextures[2]), 0, 0, 250);
    for (unsigned name : second.flareTextures) {
        for (unsigned mine : first.flareTextures) EXPECT_NE(name, mine);
    }
    // Released, the pictures are gone; asked again, they are read again (and are missing now).
    flares.release();
    testing::internal::CaptureStderr();
    EXPECT_EQ(flares.image(0).width, 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("escena/raw3.dat: no such file"), std::string::npos);
}

TEST_F(SceneTextures, FlareFilesThatCannotBeReadAreNamedOnceAndNeverBlock)
{
    // raw3 missing, raw2 a FIFO without a writer (an ordinary open would wait for ever), raw1
    // not a JPEG.
    ASSERT_EQ(mkfifo(dir.file("escena/raw2.dat").c_str(), 0600), 0);
    writeBytes(dir.file("escena/raw1.dat"), {'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G'});
    FlareImages flares(DemoFiles::flarePaths());
    // Captured before the decoding thread starts, which may name the files at once.
    testing::internal::CaptureStderr();
    std::future<void> decode = std::async(std::launch::async, [&] {
        for (int f = 0; f < FlareImages::count; ++f) flares.image(f);
    });
    bool finished = decode.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!finished) {
        int writer = ::open(dir.file("escena/raw2.dat").c_str(), O_WRONLY);
        decode.wait();
        if (writer >= 0) ::close(writer);
    }
    ASSERT_TRUE(finished) << "decoding a flare blocked";
    Scene3D first, second;
    first.beginBuild(0, 0);
    second.beginBuild(0, 0);
    first.createTextures(flares);
    second.createTextures(flares);
    std::string err = testing::internal::GetCapturedStderr();
    for (const char* line : {"escena/raw3.dat: no such file\n", "escena/raw2.dat: not a regular file\n",
                             "escena/raw1.dat: not a readable JPEG picture"}) {
        SCOPED_TRACE(line);
        std::size_t at = err.find(line);
        EXPECT_NE(at, std::string::npos) << err;
        EXPECT_EQ(err.find(line, at + 1), std::string::npos) << "said twice:\n" << err;
    }
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(levelWidth(second.flareTextures[std::size_t(f)]), 1);
        expectColour(drawTexture(second.flareTextures[std::size_t(f)]), 0, 0, 0);
    }
}
