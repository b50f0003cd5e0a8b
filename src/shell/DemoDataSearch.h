#pragma once

#include "platform/DataPlaces.h"

#include <string>
#include <vector>

// Where the player finds the folder that holds escena/. With --data only that folder counts
// (a user who names a folder wants that one or a clear word that it lacks the demo);
// otherwise the first of these that holds escena/ wins: the working folder, then the places
// the system keeps a program's data in (platform/DataPlaces.h).
class DemoDataSearch {
public:
    using Environment = DataPlacesEnvironment;

    DemoDataSearch() = default;
    virtual ~DemoDataSearch();

    // The places in the order they are tried; --data given means that one alone.
    static std::vector<std::string> candidates(const std::string& dataOption, const Environment& environment);
    // The environment of this process.
    static Environment processEnvironment();
    // The one-paragraph text for --help.
    static const char* helpText();

    // Tries each place; true and found() set on the first that holds escena/.
    bool run(const std::string& dataOption, const Environment& environment);
    const std::string& found() const { return foundFolder; }
    const std::vector<std::string>& lookedIn() const { return tried; }

private:
    std::string foundFolder;
    std::vector<std::string> tried;
};
