#include "tools/ToolCommands.h"

#include "timeline/DemoFiles.h"
#include "tools/DemoCheck.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace {
bool isFolder(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string counted(int n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }
}

int runCheck(int argc, char** argv)
{
    const char* usage = "usage: durvo-tool check DIR\n";
    if (argc > 0 && (!std::strcmp(argv[0], "--help") || !std::strcmp(argv[0], "-h"))) {
        std::printf("%s\n"
                    "Checks a demo folder the way the player uses it: DIR holds escena/ (as with\n"
                    "durvo --data DIR) or is the escena folder itself. Reads every file the player\n"
                    "opens with the player's readers (no display, no GL) and looks up what the\n"
                    "director names: objects, lights, the cameras the script selects in each scene,\n"
                    "the layer slots it draws. Prints one line per finding, 'FILE: problem: ...' or\n"
                    "'FILE: note: ...', saying what the player will do. Exit code 0 when nothing would\n"
                    "fail or be lost, 1 when something would, 2 when DIR is not a folder.\n",
                    usage);
        return 0;
    }
    if (argc != 1 || (argv[0][0] == '-' && argv[0][1] != '\0')) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    std::string folder = argv[0];
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (!isFolder(folder)) {
        std::fprintf(stderr, "durvo-tool check: %s: not a folder\n", folder.c_str());
        return 2;
    }
    if (isFolder(folder + "/" + DemoFiles::folder)) folder += std::string("/") + DemoFiles::folder;

    static DemoCheck check(folder);
    check.run();
    int notes = 0;
    for (const DemoCheck::Finding& finding : check.findings()) {
        std::printf("%s: %s: %s\n", finding.file.c_str(), finding.problem ? "problem" : "note", finding.text.c_str());
        notes += finding.problem ? 0 : 1;
    }
    const int problems = check.problemCount();
    if (problems == 0)
        std::printf("%s: no problems (%s)%s\n", folder.c_str(), check.summary().c_str(),
                    notes ? (", " + counted(notes, "note")).c_str() : "");
    else
        std::printf("%s: %s, %s\n", folder.c_str(), counted(problems, "problem").c_str(), counted(notes, "note").c_str());
    return problems == 0 ? 0 : 1;
}
