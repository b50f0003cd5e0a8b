/*
 * Asks the system where the running program's file is and derives its folder from that, with an
 * empty string standing for failure throughout.
 */
#include "platform/ProgramPath.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <limits.h>
#include <unistd.h>
#endif

#include <cstdlib>

const char* pathSeparators()
{
#ifdef _WIN32
    return "/\\";
#else
    return "/";
#endif
}

std::string programPath()
{
#ifdef _WIN32
    char path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut short, so it counts as unknown.
    return length > 0 && length < MAX_PATH ? std::string(path, length) : std::string();
#else
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink() adds no terminating zero; the length bounds the string.
    return length > 0 ? std::string(path, std::size_t(length)) : std::string();
#endif
}

std::string programFolder()
{
    std::string path = programPath();
    std::size_t slash = path.find_last_of(pathSeparators());
    // "/opt/app/run" gives "/opt/app", and "/run" gives "".
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string programToStartAgain()
{
#ifdef _WIN32
    return programPath();
#else
    return "/proc/self/exe";
#endif
}

void setEnvironmentVariable(const char* name, const char* value)
{
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}
