#pragma once

class DisplayWindow;
struct WindowMessage;

// The entry routine of the player: command line, setup dialog, window and context, the
// demo's start-up, the main loop, the closing step and the shutdown. Returns the exit code.
int runShell(int argc, const char* const* argv);

// The window procedure: the active state, the quit message on close, the keyboard state,
// and Alt+Enter or F11 switching between full screen and a window.
void windowProcedure(DisplayWindow& display, const WindowMessage& message);

// The main loop: one message per pass; with the queue empty, a frame while the window is
// active, then Escape ends the loop or the picture is presented. Returns the exit code:
// the quit message's code, else 0.
int runMainLoop(DisplayWindow& display);
