#pragma once

#include <string>

// The characters that end a folder's name in a path: "/", and on Windows "\\" too.
const char* pathSeparators();
inline bool isPathSeparator(char c)
{
    for (const char* s = pathSeparators(); *s; ++s)
        if (*s == c) return true;
    return false;
}

// The full path of the running program's file ("" when the system cannot say), and the
// folder that holds it (without a trailing separator).
std::string programPath();
std::string programFolder();
// What starts this very program again: on Linux /proc/self/exe, which stays this program
// even when its file is replaced while it runs; elsewhere programPath().
std::string programToStartAgain();

// Sets a variable of this process's environment, which the programs it starts inherit.
void setEnvironmentVariable(const char* name, const char* value);
