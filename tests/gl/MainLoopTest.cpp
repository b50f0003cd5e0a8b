#include "platform/DisplayWindow.h"
#include "shell/Shell.h"
#include "shell/ShellState.h"

#include <gtest/gtest.h>

namespace {
// The main loop on the offscreen display, with messages posted as the window would get them.
class MainLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetShellState();
        DisplaySettings settings;
        settings.kind = DisplayKind::Offscreen;
        settings.width = 64;
        settings.height = 48;
        ASSERT_TRUE(display.open(settings));
    }
    void TearDown() override { display.close(); }

    DisplayWindow display;
};

TEST_F(MainLoop, AQuickEscapeTapEndsTheLoop)
{
    // Press and release wait together in the queue: the press still ends the loop.
    display.postMessage({WindowMessage::Kind::KeyDown, 27});
    display.postMessage({WindowMessage::Kind::KeyUp, 27});
    EXPECT_EQ(runMainLoop(display), 0);
    EXPECT_EQ(quitRequested, 1);
    EXPECT_EQ(keyDown[27], 0);
}

TEST_F(MainLoop, CloseEndsOnTheQuitMessageWithCodeZero)
{
    display.postMessage({WindowMessage::Kind::KeyDown, 'X'});
    display.postMessage({WindowMessage::Kind::Close, 0});
    EXPECT_EQ(runMainLoop(display), 0);
    EXPECT_EQ(quitRequested, 1);
    EXPECT_EQ(keyDown[int('X')], 1);
}

TEST_F(MainLoop, MinimisedLoopStillEndsOnEscapeAndKeepsTheState)
{
    display.postMessage({WindowMessage::Kind::Activate, 1});
    display.postMessage({WindowMessage::Kind::KeyDown, 27});
    EXPECT_EQ(runMainLoop(display), 0);
    EXPECT_FALSE(windowActive);
}

TEST_F(MainLoop, QuitCodeIsTheExitCode)
{
    display.postQuitMessage(7);
    EXPECT_EQ(runMainLoop(display), 7);
}
}
