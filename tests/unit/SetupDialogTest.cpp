#include "platform/DialogManager.h"
#include "platform/MessageBox.h"
#include "shell/SetupDialog.h"
#include "shell/ShellState.h"
#include "shell/TitlePicture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
class SetupDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetShellState();
        MessageBox::setMode(MessageBox::Mode::Stderr);
        MessageBox::resetLog();
        prepareStartUpChoices();
        dialog.initialise();
    }

    // Ends the dialog with "GO !" and maps the choice, as the entry routine does.
    void go()
    {
        dialog.clickControl(IdGo);
        ASSERT_TRUE(dialog.hasEnded());
        ASSERT_EQ(dialog.result(), 1);
        applyResolutionChoice();
    }

    std::vector<bool> allChecks() const
    {
        std::vector<bool> checks;
        for (int i = 0; i < dialog.controlCount(); ++i) checks.push_back(dialog.checkedAt(i));
        return checks;
    }

    DialogManager dialog{setupDialogTemplate(), setupDialogProcedure};
};

TEST_F(SetupDialog, InitialisationChecksWhatTheTableSays)
{
    for (int i = 0; i < dialog.controlCount(); ++i) {
        EXPECT_EQ(dialog.checkedAt(i), dialog.control(i).initiallyChecked) << dialog.control(i).text;
    }
    EXPECT_EQ(resolutionChoice, 0);
    EXPECT_EQ(dialog.focusedId(), IdGo);
}

TEST_F(SetupDialog, CommandLineChoicesShowInTheDialog)
{
    screenWidth = 512;
    screenHeight = 384;
    loopEnabled = true;
    fullScreenRequest = false;
    dialog.initialise();
    EXPECT_TRUE(dialog.isChecked(Id512x384));
    EXPECT_FALSE(dialog.isChecked(Id800x600));
    EXPECT_TRUE(dialog.isChecked(IdLoop));
    EXPECT_TRUE(dialog.isChecked(IdInAWindow));
    go();
    EXPECT_EQ(screenWidth, 512);
    EXPECT_TRUE(loopEnabled);
    EXPECT_FALSE(fullScreenRequest);
}

TEST_F(SetupDialog, GoAtOnceGivesTheDefaultChoices)
{
    go();
    EXPECT_EQ(screenWidth, 800);
    EXPECT_EQ(screenHeight, 600);
    EXPECT_EQ(colorDepth, 16);
    EXPECT_TRUE(soundEnabled);
    EXPECT_FALSE(loopEnabled);
    EXPECT_TRUE(fullScreenRequest);
}

TEST_F(SetupDialog, EachResolutionButtonGivesItsModeAndKeeps16Bits)
{
    struct Case {
        int id;
        int width, height;
    };
    const Case cases[] = {{Id800x600, 800, 600}, {Id640x400, 640, 480}, {Id320x200, 320, 200},
                          {Id720x576, 720, 576}, {Id512x384, 512, 384}, {Id400x300, 400, 300}};
    for (const Case& c : cases) {
        SetUp();
        dialog.clickControl(c.id);
        EXPECT_TRUE(dialog.isChecked(c.id));
        EXPECT_TRUE(dialog.isChecked(Id16Bits)) << c.id;
        go();
        EXPECT_EQ(screenWidth, c.width) << c.id;
        EXPECT_EQ(screenHeight, c.height) << c.id;
        EXPECT_EQ(colorDepth, 16);
    }
}

TEST_F(SetupDialog, LastResolutionWinsWhateverTheButtonsShow)
{
    dialog.clickControl(Id720x576);
    dialog.clickControl(Id320x200);
    dialog.clickControl(Id512x384);
    // One radio group runs from the first control to the static text, the other from there
    // on: the auto radio handling clears only its own group, so buttons of both stay checked.
    EXPECT_TRUE(dialog.isChecked(Id320x200));
    EXPECT_TRUE(dialog.isChecked(Id512x384));
    EXPECT_FALSE(dialog.isChecked(Id720x576));
    EXPECT_FALSE(dialog.isChecked(Id800x600));
    EXPECT_TRUE(dialog.isChecked(Id16Bits));
    go();
    EXPECT_EQ(screenWidth, 512);
    EXPECT_EQ(screenHeight, 384);
}

TEST_F(SetupDialog, DepthClickClearsResolutionButtonsButNotTheChoice)
{
    dialog.clickControl(Id400x300);
    dialog.clickControl(Id16Bits);
    EXPECT_FALSE(dialog.isChecked(Id400x300));
    EXPECT_TRUE(dialog.isChecked(Id16Bits));
    go();
    EXPECT_EQ(screenWidth, 400);
    EXPECT_EQ(screenHeight, 300);
}

TEST_F(SetupDialog, BackToRealityAndEscapeEndWithZero)
{
    dialog.clickControl(IdBackToReality);
    EXPECT_TRUE(dialog.hasEnded());
    EXPECT_EQ(dialog.result(), 0);

    SetUp();
    dialog.pressKey(DialogKey::Escape);
    EXPECT_TRUE(dialog.hasEnded());
    EXPECT_EQ(dialog.result(), 0);
}

TEST_F(SetupDialog, LoopFollowsTheParityOfClicks)
{
    for (int clicks = 1; clicks <= 4; ++clicks) {
        SetUp();
        for (int k = 0; k < clicks; ++k) dialog.clickControl(IdLoop);
        EXPECT_EQ(dialog.isChecked(IdLoop), clicks % 2 == 1);
        go();
        EXPECT_EQ(loopEnabled, clicks % 2 == 1) << clicks << " clicks";
    }
}

TEST_F(SetupDialog, InAWindowTogglesTheFullScreenRequest)
{
    dialog.clickControl(IdInAWindow);
    EXPECT_FALSE(fullScreenRequest);
    EXPECT_TRUE(dialog.isChecked(IdInAWindow));
    dialog.clickControl(IdInAWindow);
    EXPECT_TRUE(fullScreenRequest);
}

TEST_F(SetupDialog, HelpShowsTheInformationBoxAndChangesNothing)
{
    dialog.clickControl(Id512x384);
    dialog.clickControl(IdLoop);
    dialog.clickControl(IdInAWindow);
    std::vector<bool> before = allChecks();
    testing::internal::CaptureStderr();
    dialog.clickControl(IdHelp);
    std::string line = testing::internal::GetCapturedStderr();
    EXPECT_EQ(line.rfind("Compilation 8/1/2001, Minor fixes 14/5/2001: DURVO Realtime 3D accelerated Engine \nAlways On-line at ", 0), 0u)
        << line;
    EXPECT_EQ(MessageBox::shownCount(), 1);
    EXPECT_FALSE(dialog.hasEnded());
    EXPECT_EQ(allChecks(), before);
    EXPECT_EQ(resolutionChoice, 4);
    EXPECT_TRUE(loopEnabled);
    EXPECT_FALSE(fullScreenRequest);
    EXPECT_TRUE(soundEnabled);
    EXPECT_EQ(colorDepth, 16);
}

TEST_F(SetupDialog, HelpTextHasFiveLines)
{
    int lines = 1;
    for (const char* p = kHelpText; *p; ++p) lines += *p == '\n';
    EXPECT_EQ(lines, 5);
}

TEST_F(SetupDialog, DisabledControlsIgnoreClicksAndKeys)
{
    int focus = dialog.focusIndex();
    std::vector<bool> before = allChecks();
    for (int id : {IdSound, IdMotionBlur, Id24Bits, Id32Bits}) {
        dialog.clickControl(id);
        // The same by mouse, at the centre of the control.
        DialogRect r = dialog.controlRect(dialog.indexOf(id));
        dialog.mouseDown(r.x + r.width / 2, r.y + r.height / 2);
        dialog.mouseUp(r.x + r.width / 2, r.y + r.height / 2);
    }
    EXPECT_EQ(allChecks(), before);
    EXPECT_EQ(dialog.focusIndex(), focus);
    EXPECT_TRUE(soundEnabled);
    EXPECT_FALSE(motionBlurRequest);
    EXPECT_EQ(colorDepth, 16);
}

TEST_F(SetupDialog, TabWalksTheEnabledTabStopsBothWays)
{
    const std::vector<int> order = {IdBackToReality, IdInAWindow, IdHelp, IdLoop, IdGo};
    for (int id : order) {
        dialog.pressKey(DialogKey::Tab);
        EXPECT_EQ(dialog.focusedId(), id);
    }
    for (auto it = order.rbegin() + 1; it != order.rend(); ++it) {
        dialog.pressKey(DialogKey::ShiftTab);
        EXPECT_EQ(dialog.focusedId(), *it);
    }
}

TEST_F(SetupDialog, SpacePressesTheFocusedControlAndEnterTheDefaultButton)
{
    dialog.pressKey(DialogKey::Tab);
    dialog.pressKey(DialogKey::Tab);  // "In a Window"
    dialog.pressKey(DialogKey::Space);
    EXPECT_FALSE(fullScreenRequest);
    dialog.pressKey(DialogKey::Enter);  // a check box has the focus: "GO !" is the default
    EXPECT_TRUE(dialog.hasEnded());
    EXPECT_EQ(dialog.result(), 1);

    SetUp();
    dialog.pressKey(DialogKey::Tab);  // a focused push button becomes the default
    EXPECT_EQ(dialog.defaultButtonIndex(), dialog.indexOf(IdBackToReality));
    dialog.pressKey(DialogKey::Enter);
    EXPECT_EQ(dialog.result(), 0);
}

TEST_F(SetupDialog, ArrowsWalkAGroupAndClickItsRadioButtons)
{
    // The first group: "GO !", "Back to Reality", three resolutions, "In a Window".
    dialog.pressKey(DialogKey::NextInGroup);
    EXPECT_EQ(dialog.focusedId(), IdBackToReality);
    dialog.pressKey(DialogKey::NextInGroup);
    dialog.pressKey(DialogKey::NextInGroup);
    EXPECT_EQ(dialog.focusedId(), Id640x400);
    EXPECT_TRUE(dialog.isChecked(Id640x400));
    EXPECT_FALSE(dialog.isChecked(Id800x600));
    EXPECT_EQ(resolutionChoice, 1);
    dialog.pressKey(DialogKey::NextInGroup);
    dialog.pressKey(DialogKey::NextInGroup);  // a check box takes the focus, not a click
    EXPECT_EQ(dialog.focusedId(), IdInAWindow);
    EXPECT_TRUE(fullScreenRequest);
    dialog.pressKey(DialogKey::NextInGroup);
    EXPECT_EQ(dialog.focusedId(), IdGo);
    dialog.pressKey(DialogKey::PreviousInGroup);
    EXPECT_EQ(dialog.focusedId(), IdInAWindow);

    // The second group skips the disabled depth buttons and check boxes.
    testing::internal::CaptureStderr();
    dialog.clickControl(IdHelp);
    dialog.pressKey(DialogKey::NextInGroup);
    EXPECT_EQ(dialog.focusedId(), Id720x576);
    EXPECT_EQ(resolutionChoice, 3);
    EXPECT_TRUE(dialog.isChecked(Id16Bits));
    for (int k = 0; k < 3; ++k) dialog.pressKey(DialogKey::NextInGroup);
    EXPECT_EQ(dialog.focusedId(), Id16Bits);
    dialog.pressKey(DialogKey::NextInGroup);
    EXPECT_EQ(dialog.focusedId(), IdLoop);
    dialog.pressKey(DialogKey::NextInGroup);
    EXPECT_EQ(dialog.focusedId(), IdHelp);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(dialog.hasEnded());
    EXPECT_EQ(resolutionChoice, 5);
}

TEST_F(SetupDialog, MouseActsOnReleaseOverThePressedControl)
{
    DialogRect go = dialog.controlRect(dialog.indexOf(IdGo));
    dialog.mouseDown(go.x + 2, go.y + 2);
    dialog.mouseUp(go.x + go.width + 5, go.y + 2);
    EXPECT_FALSE(dialog.hasEnded());

    // A radio button inside a group box takes the click, not the box.
    DialogRect r = dialog.controlRect(dialog.indexOf(Id720x576));
    dialog.mouseDown(r.x + 3, r.y + 3);
    dialog.mouseUp(r.x + 3, r.y + 3);
    EXPECT_EQ(resolutionChoice, 3);
    EXPECT_EQ(dialog.focusedId(), Id720x576);

    dialog.mouseDown(go.x + 2, go.y + 2);
    dialog.mouseUp(go.x + 3, go.y + 3);
    EXPECT_TRUE(dialog.hasEnded());
    EXPECT_EQ(dialog.result(), 1);
}

TEST_F(SetupDialog, LayoutFollowsTheFontsBaseUnits)
{
    dialog.setBaseUnits(6, 13);
    DialogRect frame = dialog.dialogRect();
    EXPECT_EQ(frame.x, 0);
    EXPECT_EQ(frame.y, 0);
    EXPECT_EQ(frame.width, 321);   // 214 x 6 / 4
    EXPECT_EQ(frame.height, 385);  // 237 x 13 / 8, rounded
    DialogRect back = dialog.controlRect(dialog.indexOf(IdBackToReality));
    EXPECT_EQ(back.x, 209);  // 139 x 6 / 4 = 208.5, rounded
    EXPECT_EQ(back.width, 102);
    dialog.setBaseUnits(7, 14);
    EXPECT_EQ(dialog.dialogRect().width, 375);  // 374.5, rounded
}

TEST(TitlePicture, IsA300By163PalettedPicture)
{
    const IndexedImage& picture = titlePicture();
    EXPECT_EQ(picture.width, 300);
    EXPECT_EQ(picture.height, 163);
    ASSERT_EQ(picture.pixels.size(), 300u * 163u);
    // The name is drawn in the gold ramp: a good part of the picture uses it.
    int gold = 0;
    for (std::uint8_t p : picture.pixels) gold += p >= 128 && p < 192;
    EXPECT_GT(gold, 2000);
}
}
