/*
 * Tests the viewer's keyboard: which action a key and its modifiers give, and that the key table
 * reads the same in the README and in the printed help. Both text tests walk the rows through
 * keyRowCount and keyRow, so a new row is checked without a change here.
 */
#include "viewer/ViewerKeys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

// What each key does, with the modifiers that change it and those that do not.
TEST(ViewerKeys, KeysMapToTheirActionsWithTheModifiersThatMatter)
{
    struct Case {
        int key;
        KeyModifiers modifiers;
        ViewerAction action;
    };
    // The braces fill the modifiers by position: shift, control, alt.
    const KeyModifiers none{}, shift{true, false, false}, control{false, true, false}, alt{false, false, true};
    const Case cases[] = {
        {ViewerKey::Escape, none, ViewerAction::Quit},
        {'Q', shift, ViewerAction::Quit},
        {ViewerKey::F11, none, ViewerAction::FullScreen},
        {'F', none, ViewerAction::FullScreen},
        {ViewerKey::Enter, alt, ViewerAction::FullScreen},
        {ViewerKey::Enter, none, ViewerAction::None},
        {ViewerKey::Left, none, ViewerAction::Back1},
        {ViewerKey::Left, shift, ViewerAction::BackTenth},
        {ViewerKey::Right, control, ViewerAction::On1},
        {ViewerKey::Right, shift, ViewerAction::OnTenth},
        {ViewerKey::End, none, ViewerAction::LastMark},
        {ViewerKey::Comma, none, ViewerAction::FrameBack},
        {ViewerKey::Period, none, ViewerAction::FrameOn},
        {'M', none, ViewerAction::Mute},
        {'9', none, ViewerAction::VolumeDown},
        {'0', none, ViewerAction::VolumeUp},
        {ViewerKey::Slash, shift, ViewerAction::KeyHelp},
        {'H', none, ViewerAction::KeyHelp},
        {ViewerKey::F1, none, ViewerAction::Overlay},
        {'X', none, ViewerAction::None},
    };
    // The casts let a failure print plain numbers, with the key code after them.
    for (const Case& c : cases) EXPECT_EQ(int(viewerAction(c.key, c.modifiers)), int(c.action)) << c.key;
}

// The README lists the keys as the key table has them, row for row: one table, no drift.
TEST(ViewerKeys, TheReadmeListsTheKeyTableRowForRow)
{
    // A README that cannot be opened reads as empty text, and the search below then fails.
    std::ifstream in(std::string(DURVO_SOURCE_DIR) + "/README.md");
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string table = "| key | what it does |\n|---|---|\n";
    for (int i = 0; i < keyRowCount(); ++i)
        table += std::string("| ") + keyRow(i).keys + " | " + keyRow(i).effect + " |\n";
    // The added newline asks for a blank line right after the last row, so a surplus row at the
    // end of the README's table fails too.
    EXPECT_NE(readme.find(table + "\n"), std::string::npos) << "the README's key table should read:\n" << table;
}

// --help prints every row, keys first.
TEST(ViewerKeys, TheHelpTextPrintsEveryRow)
{
    char buffer[4096] = {};
    // The stream gets one byte less than the zeroed buffer, so the text stays terminated however
    // much is printed.
    std::FILE* out = fmemopen(buffer, sizeof buffer - 1, "w");
    ASSERT_NE(out, nullptr);
    printKeyTable(out);
    // Closing flushes the stream; before that the buffer may still lack the text.
    std::fclose(out);
    const std::string text = buffer;
    for (int i = 0; i < keyRowCount(); ++i) {
        const std::string keys = keyRow(i).keys;
        // The spaces on both sides match a whole label: F1 would not be found in a row that begins
        // with F11.
        const std::size_t at = text.find("  " + keys + " ");
        ASSERT_NE(at, std::string::npos) << keys;
        EXPECT_NE(text.find(keyRow(i).effect, at + keys.size()), std::string::npos) << keys;
    }
}
