#include "tools/ToolCommands.h"

#include <cstdio>

int runH3d(int, char**)
{
    std::fprintf(stderr, "durvo-tool: this command is not built yet\n");
    return 2;
}

