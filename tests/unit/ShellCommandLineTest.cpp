#include "platform/DisplayWindow.h"
#include "capture/CapturePieces.h"
#include "shell/CommandLine.h"
#include "shell/Shell.h"
#include "shell/ShellState.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
struct Parsed {
    CommandLineOutcome outcome;
    PlayerOptions options;
    std::string out;
    std::string err;
};

std::string contents(std::FILE* file)
{
    std::string text;
    std::rewind(file);
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
    return text;
}

Parsed parse(std::vector<const char*> args)
{
    resetShellState();
    args.insert(args.begin(), "durvo");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Parsed p;
    p.outcome = parseCommandLine(static_cast<int>(args.size()), args.data(), out, err, p.options);
    p.out = contents(out);
    p.err = contents(err);
    return p;
}

TEST(ShellCommandLine, NoArgumentsRunsTheDialogAsAlways)
{
    Parsed p = parse({});
    EXPECT_TRUE(p.outcome.run);
    EXPECT_FALSE(p.options.noDialog);
    EXPECT_EQ(p.options.run(), PlayerRun::Play);
    applyStartUpOptions(p.options);
    EXPECT_TRUE(fullScreenRequest);
    EXPECT_EQ(screenWidth, 0);
    EXPECT_TRUE(p.err.empty());
}

TEST(ShellCommandLine, OptionsSetTheirValues)
{
    Parsed play = parse({"--no-dialog", "--window", "--loop", "--resolution", "320x200", "--data", "/tmp/demo",
                         "--no-vsync", "--mode-switch", "--mute", "--trace=t.jsonl", "--from", "5", "--to", "6.5"});
    ASSERT_TRUE(play.outcome.run) << play.err;
    EXPECT_TRUE(play.err.empty()) << play.err;
    const PlayerOptions& o = play.options;
    EXPECT_TRUE(o.noDialog);
    EXPECT_EQ(o.dataFolder, "/tmp/demo");
    EXPECT_FALSE(o.vsync);
    EXPECT_TRUE(o.modeSwitch);
    EXPECT_TRUE(o.mute);
    EXPECT_EQ(o.traceFile, "t.jsonl");
    EXPECT_DOUBLE_EQ(o.from, 5.0);
    EXPECT_DOUBLE_EQ(o.to, 6.5);
    // The start-up choices go where the dialog and the demo read them.
    applyStartUpOptions(o);
    EXPECT_FALSE(fullScreenRequest);
    EXPECT_TRUE(loopEnabled);
    EXPECT_EQ(screenWidth, 320);
    EXPECT_EQ(screenHeight, 200);
    EXPECT_EQ(resolutionChoice, 2);

    Parsed capture = parse({"--capture", "out.mp4", "--fps", "30", "--frame-hashes", "h.txt", "--codec", "h264",
                            "--crf", "20", "--preset", "fast", "--encoder-threads", "3"});
    ASSERT_TRUE(capture.outcome.run) << capture.err;
    EXPECT_EQ(capture.options.run(), PlayerRun::Capture);
    EXPECT_EQ(capture.options.capturePath, "out.mp4");
    EXPECT_EQ(capture.options.fps, 30);
    EXPECT_EQ(capture.options.frameHashesPath, "h.txt");
    EXPECT_EQ(capture.options.encoder.codec, "h264");
    EXPECT_EQ(capture.options.encoder.crf, 20);
    EXPECT_EQ(capture.options.encoder.preset, "fast");
    EXPECT_EQ(capture.options.encoder.encoderThreads, 3);
}

TEST(ShellCommandLine, TheModeAndThePictureSizeAreTwoThings)
{
    // The mode (screenWidth x screenHeight once applied) decides the demo; the picture is
    // --resolution's size when that is none of the six or --mode is given, else the mode's.
    struct Case {
        std::vector<const char*> args;
        int modeWidth, modeHeight;
        int pictureWidth, pictureHeight;
    };
    const Case cases[] = {
        {{"--no-dialog", "--resolution", "1920x1080"}, 800, 600, 1920, 1080},
        {{"--resolution", "3840x2160", "--capture", "x/"}, 800, 600, 3840, 2160},
        {{"--resolution", "800x450", "--capture", "x/"}, 800, 600, 800, 450},
        {{"--resolution", "1920x1080", "--mode", "320x200"}, 320, 200, 1920, 1080},
        {{"--resolution", "640x480"}, 640, 480, 640, 480},
        {{"--mode", "512x384"}, 512, 384, 512, 384},
        {{"--mode", "640x480", "--resolution", "800x600"}, 640, 480, 800, 600},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        SCOPED_TRACE(c.args[1]);
        ASSERT_TRUE(p.outcome.run) << p.err;
        EXPECT_EQ(p.err, "") << "no warning: the pacing is the mode's";
        applyStartUpOptions(p.options);
        EXPECT_EQ(screenWidth, c.modeWidth);
        EXPECT_EQ(screenHeight, c.modeHeight);
        EXPECT_EQ(resolutionChoice, resolutionModeOf(c.modeWidth, c.modeHeight));
        int w = 0, h = 0;
        pictureSizeOf(p.options, w, h);
        EXPECT_EQ(w, c.pictureWidth);
        EXPECT_EQ(h, c.pictureHeight);
    }
    // A mode is one of the six.
    for (const std::vector<const char*>& args : {std::vector<const char*>{"--mode", "1920x1080"},
                                                 std::vector<const char*>{"--mode", "800x450"}}) {
        Parsed p = parse(args);
        EXPECT_FALSE(p.outcome.run) << args[1];
        EXPECT_EQ(p.outcome.exitCode, 2);
        EXPECT_NE(p.err.find("--mode"), std::string::npos) << p.err;
    }
}

TEST(ShellCommandLine, BadInputIsOneLineAndExitCodeTwo)
{
    const std::vector<std::vector<const char*>> cases = {
        {"--bogus"},          {"--resolution"},        {"--resolution", "800"}, {"--resolution", "0x600"},
        {"--resolution", "800x600x2"}, {"--fps", "0"}, {"--fps", "abc"},        {"--from", "-1"},
        {"--to", "1e400"},    {"--window=yes"},        {"--data", ""},          {"extra"},
        {"--resolution", "1000x1000", "--bogus"}, {"--from", "10", "--to", "5"},
        {"--sharp", "--window"}, {"--sharp", "--mode-switch"},
        // Render attributes take the values the renderer tells apart, and --as a slot.
        {"--scene", "s.h3d", "--render-type", "box=0"}, {"--scene", "s.h3d", "--render-type", "box=99"},
        {"--scene", "s.h3d", "--render-type", "box=-1"}, {"--scene", "s.h3d", "--render-type", "box=2147483648"},
        {"--scene", "s.h3d", "--filler-type", "box=21"}, {"--scene", "s.h3d", "--shader-type", "box=99"},
        {"--scene", "s.h3d", "--transp-type", "box=300"}, {"--scene", "s.h3d", "--hidden-type", "box=2"},
        {"--scene", "s.h3d", "--as", "demo"}, {"--as", "brain"},
    };
    for (const auto& args : cases) {
        Parsed p = parse(args);
        EXPECT_FALSE(p.outcome.run) << args[0];
        EXPECT_EQ(p.outcome.exitCode, 2) << args[0];
        ASSERT_FALSE(p.err.empty()) << args[0];
        EXPECT_EQ(p.err.find('\n'), p.err.size() - 1) << p.err;
        EXPECT_TRUE(p.out.empty());
    }
}

TEST(ShellCommandLine, PacingAndWatchGoToTheViewersOwnRecord)
{
    Parsed plain = parse({"--no-dialog"});
    EXPECT_EQ(plain.options.viewer.pacing, Pacing::Clock);
    EXPECT_FALSE(plain.options.viewer.watch);
    Parsed music = parse({"--pacing", "music", "--watch", "--from", "12.5"});
    EXPECT_TRUE(music.outcome.run);
    EXPECT_EQ(music.options.viewer.pacing, Pacing::Music);
    EXPECT_TRUE(music.options.viewer.watch);
    EXPECT_EQ(music.options.from, 12.5);
    for (const char* bad : {"fast", "", "Music"}) {
        Parsed p = parse({"--pacing", bad});
        EXPECT_EQ(p.outcome.exitCode, 2) << bad;
        EXPECT_NE(p.err.find("expects clock or music"), std::string::npos) << p.err;
    }
    Parsed help = parse({"--help"});
    for (const char* text : {"--pacing", "--watch", "pause and resume", "Page Up"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
}

TEST(ShellCommandLine, SyncTakesALoopbackEditorAndItsRows)
{
    Parsed plain = parse({"--no-dialog"});
    EXPECT_FALSE(plain.options.viewer.sync);
    Parsed linked = parse({"--sync", "localhost:9000", "--rows-per-beat", "4"});
    ASSERT_TRUE(linked.outcome.run) << linked.err;
    EXPECT_TRUE(linked.options.viewer.sync);
    EXPECT_EQ(linked.options.viewer.syncHost, "localhost");
    EXPECT_EQ(linked.options.viewer.syncPort, 9000);
    EXPECT_EQ(linked.options.viewer.rowsPerBeat, 4);
    struct Case {
        std::vector<const char*> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--sync", "192.168.0.2:1338"}, "is not an address of this machine"},
        {{"--sync", "70000"}, "is not a port"},
        {{"--sync", "1338", "--rows-per-beat", "0"}, "from 1 to 1000"},
        {{"--rows-per-beat", "4"}, "it goes with --sync"},
        {{"--capture", "a.mp4", "--sync", "1338"}, "a capture runs from the demo's files alone"},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        EXPECT_EQ(p.outcome.exitCode, 2) << c.says;
        EXPECT_NE(p.err.find(c.says), std::string::npos) << p.err;
        EXPECT_EQ(p.err.find('\n'), p.err.size() - 1) << p.err;
    }
}

TEST(ShellCommandLine, HelpListsEveryOptionAndVersionPrintsIt)
{
    Parsed help = parse({"--help"});
    EXPECT_FALSE(help.outcome.run);
    EXPECT_EQ(help.outcome.exitCode, 0);
    for (const char* option : {"--no-dialog", "--resolution", "--window", "--loop", "--data", "--no-vsync",
                               "--mode-switch", "--mute", "--capture"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    Parsed version = parse({"--version"});
    EXPECT_EQ(version.outcome.exitCode, 0);
    EXPECT_EQ(version.out.rfind("durvo ", 0), 0u);
}

// The window procedure and the loop's message handling work on a display that is not open.
TEST(ShellWindowProcedure, MessagesSetTheShellsValues)
{
    resetShellState();
    DisplayWindow display;
    windowProcedure(display, {WindowMessage::Kind::Activate, 1});
    EXPECT_FALSE(windowActive);
    windowProcedure(display, {WindowMessage::Kind::Activate, 0});
    EXPECT_TRUE(windowActive);
    windowProcedure(display, {WindowMessage::Kind::KeyDown, 'A'});
    EXPECT_EQ(keyDown[int('A')], 1);
    windowProcedure(display, {WindowMessage::Kind::KeyUp, 'A'});
    EXPECT_EQ(keyDown[int('A')], 0);

    // Close posts the quit message, which the loop takes on its next pass: exit code 0.
    WindowMessage message;
    EXPECT_FALSE(display.peekMessage(message));
    windowProcedure(display, {WindowMessage::Kind::Close, 0});
    ASSERT_TRUE(display.peekMessage(message));
    EXPECT_EQ(message.kind, WindowMessage::Kind::Quit);
    EXPECT_EQ(message.wParam, 0);
    EXPECT_FALSE(display.peekMessage(message));
}
}

TEST(ShellCommandLine, ThePiecesOptionsGoWithACaptureAndNameTheirFrames)
{
    const std::vector<std::vector<const char*>> refused = {
        {"--jobs", "4"},
        {"--capture", "a.mp4", "--jobs", "0"},
        {"--capture", "a.mp4", "--jobs", "most"},
        {"--jobs", "auto"},
        {"--capture", "a.mp4", "--segment", "0-9", "--jobs", "auto"},
        {"--capture", "a.mp4", "--segment", "9-3"},
        {"--capture", "a.mp4", "--segment", "0-9", "--join", "0-9"},
        {"--capture", "a.mp4", "--segment", "0-9", "--from", "1"},
        {"--capture", "a.mp4", "--join", "0-9", "--to", "1"},
        {"--capture", "a.mp4", "--segment", "0-9", "--jobs", "2"},
        {"--capture", "a.mp4", "--segment", "0-9", "--frame-hashes", "h.txt"},
        {"--print-segments"},
    };
    for (const auto& args : refused) {
        Parsed p = parse(args);
        EXPECT_FALSE(p.outcome.run) << args.back();
        EXPECT_EQ(p.outcome.exitCode, 2) << args.back();
        EXPECT_EQ(p.err.find('\n'), p.err.size() - 1) << p.err;
    }
    Parsed piece = parse({"--capture", "a.mp4", "--segment", "931-1852", "--progress-lines"});
    ASSERT_TRUE(piece.outcome.run) << piece.err;
    EXPECT_EQ(piece.options.pieces.pieceFirst, 931);
    EXPECT_EQ(piece.options.pieces.pieceLast, 1852);
    EXPECT_TRUE(piece.options.pieces.progressLines);
    Parsed whole = parse({"--capture", "a.mp4", "--jobs", "3"});
    ASSERT_TRUE(whole.outcome.run) << whole.err;
    EXPECT_FALSE(whole.options.pieces.piece());
    EXPECT_EQ(whole.options.pieces.jobs, 3);
    // One process unless pieces are asked for.
    EXPECT_EQ(parse({"--capture", "a.mp4"}).options.pieces.jobs, 0);
    EXPECT_EQ(parse({"--capture", "a.mp4", "--jobs", "auto"}).options.pieces.jobs, kAutoJobs);
}

// Every option against every run: taken, or refused in one line with exit code 2 naming
// the option, never silently ignored.
TEST(ShellCommandLine, EachRunTakesItsOptionsAndRefusesTheOthers)
{
    struct Run {
        PlayerRun run;
        std::vector<const char*> args;
    };
    const Run runs[] = {
        {PlayerRun::Play, {"--no-dialog"}},
        {PlayerRun::Capture, {"--capture", "a.mp4"}},
        {PlayerRun::Scene, {"--scene", "s.h3d"}},
        {PlayerRun::SceneCapture, {"--scene", "s.h3d", "--capture", "a.mkv"}},
    };
    struct Case {
        std::vector<const char*> option;
        const char* takenBy;  // P play, C capture, S scene preview, s capture of a scene; - refused
    };
    const Case cases[] = {
        {{"--no-dialog"}, "PCSs"},
        {{"--resolution", "320x200"}, "PCSs"},
        {{"--mode", "640x480"}, "PC--"},
        {{"--data", "/tmp"}, "PCSs"},
        {{"--mute"}, "PCSs"},
        {{"--window"}, "P-S-"},
        {{"--no-vsync"}, "P-S-"},
        {{"--mode-switch"}, "P-S-"},
        {{"--sharp"}, "P---"},
        {{"--loop"}, "P---"},
        {{"--pacing", "music"}, "P---"},
        {{"--watch"}, "P---"},
        {{"--sync", "1338"}, "P---"},
        {{"--trace", "t.jsonl"}, "PC--"},
        {{"--from", "1"}, "PC-s"},
        {{"--to", "2"}, "PC-s"},
        {{"--fps", "30"}, "-C-s"},
        {{"--frame-hashes", "h.txt"}, "-C-s"},
        {{"--codec", "ffv1"}, "-C-s"},
        {{"--crf", "20"}, "-C-s"},
        {{"--preset", "fast"}, "-C-s"},
        {{"--audio-codec", "flac"}, "-C-s"},
        {{"--pix-fmt", "yuv444p"}, "-C-s"},
        {{"--title", "T"}, "-C-s"},
        {{"--encoder-threads", "2"}, "-C-s"},
        {{"--jobs", "2"}, "-C--"},
        {{"--print-segments"}, "-C--"},
        {{"--segment", "0-9"}, "-C--"},
        {{"--join", "0-9"}, "-C--"},
        {{"--progress-lines"}, "-C-s"},
        {{"--render-type", "box=2"}, "--Ss"},
        {{"--as", "brain"}, "--Ss"},
    };
    const std::string letters = "PCSs";
    for (const Case& c : cases) {
        for (std::size_t r = 0; r < 4; ++r) {
            std::vector<const char*> args = runs[r].args;
            args.insert(args.end(), c.option.begin(), c.option.end());
            SCOPED_TRACE(std::string(c.option[0]) + " in run " + letters[r]);
            const bool taken = c.takenBy[r] != '-';
            EXPECT_EQ(optionTakenBy(c.option[0], runs[r].run), taken);
            Parsed p = parse(args);
            if (taken) {
                EXPECT_TRUE(p.outcome.run) << p.err;
                continue;
            }
            EXPECT_FALSE(p.outcome.run);
            EXPECT_EQ(p.outcome.exitCode, 2);
            EXPECT_NE(p.err.find(c.option[0]), std::string::npos) << p.err;
            EXPECT_EQ(p.err.find('\n'), p.err.size() - 1) << p.err;
        }
    }
    Parsed refused = parse({"--capture", "a.mp4", "--watch"});
    EXPECT_EQ(refused.err, "durvo: --watch does nothing in a capture: it is for playing the demo\n");
}

// A second parse in one process starts from a fresh record: nothing of the first is left.
TEST(ShellCommandLine, ASecondParseCarriesNothingOver)
{
    Parsed first = parse({"--scene", "s.h3d", "--render-type", "box=2", "--capture", "a.mp4", "--codec", "ffv1"});
    ASSERT_TRUE(first.outcome.run) << first.err;
    PlayerOptions options = first.options;
    std::vector<const char*> args = {"durvo", "--capture", "b.mp4", "--jobs", "3"};
    std::FILE* sink = std::tmpfile();
    ASSERT_TRUE(parseCommandLine(int(args.size()), args.data(), sink, sink, options).run);
    std::fclose(sink);
    EXPECT_TRUE(options.scene.path.empty());
    EXPECT_TRUE(options.scene.attributes.empty());
    EXPECT_TRUE(options.encoder.codec.empty());
    EXPECT_EQ(options.run(), PlayerRun::Capture);
    args = {"durvo", "--no-dialog"};
    sink = std::tmpfile();
    ASSERT_TRUE(parseCommandLine(int(args.size()), args.data(), sink, sink, options).run);
    std::fclose(sink);
    EXPECT_EQ(options.pieces.jobs, 0);
    EXPECT_TRUE(options.capturePath.empty());
}
