#include "shell/DemoDataSearch.h"

#include "timeline/DemoFiles.h"

#include <sys/stat.h>

namespace {
bool holdsEscena(const std::string& folder)
{
    struct stat info {};
    return stat((folder + "/" + DemoFiles::folder).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
}

DemoDataSearch::~DemoDataSearch() = default;

std::vector<std::string> DemoDataSearch::candidates(const std::string& dataOption, const Environment& environment)
{
    std::vector<std::string> list;
    if (!dataOption.empty()) {
        list.push_back(dataOption);
        return list;
    }
    list.push_back(".");
    for (const std::string& folder : systemDataPlaces("durvo", environment)) {
        bool known = false;
        for (const std::string& f : list) known |= f == folder;
        if (!known) list.push_back(folder);
    }
    return list;
}

DemoDataSearch::Environment DemoDataSearch::processEnvironment() { return processDataPlacesEnvironment(); }

const char* DemoDataSearch::helpText()
{
    static const std::string text = std::string("The demo is the folder escena/ in the first of: --data DIR (then only there); the working\n"
                                                "folder; ") + systemDataPlacesHelp();
    return text.c_str();
}

bool DemoDataSearch::run(const std::string& dataOption, const Environment& environment)
{
    foundFolder.clear();
    tried = candidates(dataOption, environment);
    for (const std::string& folder : tried) {
        if (holdsEscena(folder)) {
            foundFolder = folder;
            return true;
        }
    }
    return false;
}
