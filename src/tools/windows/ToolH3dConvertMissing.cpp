#include "tools/ToolCommands.h"

#include <cstdio>

// The model conversions use assimp, which the Windows build does not have.
namespace {
int missing(const char* command)
{
    std::fprintf(stderr, "durvo-tool %s: not in the Windows build (model import and export are in the Linux build)\n",
                 command);
    return 2;
}
}

int runH3dImport(int, char**) { return missing("h3d-import"); }

int runH3dExport(int, char**) { return missing("h3d-export"); }
