#include "platform/DialogManager.h"
#include "shell/SetupDialog.h"
#include "shell/TitlePicture.h"
#include "support/TestFiles.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <sys/stat.h>

namespace {
struct Geometry {
    int x = -1, y = -1, width = 0, height = 0;
};

// The player under a private X server, started in a fresh folder with an empty escena/.
class ShellE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        xvfb = std::make_unique<XvfbDisplay>(screenWide, screenHigh);
        ASSERT_TRUE(xvfb->ok()) << "Xvfb did not start";
        mkdir(dir.file("escena").c_str(), 0755);
        ASSERT_TRUE(DialogManager::fontBaseUnits(setupDialogTemplate().fontPoints, unitX, unitY));
        layout.setBaseUnits(unitX, unitY);
    }

    void start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {})
    {
        std::vector<std::string> argv = {DURVO_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // The dialog's remembered choices stay in this test's folder, never the user's.
        std::vector<std::string> env = {"XDG_CONFIG_HOME=" + dir.file("config")};
        env.insert(env.end(), environment.begin(), environment.end());
        program = std::make_unique<BackgroundProgram>(argv, dir.path(), xvfb->display(), env);
    }
    std::string choicesFile() const { return dir.file("config/durvo/setup.txt"); }

    // The window titled exactly caption, waited for; empty when none comes.
    std::string windowNamed(const std::string& caption, double seconds = 20) const
    {
        std::string id;
        waitUntil(seconds, [&] {
            std::istringstream found(xvfb->xdotool("search --onlyvisible --name '^" + caption + "$'"));
            id.clear();
            found >> id;
            return !id.empty();
        });
        return id;
    }

    // The box's window shows the information icon's blue disc and a raised OK button:
    // drawn by our own dialog, not left blank.
    bool boxDrawn(const std::string& window) const
    {
        const Geometry at = geometry(window);
        const std::vector<std::uint8_t> screen = xvfb->screenshot();
        if (screen.empty() || at.width <= 0) return false;
        int blue = 0;
        for (int y = at.y; y < at.y + at.height && y < xvfb->height(); ++y) {
            for (int x = at.x; x < at.x + at.width && x < xvfb->width(); ++x) {
                const std::uint8_t* p = &screen[(std::size_t(y) * xvfb->width() + x) * 3];
                blue += p[0] == 40 && p[1] == 84 && p[2] == 200;
            }
        }
        return blue > 300;
    }

    // A control's place on the screen, in the dialog window where it was last found.
    DialogRect rectOf(int id) const
    {
        DialogRect r = layout.controlRect(layout.indexOf(id));
        r.x += dialogAt.x;
        r.y += dialogAt.y;
        return r;
    }

    void click(int id) const
    {
        DialogRect r = rectOf(id);
        xvfb->xdotool("mousemove " + std::to_string(r.x + r.width / 2) + " " + std::to_string(r.y + r.height / 2) +
                     " click 1");
    }

    // The dialog's window, by its title; empty when there is none.
    std::string dialogWindow() const
    {
        std::string id;
        std::istringstream found(
            xvfb->xdotool(std::string("search --onlyvisible --name '^") + setupDialogTemplate().caption + "$'"));
        found >> id;
        return id;
    }

    // True when the screen shows the dialog's title picture where the layout puts it in the
    // dialog's window.
    bool titlePictureShown(int* mismatches = nullptr)
    {
        const std::string window = dialogWindow();
        if (window.empty()) return false;
        dialogAt = geometry(window);
        std::vector<std::uint8_t> screen = xvfb->screenshot();
        if (screen.empty()) return false;
        const IndexedImage& picture = titlePicture();
        DialogRect at = layout.controlRect(pictureIndex());
        at.x += dialogAt.x;
        at.y += dialogAt.y;
        int wrong = 0;
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                const std::uint8_t* want = picture.palette[picture.pixels[static_cast<std::size_t>(y) * picture.width + x]];
                const std::uint8_t* got = &screen[(static_cast<std::size_t>(at.y + y) * xvfb->width() + at.x + x) * 3];
                wrong += got[0] != want[0] || got[1] != want[1] || got[2] != want[2];
            }
        }
        if (mismatches) *mismatches = wrong;
        return wrong == 0;
    }

    int pictureIndex() const
    {
        for (int i = 0; i < layout.controlCount(); ++i) {
            if (layout.control(i).kind == ControlKind::Picture) return i;
        }
        return -1;
    }

    std::string demoWindow() const
    {
        std::string id;
        waitUntil(20, [&] {
            std::istringstream found(xvfb->xdotool("search --onlyvisible --name '^DURVO_GL 3D Engine$'"));
            found >> id;
            return !id.empty();
        });
        return id;
    }

    Geometry geometry(const std::string& window) const
    {
        Geometry g;
        std::istringstream lines(xvfb->xdotool("getwindowgeometry --shell " + window));
        std::string line;
        while (std::getline(lines, line)) {
            std::size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            std::string key = line.substr(0, eq);
            int value = std::atoi(line.c_str() + eq + 1);
            if (key == "X") g.x = value;
            if (key == "Y") g.y = value;
            if (key == "WIDTH") g.width = value;
            if (key == "HEIGHT") g.height = value;
        }
        return g;
    }

    int screenWide = 1024;
    int screenHigh = 768;
    std::unique_ptr<XvfbDisplay> xvfb;
    TestDir dir;
    DialogManager layout{setupDialogTemplate(), nullptr};
    int unitX = 0;
    int unitY = 0;
    std::unique_ptr<BackgroundProgram> program;
    Geometry dialogAt;
};

TEST_F(ShellE2e, DialogAppearsAndGoOpensTheFullScreenDemo)
{
    start({});
    int mismatches = -1;
    ASSERT_TRUE(waitUntil(30, [&] { return titlePictureShown(&mismatches); })) << mismatches << " pixels differ";
    std::vector<std::uint8_t> screen = xvfb->screenshot();
    ASSERT_FALSE(screen.empty());
    DialogRect frame = layout.dialogRect();
    auto at = [&](int x, int y) {
        const std::uint8_t* p = &screen[(static_cast<std::size_t>(y + dialogAt.y) * xvfb->width() + x + dialogAt.x) * 3];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(0, 0), (std::array<int, 3>{0, 0, 0}));  // the thin border
    EXPECT_EQ(at(frame.width - 3, frame.height - 3), (std::array<int, 3>{212, 208, 200}));

    click(IdGo);
    std::string window = demoWindow();
    ASSERT_FALSE(window.empty()) << program->standardError();
    Geometry g = geometry(window);
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    EXPECT_EQ(g.width, 1024);
    EXPECT_EQ(g.height, 768);
    // The dialog is gone and the picture covers the screen.
    EXPECT_TRUE(waitUntil(20, [&] { return !titlePictureShown(); }));

    xvfb->xdotool("key Escape");
    EXPECT_EQ(program->waitForExit(30), 0) << program->standardError();
}

TEST_F(ShellE2e, DialogHasItsCaptionSitsCentredAndItsBodyDragsIt)
{
    start({});
    ASSERT_TRUE(waitUntil(30, [&] { return titlePictureShown(); }));
    const std::string window = dialogWindow();
    CommandResult name = runCommand("xprop -display " + xvfb->display() + " -id " + window + " WM_NAME _NET_WM_NAME");
    EXPECT_NE(name.out.find(std::string("WM_NAME(STRING) = \"") + setupDialogTemplate().caption + "\""), std::string::npos)
        << name.out;
    const DialogRect frame = layout.dialogRect();
    EXPECT_EQ(dialogAt.width, frame.width);
    EXPECT_EQ(dialogAt.height, frame.height);
    EXPECT_NEAR(dialogAt.x, (screenWide - frame.width) / 2, 1);
    EXPECT_NEAR(dialogAt.y, (screenHigh - frame.height) / 2, 1);

    // Pressed on the body left of the resolutions, away from every control, and moved: the
    // window follows.
    const Geometry before = dialogAt;
    const int x = dialogAt.x + 10 * unitX / 4;
    const int y = dialogAt.y + 150 * unitY / 8;
    ASSERT_LT(layout.controlAt(x - dialogAt.x, y - dialogAt.y), 0);
    xvfb->xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1");
    for (int k = 1; k <= 5; ++k)
        xvfb->xdotool("mousemove " + std::to_string(x + 24 * k) + " " + std::to_string(y + 10 * k));
    xvfb->xdotool("mouseup 1");
    EXPECT_TRUE(waitUntil(10, [&] {
        Geometry g = geometry(window);
        return g.x == before.x + 120 && g.y == before.y + 50;
    })) << geometry(window).x << "," << geometry(window).y;
    EXPECT_TRUE(waitUntil(20, [&] { return titlePictureShown(); })) << "the picture moved with the window";
    EXPECT_EQ(dialogAt.x, before.x + 120);

    // The drag clicked nothing: Enter still starts at 800 x 600.
    xvfb->xdotool("key Return");
    const std::string demo = demoWindow();
    ASSERT_FALSE(demo.empty()) << program->standardError();
    EXPECT_EQ(geometry(demo).width, screenWide);
    xvfb->xdotool("key Escape");
    EXPECT_EQ(program->waitForExit(30), 0) << program->standardError();
}

TEST_F(ShellE2e, KeyboardChoosesAWindowAt640By480)
{
    start({});
    ASSERT_TRUE(waitUntil(30, [&] { return titlePictureShown(); }));
    // Tab twice to the resolutions, Down clicks "640x400"; Tab to "In a Window", Space
    // checks it; Enter presses the default "GO !".
    xvfb->xdotool("key --delay 50 Tab Tab Down Tab space Return");
    std::string window = demoWindow();
    ASSERT_FALSE(window.empty()) << program->standardError();
    Geometry g = geometry(window);
    EXPECT_EQ(g.width, 640);
    EXPECT_EQ(g.height, 480);
    ASSERT_TRUE(xvfb->requestClose(window));
    EXPECT_EQ(program->waitForExit(30), 0) << program->standardError();
}

static std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The choices made with GO are where the next run's dialog starts; a damaged file is ignored
// in one line and replaced at the next GO; runs with choices on the command line or without
// the dialog leave the file as it is.
TEST_F(ShellE2e, TheDialogStartsFromTheChoicesOfTheLastGo)
{
    auto goAndMeasure = [&](const std::string& keys) {
        EXPECT_TRUE(waitUntil(30, [&] { return titlePictureShown(); }));
        xvfb->xdotool("windowfocus --sync " + dialogWindow() + " key --delay 50 " + keys);
        const std::string window = demoWindow();
        EXPECT_FALSE(window.empty()) << program->standardError();
        const Geometry g = geometry(window);
        EXPECT_TRUE(xvfb->requestClose(window));
        EXPECT_EQ(program->waitForExit(30), 0) << program->standardError();
        return g;
    };
    EXPECT_FALSE(std::filesystem::exists(choicesFile()));
    start({});
    // 640x400 and "In a Window", as the keyboard test chooses them; then Loop by Tab.
    Geometry g = goAndMeasure("Tab Tab Down Tab space Return");
    EXPECT_EQ(g.width, 640);
    const std::string kept = fileText(choicesFile());
    EXPECT_NE(kept.find("resolution=640x480\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("window=1\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("loop=0\n"), std::string::npos) << kept;

    start({});
    g = goAndMeasure("Return");
    EXPECT_EQ(g.width, 640) << "the second run's dialog did not start from 640x480 in a window";
    EXPECT_EQ(g.height, 480);
    EXPECT_EQ(fileText(choicesFile()), kept);

    // Options on the command line, or no dialog: the file stays as it is.
    start({"--loop"});
    goAndMeasure("Return");
    start({"--no-dialog", "--window"});
    const std::string window = demoWindow();
    ASSERT_FALSE(window.empty()) << program->standardError();
    EXPECT_TRUE(xvfb->requestClose(window));
    EXPECT_EQ(program->waitForExit(30), 0) << program->standardError();
    EXPECT_EQ(fileText(choicesFile()), kept);

    // Damaged: ignored with one line, the dialog's own start, replaced at GO.
    {
        std::ofstream damaged(choicesFile(), std::ios::binary | std::ios::trunc);
        damaged << "resolution=640x480\n\x01\x02 not a setting\n";
    }
    start({});
    g = goAndMeasure("Return");
    EXPECT_EQ(g.width, screenWide) << "a damaged file still chose the mode";
    const std::string said = program->standardError();
    EXPECT_NE(said.find("durvo: ignoring the remembered choices in " + choicesFile() + ": line 2 is not a setting"),
              std::string::npos)
        << said;
    EXPECT_NE(fileText(choicesFile()).find("resolution=800x600\nwindow=0\nloop=0\n"), std::string::npos)
        << fileText(choicesFile());
}

TEST_F(ShellE2e, BackToRealityEndsWithZeroBeforeAnyWindow)
{
    start({});
    ASSERT_TRUE(waitUntil(30, [&] { return titlePictureShown(); }));
    click(IdBackToReality);
    EXPECT_EQ(program->waitForExit(30), 0) << program->standardError();
    EXPECT_EQ(program->standardError(), "");
}

TEST_F(ShellE2e, HelpShowsTheInformationBoxAndEscapeCancels)
{
    start({});
    ASSERT_TRUE(waitUntil(30, [&] { return titlePictureShown(); }));
    click(IdHelp);
    // ctest runs unattended: the box is a line on standard error and does not block.
    EXPECT_TRUE(waitUntil(20, [&] {
        return program->standardError().find("Compilation 8/1/2001, Minor fixes 14/5/2001: DURVO Realtime") != std::string::npos;
    })) << program->standardError();
    EXPECT_TRUE(program->running());
    xvfb->xdotool("key Escape");
    EXPECT_EQ(program->waitForExit(30), 0) << program->standardError();
}

// Attended, the box is our own dialog, not SDL's (which needs the X server's core fonts);
// Return and Escape close it and give the keyboard back to the setup dialog.
TEST_F(ShellE2e, TheInformationBoxIsDrawnByTheDialogAndReturnOrEscapeClosesIt)
{
    start({}, {"-DURVO_UNATTENDED"});
    ASSERT_TRUE(waitUntil(30, [&] { return titlePictureShown(); }));
    const std::string caption = "Compilation 8/1/2001, Minor fixes 14/5/2001";
    for (const char* key : {"Return", "Escape"}) {
        // Under load a click can come before the dialog takes clicks again: once more then.
        click(IdHelp);
        std::string box = windowNamed(caption, 10);
        if (box.empty()) click(IdHelp);
        if (box.empty()) box = windowNamed(caption, 10);
        ASSERT_FALSE(box.empty()) << key << ": no box; " << program->standardError();
        EXPECT_TRUE(waitUntil(5, [&] { return boxDrawn(box); })) << key;
        xvfb->xdotool("windowfocus --sync " + box + " key " + std::string(key));
        EXPECT_TRUE(waitUntil(10, [&] { return windowNamed(caption, 0).empty(); })) << key << " left the box open";
        EXPECT_TRUE(program->running()) << key << " ended the setup dialog too";
    }
    EXPECT_EQ(program->standardError().find(caption), std::string::npos) << "the box went to standard error";
    xvfb->xdotool("key Escape");
    EXPECT_EQ(program->waitForExit(30), 0) << program->standardError();
}

// A box while the demo loads, over its window: closing it with Return lets loading go on
// and the demo play in its own GL context.
TEST_F(ShellE2e, ALoadingBoxOverTheDemoClosesWithReturnAndTheDemoPlays)
{
    const std::string data = DURVO_BUILD_DIR;
    struct stat info {};
    if (stat((data + "/escena/load.h2d").c_str(), &info) != 0) GTEST_SKIP() << "no demo content in the build";
    for (const char* name : {"actions.bin", "brain.h3d", "canuto.h3d", "prova.h3d", "gauss.h2d", "load.h2d",
                             "logox.h2d", "ozone.mp3", "raw1.dat", "raw2.dat", "raw3.dat"})
        ASSERT_EQ(runCommand("cp '" + data + "/escena/" + name + "' '" + dir.file("escena") + "/'").exitCode, 0);
    const std::string trace = dir.file("trace.jsonl");
    start({"--window", "--mute", "--trace", trace}, {"-DURVO_UNATTENDED"});
    ASSERT_TRUE(waitUntil(30, [&] { return titlePictureShown(); }));
    xvfb->xdotool("key Return");
    const std::string box = windowNamed("H2D Loading ERROR", 30);
    ASSERT_FALSE(box.empty()) << program->standardError();
    xvfb->xdotool("windowfocus --sync " + box + " key Return");
    EXPECT_TRUE(waitUntil(30, [&] {
        std::ifstream in(trace);
        return std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n') > 30;
    })) << "the demo did not play after the box; " << program->standardError();
    EXPECT_TRUE(program->running()) << program->standardError();
    // The keyboard is the demo's again without a window manager to hand it over.
    xvfb->xdotool("key Escape");
    EXPECT_EQ(program->waitForExit(30), 0) << program->standardError();
}

TEST_F(ShellE2e, WindowHasTheChosenSizeTogglesAndClosingEndsWithZero)
{
    start({"--no-dialog", "--window", "--resolution", "640x480"});
    std::string window = demoWindow();
    ASSERT_FALSE(window.empty()) << program->standardError();
    Geometry g = geometry(window);
    EXPECT_EQ(g.width, 640);
    EXPECT_EQ(g.height, 480);

    // F11 switches to full screen, Alt+Enter back.
    xvfb->xdotool("key F11");
    EXPECT_TRUE(waitUntil(20, [&] { return geometry(window).width == 1024; }));
    xvfb->xdotool("key alt+Return");
    EXPECT_TRUE(waitUntil(20, [&] { return geometry(window).width == 640; }));

    ASSERT_TRUE(xvfb->requestClose(window));
    EXPECT_EQ(program->waitForExit(30), 0) << program->standardError();
}

TEST_F(ShellE2e, TerminationSignalEndsTheRunCleanly)
{
    start({"--no-dialog"});
    ASSERT_FALSE(demoWindow().empty()) << program->standardError();
    program->sendSignal(SIGTERM);
    EXPECT_EQ(program->waitForExit(30), 128 + SIGTERM);
}

// A screen of another shape than the picture's: the demo's 800 x 600 picture is scaled to
// 960 x 720 in the middle, with black bars left and right.
class WideScreenShellE2e : public ShellE2e {
protected:
    WideScreenShellE2e()
    {
        screenWide = 1280;
        screenHigh = 720;
    }
};

TEST_F(WideScreenShellE2e, GoShowsThePictureScaledBetweenBlackBars)
{
    std::string data = std::string(DURVO_BUILD_DIR);
    struct stat info {};
    if (stat((data + "/escena/load.h2d").c_str(), &info) != 0) GTEST_SKIP() << "no demo content in the build";
    start({"--data", data, "--mute"});
    ASSERT_TRUE(waitUntil(30, [&] { return titlePictureShown(); }));
    click(IdGo);
    std::string window = demoWindow();
    ASSERT_FALSE(window.empty()) << program->standardError();
    EXPECT_EQ(geometry(window).width, 1280);

    // Lit pixels appear (the loading picture, then the demo), and only inside the picture.
    int left = 1280, right = -1, lit = 0;
    ASSERT_TRUE(waitUntil(30, [&] {
        std::vector<std::uint8_t> screen = xvfb->screenshot();
        if (screen.empty()) return false;
        left = 1280;
        right = -1;
        lit = 0;
        for (int y = 0; y < 720; ++y) {
            for (int x = 0; x < 1280; ++x) {
                const std::uint8_t* p = &screen[(static_cast<std::size_t>(y) * 1280 + x) * 3];
                if (p[0] | p[1] | p[2]) {
                    ++lit;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        return lit > 1000;
    })) << program->standardError();
    EXPECT_GE(left, 160);
    EXPECT_LT(right, 1120);

    xvfb->xdotool("key Escape");
    EXPECT_EQ(program->waitForExit(30), 0) << program->standardError();
}

TEST(ShellWithoutDisplay, EndsWithOneLineAndCodeTwo)
{
    TestDir dir;
    for (const char* arguments : {"", "--no-dialog"}) {
        CommandResult r = runCommand(std::string("cd '") + dir.path() + "' && env -u DISPLAY -u WAYLAND_DISPLAY " +
                                     DURVO_BINARY + " " + arguments + " 2>&1");
        EXPECT_EQ(r.exitCode, 2) << arguments << ": " << r.out;
        EXPECT_NE(r.out.find("durvo: "), std::string::npos) << r.out;
    }
    CommandResult bad = runCommand(std::string(DURVO_BINARY) + " --resolution 12 2>&1");
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.out.find('\n'), bad.out.size() - 1) << bad.out;
    CommandResult missing = runCommand(std::string(DURVO_BINARY) + " --no-dialog --data /nonexistent/durvo 2>&1");
    EXPECT_EQ(missing.exitCode, 2);
}
}
