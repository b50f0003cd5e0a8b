/*
 * Turns a virtual-key code and its modifiers into an action, and supplies the key table that
 * people read. The lookup goes through one array and the printed rows come from another, with
 * nothing in the code linking the two, so a key that is added or moved has to be changed in both.
 * Both arrays are constant and the functions keep no state, so calls may come in any order.
 */
#include "viewer/ViewerKeys.h"

#include <algorithm>
#include <cstring>

namespace {
// Kept short: the key help shows each row on one line down to a 320 x 200 window.
const KeyRow rows[] = {
    {"Escape, q", "end (Escape first closes the key help)"},
    {"F11, f, Alt+Enter", "full screen or a window"},
    {"double click", "full screen or a window"},
    {"Space", "pause and resume"},
    {"Left / Right", "1 s back / on; Shift: 0.1 s"},
    {"Down / Up", "10 s back / on"},
    {"wheel down / up", "5 s back / on"},
    {"Page Up / Down", "previous / next script mark"},
    {"Home / End", "the start / the last mark"},
    {", / .", "a frame back / on, while paused"},
    {"[ / ] / \\", "loop from / to here; clear it"},
    {"m", "mute and unmute"},
    {"9 / 0, Ctrl+wheel", "volume down / up"},
    {"F1", "overlay; click its bar to seek"},
    {"? or h", "show and hide the key help"},
};

// Any ignores the modifiers; Plain and Shift look at Shift alone and Alt at Alt alone, so
// Ctrl+Left still counts as Plain.
enum class Needs { Any, Plain, Shift, Alt };

struct Binding {
    int key;
    Needs needs;
    ViewerAction action;
};

// The first row that matches wins. Letters stand as capitals because a letter's virtual-key code
// is the ASCII code of its capital, whatever Shift does. Left and Right have two rows each, split
// by Shift so that just one can match; Enter without Alt matches none.
const Binding bindings[] = {
    {ViewerKey::Escape, Needs::Any, ViewerAction::Quit},
    {'Q', Needs::Any, ViewerAction::Quit},
    {ViewerKey::F11, Needs::Any, ViewerAction::FullScreen},
    {'F', Needs::Any, ViewerAction::FullScreen},
    {ViewerKey::Enter, Needs::Alt, ViewerAction::FullScreen},
    {ViewerKey::Space, Needs::Any, ViewerAction::Pause},
    {ViewerKey::Left, Needs::Plain, ViewerAction::Back1},
    {ViewerKey::Right, Needs::Plain, ViewerAction::On1},
    {ViewerKey::Left, Needs::Shift, ViewerAction::BackTenth},
    {ViewerKey::Right, Needs::Shift, ViewerAction::OnTenth},
    {ViewerKey::Down, Needs::Any, ViewerAction::Back10},
    {ViewerKey::Up, Needs::Any, ViewerAction::On10},
    {ViewerKey::PageUp, Needs::Any, ViewerAction::PreviousMark},
    {ViewerKey::PageDown, Needs::Any, ViewerAction::NextMark},
    {ViewerKey::Home, Needs::Any, ViewerAction::Start},
    {ViewerKey::End, Needs::Any, ViewerAction::LastMark},
    {ViewerKey::Period, Needs::Any, ViewerAction::FrameOn},
    {ViewerKey::Comma, Needs::Any, ViewerAction::FrameBack},
    {ViewerKey::OpenBracket, Needs::Any, ViewerAction::SectionStart},
    {ViewerKey::CloseBracket, Needs::Any, ViewerAction::SectionEnd},
    {ViewerKey::Backslash, Needs::Any, ViewerAction::SectionClear},
    {'M', Needs::Any, ViewerAction::Mute},
    {'9', Needs::Any, ViewerAction::VolumeDown},
    {'0', Needs::Any, ViewerAction::VolumeUp},
    {ViewerKey::F1, Needs::Any, ViewerAction::Overlay},
    // "?" is Shift and "/" on most layouts; "/" alone shows the help too.
    {ViewerKey::Slash, Needs::Any, ViewerAction::KeyHelp},
    {'H', Needs::Any, ViewerAction::KeyHelp},
};

bool satisfied(Needs needs, KeyModifiers modifiers)
{
    switch (needs) {
    case Needs::Any: return true;
    case Needs::Plain: return !modifiers.shift;
    case Needs::Shift: return modifiers.shift;
    case Needs::Alt: return modifiers.alt;
    }
    return false;
}
}

ViewerAction viewerAction(int virtualKey, KeyModifiers modifiers)
{
    for (const Binding& binding : bindings) {
        if (binding.key == virtualKey && satisfied(binding.needs, modifiers)) return binding.action;
    }
    return ViewerAction::None;
}

int keyRowCount() { return int(sizeof rows / sizeof rows[0]); }

// The index is not checked: it must lie from 0 to keyRowCount() - 1.
const KeyRow& keyRow(int index) { return rows[index]; }

void printKeyTable(std::FILE* out)
{
    // The longest keys text has 17 characters, so with the two-space indent and gap every effect
    // starts after 21 characters.
    int width = 0;
    for (const KeyRow& row : rows) width = std::max(width, int(std::strlen(row.keys)));
    for (const KeyRow& row : rows) std::fprintf(out, "  %-*s  %s\n", width, row.keys, row.effect);
}
