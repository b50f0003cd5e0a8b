#pragma once

#include <cstdio>

class DemoDirector;
struct DirectorFrameReport;

// What a view of the timeline adds to a trace line: the frame right after a seek, and
// frames shown while the demo is paused.
struct TraceNotes {
    bool seek = false;
    bool paused = false;
    // The player's sound, written only when it differs from full volume, unmuted.
    bool muted = false;
    int volume = 100;
};

// The frame trace for demo makers: one JSON line per frame with the music position, the mark
// that fired and its event's name, the active scene and camera, whether an animation step ran
// and the scene clocks.
// The file is opened once before the first frame; writing a line allocates nothing.
class DemoTrace {
public:
    virtual ~DemoTrace();

    bool open(const char* path);
    bool isOpen() const { return file != nullptr; }
    void writeFrame(const DemoDirector& director);
    // A line from a report of the frames shown at once (the view's, in place of the
    // director's last frame), with the view's notes.
    void writeFrame(const DemoDirector& director, const DirectorFrameReport& report, const TraceNotes& notes);
    void close();
    // The next line is of frame `next`, and frames before `first` are counted but get no
    // line: a piece of a capture writes the lines of its own frames only, numbered as in the
    // whole capture, after the frames it ran without a line (or without drawing).
    void writeFrom(long first, long next)
    {
        firstWritten = first;
        frame = next;
    }

    long framesWritten() const { return frame; }

private:
    std::FILE* file = nullptr;
    long frame = 0;
    long firstWritten = 0;
};
