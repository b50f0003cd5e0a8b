#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Runs a program with an argument vector (never through a shell) and feeds its standard
// input through a pipe. The program gets its own process group, so a Ctrl-C at the terminal
// stops only us and we can still close its input and let it finish its file. What it says
// on standard output and error is kept in memory (the last few kilobytes), so that its
// reason for failing can be told even when no log file could be written.
//
// A program that stops taking its input (stopped with SIGSTOP, or hung) never holds the
// caller for ever: a write gives up once the program has taken nothing and used no
// processor time for kStallSeconds, or for kStallAfterSignalSeconds once a stop signal has
// come, and at once on a second stop signal; error() then says so.
class ProcessPipe {
public:
    static constexpr int kStallSeconds = 30;
    static constexpr int kStallAfterSignalSeconds = 5;

    virtual ~ProcessPipe();

    // The full path of a program found on PATH, or "" when there is none.
    static std::string findProgram(const std::string& name);
    // A word as this system's command line reads it back: quoted for a POSIX shell on Linux,
    // for the C runtime's parser (and cmd) on Windows; plain when nothing in it is special.
    static std::string commandLineWord(const std::string& word);

    // Whether programs started from now on run as background work (see BackgroundWork.h):
    // for an encoder that runs beside the drawing.
    void setBackgroundWork(bool on) { background = on; }
    // False with error() set when the program cannot be started.
    bool start(const std::string& program, const std::vector<std::string>& arguments);
    // False when the program no longer reads, or stalls (see above); error() then says why.
    bool write(const void* data, std::size_t length);
    // Closes the program's input: it then finishes its work and ends.
    void closeInput();
    // True once the program has ended; exitCode is its code, or -1 when a signal ended it
    // (endSignal() then names it).
    bool poll(int& exitCode);
    int endSignal() const { return killedBy; }
    // Seconds since the program last took input, wrote output or used processor time, as
    // far as this object has seen (each call looks at its processor time).
    double idleSeconds();
    // Whether a program that has done nothing for `idle` seconds counts as stalled now: past
    // kStallSeconds, or kStallAfterSignalSeconds once a stop signal came.
    static bool stalled(double idle);
    // Closes the input and waits; the exit code, or -1.
    int finish();
    // Ends the program and everything it started at once, and waits for it.
    void stop();
    // Asks the program to end (SIGTERM to it alone), so that it can clean up after itself.
    void interrupt();
    bool running() const { return child > 0; }

    // "SIGKILL" for 9, "signal 64" for one without a common name.
    static std::string signalName(int number);

    // The last line the program wrote (or why it could not start or be fed).
    std::string lastOutputLine();
    // Why the last write failed: the program's last words when it ended, or that it stalls.
    std::string writeFailure();
    const std::string& error() const { return message; }

private:
    void readOutput(std::intptr_t source);
    // Both sides: what start() forgets first, and the tail of the output kept.
    void resetForStart();
    void keepOutput(const char* bytes, std::size_t size);
    int reap(int status);

    static std::int64_t nowNanoseconds();

    // The child's pid and the pipe's descriptor; on Windows the process's handle and the
    // pipe's, and the job that holds every process the program starts.
    std::intptr_t child = -1;
    std::intptr_t input = -1;
    std::intptr_t job = -1;
    int killedBy = 0;
    bool stallSeen = false;
    long long cpuTicks = -1;
    std::atomic<std::int64_t> lastActivity{0};
    bool background = false;
    std::thread outputReader;
    std::mutex outputMutex;
    std::string outputTail;
    std::string message;
};
