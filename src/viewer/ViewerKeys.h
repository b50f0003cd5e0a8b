#pragma once

#include <cstdio>

// What a key does while the demo plays. The shell acts on the first group (ending, full
// screen, the overlay and the key help); the transport on the rest.
enum class ViewerAction {
    None,
    Quit,
    FullScreen,
    Overlay,
    KeyHelp,
    Pause,
    Back1,
    On1,
    BackTenth,
    OnTenth,
    Back10,
    On10,
    PreviousMark,
    NextMark,
    Start,
    LastMark,
    FrameOn,
    FrameBack,
    SectionStart,
    SectionEnd,
    SectionClear,
    Mute,
    VolumeDown,
    VolumeUp,
};

// Virtual-key codes as the display window gives them.
namespace ViewerKey {
constexpr int Enter = 13, Shift = 16, Control = 17, Alt = 18, Escape = 27, Space = 32;
constexpr int PageUp = 33, PageDown = 34, End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40;
constexpr int F1 = 0x70, F11 = 0x7A;
constexpr int Comma = 0xBC, Period = 0xBE, Slash = 0xBF, OpenBracket = 0xDB, Backslash = 0xDC,
              CloseBracket = 0xDD;
}

struct KeyModifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
};

// The action of a key press with these modifiers; None for keys the player has no use for.
ViewerAction viewerAction(int virtualKey, KeyModifiers modifiers);

// One row of the key table: the keys (and mouse gestures) as a person reads them, and what
// they do. The key help, --help, the manual page and the README all show these rows.
struct KeyRow {
    const char* keys;
    const char* effect;
};

int keyRowCount();
const KeyRow& keyRow(int index);

// The table as --help prints it: one row a line, keys padded to a column, indented.
void printKeyTable(std::FILE* out);
