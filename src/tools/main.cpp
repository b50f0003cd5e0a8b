#include "tools/ToolCommands.h"

#include "platform/OutputFile.h"

#include <cstdio>
#include <cstring>

namespace {
struct Command {
    const char* name;
    int (*run)(int, char**);
    const char* synopsis;
    const char* what;
};

const Command commands[] = {
    {"marks", runMarks, "marks FILE [--text]", "script marks as JSON, or as text for marks-build [--music MP3]"},
    {"marks-build", runMarksBuild, "marks-build TEXT OUT", "build a marks file from script text [--music MP3]"},
    {"events", runEvents, "events", "the script events: number, name, what it does"},
    {"tracks", runTracks, "tracks --list", "the tracks the player keys from a sync editor"},
    {"rocket-export", runRocketExport, "rocket-export DIR OUT.rocket", "a demo's marks and tracks as a sync editor's document"},
    {"rocket-import", runRocketImport, "rocket-import FILE.rocket DIR", "a sync editor's document as a demo's marks and tracks"},
    {"check", runCheck, "check DIR", "check a demo folder the way the player uses it"},
    {"jpeg", runJpeg, "jpeg FILE", "size and components of a JPEG image"},
    {"h2d", runH2d, "h2d FILE", "the records of a layer file as JSON"},
    {"h2d-pack", runH2dPack, "h2d-pack OUT SLOT=IMAGE...", "pack JPEG or PNG pictures into a layer file"},
    {"h2d-extract", runH2dExtract, "h2d-extract FILE DIR", "write each record's JPEG into DIR"},
    {"h3d", runH3d, "h3d FILE [--steps N] [--keys]", "a scene file as JSON"},
    {"h3d-import", runH3dImport, "h3d-import MODEL OUT.h3d", "convert a glTF, OBJ, 3DS, Collada, FBX... model to a scene"},
    {"h3d-export", runH3dExport, "h3d-export FILE OUT", "a scene as .gltf, .glb or .obj"},
    {"h3d-edit", runH3dEdit, "h3d-edit FILE OUT [EDITS]", "rename, add or remove cameras and lights, scale"},
    {"h3d-extract", runH3dExtract, "h3d-extract FILE DIR", "write each material's JPEG into DIR"},
};

void printHelp(std::FILE* out)
{
    std::fprintf(out, "usage: durvo-tool COMMAND [ARGS]\n\nInspect, pack and convert the files of a DURVO_GL demo.\n\ncommands:\n");
    // Two spaces at least between a synopsis and what it does: help2man, which makes the
    // manual page of this text, tells them apart by that.
    for (const Command& command : commands) std::fprintf(out, "  %-26s  %s\n", command.synopsis, command.what);
    std::fprintf(out, "\n  --help     this text\n  --version  the version\n");
}
}

int main(int argc, char** argv)
{
    // A command that meets the file size limit reports it and leaves no temporary behind.
    failWritesPastSizeLimit();
    if (argc < 2) {
        printHelp(stderr);
        return 2;
    }
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        printHelp(stdout);
        return 0;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::printf("durvo-tool %s\n", DURVO_VERSION);
        return 0;
    }
    for (const Command& command : commands) {
        if (!std::strcmp(argv[1], command.name)) return command.run(argc - 2, argv + 2);
    }
    std::fprintf(stderr, "durvo-tool: unknown command '%s' (see durvo-tool --help)\n", argv[1]);
    return 2;
}
