/*
 * Fills a settings record for a window or an offscreen picture and hands it to the display to
 * open. The timeline variant also switches the process-wide counter and music output to their
 * virtual forms, then loads the demo into the offscreen picture.
 */
#include "shell/PlayerDisplay.h"

#include "platform/DisplayWindow.h"
#include "platform/MusicOutput.h"
#include "platform/PerformanceCounter.h"
#include "shell/DemoHandOff.h"
#include "shell/PlayerOptions.h"
#include "viewer/ReferenceTimeline.h"

bool openPlayerWindow(DisplayWindow& display, const char* title, int width, int height, bool fullScreen,
                      int colourDepth, const PlayerOptions& options)
{
    DisplaySettings settings;
    settings.kind = DisplayKind::Window;
    settings.width = width;
    settings.height = height;
    settings.window.title = title;
    settings.window.fullScreen = fullScreen;
    settings.window.modeSwitch = options.modeSwitch;
    settings.window.vsync = options.vsync;
    settings.window.colourDepth = colourDepth;
    settings.window.pictureAtDisplaySize = options.sharp;
    return display.open(settings);
}

bool openCapturePicture(DisplayWindow& display, int width, int height)
{
    DisplaySettings settings;
    settings.kind = DisplayKind::Offscreen;
    settings.width = width;
    settings.height = height;
    settings.window.colourDepth = 24;
    return display.open(settings);
}

bool openTimelineDemo(DisplayWindow& display, int width, int height, bool mute, const std::string& traceFile)
{
    PerformanceCounter& counter = PerformanceCounter::instance();
    // This comes before loadDemo because the set-up there already reads the counter.
    counter.useVirtual(ReferenceTimeline::countsPerSecond, ReferenceTimeline::countsPerCalibrationReading);
    // Chosen before loading: loadDemo replaces any other driver with the silent one when muted,
    // but leaves the virtual one in place.
    MusicOutput::instance().setDriver(MusicOutput::Driver::Virtual);
    // On failure nothing is loaded, but the counter and the music driver stay virtual.
    if (!openCapturePicture(display, width, height)) return false;
    loadDemo(display, mute, traceFile);
    // From here each reading of the counter costs nothing: the frames alone move it.
    counter.setStepPerRead(0);
    return true;
}
