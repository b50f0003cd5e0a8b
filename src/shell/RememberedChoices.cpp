#include "shell/RememberedChoices.h"

#include "platform/ConfigFile.h"
#include "shell/PlayerOptions.h"
#include "shell/SetupDialog.h"
#include "shell/ShellState.h"

#include <cstdio>

namespace {
constexpr const char* kFileName = "setup.txt";

// The mode of a "WxH" value among the six, or -1.
int modeOf(const std::string& value)
{
    for (int i = 0; i < 6; ++i) {
        if (value == std::to_string(kResolutionModes[i].width) + "x" + std::to_string(kResolutionModes[i].height))
            return i;
    }
    return -1;
}

bool flagOf(const std::string* value, bool& flag)
{
    if (!value) return true;  // not remembered: the dialog's own start
    if (*value != "0" && *value != "1") return false;
    flag = *value == "1";
    return true;
}
}

RememberedChoices::~RememberedChoices() = default;

std::string RememberedChoices::path()
{
    const std::string folder = ConfigFile::folder();
    return folder.empty() ? std::string() : folder + "/" + kFileName;
}

void RememberedChoices::recall(const PlayerOptions& options)
{
    const bool choicesGiven =
        (options.width > 0 && options.height > 0) || options.modeWidth > 0 || options.window || options.loop;
    mayWrite = !options.noDialog && options.capturePath.empty() && options.scene.path.empty() && !choicesGiven &&
               !path().empty();
    if (!mayWrite) return;
    ConfigFile file;
    std::string problem;
    if (!file.load(path(), problem)) {
        if (file.exists())
            std::fprintf(stderr, "durvo: ignoring the remembered choices in %s: %s (replaced at the next GO !)\n",
                         path().c_str(), problem.c_str());
        return;
    }
    const std::string* resolution = file.get("resolution");
    const int mode = resolution ? modeOf(*resolution) : 0;
    bool window = false, loop = false;
    if (mode < 0 || !flagOf(file.get("window"), window) || !flagOf(file.get("loop"), loop)) {
        std::fprintf(stderr, "durvo: ignoring the remembered choices in %s: a value is not one the dialog offers "
                             "(replaced at the next GO !)\n",
                     path().c_str());
        return;
    }
    if (resolution) {
        screenWidth = kResolutionModes[mode].width;
        screenHeight = kResolutionModes[mode].height;
        resolutionChoice = mode;
    }
    if (window) fullScreenRequest = false;
    if (loop) loopEnabled = true;
}

void RememberedChoices::remember() const
{
    if (!mayWrite) return;
    ConfigFile file;
    const int mode = resolutionChoice >= 0 && resolutionChoice < 6 ? resolutionChoice : 0;
    file.set("resolution",
             std::to_string(kResolutionModes[mode].width) + "x" + std::to_string(kResolutionModes[mode].height));
    file.set("window", fullScreenRequest ? "0" : "1");
    file.set("loop", loopEnabled ? "1" : "0");
    std::string problem;
    if (!file.save(path(), problem))
        std::fprintf(stderr, "durvo: cannot keep the dialog's choices in %s: %s\n", path().c_str(), problem.c_str());
}
