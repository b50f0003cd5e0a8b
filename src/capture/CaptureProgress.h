#pragma once

#include <chrono>
#include <string>
#include <vector>

// A capture's progress on the terminal: one line, rewritten in place, never wider than the
// terminal, so that it never wraps into a second line; nothing when standard error is not a
// terminal. For a process started by another one (a piece of a parallel capture), plain
// lines instead, at most two a second, which that process reads.
class CaptureProgress {
public:
    // firstFrame: the first frame kept; frames before it are drawn for the trail.
    CaptureProgress(long long firstFrame, long long totalFrames, bool plainLines = false);
    virtual ~CaptureProgress();

    // written: frames passed on so far; ran: the frame drawn last. running: pieces still
    // drawing (0 for one process).
    void frameDone(long written, long long ran, int running = 0);
    void clear();
    void finish(long written, const std::string& path, bool interrupted);

    // What a plain progress line says: frames written so far; false for another line.
    static bool parsePlainLine(const std::string& line, long& written);

private:
    static int terminalWidth();

    long long first;
    long long total;
    bool terminal;
    bool plain;
    bool shown = false;
    std::chrono::steady_clock::time_point start;
    double shownAt = -1;
    std::vector<char> line;
};
