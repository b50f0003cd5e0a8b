#include "tools/ToolCommands.h"

#include "platform/MessageBox.h"
#include "timeline/EventNames.h"
#include "timeline/ScriptMarks.h"
#include "timeline/ScriptText.h"
#include "tools/Json.h"
#include "tools/MarksAudit.h"
#include "tools/ToolFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {
const char* const marksUsage = "usage: durvo-tool marks FILE [--text] [--music MP3]\n";
const char* const buildUsage = "usage: durvo-tool marks-build TEXT OUT [--music MP3]\n";

// The format of the text, for both commands' --help.
const char* const formatHelp =
    "The text: one mark per line, 'TIME EVENT'; '#' starts a comment. TIME is\n"
    "  mm:ss.mmm        minutes and seconds of music (minutes may exceed 59)\n"
    "  12.5s            seconds\n"
    "  @2205000         bytes of decoded PCM, the unit of actions.bin, taken exactly\n"
    "  BAR.BEAT[.FRAC]  bar and beat counted from 1, FRAC a decimal fraction of a beat,\n"
    "                   on the beat grid declared above the line\n"
    "and may end in +N: N sample frames later (marks that share a beat; the player fires\n"
    "one mark per frame). EVENT is 0-19 or its name (durvo-tool events). Grid lines:\n"
    "  bpm 125 [at BAR.BEAT]           beats a minute; with 'at', from that beat on,\n"
    "  beats-per-bar 4 [at BAR.BEAT]   the bars counting on (default 4)\n"
    "  offset 0.48s                    where bar 1 beat 1 lies (default 0)\n"
    "Without 'at', the bars below count from where the grid last changed (bar 1 at the\n"
    "offset) as if the new value had held since; a note says so when marks above lie in that\n"
    "stretch. A change 'at' a beat before the last mark is an error.\n"
    "Times are converted at 44100 sample frames a second (4 bytes each), or at the rate of\n"
    "the music given with --music. Times other than @bytes that fall between sample frames\n"
    "are rounded to the nearest one, with a note. Lines end in LF, CRLF or CR; a UTF-8\n"
    "byte-order mark is skipped; a NUL byte in a line is an error.\n";

bool isHelp(const char* argument) { return !std::strcmp(argument, "--help") || !std::strcmp(argument, "-h"); }

// The music's rate and length when --music is given; false with the reason on standard error.
bool measure(const char* command, const char* music, int& rate, std::uint32_t& length)
{
    std::string why;
    if (!ToolFiles::measureMusic(music, rate, length, why)) {
        std::fprintf(stderr, "durvo-tool %s: %s: %s\n", command, music, why.c_str());
        return false;
    }
    return true;
}

// `TEXT:LINE: KIND: text` for each kept message, then how many more there were.
void printMessages(const char* path, const char* kind, const std::vector<ScriptText::Message>& messages,
                   std::size_t count)
{
    for (const ScriptText::Message& message : messages)
        std::fprintf(stderr, "%s:%d: %s: %s\n", path, message.line, kind, message.text.c_str());
    if (count > messages.size()) std::fprintf(stderr, "%s: %zu more %ss\n", path, count - messages.size(), kind);
}

// The size of a marks file that can be opened; false with the reason on standard error.
bool readableSize(const char* path, long long& size)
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
    size = info.st_size;
    return true;
}

void printJson(const ScriptMarks& marks)
{
    std::string out = "{\"count\": " + std::to_string(marks.markCount()) + ", \"marks\": [";
    for (int i = 0; i < marks.markCount(); ++i) {
        if (i) out += ", ";
        const EventName* name = eventName(marks.markEvent(i));
        out += "{\"position\": " + std::to_string(marks.markPosition(i)) +
               ", \"event\": " + std::to_string(marks.markEvent(i)) +
               ", \"eventName\": " + (name ? Json::quote(name->name) : std::string("null")) + "}";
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
    const char* music = nullptr;
    bool text = false;
    for (int i = 0; i < argc; ++i) {
        if (isHelp(argv[i])) {
            std::printf("%s\n"
                        "Prints the script marks of FILE as the player loads them: JSON by default, or\n"
                        "with --text in the text that marks-build reads, so that marks --text and then\n"
                        "marks-build give back the same bytes. Each time is printed as mm:ss.mmm when\n"
                        "that is exact, as mm:ss.mmm+N when it lies N sample frames after an exact\n"
                        "millisecond (N up to 64), and as @bytes otherwise, with the time as a comment.\n"
                        "With --music, times are at the music's rate and marks past its end are noted.\n"
                        "Warnings on standard error: marks out of order, unknown events, a cut-off\n"
                        "record, records past the 640th.\n\n%s",
                        marksUsage, formatHelp);
            return 0;
        }
        if (!std::strcmp(argv[i], "--text")) {
            text = true;
        } else if (!std::strcmp(argv[i], "--music")) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "durvo-tool marks: --music needs a file\n%s", marksUsage);
                return 2;
            }
            music = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "durvo-tool marks: unknown option '%s'\n%s", argv[i], marksUsage);
            return 2;
        } else if (!path) {
            path = argv[i];
        } else {
            std::fprintf(stderr, "%s", marksUsage);
            return 2;
        }
    }
    if (!path) {
        std::fprintf(stderr, "%s", marksUsage);
        return 2;
    }
    long long size = 0;
    if (!readableSize(path, size)) return 2;
    int rate = ScriptText::defaultSampleRate;
    std::uint32_t length = 0;
    if (music && !measure("marks", music, rate, length)) return 2;

    // A file that vanished since the check gets the player's message, as one line.
    MessageBox::setMode(MessageBox::Mode::Stderr);
    MessageBox::resetLog();
    marks.clear();
    marks.load(path);
    if (MessageBox::shownCount() > 0) return 2;
    // A file that is no marks file at all would give a warning per record; the first ones say it.
    const std::vector<std::string> findings = MarksAudit::audit(marks, size, length, rate);
    constexpr std::size_t shownWarnings = 50;
    for (std::size_t i = 0; i < findings.size() && i < shownWarnings; ++i)
        std::fprintf(stderr, "durvo-tool: %s: warning: %s\n", path, findings[i].c_str());
    if (findings.size() > shownWarnings)
        std::fprintf(stderr, "durvo-tool: %s: %zu more warnings\n", path, findings.size() - shownWarnings);
    if (text) {
        std::string header = std::string(path) + ": " + std::to_string(marks.markCount()) + " marks, times at " +
                             std::to_string(rate) + " Hz";
        if (rate != ScriptText::defaultSampleRate) header += " (build with --music)";
        std::uint32_t positions[ScriptMarks::capacity];
        std::int32_t events[ScriptMarks::capacity];
        for (int i = 0; i < marks.markCount(); ++i) {
            positions[i] = marks.markPosition(i);
            events[i] = marks.markEvent(i);
        }
        std::fputs(ScriptText::format(positions, events, marks.markCount(), rate, header).c_str(), stdout);
    } else {
        printJson(marks);
    }
    return 0;
}

int runMarksBuild(int argc, char** argv)
{
    const char* paths[2] = {nullptr, nullptr};
    int pathCount = 0;
    const char* music = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (isHelp(argv[i])) {
            std::printf("%s\n"
                        "Builds a marks file (actions.bin) from TEXT. Every error names its line; on any\n"
                        "error nothing is written and the exit code is 2. OUT is replaced atomically.\n"
                        "With --music, the times are at the music's rate and a mark at or past its end\n"
                        "is an error (it would never fire).\n\n%s",
                        buildUsage, formatHelp);
            return 0;
        }
        if (!std::strcmp(argv[i], "--music")) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "durvo-tool marks-build: --music needs a file\n%s", buildUsage);
                return 2;
            }
            music = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "durvo-tool marks-build: unknown option '%s'\n%s", argv[i], buildUsage);
            return 2;
        } else if (pathCount < 2) {
            paths[pathCount++] = argv[i];
        } else {
            std::fprintf(stderr, "%s", buildUsage);
            return 2;
        }
    }
    if (pathCount != 2) {
        std::fprintf(stderr, "%s", buildUsage);
        return 2;
    }
    struct stat in {}, out {};
    if (stat(paths[0], &in) == 0 && stat(paths[1], &out) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
        std::fprintf(stderr, "durvo-tool marks-build: %s: OUT is the script itself; it would be lost\n", paths[1]);
        return 2;
    }
    int rate = ScriptText::defaultSampleRate;
    std::uint32_t length = 0;
    if (music && !measure("marks-build", music, rate, length)) return 2;
    if (music && length == 0) {
        std::fprintf(stderr, "durvo-tool marks-build: %s: the music is empty\n", music);
        return 2;
    }

    std::string text;
    std::string why;
    if (!ToolFiles::readAll(paths[0], text, ScriptText::maxTextBytes, why)) {
        std::fprintf(stderr, "durvo-tool marks-build: %s: %s\n", paths[0], why.c_str());
        return 2;
    }
    ScriptText script(rate, length);
    const bool fine = script.parse(text);
    printMessages(paths[0], "note", script.notes(), script.noteCount());
    printMessages(paths[0], "error", script.errors(), script.errorCount());
    if (!fine) {
        std::fprintf(stderr, "durvo-tool marks-build: %s not written\n", paths[1]);
        return 2;
    }
    const std::vector<std::uint8_t> bytes = script.toBytes();
    if (!ToolFiles::writeAtomically(paths[1], bytes.data(), bytes.size(), why)) {
        std::fprintf(stderr, "durvo-tool marks-build: cannot write %s: %s\n", paths[1], why.c_str());
        return 2;
    }
    std::printf("%s: %zu marks\n", paths[1], script.marks().size());
    return 0;
}

int runEvents(int argc, char** argv)
{
    if (argc > 0 && isHelp(argv[0])) {
        std::printf("usage: durvo-tool events\n\nPrints the script events: number, name, what it does.\n");
        return 0;
    }
    if (argc != 0) {
        std::fprintf(stderr, "usage: durvo-tool events\n");
        return 2;
    }
    for (int event = 0; event < namedEventCount; ++event) {
        const EventName* entry = eventName(event);
        std::printf("%2d  %-15s %s\n", event, entry->name, entry->description);
    }
    return 0;
}
