// The Windows build (scripts/build-windows.sh) under Wine on a private Xvfb, beside the Linux
// build run the same way: the same options, the same frames, traces, sound and JSON. Every
// run is in a fresh folder that holds a link to the Linux build's escena/; Wine sees the
// machine's files on drive Z:. The tests share one Wine prefix and take turns (ctest's lock).
#include "shell/SetupDialog.h"
#include "support/TestFiles.h"
#include "support/TestSyncEditor.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "" when the two texts are equal, else the first line where they part.
std::string firstDifference(const std::string& windows, const std::string& onLinux)
{
    if (windows == onLinux) return "";
    const std::vector<std::string> a = linesOf(windows), b = linesOf(onLinux);
    for (std::size_t i = 0; i < a.size() || i < b.size(); ++i) {
        const std::string left = i < a.size() ? a[i] : "(end)", right = i < b.size() ? b[i] : "(end)";
        if (left != right) return "line " + std::to_string(i + 1) + ": Windows '" + left + "', Linux '" + right + "'";
    }
    return "the same lines, other bytes (" + std::to_string(windows.size()) + " and " + std::to_string(onLinux.size()) + ")";
}

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class WineRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display.ok()) << "Xvfb did not start";
        ASSERT_EQ(access((windowsBin() + "/durvo.exe").c_str(), R_OK), 0) << "no " << windowsBin() << "/durvo.exe";
        // The prefix is made once, before any run whose output is compared: making it says
        // things of its own.
        if (access((prefix() + "/system.reg").c_str(), R_OK) != 0) {
            std::string environment;
            for (const std::string& entry : wineEnvironment({})) environment += "'" + entry + "' ";
            // The registry reaches the disk when the Wine server ends: wait for that.
            runCommand("env " + environment + "DISPLAY= '" + std::string(WINE64) + "' wineboot --init >/dev/null 2>&1; env " +
                       environment + "'" + WINESERVER + "' -w");
            ASSERT_EQ(access((prefix() + "/system.reg").c_str(), R_OK), 0) << "wineboot made no prefix in " << prefix();
        }
    }

    void TearDown() override
    {
        // The next test has another display: no Wine process of this one may outlive it.
        runCommand("WINEPREFIX='" + prefix() + "' '" + std::string(WINESERVER) + "' -k >/dev/null 2>&1");
    }

    static std::string windowsBin() { return std::string(DURVO_WINDOWS_BUILD) + "/bin"; }
    static std::string prefix() { return std::string(DURVO_BUILD_DIR) + "/wine-prefix"; }

    static std::vector<std::string> wineEnvironment(std::vector<std::string> extra)
    {
        // No Mono or Gecko installer may ask anything while the prefix is made.
        std::vector<std::string> environment = {"WINEPREFIX=" + prefix(), "WINEDEBUG=-all",
                                                "WINEDLLOVERRIDES=mscoree=d;mshtml=d", "DURVO_UNATTENDED=1"};
        environment.insert(environment.end(), extra.begin(), extra.end());
        return environment;
    }

    // Starts one of the two builds' programs ("durvo" or "durvo-tool") in the test's folder,
    // its output going to files named by tag.
    std::unique_ptr<BackgroundProgram> start(bool windows, const std::string& program, const std::vector<std::string>& arguments,
                                             const std::vector<std::string>& extra, const std::string& tag)
    {
        std::vector<std::string> argv;
        if (windows) {
            argv = {WINE64, windowsBin() + "/" + program + ".exe"};
        } else {
            argv = {program == "durvo" ? DURVO_BINARY : DURVO_TOOL_BINARY};
        }
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const std::string folder = dir.file(tag);
        mkdir(folder.c_str(), 0755);
        symlink((std::string(DURVO_BUILD_DIR) + "/escena").c_str(), (folder + "/escena").c_str());
        return std::make_unique<BackgroundProgram>(argv, folder, display.display(),
                                                   windows ? wineEnvironment(extra) : [&] {
                                                       std::vector<std::string> e = {"DURVO_UNATTENDED=1"};
                                                       e.insert(e.end(), extra.begin(), extra.end());
                                                       return e;
                                                   }());
    }

    Outcome run(bool windows, const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& extra = {}, double timeoutSeconds = 240)
    {
        const std::string tag = std::string(windows ? "windows-" : "onLinux-") + std::to_string(++runs);
        std::unique_ptr<BackgroundProgram> process = start(windows, program, arguments, extra, tag);
        Outcome result;
        result.exitCode = process->waitForExit(timeoutSeconds);
        result.out = readText(dir.file(tag) + "/stdout.txt");
        result.err = process->standardError();
        lastFolder = dir.file(tag);
        return result;
    }

    TestDir dir;
    XvfbDisplay display{1024, 768};
    std::string lastFolder;
    int runs = 0;
};

TEST_F(WineRun, HelpAndVersionAreTheLinuxBuilds)
{
    const Outcome windowsVersion = run(true, "durvo", {"--version"});
    EXPECT_EQ(windowsVersion.exitCode, 0) << windowsVersion.err;
    EXPECT_EQ(windowsVersion.out, run(false, "durvo", {"--version"}).out);

    const Outcome windowsHelp = run(true, "durvo", {"--help"});
    ASSERT_EQ(windowsHelp.exitCode, 0) << windowsHelp.err;
    // Every option of the Linux build is there, described alike; only the paragraph on
    // where the demo is found speaks of each system's own folders.
    std::vector<std::string> options;
    for (const std::string& line : linesOf(run(false, "durvo", {"--help"}).out))
        if (line.rfind("  --", 0) == 0) options.push_back(line);
    ASSERT_GT(options.size(), 10u);
    for (const std::string& option : options)
        EXPECT_NE(windowsHelp.out.find(option + "\n"), std::string::npos) << option;

    const Outcome toolHelp = run(true, "durvo-tool", {"--help"});
    EXPECT_EQ(toolHelp.exitCode, 0);
    EXPECT_EQ(toolHelp.out, run(false, "durvo-tool", {"--help"}).out);
}

TEST_F(WineRun, TheSetupDialogOpensUnderItsTitleAndEscapeLeaves)
{
    std::unique_ptr<BackgroundProgram> player = start(true, "durvo", {}, {}, "dialog");
    const std::string title = setupDialogTemplate().caption;
    std::string window;
    ASSERT_TRUE(waitUntil(120, [&] {
        std::istringstream found(display.xdotool("search --onlyvisible --name '^" + title + "$'"));
        found >> window;
        return !window.empty() || !player->running();
    }));
    ASSERT_FALSE(window.empty()) << "no window titled " << title << ": " << player->standardError();
    EXPECT_EQ(display.xdotool("getwindowname " + window), title + "\n");
    // Without a window manager the focus may take a moment to arrive: press until it goes.
    int exitCode = -1;
    for (int attempt = 0; attempt < 20 && exitCode == -1; ++attempt) {
        display.xdotool("windowfocus --sync " + window + " key Escape");
        exitCode = player->waitForExit(2);
    }
    EXPECT_EQ(exitCode, 0) << player->standardError();
}

// The fields of a trace line that say what the demo did (mark, event, scene, camera), not
// when the clock happened to draw it.
std::vector<std::string> marksOf(const std::string& trace)
{
    std::vector<std::string> marks;
    for (const std::string& line : linesOf(trace)) {
        const std::size_t from = line.find("\"mark\": ");
        const std::size_t to = line.find(", \"step\"");
        if (from == std::string::npos || to == std::string::npos || line.compare(from, 12, "\"mark\": null") == 0) continue;
        marks.push_back(line.substr(from, to - from));
    }
    return marks;
}

TEST_F(WineRun, AWindowedRunFiresTheMarksOfTheLinuxBuild)
{
    // Live play draws when the clock says, so the frames differ from run to run; the marks
    // that fire, their events, scenes and cameras may not. From 7 s: a seek, then four marks.
    const std::vector<std::string> arguments = {"--no-dialog", "--window", "--mute", "--from", "7", "--to", "16",
                                                "--trace", "trace.jsonl"};
    const Outcome onWindows = run(true, "durvo", arguments);
    ASSERT_EQ(onWindows.exitCode, 0) << onWindows.err;
    const std::vector<std::string> windowsMarks = marksOf(readText(lastFolder + "/trace.jsonl"));
    const Outcome onLinux = run(false, "durvo", arguments);
    ASSERT_EQ(onLinux.exitCode, 0) << onLinux.err;
    const std::vector<std::string> linuxMarks = marksOf(readText(lastFolder + "/trace.jsonl"));
    ASSERT_GT(linuxMarks.size(), 3u);
    EXPECT_EQ(windowsMarks, linuxMarks);
}

TEST_F(WineRun, ACaptureHasTheFramesTraceAndSoundOfTheLinuxBuild)
{
    // Both GLs are Mesa's llvmpipe: the same frames, bit for bit.
    const std::vector<std::string> arguments = {"--capture", "frames/", "--jobs", "1", "--to", "2",
                                                "--frame-hashes", "hashes.txt", "--trace", "trace.jsonl"};
    const Outcome onWindows = run(true, "durvo", arguments);
    ASSERT_EQ(onWindows.exitCode, 0) << onWindows.err;
    const std::string windowsFolder = lastFolder;
    const Outcome onLinux = run(false, "durvo", arguments);
    ASSERT_EQ(onLinux.exitCode, 0) << onLinux.err;
    const std::string hashes = readText(lastFolder + "/hashes.txt");
    EXPECT_EQ(linesOf(hashes).size(), 120u);
    EXPECT_EQ(firstDifference(readText(windowsFolder + "/hashes.txt"), hashes), "");
    EXPECT_EQ(firstDifference(readText(windowsFolder + "/trace.jsonl"), readText(lastFolder + "/trace.jsonl")), "");
    EXPECT_TRUE(readText(windowsFolder + "/frames/frame_000119.png") == readText(lastFolder + "/frames/frame_000119.png"))
        << "the PNG files differ";
    // The music as mpg123 decodes it on each system.
    EXPECT_TRUE(readText(windowsFolder + "/frames/audio.wav") == readText(lastFolder + "/frames/audio.wav"))
        << "the sound differs";
}

TEST_F(WineRun, ACaptureInPiecesHasTheFramesOfOneLinuxProcess)
{
    // Two pieces, cut at the white flash, each a process started through the Windows pipes.
    const Outcome onWindows =
        run(true, "durvo", {"--capture", "frames/", "--jobs", "2", "--to", "20", "--frame-hashes", "hashes.txt"});
    ASSERT_EQ(onWindows.exitCode, 0) << onWindows.err;
    const std::string windowsHashes = readText(lastFolder + "/hashes.txt");
    const Outcome onLinux =
        run(false, "durvo", {"--capture", "frames/", "--jobs", "1", "--to", "20", "--frame-hashes", "hashes.txt"});
    ASSERT_EQ(onLinux.exitCode, 0) << onLinux.err;
    const std::string hashes = readText(lastFolder + "/hashes.txt");
    EXPECT_EQ(linesOf(hashes).size(), 1200u);
    EXPECT_EQ(firstDifference(windowsHashes, hashes), "");
}

TEST_F(WineRun, AMissingDemoFolderIsOneLineOnStandardErrorAndExitCode2)
{
    const std::vector<std::string> arguments = {"--no-dialog", "--window", "--data", "missing"};
    const Outcome onWindows = run(true, "durvo", arguments);
    const Outcome onLinux = run(false, "durvo", arguments);
    EXPECT_EQ(onLinux.exitCode, 2);
    EXPECT_EQ(onWindows.exitCode, 2);
    ASSERT_FALSE(onLinux.err.empty());
    EXPECT_EQ(onWindows.err, onLinux.err);
}

TEST_F(WineRun, WithoutASoundDeviceTheDemoPlaysOnTheSilentClockAndSaysSoOnce)
{
    const std::vector<std::string> arguments = {"--no-dialog", "--window", "--to", "1", "--trace", "trace.jsonl"};
    const Outcome onWindows = run(true, "durvo", arguments, {"SDL_AUDIODRIVER=no-such-sound-driver"});
    ASSERT_EQ(onWindows.exitCode, 0) << onWindows.err;
    const std::vector<std::string> lines = linesOf(onWindows.err);
    ASSERT_EQ(lines.size(), 1u) << onWindows.err;
    EXPECT_NE(lines[0].find("sound"), std::string::npos) << lines[0];
    // The clock went on: the run reached the end of its second.
    EXPECT_GT(linesOf(readText(lastFolder + "/trace.jsonl")).size(), 10u);
    const Outcome onLinux = run(false, "durvo", arguments, {"SDL_AUDIODRIVER=no-such-sound-driver"});
    EXPECT_EQ(onWindows.err, onLinux.err);
}

TEST_F(WineRun, TheToolPrintsTheJsonOfTheLinuxBuild)
{
    const std::vector<std::vector<std::string>> commands = {
        {"check", "."},         {"marks", "escena/actions.bin"}, {"events"},
        {"h2d", "escena/logos.h2d"}, {"h3d", "escena/brain.h3d"},   {"h3d", "escena/prova.h3d", "--steps", "100"},
        {"h2d", "escena/missing.h2d"},
    };
    for (const std::vector<std::string>& command : commands) {
        const Outcome onWindows = run(true, "durvo-tool", command);
        const Outcome onLinux = run(false, "durvo-tool", command);
        EXPECT_EQ(onWindows.exitCode, onLinux.exitCode) << command[0] << " " << command[1 % command.size()];
        EXPECT_EQ(firstDifference(onWindows.out, onLinux.out), "") << command[0] << " " << command[1 % command.size()];
    }
    // Model conversion is the Linux build's: the Windows one says so and does nothing.
    const Outcome import = run(true, "durvo-tool", {"h3d-import", "model.gltf", "out.h3d"});
    EXPECT_EQ(import.exitCode, 2);
    EXPECT_NE(import.err.find("not in the Windows build"), std::string::npos) << import.err;
}
}

TEST_F(WineRun, TheUnpackedZipPlaysTheDemoBesideItFromAnyFolder)
{
    // What a user gets: the programs find their DLLs and the demo in their own folder.
    ASSERT_EQ(access(DURVO_WINDOWS_ZIP, R_OK), 0) << "no " << DURVO_WINDOWS_ZIP << " (scripts/build-windows.sh --zip)";
    ASSERT_EQ(runCommand("cd '" + dir.path() + "' && cmake -E tar xf '" DURVO_WINDOWS_ZIP "'").exitCode, 0);
    const std::string unpacked = dir.file("durvo-" + std::string(DURVO_VERSION) + "-windows-x86_64");
    ASSERT_EQ(access((unpacked + "/README.txt").c_str(), R_OK), 0);
    std::vector<std::string> argv = {WINE64, unpacked + "/durvo.exe", "--capture", "frames/", "--jobs", "1", "--to", "0.5",
                                     "--frame-hashes", "hashes.txt"};
    // Started in a folder of its own, without escena/.
    const std::string elsewhere = dir.file("elsewhere");
    mkdir(elsewhere.c_str(), 0755);
    BackgroundProgram player(argv, elsewhere, display.display(), wineEnvironment({}));
    ASSERT_EQ(player.waitForExit(240), 0) << player.standardError();
    EXPECT_EQ(linesOf(readText(elsewhere + "/hashes.txt")).size(), 30u);
    const Outcome check = run(true, "durvo-tool", {"check", unpacked});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

TEST_F(WineRun, WatchedMarksFireWithoutARestart)
{
    // The Windows file watcher: a marks file renamed in over the old one, as editors save.
    const std::string folder = dir.file("watch");
    std::filesystem::create_directories(folder + "/escena");
    std::filesystem::copy(std::string(DURVO_BUILD_DIR) + "/escena", folder + "/escena", std::filesystem::copy_options::recursive);
    std::vector<std::string> argv = {WINE64,     windowsBin() + "/durvo.exe", "--no-dialog", "--window", "--mute", "--watch",
                                     "--to",     "60",                        "--trace",     "trace.jsonl"};
    BackgroundProgram player(argv, folder, display.display(), wineEnvironment({}));
    const auto traced = [&](const char* text) {
        return readText(folder + "/trace.jsonl").find(text) != std::string::npos;
    };
    ASSERT_TRUE(waitUntil(120, [&] { return traced("\"frame\": 30,") || !player.running(); }));
    ASSERT_TRUE(player.running()) << player.standardError();
    EXPECT_FALSE(traced("\"event\": 30"));
    // Event 30 raises a flag nothing acts on: a mark every quarter of a second.
    ByteWriter marks;
    for (int i = 0; i < 640; ++i) marks.u32(std::uint32_t(i) * 44100).i32(30);
    writeBytes(folder + "/escena/actions.bin.new", marks.data);
    std::filesystem::rename(folder + "/escena/actions.bin.new", folder + "/escena/actions.bin");
    EXPECT_TRUE(waitUntil(20, [&] { return traced("\"event\": 30"); })) << player.standardError();
}

TEST_F(WineRun, AStopSignalEndsThePlayerAsOnLinux)
{
    // Wine turns SIGINT into the console's Ctrl-C, which the Windows side takes as SIGINT.
    std::unique_ptr<BackgroundProgram> player =
        start(true, "durvo", {"--no-dialog", "--window", "--mute", "--trace", "trace.jsonl"}, {}, "stop");
    ASSERT_TRUE(waitUntil(120, [&] {
        return linesOf(readText(dir.file("stop/trace.jsonl"))).size() > 30 || !player->running();
    }));
    ASSERT_TRUE(player->running()) << player->standardError();
    player->sendSignal(SIGINT);
    EXPECT_EQ(player->waitForExit(30), 128 + SIGINT) << player->standardError();
}

TEST_F(WineRun, TheSyncLinkTalksToAnEditorOnThisMachine)
{
    // Winsock under Wine against the tests' own editor on 127.0.0.1: the greeting, the
    // tracks asked for, the rows while playing, and a row set while paused seeks there.
    TestSyncEditor editor;
    std::unique_ptr<BackgroundProgram> player =
        start(true, "durvo", {"--no-dialog", "--window", "--mute", "--sync", std::to_string(editor.port()), "--trace", "trace.jsonl"},
              {}, "sync");
    const auto serveUntil = [&](double seconds, const std::function<bool()>& done) {
        return waitUntil(seconds, [&] {
            editor.service();
            return done() || !player->running();
        });
    };
    ASSERT_TRUE(serveUntil(120, [&] { return editor.requestedTracks().size() == 30 && editor.rowsSent().size() > 3; }));
    ASSERT_TRUE(player->running()) << player->standardError();
    EXPECT_EQ(editor.received.rfind("hello, synctracker!", 0), 0u);
    editor.sendRaw(TestSyncEditor::pause(true));
    editor.sendRaw(TestSyncEditor::setRow(512));
    EXPECT_TRUE(serveUntil(20, [&] { return readText(dir.file("sync/trace.jsonl")).find("\"seek\": true") != std::string::npos; }))
        << player->standardError();
}

TEST_F(WineRun, AttendedTheMessageIsABoxThatEnterCloses)
{
    // Without DURVO_UNATTENDED a person is there: the missing demo is said in a box of its
    // own window, and nothing waits once it is closed.
    std::unique_ptr<BackgroundProgram> player = start(true, "durvo", {"--data", "missing"}, {"-DURVO_UNATTENDED"}, "box");
    std::string window;
    ASSERT_TRUE(waitUntil(120, [&] {
        std::istringstream found(display.xdotool("search --onlyvisible --name '^durvo$'"));
        found >> window;
        return !window.empty() || !player->running();
    }));
    ASSERT_FALSE(window.empty()) << "no box: " << player->standardError();
    int exitCode = -1;
    for (int attempt = 0; attempt < 20 && exitCode == -1; ++attempt) {
        display.xdotool("windowfocus --sync " + window + " key Return");
        exitCode = player->waitForExit(2);
    }
    EXPECT_EQ(exitCode, 2);
    EXPECT_EQ(player->standardError(), "");
}
