#pragma once

class DemoDirector;
class DisplayWindow;
class LayerSet;
struct DirectorFrameReport;
struct TraceNotes;

// The hand-off between the shell and the demo. The two process-wide objects are constructed
// before main, the loading picture's layer set first and the director second, so the
// director is destroyed first at process exit.
extern LayerSet loadingScreen;
extern DemoDirector demoDirector;

#include <string>
#include <vector>

// Before any window or display change: true when the demo's data folder is in the working
// folder. Otherwise one message says where the player looked (lookedIn, or the working
// folder when it is empty) and how to point it at the data; the caller then ends with exit
// code 2.
bool demoDataPresent(const std::vector<std::string>& lookedIn = {});

// Right after the window and its context exist, before the main loop: the mode
// (screenWidth x screenHeight) placed in the picture, the loading picture
// (presented on the display), the script marks, the set-up of every scene and effect, the
// trail, the music (silent with `mute`), the loop flag and the trace file (none for "").
void loadDemo(DisplayWindow& display, bool mute, const std::string& traceFile);
// One frame of the main loop, run whenever the message queue is empty and the window is not
// minimised: events, end of music (which sets quitRequested), update, render, the trace
// line. The frame that finds the end is still drawn, and the loop presents it.
void frameRoutine();
// The trace line of a frame a view of the timeline showed, in place of frameRoutine's.
void traceFrame(const DirectorFrameReport& report, const TraceNotes& notes);
// The trace gets lines from frame `first` on only, the next frame traced being `next` (see
// DemoTrace::writeFrom).
void traceFromFrame(long first, long next);
// After the main loop, before the window and the display are given back: the music is
// released, the trace closed.
void releaseDemo();
