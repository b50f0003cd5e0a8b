#include "shell/DemoHandOff.h"

#include "director/DemoDirector.h"
#include "timeline/DemoFiles.h"
#include "director/DemoTrace.h"
#include "image/PixelBudget.h"
#include "layers2d/LayerSet.h"
#include "platform/DisplayWindow.h"
#include "platform/MessageBox.h"
#include "platform/MusicOutput.h"
#include "platform/StopSignal.h"
#include "shell/ShellState.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Order matters: both live in this one file, so the loading screen is built first and the
// director second, and they go in reverse order at exit. Static storage starts zeroed, which
// the director's members rely on.
LayerSet loadingScreen;
DemoDirector demoDirector;

namespace {

DemoTrace trace;
bool musicStarted = false;

} // namespace

bool demoDataPresent(const std::vector<std::string>& lookedIn)
{
    // After a search that failed (lookedIn given), escena/ in the working folder is not the
    // demo asked for.
    struct stat info {};
    if (lookedIn.empty() && stat(DemoFiles::folder, &info) == 0 && S_ISDIR(info.st_mode))
        return true;
    char cwd[4096];
    const std::string here = getcwd(cwd, sizeof cwd) ? cwd : ".";
    std::string where;
    for (const std::string& folder : lookedIn.empty() ? std::vector<std::string>{"."} : lookedIn) {
        if (!where.empty()) where += ", ";
        where += folder == "." ? here : folder;
    }
    const std::string text = "no demo data: there is no folder \"escena\" in " + where +
                             ". Start durvo in the folder that holds escena/, or point it there with --data DIR.";
    MessageBox::show(text.c_str(), "durvo");
    return false;
}

namespace {

// Drawn once into the picture, which is not cleared first; it stays on screen while the
// rest loads, since nothing else is presented until the main loop.
void drawLoadingScreen()
{
    const int w = screenWidth;
    const int h = screenHeight;
    loadingScreen.init(w, h);
    loadingScreen.loadH2D(DemoFiles::path(DemoFiles::File::Loading));
    loadingScreen.setAlpha(1.0f, 0);
    loadingScreen.setSize(w / 2, h / 3, 0);
    loadingScreen.setSize(w / 2, h / 3, 1);
    loadingScreen.setPosition(0, h / 2, 0);
    loadingScreen.cloneLayer(1, 0, w / 2, 0);
    loadingScreen.setPosition(w / 2, h / 2, 1);
    loadingScreen.draw();
}

} // namespace

void loadDemo(DisplayWindow& display, bool mute, const std::string& traceFile)
{
    // What every picture of this load may cost together, from nothing.
    PixelBudget::demo().reset();
    display.picture().showMode(screenWidth, screenHeight);
    drawLoadingScreen();
    display.present();

    // A stop signal ends loading between its steps (the loaders stop inside theirs); the main
    // loop then takes it as its quit message before any frame.
    if (pendingStopSignal())
        return;
    demoDirector.loadScriptMarks(DemoFiles::path(DemoFiles::File::Marks));
    demoDirector.loadTracks(DemoFiles::folder);
    demoDirector.setup(screenWidth, screenHeight);
    // The scenes' set-up put the viewport on the mode's own size; the picture may be larger.
    display.picture().bindPicture();
    if (pendingStopSignal())
        return;
    demoDirector.enableTrail();

    // Without sound the music still runs, silently, so that the script plays out and the
    // demo ends with its music as it does with sound. A capture keeps its virtual clock.
    MusicOutput& output = MusicOutput::instance();
    if ((mute || !soundEnabled) && output.requestedDriver() != MusicOutput::Driver::Virtual)
        output.setDriver(MusicOutput::Driver::Silent);
    demoDirector.startMusic(DemoFiles::path(DemoFiles::File::Music));
    musicStarted = true;
    demoDirector.setLoop(loopEnabled);

    if (!traceFile.empty() && !trace.open(traceFile.c_str()))
        std::fprintf(stderr, "durvo: cannot write the trace to %s; playing without it\n", traceFile.c_str());
}

void frameRoutine()
{
    if (demoDirector.runFrame())
        quitRequested = 1;
    trace.writeFrame(demoDirector);
}

void traceFrame(const DirectorFrameReport& report, const TraceNotes& notes)
{
    trace.writeFrame(demoDirector, report, notes);
}

void traceFromFrame(long first, long next)
{
    trace.writeFrom(first, next);
}

void releaseDemo()
{
    if (musicStarted)
        demoDirector.stopMusic();
    musicStarted = false;
    trace.close();
}
