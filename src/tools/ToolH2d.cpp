#include "tools/ToolCommands.h"

#include <cstdio>

int runH2d(int, char**)
{
    std::fprintf(stderr, "durvo-tool: this command is not built yet\n");
    return 2;
}

int runH2dPack(int, char**)
{
    std::fprintf(stderr, "durvo-tool: this command is not built yet\n");
    return 2;
}

int runH2dExtract(int, char**)
{
    std::fprintf(stderr, "durvo-tool: this command is not built yet\n");
    return 2;
}

