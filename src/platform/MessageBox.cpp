#include "platform/MessageBox.h"

#include "platform/StopSignal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
MessageBox::Mode boxMode = MessageBox::Mode::Auto;
MessageBox::ScreenBox screenBox = nullptr;
int boxCount = 0;
std::string boxText;
std::string boxCaption;

bool unattended()
{
    const char* value = std::getenv("DURVO_UNATTENDED");
    return value && std::strcmp(value, "1") == 0;
}

// Without a display in the environment the box goes straight to standard error, before SDL
// tries (and reports on) every message system it knows.
bool displayInEnvironment()
{
#ifdef _WIN32
    // A Windows session always has its desktop.
    return true;
#endif
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}
}

MessageBox::~MessageBox() = default;

void MessageBox::show(const char* text, const char* caption)
{
    ++boxCount;
    boxText = text;
    boxCaption = caption;
    if (boxMode == Mode::Quiet) return;
    // Once a stop signal is in, a box would hold the ending process until someone clicked it.
    if (boxMode == Mode::Auto && screenBox && !unattended() && displayInEnvironment() && !pendingStopSignal()) {
        if (screenBox(text, caption)) return;
    }
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
}

void MessageBox::setMode(Mode mode) { boxMode = mode; }
void MessageBox::setScreenBox(ScreenBox box) { screenBox = box; }
int MessageBox::shownCount() { return boxCount; }
const std::string& MessageBox::lastText() { return boxText; }
const std::string& MessageBox::lastCaption() { return boxCaption; }

void MessageBox::resetLog()
{
    boxCount = 0;
    boxText.clear();
    boxCaption.clear();
}
