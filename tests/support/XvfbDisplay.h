#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A private X server for one test: Xvfb on a display number it picks itself
// (-displayfd), so parallel tests never share one. Killed when the object goes.
class XvfbDisplay {
public:
    XvfbDisplay(int width, int height);
    virtual ~XvfbDisplay();

    bool ok() const { return !name.empty(); }
    const std::string& display() const { return name; }  // ":N"
    int width() const { return screenWidth; }
    int height() const { return screenHeight; }

    // Runs xdotool with these arguments on this display; its standard output.
    std::string xdotool(const std::string& arguments) const;
    // The whole screen, RGB, top row first; empty when the grab failed.
    std::vector<std::uint8_t> screenshot() const;
    // Saves the screen as a PNG file.
    bool savePng(const std::string& path) const;
    // 1 when the pointer shows where it is, 0 when it is hidden, -1 when that cannot be told.
    int pointerShown() const;
    // Asks the window, as a window manager's close button does (WM_DELETE_WINDOW).
    bool requestClose(const std::string& windowId) const;

private:
    std::string name;
    int pid = -1;
    int screenWidth;
    int screenHeight;
};

// A program started in the background with its output in files, ended when the object goes.
class BackgroundProgram {
public:
    // Runs argv in folder with DISPLAY set (unset when display is empty); standard output
    // and error go to folder/stdout.txt and folder/stderr.txt. extraEnvironment holds
    // NAME=VALUE entries; "-NAME" removes a variable.
    BackgroundProgram(const std::vector<std::string>& argv, const std::string& folder, const std::string& display,
                      const std::vector<std::string>& extraEnvironment = {});
    virtual ~BackgroundProgram();

    int pid() const { return processId; }
    bool running();
    // Waits up to timeoutSeconds for the end; the exit code, 128 + signal, or -1 on timeout.
    int waitForExit(double timeoutSeconds);
    void sendSignal(int number);
    std::string standardError() const;

private:
    int processId = -1;
    int exitStatus = -1;
    bool finished = false;
    std::string folder;
};

// Polls test() every 50 ms for up to timeoutSeconds.
bool waitUntil(double timeoutSeconds, const std::function<bool()>& test);
