#pragma once

#include <string>
#include <vector>

// A private X server for one end-to-end test: Xvfb picks a free display number itself
// (-displayfd), so tests running in parallel never share or race for a display.
class XvfbServer {
public:
    virtual ~XvfbServer();

    bool start(int width = 1024, int height = 768);
    void stop();
    // ":N", empty when not started.
    const std::string& display() const { return name; }

private:
    int pid = -1;
    std::string name;
};

// A program started in the background with extra environment values, its standard output
// and error going to files.
class ChildProcess {
public:
    virtual ~ChildProcess();

    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               const std::string& outputPath, const std::string& workingDir = {});
    // Waits up to the given seconds; the exit code, or -1 when it has not ended (still running).
    int wait(double seconds);
    bool running();
    void kill();

private:
    int pid = -1;
    int exitCode = -1;
};
