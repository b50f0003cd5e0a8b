#pragma once

#include <string>

// The one message box of the system: a blocking box with an OK button and the information
// icon, or one line "CAPTION: TEXT" on standard error when the run is unattended or no
// display can show the box. Every box shown is also counted, so callers and tests can tell
// that a loader reported a problem.
class MessageBox {
public:
    // Quiet: counted and kept, never shown, for tools that report the problem in their own words.
    enum class Mode { Auto, Stderr, Quiet };

    virtual ~MessageBox();

    static void show(const char* text, const char* caption);

    // Auto: a real box when a display is there, a screen box is set and DURVO_UNATTENDED is
    // not 1.
    static void setMode(Mode mode);
    // What shows a box on the screen (true when it was shown). Only a program with windows
    // sets one (the player: showDialogBox), so that the others link no display library.
    using ScreenBox = bool (*)(const char* text, const char* caption);
    static void setScreenBox(ScreenBox box);

    static int shownCount();
    static const std::string& lastText();
    static const std::string& lastCaption();
    static void resetLog();
};
