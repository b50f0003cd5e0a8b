#include "tools/ToolCommands.h"

#include "platform/MessageBox.h"
#include "timeline/ScriptMarks.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace {
// Music positions are bytes of decoded 16-bit stereo sample data at 44.1 kHz.
constexpr std::uint64_t bytesPerSecond = 176400;

int usage()
{
    std::fprintf(stderr, "usage: durvo-tool marks FILE [--text]\n");
    return 2;
}

// The table is loaded the way the player loads it, so only a file that cannot be read at
// all is an error. Every byte sequence is a valid marks file: a trailing piece shorter than
// a record and records past the 640th are ignored by the player, and reported here on
// standard error as notes, with exit code 0.
bool checkReadable(const char* path)
{
    struct stat info {};
    if (stat(path, &info) != 0) {
        std::fprintf(stderr, "durvo-tool: %s: %s\n", path, std::strerror(errno));
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        std::fprintf(stderr, "durvo-tool: %s: not a regular file\n", path);
        return false;
    }
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        std::fprintf(stderr, "durvo-tool: %s: %s\n", path, std::strerror(errno));
        return false;
    }
    std::fclose(file);
    long long size = info.st_size;
    long long records = size / ScriptMarks::recordSize;
    if (size % ScriptMarks::recordSize != 0) {
        std::fprintf(stderr, "durvo-tool: %s: note: the last %lld bytes are not a whole record and are ignored\n",
                     path, size % ScriptMarks::recordSize);
    }
    if (records > ScriptMarks::capacity) {
        std::fprintf(stderr, "durvo-tool: %s: note: %lld records, those after the first %d are ignored\n", path,
                     records, ScriptMarks::capacity);
    }
    return true;
}

void printText(const ScriptMarks& marks)
{
    for (int i = 0; i < marks.markCount(); ++i) {
        std::uint32_t position = marks.markPosition(i);
        std::uint64_t milliseconds = std::uint64_t(position) * 1000 / bytesPerSecond;
        std::printf("%02llu:%02llu.%03llu %u %d\n", static_cast<unsigned long long>(milliseconds / 60000),
                    static_cast<unsigned long long>(milliseconds / 1000 % 60),
                    static_cast<unsigned long long>(milliseconds % 1000), position, marks.markEvent(i));
    }
}

void printJson(const ScriptMarks& marks)
{
    std::string out = "{\"count\": " + std::to_string(marks.markCount()) + ", \"marks\": [";
    for (int i = 0; i < marks.markCount(); ++i) {
        if (i) out += ", ";
        out += "{\"position\": " + std::to_string(marks.markPosition(i)) +
               ", \"event\": " + std::to_string(marks.markEvent(i)) + "}";
    }
    out += "]}\n";
    std::fputs(out.c_str(), stdout);
}

// One table for the run, in static storage like the player's.
ScriptMarks marks;
}

int runMarks(int argc, char** argv)
{
    const char* path = nullptr;
    bool text = false;
    for (int i = 0; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::printf("usage: durvo-tool marks FILE [--text]\n\n"
                        "Prints the script marks of FILE as the player loads them: JSON by default,\n"
                        "or with --text one line 'mm:ss.mmm position event' per mark.\n");
            return 0;
        }
        if (!std::strcmp(argv[i], "--text")) {
            text = true;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "durvo-tool marks: unknown option '%s'\n", argv[i]);
            return usage();
        } else if (!path) {
            path = argv[i];
        } else {
            return usage();
        }
    }
    if (!path) return usage();
    if (!checkReadable(path)) return 2;

    // A file that vanished since the check gets the player's message, as one line.
    MessageBox::setMode(MessageBox::Mode::Stderr);
    MessageBox::resetLog();
    marks.clear();
    marks.load(path);
    if (MessageBox::shownCount() > 0) return 2;
    if (text) {
        printText(marks);
    } else {
        printJson(marks);
    }
    return 0;
}
