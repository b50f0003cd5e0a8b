/*
 * Turns environment values into an ordered list of candidate folders, without checking that they
 * exist. Reading the environment is kept apart from building the list, so the list depends only on
 * the name and the values handed in.
 */
#include "platform/DataPlaces.h"

#include "platform/ProgramPath.h"

#include <cstdlib>

#ifndef _WIN32
namespace {
// The XDG rule: an unset or empty variable, or one that is not an absolute path, is ignored.
bool usable(const char* value)
{
    return value && value[0] == '/';
}
}
#endif

std::vector<std::string> systemDataPlaces(const std::string& name, const DataPlacesEnvironment& environment)
{
    std::vector<std::string> list;
#ifdef _WIN32
    if (!environment.programFolder.empty()) list.push_back(environment.programFolder);
    if (environment.appData && *environment.appData) list.push_back(std::string(environment.appData) + "\\" + name);
#else
    if (usable(environment.dataHome)) {
        list.push_back(std::string(environment.dataHome) + "/" + name);
    } else if (usable(environment.home)) {
        list.push_back(std::string(environment.home) + "/.local/share/" + name);
    }
    std::string dirs = environment.dataDirs && *environment.dataDirs ? environment.dataDirs : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    // With <= a final empty item is still visited; usable drops it, as it does relative ones.
    // /a/:b:/c gives /a and /c.
    while (start <= dirs.size()) {
        std::size_t colon = dirs.find(':', start);
        if (colon == std::string::npos) colon = dirs.size();
        std::string dir = dirs.substr(start, colon - start);
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        if (usable(dir.c_str())) list.push_back(dir + "/" + name);
        start = colon + 1;
    }
    if (!environment.programFolder.empty()) {
        // One folder up from the program is the prefix: /usr/bin gives /usr/share/NAME, while /bin
        // gives /share/NAME, the root being left out to avoid a double slash.
        std::string prefix = environment.programFolder;
        std::size_t slash = prefix.find_last_of('/');
        prefix = slash == std::string::npos || slash == 0 ? std::string("/") : prefix.substr(0, slash);
        list.push_back((prefix == "/" ? std::string() : prefix) + "/share/" + name);
    }
#endif
    return list;
}

DataPlacesEnvironment processDataPlacesEnvironment()
{
    // getenv returns pointers into the environment, not copies, so a later setenv or putenv can
    // leave them dangling; programFolder is the only member that owns its text.
    DataPlacesEnvironment environment;
    environment.dataHome = std::getenv("XDG_DATA_HOME");
    environment.dataDirs = std::getenv("XDG_DATA_DIRS");
    environment.home = std::getenv("HOME");
    environment.appData = std::getenv("APPDATA");
    environment.programFolder = programFolder();
    return environment;
}

const char* systemDataPlacesHelp()
{
#ifdef _WIN32
    return "the folder of durvo.exe; %APPDATA%\\durvo.\n";
#else
    return "$XDG_DATA_HOME/durvo (~/.local/share/durvo); each of $XDG_DATA_DIRS/durvo\n"
           "(/usr/local/share:/usr/share); the share/durvo of the prefix durvo is installed in.\n";
#endif
}
