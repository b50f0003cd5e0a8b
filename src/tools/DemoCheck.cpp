#include "tools/DemoCheck.h"

#include "timeline/DemoFiles.h"
#include "image/JpegDecoder.h"
#include "image/PixelBudget.h"
#include "layers2d/LayerFileReader.h"
#include "layers2d/SpriteLayer.h"
#include "platform/DataFile.h"
#include "platform/MessageBox.h"
#include "scene3d/Scene3D.h"
#include "timeline/ScriptMarks.h"
#include "timeline/ScriptText.h"
#include "timeline/TracksText.h"
#include "tools/MarksAudit.h"
#include "tools/ToolFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include <sys/stat.h>

namespace {
using File = DemoFiles::File;

constexpr int layerSlots = 10;

bool powerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// What the director asks of each scene, by its scene number (0 brain, 1 canuto, 2 prova).
struct SceneNeeds {
    DemoFiles::File file;
    const char* shown;  // what the demo shows with it
    std::vector<const char*> objects;
    const char* objectUse;
    std::vector<std::uint32_t> lights;
    const char* lightUse;
};

const SceneNeeds sceneNeeds[3] = {
    {DemoFiles::File::Brain, "the brain scene", {"brain_a", "brain_b", "brain_c"}, "its RENDER_TYPE is set at set-up and by brain-lines and brain-mixed", {}, ""},
    {DemoFiles::File::Canuto, "the tube scene", {}, "", {0}, "its flare and glow are tuned at set-up"},
    {DemoFiles::File::Prova, "the chrome scene", {"m_trans"}, "its FILLER_TYPE is set to 30 (sphere-mapped chrome) at set-up", {5, 6}, "its glow radius and intensity are tuned at set-up"},
};

// Static like the player's: a scene is large, and the readers expect zeroed storage.
Scene3D checkedScene;
ScriptMarks checkedMarks;
}

DemoCheck::DemoCheck(const std::string& folder) : root(folder) {}

DemoCheck::~DemoCheck() = default;

std::string DemoCheck::path(const char* name) const { return root + "/" + name; }

void DemoCheck::problem(const char* name, const std::string& text) { found.push_back({path(name), text, true}); }

void DemoCheck::note(const char* name, const std::string& text) { found.push_back({path(name), text, false}); }

int DemoCheck::problemCount() const
{
    int count = 0;
    for (const Finding& finding : found) count += finding.problem ? 1 : 0;
    return count;
}

bool DemoCheck::openable(const char* name, const std::string& whatThePlayerDoes)
{
    const char* reason = nullptr;
    std::FILE* file = openDataFile(path(name).c_str(), &reason);
    if (file) {
        std::fclose(file);
        return true;
    }
    problem(name, std::string(reason ? reason : "cannot be read") + "; " + whatThePlayerDoes);
    return false;
}

void DemoCheck::run()
{
    found.clear();
    // The loaders' own boxes are counted, not shown: every problem is reported here.
    MessageBox::setMode(MessageBox::Mode::Quiet);
    checkMusic();
    checkMarks();
    checkTracks();
    checkLayerFile(DemoFiles::name(File::Loading), {"the loading picture's left half", "the loading picture's right half"}, false, 1);
    checkLayerFile(DemoFiles::name(File::Logos), {"the logo row's first logo", "the logo row's logo 2", "the logo row's logo 3",
                                 "the logo row's logo 4", "the logo row's logo 5", "the logo row's logo 6"},
                   false, 1);
    checkLayerFile(DemoFiles::name(File::Logox), {"the big logo", "closing word 1", "closing word 2", "closing word 3"}, false, 0);
    checkLayerFile(DemoFiles::name(File::Gauss), {"the glow flash's picture"}, true, 0);
    // In the director's loading order, which the flare sizes' random numbers depend on.
    checkScene(2);
    checkScene(0);
    checkScene(1);
    for (File flare : {File::Raw1, File::Raw2, File::Raw3}) checkFlare(DemoFiles::name(flare));
    checkCameras();
    facts = std::to_string(markPositions.size()) + " marks";
    if (musicLength > 0)
        facts += ", music " + ScriptText::clockTime(musicLength, musicRate) + " at " + std::to_string(musicRate) + " Hz";
    facts += ", 4 layer files, 3 scenes, 3 flares";
}

void DemoCheck::checkMusic()
{
    const char* name = DemoFiles::name(File::Music);
    std::string why;
    if (!ToolFiles::measureMusic(path(name), musicRate, musicLength, why)) {
        musicRate = ScriptText::defaultSampleRate;
        musicLength = 0;
        problem(name, why + "; the player says so and runs the demo silent, for 10 s past the last mark");
        return;
    }
    if (musicLength == 0) problem(name, "holds no sound; the demo ends at once");
    if (musicRate != ScriptText::defaultSampleRate)
        note(name, "plays at " + std::to_string(musicRate) + " Hz: mark positions count " +
                       std::to_string(musicRate * 4) + " bytes a second (give it to marks-build with --music)");
}

void DemoCheck::checkMarks()
{
    const char* name = DemoFiles::name(File::Marks);
    if (!openable(name, "the player shows \"ScriptMarks File Not Founde.\" and plays without events")) return;
    struct stat info {};
    stat(path(name).c_str(), &info);
    checkedMarks.clear();
    checkedMarks.load(path(name).c_str());
    for (const std::string& finding : MarksAudit::audit(checkedMarks, info.st_size, musicLength, musicRate))
        problem(name, finding);
    for (int i = 0; i < checkedMarks.markCount(); ++i) {
        markPositions.push_back(checkedMarks.markPosition(i));
        markEvents.push_back(checkedMarks.markEvent(i));
    }

    // The script text beside it is the demo maker's, not the player's: a text that no longer
    // gives these marks is worth a note, since editing it alone changes nothing.
    const char* textName = DemoFiles::name(File::MarksText);
    std::string text;
    std::string why;
    if (!isRegularFile(path(textName).c_str()) || !ToolFiles::readAll(path(textName), text, ScriptText::maxTextBytes, why))
        return;
    ScriptText script(musicRate, musicLength);
    const std::vector<std::uint8_t> bytes = script.parse(text) ? script.toBytes() : std::vector<std::uint8_t>();
    std::string stored;
    ToolFiles::readAll(path(name), stored, std::size_t(ScriptMarks::capacity + 1) * ScriptMarks::recordSize, why);
    if (!script.errors().empty())
        note(textName, std::string("has errors (durvo-tool marks-build shows them); the player reads only ") + name);
    else if (std::string(bytes.begin(), bytes.end()) != stored)
        note(textName, std::string("gives other marks than ") + name +
                           ", which is what the player reads; build it with durvo-tool marks-build");
}

void DemoCheck::checkTracks()
{
    const char* name = DemoFiles::name(File::Tracks);
    if (!isRegularFile(path(name).c_str())) return;
    std::string text;
    std::string why;
    if (!ToolFiles::readAll(path(name), text, TracksText::maxTextBytes, why)) {
        problem(name, why + "; the player plays without the picture's tracks");
        return;
    }
    TrackTable tracks;
    TracksText reader;
    if (reader.parse(text, tracks)) return;
    for (const TracksText::Message& error : reader.errors())
        problem(name, "line " + std::to_string(error.line) + ": " + error.text);
    problem(name, "the player plays without the picture's tracks");
}

void DemoCheck::checkPicture(const char* name, const std::string& what, int width, int height, int largest)
{
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width <= 0 || height <= 0) {
        problem(name, what + " is not a readable JPEG image; the player draws it without its picture");
    } else if (width > largest || height > largest) {
        problem(name, what + " is " + size + ", larger than the player's " + std::to_string(largest) +
                          " pixels a side; the player skips it");
    } else if (!powerOfTwo(width) || !powerOfTwo(height)) {
        problem(name, what + " is " + size +
                          ", sides that are not powers of two; a GL 1.1 driver refuses such a texture and draws it "
                          "without its picture");
    }
}

void DemoCheck::checkLayerFile(const char* name, const std::vector<std::string>& slots, bool firstRecordOnly,
                               int firstFollower)
{
    const std::string missing = "the player shows \"H2D Scene File Not Founde.\" and draws " +
                                std::string(firstRecordOnly ? slots[0] + " as a plain colour" : "none of its pictures");
    if (!openable(name, missing)) return;
    std::FILE* file = openDataFile(path(name).c_str());
    if (!file) return;
    LayerFileReader reader(file);
    reader.readHead();
    std::vector<bool> has(layerSlots, false);
    LayerRecord record;
    int index = 0;
    while (firstRecordOnly ? index == 0 && reader.firstRecord(record) : reader.nextRecord(record)) {
        ++index;
        const std::string what = "record " + std::to_string(index) + " (slot " + std::to_string(record.slot) + ")";
        if (!firstRecordOnly && (record.slot < 0 || record.slot >= layerSlots)) {
            problem(name, what + " names no slot of 0-9; the player skips it");
            continue;
        }
        JpegDecoder decoder;
        std::fseek(file, long(record.jpegOffset), SEEK_SET);
        decoder.readHeader(file);
        const int slot = firstRecordOnly ? 0 : record.slot;
        checkPicture(name, slot < int(slots.size()) ? what + ", " + slots[slot] : what, decoder.width(),
                     decoder.height(), SpriteLayer::maxPictureSide);
        if (has[slot])
            note(name, what + " names a slot again; the later picture replaces the earlier one");
        else if (slot >= int(slots.size()))
            note(name, what + ": the player never draws this slot");
        has[slot] = true;
    }
    if (!reader.ok())
        problem(name, "is damaged: " + reader.damage() + "; the player keeps the pictures before it and shows a box");
    if (firstRecordOnly && reader.ok() && reader.recordCount() > 1)
        note(name, "holds " + std::to_string(reader.recordCount()) + " records; the player reads only the first");
    std::fclose(file);
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
        if (has[slot]) continue;
        const bool follower = firstFollower > 0 && int(slot) >= firstFollower;
        const char* does = firstRecordOnly ? "the flash stays a plain colour"
                           : follower      ? "the player draws a plain quad in its place"
                                           : "the player draws nothing there";
        problem(name, "has no picture for slot " + std::to_string(slot) + " (" + slots[slot] + "); " + does);
    }
}

void DemoCheck::checkScene(int index)
{
    const SceneNeeds& needs = sceneNeeds[index];
    const char* name = DemoFiles::name(needs.file);
    if (!openable(name, "the player shows \"H3D Scene File Not Founde.\" and " + std::string(needs.shown) +
                            " draws nothing"))
        return;
    checkedScene.clear();
    checkedScene.loadH3D(path(name).c_str());
    if (checkedScene.loadStatus != 0) {
        problem(name, "is damaged: " + checkedScene.loadError + "; the player shows a box and " + needs.shown +
                          " draws nothing");
        return;
    }
    scenes[index].loaded = true;
    scenes[index].cameraCount = checkedScene.cameraCount;
    for (std::size_t i = 0; i < checkedScene.materials.size(); ++i) {
        const SceneMaterial& material = checkedScene.materials[i];
        if (material.imageWidth <= 0 || material.imageHeight <= 0 || material.pixels.empty())
            problem(name, "material " + std::to_string(i) +
                              "'s image is not a readable JPEG; the player draws its objects black");
    }
    for (const char* object : needs.objects) {
        bool present = false;
        for (const SceneObject& o : checkedScene.objects) present = present || !std::strcmp(o.name, object);
        if (!present)
            problem(name, "has no object \"" + std::string(object) + "\" (" + needs.objectUse +
                              "); the player changes nothing");
    }
    for (std::uint32_t light : needs.lights) {
        if (light >= checkedScene.lightCount)
            problem(name, "has " + std::to_string(checkedScene.lightCount) + " lights, no light " +
                              std::to_string(light) + " (" + needs.lightUse + "); the player tunes nothing");
    }
}

void DemoCheck::checkFlare(const char* name)
{
    if (!openable(name, "the player says nothing and draws that flare black")) return;
    JpegDecoder decoder;
    decoder.readHeaderFile(path(name).c_str());
    // Flares have no side limit: the player scales them to what GL takes, within the file's
    // budget of decoded pixels.
    checkPicture(name, "the flare picture", decoder.width(), decoder.height(), std::numeric_limits<int>::max());
    if (std::uint64_t(std::max(decoder.width(), 0)) * std::uint64_t(std::max(decoder.height(), 0)) > PixelBudget::filePixels)
        problem(name, "the flare picture is " + std::to_string(decoder.width()) + " x " + std::to_string(decoder.height()) +
                          ", more pixels than the player decodes from one file; the player draws that flare black");
}

// Plays the script through, as far as the music lets it fire, and notes each camera a scene
// is shown through; a camera a scene does not have draws nothing.
void DemoCheck::checkCameras()
{
    int scene = 0;
    int camera = 0;
    std::string firstUse[3][3];
    firstUse[0][0] = "at the start";
    for (std::size_t i = 0; i < markPositions.size(); ++i) {
        if (musicLength > 0 && markPositions[i] >= musicLength) break;
        const std::int32_t event = markEvents[i];
        if (event >= 0 && event <= 2) camera = event;
        if (event >= 6 && event <= 8) scene = event - 6;
        if (firstUse[scene][camera].empty())
            firstUse[scene][camera] =
                "from mark " + std::to_string(i) + " at " + MarksAudit::where(markPositions[i], musicRate);
    }
    for (int s = 0; s < 3; ++s) {
        if (!scenes[s].loaded) continue;
        for (int c = 0; c < 3; ++c) {
            if (firstUse[s][c].empty() || std::uint32_t(c) < scenes[s].cameraCount) continue;
            const std::uint32_t count = scenes[s].cameraCount;
            problem(DemoFiles::name(sceneNeeds[s].file), "has " + std::to_string(count) + (count == 1 ? " camera" : " cameras") +
                                            ", but the script shows " +
                                            sceneNeeds[s].shown + " through camera " + std::to_string(c) + " " +
                                            firstUse[s][c] + "; the player draws nothing then");
        }
    }
}
