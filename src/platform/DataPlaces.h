#pragma once

#include <string>
#include <vector>

// Where this system keeps the data of an installed program, in the order they are tried
// after the working folder. On Linux: $XDG_DATA_HOME/NAME (~/.local/share/NAME), each of
// $XDG_DATA_DIRS/NAME (/usr/local/share:/usr/share), and the share/NAME of the prefix the
// program is installed in. On Windows: the program's own folder, then %APPDATA%\NAME.
struct DataPlacesEnvironment {
    const char* dataHome = nullptr;  // $XDG_DATA_HOME
    const char* dataDirs = nullptr;  // $XDG_DATA_DIRS
    const char* home = nullptr;      // $HOME
    std::string programFolder;       // the folder of the running program
    const char* appData = nullptr;   // %APPDATA%
};

std::vector<std::string> systemDataPlaces(const std::string& name, const DataPlacesEnvironment& environment);
// The environment of this process.
DataPlacesEnvironment processDataPlacesEnvironment();
// The places in words for --help, after "the working folder;" (for the name "durvo").
const char* systemDataPlacesHelp();
