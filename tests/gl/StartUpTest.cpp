#include "director/DemoDirector.h"
#include "layers2d/LayerSet.h"
#include "platform/DisplayWindow.h"
#include "platform/Gl.h"
#include "platform/MessageBox.h"
#include "shell/DemoHandOff.h"
#include "shell/Shell.h"
#include "shell/ShellState.h"
#include "support/DemoFixture.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool startedInThisProcess = false;

// The start-up sequence and the frame routine on the process-wide director, with the
// picture on an offscreen display. Each test runs in a process of its own under ctest; the
// sequence runs once per process, so one test covers it.
class StartUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (startedInThisProcess)
            GTEST_SKIP() << "the start-up sequence runs once per process; ctest runs each test alone";
        startedInThisProcess = true;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        previousDir = cwd;
        ASSERT_EQ(chdir(folder.path().c_str()), 0);
        resetShellState();
        screenWidth = 320;
        screenHeight = 200;
        soundEnabled = true;
        loopEnabled = true;
        MessageBox::resetLog();
    }
    void TearDown() override
    {
        display.close();
        if (!previousDir.empty())
            (void)chdir(previousDir.c_str());
    }

    std::array<int, 3> pixel(int x, int y)
    {
        std::uint8_t rgb[3] = {0, 0, 0};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        return {rgb[0], rgb[1], rgb[2]};
    }

    TestDir folder;
    std::string previousDir;
    DisplayWindow display;
};

TEST_F(StartUp, LoadingPictureThenTheDemoLoadsAndFramesRun)
{
    writeDemoFixture(folder.path());
    writeFixtureMarks(folder.path(), {{100, 7}, {200, 1}});
    const std::string traceFile = folder.file("trace.jsonl");
    ASSERT_TRUE(demoDataPresent());

    DisplaySettings settings;
    settings.kind = DisplayKind::Offscreen;
    settings.width = screenWidth;
    settings.height = screenHeight;
    ASSERT_TRUE(display.open(settings));
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    loadDemo(display, true, traceFile);

    // The loading picture is still there: two halves side by side, W/2 x H/3 each, their
    // top edge at H/2 from the top of the screen (rows 34-99 counted from the bottom).
    EXPECT_GT(pixel(80, 67)[0], 40);
    EXPECT_GT(pixel(240, 67)[0], 40);
    EXPECT_EQ(pixel(80, 150)[0], 0);
    EXPECT_EQ(pixel(80, 20)[0], 0);

    EXPECT_EQ(demoDirector.marks.markCount(), 2);
    EXPECT_EQ(demoDirector.setupWidth, 320);
    EXPECT_EQ(demoDirector.clock.resolutionIndex(), 5);
    EXPECT_TRUE(demoDirector.trailOn);
    EXPECT_TRUE(demoDirector.music.loopOn);
    EXPECT_EQ(demoDirector.sceneBrain.objectCount, 3u);
    EXPECT_EQ(MessageBox::shownCount(), 0) << MessageBox::lastText();

    for (int frame = 0; frame < 3; ++frame)
        frameRoutine();
    EXPECT_EQ(quitRequested, 0);
    releaseDemo();
    const std::vector<std::uint8_t> trace = readBytes(traceFile);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 3);
    EXPECT_EQ(std::string(trace.begin(), trace.begin() + 11), "{\"frame\": 0");
}

TEST_F(StartUp, MissingPiecesAreReportedAndLoadingCarriesOn)
{
    DemoFixtureOptions options;
    options.layerFiles = false;   // no load.h2d, logos.h2d, logox.h2d
    options.glowPicture = false;  // no gauss.h2d
    writeDemoFixture(folder.path(), options);
    loopEnabled = false;

    DisplaySettings settings;
    settings.kind = DisplayKind::Offscreen;
    settings.width = screenWidth;
    settings.height = screenHeight;
    ASSERT_TRUE(display.open(settings));
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    testing::internal::CaptureStderr();
    loadDemo(display, true, "");
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_EQ(pixel(80, 67)[0], 0);  // nothing drawn for the loading picture
    // load.h2d, actions.bin, gauss.h2d, logos.h2d, logox.h2d: one box each, and before each
    // box one line naming the file; the music has no box, only its line.
    EXPECT_EQ(MessageBox::shownCount(), 5);
    const std::string program = program_invocation_short_name;
    for (const char* line : {"escena/load.h2d: no such file\n", "escena/actions.bin: no such file\n",
                             "escena/gauss.h2d: no such file\n", "escena/logos.h2d: no such file\n",
                             "escena/logox.h2d: no such file\n",
                             "escena/ozone.mp3: no such file; the demo runs without music\n"}) {
        EXPECT_NE(said.find(program + ": " + line), std::string::npos) << line << " in:\n" << said;
    }
    EXPECT_EQ(demoDirector.marks.markCount(), 0);
    EXPECT_EQ(demoDirector.sceneBrain.objectCount, 3u);

    // Without marks the music (silent, ten seconds long) still ends the run by itself.
    EXPECT_EQ(demoDirector.music.endPosition, demoDirector.fallbackMusicLength());
    frameRoutine();
    EXPECT_EQ(quitRequested, 0);
    releaseDemo();
}

// A FIFO under a data name neither blocks loading nor is read: its box, its line, and on.
TEST_F(StartUp, FifosInTheDataFolderDoNotBlockLoading)
{
    DemoFixtureOptions options;
    options.layerFiles = false;
    writeDemoFixture(folder.path(), options);
    for (const char* name : {"escena/load.h2d", "escena/logos.h2d", "escena/actions.bin", "escena/ozone.mp3"})
        ASSERT_EQ(mkfifo(folder.file(name).c_str(), 0600), 0) << name;

    DisplaySettings settings;
    settings.kind = DisplayKind::Offscreen;
    settings.width = screenWidth;
    settings.height = screenHeight;
    ASSERT_TRUE(display.open(settings));
    testing::internal::CaptureStderr();
    loadDemo(display, true, "");
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string program = program_invocation_short_name;
    for (const char* line : {"escena/load.h2d: not a regular file\n", "escena/logos.h2d: not a regular file\n",
                             "escena/actions.bin: not a regular file\n",
                             "escena/ozone.mp3: not a regular file; the demo runs without music\n"}) {
        EXPECT_NE(said.find(program + ": " + line), std::string::npos) << line << " in:\n" << said;
    }
    EXPECT_EQ(demoDirector.sceneBrain.objectCount, 3u);
    releaseDemo();
}

// SIGTERM while the demo loads: what is left of the loading is skipped and the main loop
// ends at once with 128 + the signal, through the normal way out that gives the display back.
TEST_F(StartUp, AStopSignalDuringLoadingEndsItAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    writeDemoFixture(folder.path());
    writeFixtureMarks(folder.path(), {{100, 7}, {200, 1}});
    EXPECT_EXIT(
        {
            DisplayWindow::installSignalHandlers();
            DisplaySettings settings;
            settings.kind = DisplayKind::Offscreen;
            settings.width = screenWidth;
            settings.height = screenHeight;
            if (!display.open(settings))
                std::_Exit(1);
            std::raise(SIGTERM);
            loadDemo(display, true, "");
            // Nothing was loaded: no loading picture, no marks, no scene, no music.
            if (loadingScreen.layers[0].hasImage || demoDirector.marks.markCount() != 0 ||
                demoDirector.sceneBrain.objectCount != 0 ||
                demoDirector.music.endPosition != 0)
                std::_Exit(3);
            const int code = runMainLoop(display);
            releaseDemo();
            display.close();
            std::_Exit(code);
        },
        testing::ExitedWithCode(128 + SIGTERM), "");
}

} // namespace
