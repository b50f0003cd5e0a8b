#include "tools/ToolCommands.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include <jpeglib.h>

namespace {
// libjpeg's error manager with a jump buffer and room for the message, so a bad file gives
// our one line instead of libjpeg's own.
struct ProbeError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

extern "C" void probeErrorExit(j_common_ptr info)
{
    ProbeError* error = reinterpret_cast<ProbeError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// Warnings (damaged markers and the like) are not failures of the header probe.
extern "C" void probeOutputMessage(j_common_ptr) {}

struct Probe {
    unsigned width = 0;
    unsigned height = 0;
    int components = 0;
};

// Reads the header only: size and component count as stored in the file.
bool probeHeader(std::FILE* file, Probe& probe, char* reason, std::size_t reasonSize)
{
    jpeg_decompress_struct info;
    ProbeError error;
    error.message[0] = '\0';
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = probeErrorExit;
    error.manager.output_message = probeOutputMessage;
    if (setjmp(error.jump)) {
        std::snprintf(reason, reasonSize, "not a JPEG image (%s)", error.message);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    probe.width = info.image_width;
    probe.height = info.image_height;
    probe.components = info.num_components;
    jpeg_destroy_decompress(&info);
    return true;
}
}

int runJpeg(int argc, char** argv)
{
    if (argc == 1 && (!std::strcmp(argv[0], "--help") || !std::strcmp(argv[0], "-h"))) {
        std::printf("usage: durvo-tool jpeg FILE\n\nPrints the width, height and colour components stored in a JPEG image.\n");
        return 0;
    }
    if (argc != 1 || (argv[0][0] == '-' && argv[0][1] != '\0')) {
        std::fprintf(stderr, "usage: durvo-tool jpeg FILE\n");
        return 2;
    }
    const char* path = argv[0];
    struct stat status {};
    if (stat(path, &status) != 0) {
        std::fprintf(stderr, "durvo-tool: %s: %s\n", path, std::strerror(errno));
        return 2;
    }
    if (!S_ISREG(status.st_mode)) {
        std::fprintf(stderr, "durvo-tool: %s: not a regular file\n", path);
        return 2;
    }
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        std::fprintf(stderr, "durvo-tool: %s: %s\n", path, std::strerror(errno));
        return 2;
    }
    Probe probe;
    char reason[JMSG_LENGTH_MAX + 32];
    bool ok = probeHeader(file, probe, reason, sizeof reason);
    std::fclose(file);
    if (!ok) {
        std::fprintf(stderr, "durvo-tool: %s: %s\n", path, reason);
        return 2;
    }
    std::printf("{\"width\": %u, \"height\": %u, \"components\": %d}\n", probe.width, probe.height, probe.components);
    return 0;
}
