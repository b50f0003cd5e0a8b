#include "shell/Version.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::printf("usage: durvo [OPTIONS]\n\nDURVO_GL 3D Engine: plays the demo in escena/.\n\n"
                        "  --help     this text\n  --version  the version\n");
            return 0;
        }
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("durvo %s\n", durvoVersion());
            return 0;
        }
        std::fprintf(stderr, "durvo: unknown option '%s' (see durvo --help)\n", argv[i]);
        return 2;
    }
    std::printf("DURVO_GL 3D Engine %s: the player is not built yet\n", durvoVersion());
    return 0;
}
