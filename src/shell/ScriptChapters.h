#pragma once

#include "capture/CapturePlan.h"

#include <string>
#include <vector>

// A capture's chapters from the script text (escena/actions.txt): each section of the script
// is one chapter, named by its heading and starting at its first mark. A heading is a
// comment line right after an empty line ("# bar 17: first drop" names the chapter "first
// drop"); the comments at the top are the script's own. The first chapter starts the capture. Times are seconds from the capture's
// first frame, at `from` seconds of music; sections that start before it give way to the last
// of them, which starts the capture, and those from `until` on are left out.
class ScriptChapters {
public:
    virtual ~ScriptChapters();

    static std::vector<CaptureChapter> fromScript(const std::string& text, int sampleRate, double from, double until);
};
