#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Checks a demo folder the way the player uses it, without a display and without GL: every
// file the player opens (marks, music, layer files, scenes, flares) is read with the player's
// own readers, and what the director names (objects, attributes, lights, the cameras the
// script selects in each scene, the layer slots it draws) is looked up. Each finding names
// the file, what is wrong and what the player will do; a problem is something that would
// fail or be lost, a note is worth knowing but harmless.
class DemoCheck {
public:
    struct Finding {
        std::string file;
        std::string text;
        bool problem = true;
    };

    // folder is the escena folder itself.
    explicit DemoCheck(const std::string& folder);
    virtual ~DemoCheck();

    void run();
    const std::vector<Finding>& findings() const { return found; }
    int problemCount() const;
    // One line on what was checked, for a clean report.
    const std::string& summary() const { return facts; }

private:
    struct SceneFacts {
        bool loaded = false;
        std::uint32_t cameraCount = 0;
    };

    std::string path(const char* name) const;
    void problem(const char* name, const std::string& text);
    void note(const char* name, const std::string& text);
    bool openable(const char* name, const std::string& whatThePlayerDoes);

    void checkMusic();
    void checkMarks();
    void checkTracks();
    // Slots from firstFollower on (when above 0) are clones of slot 0 that draw with their own
    // slot's picture.
    void checkLayerFile(const char* name, const std::vector<std::string>& slots, bool firstRecordOnly,
                        int firstFollower);
    void checkScene(int index);
    void checkFlare(const char* name);
    void checkCameras();
    void checkPicture(const char* name, const std::string& what, int width, int height, int largest);

    std::string root;
    std::vector<Finding> found;
    std::string facts;

    int musicRate = 44100;
    std::uint32_t musicLength = 0;  // 0 when it cannot be played
    std::vector<std::uint32_t> markPositions;
    std::vector<std::int32_t> markEvents;
    SceneFacts scenes[3];  // by the director's scene number: brain, canuto, prova
};
