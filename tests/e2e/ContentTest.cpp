// The demo's content as durvo-content makes it, read back with the engine's own readers.
#include "support/TestFiles.h"

#include "image/JpegDecoder.h"
#include "layers2d/LayerFileReader.h"
#include "platform/Mp3Stream.h"
#include "scene3d/Scene3D.h"
#include "timeline/ScriptMarks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string generator = std::string(DURVO_BUILD_DIR) + "/durvo-content";

const std::vector<std::string> demoFiles = {
    "ozone.mp3", "actions.bin", "actions.txt", "brain.h3d", "canuto.h3d", "prova.h3d", "raw1.dat",
    "raw2.dat", "raw3.dat", "gauss.h2d", "load.h2d", "logos.h2d", "logox.h2d",
};

bool powerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// The files the build made next to the durvo program, or one run of the generator when the
// build has not made them; the determinism test makes a fresh run to compare with.
class Content : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!std::filesystem::exists(generator)) return;
        const std::string built = std::string(DURVO_BUILD_DIR) + "/escena";
        bool complete = true;
        for (const std::string& name : demoFiles) complete = complete && std::filesystem::exists(built + "/" + name);
        if (complete) {
            root = built;
            result.exitCode = 0;
            return;
        }
        folder = std::make_unique<TestDir>();
        root = folder->path() + "/escena";
        result = runCommand("'" + generator + "' '" + folder->path() + "' 2>&1");
    }
    static void TearDownTestSuite() { folder.reset(); }

    void SetUp() override
    {
        if (root.empty()) GTEST_SKIP() << "durvo-content was not built (DURVO_CONTENT off)";
        ASSERT_EQ(result.exitCode, 0) << result.out;
    }

    static std::string file(const std::string& name) { return root + "/" + name; }

    static std::string root;
    static std::unique_ptr<TestDir> folder;
    static CommandResult result;
};

std::string Content::root;
std::unique_ptr<TestDir> Content::folder;
CommandResult Content::result;

TEST_F(Content, WritesEveryFileTheSameOnASecondRunIntoAFolderThePlayerTakes)
{
    TestDir second;
    const CommandResult again = runCommand("'" + generator + "' '" + second.path() + "' 2>&1");
    ASSERT_EQ(again.exitCode, 0) << again.out;
    const std::string escena = second.path() + "/escena";
    for (const std::string& name : demoFiles) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> first = readBytes(file(name));
        ASSERT_FALSE(first.empty());
        EXPECT_TRUE(first == readBytes(escena + "/" + name));
    }
    std::size_t written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(escena)) written += entry.is_regular_file();
    EXPECT_EQ(written, demoFiles.size());

    // The folder given is the player's data folder, as the README says.
    const CommandResult played = runCommand("'" DURVO_BINARY "' --data '" + second.path() + "' --capture '" +
                                            second.path() + "/frames/' --to 0.05 2>&1");
    EXPECT_EQ(played.exitCode, 0) << played.out;
    EXPECT_EQ(played.out.find("no demo data"), std::string::npos) << played.out;
    EXPECT_EQ(played.out.find("Not Founde"), std::string::npos) << played.out;
}

TEST_F(Content, RejectsAMissingOrExtraArgument)
{
    EXPECT_EQ(runCommand("'" + generator + "' 2>/dev/null").exitCode, 2);
    EXPECT_EQ(runCommand("'" + generator + "' a b 2>/dev/null").exitCode, 2);
    EXPECT_EQ(runCommand("'" + generator + "' --help").exitCode, 0);
}

TEST_F(Content, MarksAscendOnTheBeatGridAndUseEveryEvent)
{
    ScriptMarks marks;
    marks.clear();
    marks.load(file("actions.bin").c_str());
    ASSERT_GT(marks.markCount(), 20);
    ASSERT_LE(marks.markCount(), ScriptMarks::capacity);
    EXPECT_EQ(readBytes(file("actions.bin")).size(), std::size_t(marks.markCount()) * 8);
    // The demo opens on the brain scene, at the very start of the music.
    EXPECT_EQ(marks.markPosition(0), 0u);
    EXPECT_EQ(marks.markEvent(0), 6);
    std::set<int> used;
    const std::uint32_t bytesPerBeat = 21168 * 4;
    for (int i = 0; i < marks.markCount(); ++i) {
        SCOPED_TRACE(i);
        const std::int32_t event = marks.markEvent(i);
        EXPECT_TRUE(event >= 0 && event <= 19);
        used.insert(event);
        if (i > 0) {
            EXPECT_GT(marks.markPosition(i), marks.markPosition(i - 1));
        }
        // Marks of one beat sit a few sample frames apart, never off the beat.
        EXPECT_LT(marks.markPosition(i) % bytesPerBeat, 16u * 4u);
        // The white flash is its beat's first mark, on the beat itself: only one mark fires
        // a frame, so it lights on the first frame at or after the beat.
        if (event == 4) {
            EXPECT_EQ(marks.markPosition(i) % bytesPerBeat, 0u);
        }
    }
    EXPECT_EQ(used.size(), 20u);
}

TEST_F(Content, MusicIsStereoAt44kAndOutlastsTheLastMarkByASecond)
{
    // The player's own decoder gives the length: gapless, so exactly the samples encoded.
    Mp3Stream stream;
    std::string reason;
    ASSERT_TRUE(stream.open(file("ozone.mp3").c_str(), reason)) << reason;
    EXPECT_EQ(stream.sampleRate(), 44100);
    const double seconds = double(stream.lengthBytes()) / 176400.0;
    EXPECT_GE(seconds, 150.0);
    EXPECT_LE(seconds, 180.0);
    ScriptMarks marks;
    marks.clear();
    marks.load(file("actions.bin").c_str());
    ASSERT_GT(marks.markCount(), 0);
    EXPECT_GE(std::uint64_t(stream.lengthBytes()), std::uint64_t(marks.markPosition(marks.markCount() - 1)) + 176400u);
    // Every frame header: MPEG-1 layer III, 192 kbit/s, 44.1 kHz, not mono.
    const std::vector<std::uint8_t> mp3 = readBytes(file("ozone.mp3"));
    ASSERT_GE(mp3.size(), 4u);
    EXPECT_EQ(mp3[0], 0xFF);
    EXPECT_EQ(mp3[1] & 0xFE, 0xFA);
    EXPECT_EQ(mp3[2] >> 4, 11);
    EXPECT_EQ((mp3[2] >> 2) & 3, 0);
    EXPECT_NE(mp3[3] >> 6, 3);
    EXPECT_NEAR(double(mp3.size()) / seconds, 24000.0, 300.0);
}

// The largest value of a 16-bit signal between and on its samples, in full-scale units: the
// samples, and three points between each two found by windowed-sinc interpolation (4 times
// oversampling, as true-peak meters do). Points between small samples cannot reach half scale
// and are skipped.
double truePeak(const std::vector<std::int16_t>& pcm, int channel)
{
    constexpr int taps = 16;  // samples each side
    double kernel[3][2 * taps];
    for (int phase = 1; phase <= 3; ++phase) {
        for (int k = 0; k < 2 * taps; ++k) {
            const double t = double(k - taps + 1) - phase / 4.0;  // the offset of tap k from the point
            const double sinc = std::sin(M_PI * t) / (M_PI * t);
            const double window = 0.5 + 0.5 * std::cos(M_PI * t / (taps + 0.5));
            kernel[phase - 1][k] = sinc * window;
        }
    }
    const std::size_t frames = pcm.size() / 2;
    auto at = [&](std::ptrdiff_t i) {
        return i < 0 || std::size_t(i) >= frames ? 0.0 : pcm[std::size_t(i) * 2 + std::size_t(channel)] / 32768.0;
    };
    double peak = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double here = std::fabs(at(std::ptrdiff_t(i)));
        peak = std::max(peak, here);
        if (std::max(here, std::fabs(at(std::ptrdiff_t(i) + 1))) < 0.25) continue;
        for (int phase = 0; phase < 3; ++phase) {
            double sum = 0.0;
            for (int k = 0; k < 2 * taps; ++k) sum += kernel[phase][k] * at(std::ptrdiff_t(i) + k - taps + 1);
            peak = std::max(peak, std::fabs(sum));
        }
    }
    return peak;
}

TEST_F(Content, MusicIsMasteredUnderMinusOneDbTruePeakWithoutClipping)
{
    // Decoded by the player's own decoder, as it is heard.
    Mp3Stream stream;
    std::string reason;
    ASSERT_TRUE(stream.open(file("ozone.mp3").c_str(), reason)) << reason;
    std::vector<std::int16_t> pcm(stream.lengthBytes() / 2);
    ASSERT_EQ(stream.read(reinterpret_cast<std::uint8_t*>(pcm.data()), pcm.size() * 2), pcm.size() * 2);
    std::size_t clipped = 0;
    double energy = 0.0;
    for (std::int16_t v : pcm) {
        clipped += v == 32767 || v <= -32767;
        energy += double(v) * v;
    }
    EXPECT_EQ(clipped, 0u);
    const double peakDb = 20.0 * std::log10(std::max(truePeak(pcm, 0), truePeak(pcm, 1)));
    EXPECT_LE(peakDb, -1.0);
    // Mastered, not merely turned down: loud enough to be heard at a normal setting.
    const double rmsDb = 20.0 * std::log10(std::sqrt(energy / double(pcm.size())) / 32768.0);
    EXPECT_GE(rmsDb, -16.0);
    EXPECT_LE(rmsDb, -9.0);
    std::printf("music: true peak %.2f dBFS, RMS %.2f dBFS\n", peakDb, rmsDb);
}

struct SceneExpectation {
    const char* file;
    std::vector<const char*> objects;
    std::uint32_t minLights;
};

TEST_F(Content, ScenesHoldWhatTheDirectorUses)
{
    const SceneExpectation expectations[] = {
        {"brain.h3d", {"brain_a", "brain_b", "brain_c"}, 1},
        {"canuto.h3d", {}, 1},
        {"prova.h3d", {"m_trans"}, 7},
    };
    for (const SceneExpectation& expected : expectations) {
        SCOPED_TRACE(expected.file);
        Scene3D scene;
        scene.loadH3D(file(expected.file).c_str());
        ASSERT_EQ(scene.loadStatus, 0) << scene.loadError;
        EXPECT_GE(scene.cameraCount, 3u);
        for (std::uint32_t i = 0; i < scene.cameraCount; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Camera%02u", i + 1);
            EXPECT_STREQ(scene.cameras[i].name, name);
            EXPECT_EQ(scene.cameras[i].hasEyeTrack, 1);
        }
        // Camera 0 gives the depth range of every camera: far enough to see the scene.
        double reach = 0;
        for (int k = 0; k < 3; ++k) {
            const double d = double(scene.cameras[0].target[std::size_t(k)] - scene.cameras[0].eye[std::size_t(k)]);
            reach += d * d;
        }
        EXPECT_GT(std::sqrt(reach), 150.0);
        EXPECT_GE(scene.lightCount, expected.minLights);
        for (const SceneLight& light : scene.lights) EXPECT_EQ(light.hasTrack, 1u);
        for (const char* name : expected.objects) {
            bool found = false;
            for (const SceneObject& object : scene.objects) found = found || std::strcmp(object.name, name) == 0;
            EXPECT_TRUE(found) << name;
        }
        EXPECT_LE(scene.materialCount, Scene3D::maxMaterials);
        EXPECT_GE(scene.materialCount, 1u);
        for (const SceneMaterial& material : scene.materials) {
            EXPECT_TRUE(powerOfTwo(material.imageWidth) && powerOfTwo(material.imageHeight));
        }
        EXPECT_LE(scene.trackKeyCount, std::uint32_t(scene.endFrame) + 1);
        // Modest meshes, so that immediate-mode drawing and the glow stay smooth.
        std::uint32_t faces = 0;
        for (const SceneObject& object : scene.objects) faces += object.faceCount;
        EXPECT_GT(faces, 1000u);
        EXPECT_LT(faces, 12000u);
    }
}

TEST_F(Content, TubeLightTravelsAheadOfTheCamera)
{
    Scene3D scene;
    scene.loadH3D(file("canuto.h3d").c_str());
    ASSERT_EQ(scene.loadStatus, 0) << scene.loadError;
    ASSERT_GE(scene.lightCount, 1u);
    const SceneCamera& camera = scene.cameras[0];
    const SceneLight& light = scene.lights[0];
    for (std::int32_t frame = 0; frame <= scene.endFrame; frame += 97) {
        SCOPED_TRACE(frame);
        const auto& eye = camera.eyeKeys[std::size_t(frame)].position;
        const auto& target = camera.targetKeys[std::size_t(frame)].position;
        const auto& at = light.keys[std::size_t(frame)].position;
        double ahead = 0, look = 0;
        for (int k = 0; k < 3; ++k) {
            ahead += double(at[std::size_t(k)] - eye[std::size_t(k)]) * double(target[std::size_t(k)] - eye[std::size_t(k)]);
            look += double(target[std::size_t(k)] - eye[std::size_t(k)]) * double(target[std::size_t(k)] - eye[std::size_t(k)]);
        }
        EXPECT_GT(ahead / std::sqrt(look), 50.0);
    }
}

bool decodes(std::FILE* f, long offset, int& width, int& height)
{
    JpegDecoder decoder;
    std::fseek(f, offset, SEEK_SET);
    decoder.readHeader(f);
    width = decoder.width();
    height = decoder.height();
    if (width <= 0 || height <= 0) return false;
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 3, 0);
    std::fseek(f, offset, SEEK_SET);
    decoder.decode(f, pixels.data());
    // A picture made of nothing but black would be a failed drawing.
    for (std::uint8_t v : pixels)
        if (v > 40) return true;
    return false;
}

TEST_F(Content, EveryPictureDecodesAtPowerOfTwoSides)
{
    for (const char* name : {"raw1.dat", "raw2.dat", "raw3.dat"}) {
        SCOPED_TRACE(name);
        std::FILE* f = std::fopen(file(name).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        int w = 0, h = 0;
        EXPECT_TRUE(decodes(f, 0, w, h));
        EXPECT_TRUE(powerOfTwo(w) && powerOfTwo(h));
        std::fclose(f);
    }
    const std::pair<const char*, std::set<int>> layerFiles[] = {
        {"gauss.h2d", {0}}, {"load.h2d", {0, 1}}, {"logos.h2d", {0, 1, 2, 3, 4, 5}}, {"logox.h2d", {0, 1, 2, 3}},
    };
    for (const auto& [name, slots] : layerFiles) {
        SCOPED_TRACE(name);
        std::FILE* f = std::fopen(file(name).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        LayerFileReader reader(f);
        reader.readHead();
        std::set<int> seen;
        LayerRecord record;
        while (reader.nextRecord(record)) {
            seen.insert(record.slot);
            int w = 0, h = 0;
            EXPECT_TRUE(decodes(f, long(record.jpegOffset), w, h)) << record.name;
            EXPECT_TRUE(powerOfTwo(w) && powerOfTwo(h)) << record.name << " " << w << "x" << h;
        }
        EXPECT_TRUE(reader.ok()) << reader.damage();
        EXPECT_EQ(seen, slots);
        std::fclose(f);
    }
}

}  // namespace
