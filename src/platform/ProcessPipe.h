#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Runs a program with an argument vector (never through a shell) and feeds its standard
// input through a pipe. The program gets its own process group, so a Ctrl-C at the terminal
// stops only us and we can still close its input and let it finish its file.
class ProcessPipe {
public:
    virtual ~ProcessPipe();

    // The full path of a program found on PATH, or "" when there is none.
    static std::string findProgram(const std::string& name);

    // Standard output and error go to logPath (or nowhere when empty).
    bool start(const std::string& program, const std::vector<std::string>& arguments, const std::string& logPath);
    bool write(const void* data, std::size_t length);
    // Closes the program's input and waits; its exit code, or -1.
    int finish();
    bool running() const { return child > 0; }

private:
    int child = -1;
    int input = -1;
};
