/*
 * Runs the track commands of the command line tool: listing the player's tracks, and converting a
 * demo folder to a sync editor's document and back. Both conversions parse their arguments into a
 * Request, find the demo folder, and have demoGrid set up the RowGrid that relates sample
 * positions to rows. Export fills a TrackTable from the tracks text and then from the marks, and
 * writes it as one document; import reads a document into a TrackTable, checks its marks and saves
 * it through TrackFiles. Output is written last, so an earlier refusal changes no file. Exit codes
 * are 0 for success or help and 2 for a refusal.
 */
#include "tools/ToolCommands.h"

#include "platform/DataFile.h"
#include "platform/MessageBox.h"
#include "timeline/DemoFiles.h"
#include "timeline/ScriptMarks.h"
#include "timeline/TrackFiles.h"
#include "timeline/TracksText.h"
#include "tools/RocketDocument.h"
#include "tools/ToolFiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace {
// With the defaults a beat lasts 60 / 125 = 0.48 s, so one of its 8 rows lasts 0.06 s, which is
// 2646 sample frames at 44100 Hz.
const char* const rowsHelp =
    "Rows lie on the beat grid of the demo's actions.txt (its first bpm, beats-per-bar and\n"
    "offset; 125 bpm from 0 when it has none), N rows a beat (8 unless given): row 0 is bar 1\n"
    "beat 1. An event track's key fires its event at the row's time, its value (0-64) that\n"
    "many sample frames later; marks on one sample fire in event-number order.\n";

bool isHelp(const char* argument) { return !std::strcmp(argument, "--help") || !std::strcmp(argument, "-h"); }

bool isFolder(const std::string& path)
{
    // stat follows symbolic links, so a link to a folder counts as one; a path that cannot be
    // examined gives false.
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// DIR holds escena/ or is the escena folder itself, as with durvo-tool check.
std::string escenaOf(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The fallback is returned without a look at whether it exists, so callers test the result
    // with isFolder.
    return isFolder(folder + "/escena") ? folder + "/escena" : folder;
}

// What the two document commands are given: two paths, and --rows-per-beat N.
struct Request {
    // These point into argv and own nothing; they stay null until parseArguments meets the paths.
    const char* paths[2] = {};
    int rowsPerBeat = RowGrid::defaultRowsPerBeat;
    // Tells an explicit "--rows-per-beat 8" from the default 8, which rowsPerBeat alone cannot;
    // export treats the two differently.
    bool rowsGiven = false;
};

// Declared ahead because startCommand calls it before its definition.
bool parseArguments(int argc, char** argv, const char* usage, const char* paths[2], int& rowsPerBeat, bool& rowsGiven);

// --help (printed, exit code 0) or the arguments (-1 to go on, 2 after a usage line).
int startCommand(int argc, char** argv, const char* usage, const char* help, Request& request)
{
    // Help counts only as the sole argument. Next to others it begins with a dash that
    // parseArguments does not know, and so ends in the usage line and exit code 2.
    if (argc == 1 && isHelp(argv[0])) {
        std::printf("%s\n%s\n%s", usage, help, rowsHelp);
        return 0;
    }
    return parseArguments(argc, argv, usage, request.paths, request.rowsPerBeat, request.rowsGiven) ? -1 : 2;
}

// Two paths and --rows-per-beat N in any order; false after a usage line.
bool parseArguments(int argc, char** argv, const char* usage, const char* paths[2], int& rowsPerBeat, bool& rowsGiven)
{
    int count = 0;
    for (int i = 0; i < argc; ++i) {
        // As the last argument the option has no value to take; it then falls to the dash test
        // below and gives the usage line.
        if (!std::strcmp(argv[i], "--rows-per-beat") && i + 1 < argc) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            // An empty value leaves end at its terminator but yields 0, so the lower bound refuses
            // it. "8x" leaves end at the x, and a number too large for long comes back as the
            // largest long, which the upper bound refuses.
            if (*end != '\0' || value < 1 || value > RowGrid::maxRowsPerBeat) {
                std::fprintf(stderr, "durvo-tool: --rows-per-beat takes 1 to %d, not '%s'\n", RowGrid::maxRowsPerBeat, argv[i]);
                return false;
            }
            rowsPerBeat = int(value);
            rowsGiven = true;
        } else if (argv[i][0] == '-' || count == 2) {
            // A path that begins with a dash ends here too; it can be given as ./-name instead.
            std::fprintf(stderr, "%s", usage);
            return false;
        } else {
            paths[count++] = argv[i];
        }
    }
    // A third path has already returned above, so only a missing one gets here.
    if (count != 2) std::fprintf(stderr, "%s", usage);
    return count == 2;
}

// The grid of a demo folder: the music's rate and the script text's grid; notes say what was
// taken instead of what is missing. length: the music's, 0 without one.
void demoGrid(const std::string& escena, const char* command, RowGrid& grid, std::uint32_t& length)
{
    int rate = ScriptText::defaultSampleRate;
    length = 0;
    std::string why;
    const std::string music = escena + "/" + DemoFiles::name(DemoFiles::File::Music);
    // When the music cannot be measured the grid keeps the sample rate it has, and the command
    // goes on.
    if (ToolFiles::measureMusic(music, rate, length, why)) grid.setSampleRate(rate);
    std::string text;
    bool moved = false;
    const std::string script = escena + "/" + DemoFiles::name(DemoFiles::File::MarksText);
    // The cases exclude each other, so at most one note is printed. None of them stops the caller:
    // a grid is usable without a script.
    if (!ToolFiles::readAll(script, text, ScriptText::maxTextBytes, why))
        std::fprintf(stderr, "durvo-tool %s: note: %s: %s; rows on the demo's own grid (125 bpm from 0)\n", command,
                     script.c_str(), why.c_str());
    else if (!grid.takeScript(text, moved))
        std::fprintf(stderr, "durvo-tool %s: note: %s has no bpm line or has errors; rows on the demo's own grid "
                             "(125 bpm from 0)\n",
                     command, script.c_str());
    else if (moved)
        std::fprintf(stderr, "durvo-tool %s: note: %s changes tempo; rows follow its first grid\n", command,
                     script.c_str());
}
}

int runTracks(int argc, char** argv)
{
    const char* usage = "usage: durvo-tool tracks --list\n";
    if (argc == 1 && isHelp(argv[0])) {
        std::printf("%s\nLists the tracks the player asks a sync editor for, in its order (a track's\n"
                    "number on a connection), with the unit of its values and what it keys.\n\n%s",
                    usage, rowsHelp);
        return 0;
    }
    // The count is tested first, so argv[0] is not read when the command comes without arguments.
    if (argc != 1 || std::strcmp(argv[0], "--list") != 0) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    // The index printed here is the track number in an editor's key messages, because
    // EditorLink::sendRequests walks the table in the same order.
    for (int i = 0; i < TrackTable::trackCount; ++i) {
        const TrackTable::Info* info = TrackTable::info(i);
        std::printf("%2d  %-26s %-8s %s\n", i, info->name, info->unit, info->what);
    }
    return 0;
}

int runRocketExport(int argc, char** argv)
{
    Request request;
    const int started = startCommand(argc, argv, "usage: durvo-tool rocket-export DIR OUT.rocket [--rows-per-beat N]\n",
                                     "Writes the sync editor's document of a demo (DIR holds escena/ or is it): one\n"
                                     "event track per script event from actions.bin, and the picture's tracks from\n"
                                     "tracks.txt, so that the editor opens on the demo as it is. A mark that is not on\n"
                                     "a row (or within 64 sample frames after one) is moved to the nearest row, with a\n"
                                     "note. Rows per beat: tracks.txt's, unless given.\n",
                                     request);
    // Only -1 means that the two paths are filled in; 0 and 2 are exit codes to hand on.
    if (started >= 0) return started;
    const char* const* paths = request.paths;
    int rowsPerBeat = request.rowsPerBeat;
    const bool rowsGiven = request.rowsGiven;
    const std::string escena = escenaOf(paths[0]);
    if (!isFolder(escena)) {
        std::fprintf(stderr, "durvo-tool rocket-export: %s: not a folder\n", paths[0]);
        return 2;
    }
    RowGrid grid;
    std::uint32_t length = 0;
    demoGrid(escena, "rocket-export", grid, length);

    TrackTable tracks;
    std::string text;
    std::string why;
    const std::string picture = escena + "/" + DemoFiles::name(DemoFiles::File::Tracks);
    // The tracks text is optional: without it the picture tracks stay empty and the rows per beat
    // are the given or default ones.
    if (isRegularFile(picture.c_str())) {
        TracksText reader;
        if (!ToolFiles::readAll(picture, text, TracksText::maxTextBytes, why) || !reader.parse(text, tracks)) {
            // An empty reason means the file was read but did not parse, so the parser's own
            // errors are listed; otherwise the reason says why reading failed.
            if (why.empty())
                for (const TracksText::Message& error : reader.errors())
                    std::fprintf(stderr, "%s:%d: error: %s\n", picture.c_str(), error.line, error.text.c_str());
            std::fprintf(stderr, "durvo-tool rocket-export: %s %s; nothing written\n", picture.c_str(),
                         why.empty() ? "has errors" : why.c_str());
            return 2;
        }
        // Keys are stored by row number, so another rate would move them in time: row 16 is two
        // beats in at 8 rows a beat, but one beat in at 16. With no picture keys there is nothing
        // to move, and the given rate is taken.
        if (rowsGiven && reader.rowsPerBeat() != rowsPerBeat && !tracks.pictureEmpty()) {
            std::fprintf(stderr, "durvo-tool rocket-export: %s keys rows of %d a beat, not %d\n", picture.c_str(),
                         reader.rowsPerBeat(), rowsPerBeat);
            return 2;
        }
        if (!rowsGiven) rowsPerBeat = reader.rowsPerBeat();
    }
    // This has to come before takeMarks, which places the marks on this grid's rows.
    grid.setRowsPerBeat(rowsPerBeat);

    const std::string marksPath = escena + "/" + DemoFiles::name(DemoFiles::File::Marks);
    static ScriptMarks marks;
    // The object is static and would keep its marks from an earlier call; emptied here, it also
    // stands for "no marks" when the file is missing.
    marks.clear();
    if (isRegularFile(marksPath.c_str())) {
        MessageBox::setMode(MessageBox::Mode::Quiet);
        marks.load(marksPath.c_str());
    } else {
        std::fprintf(stderr, "durvo-tool rocket-export: note: %s is missing: no marks\n", marksPath.c_str());
    }
    std::vector<std::string> notes;
    tracks.takeMarks(marks, grid, notes);
    for (const std::string& note : notes) std::fprintf(stderr, "durvo-tool rocket-export: note: %s\n", note.c_str());

    // Rows count from 0, so the number of rows is the last one plus 1: music that ends on row 959
    // needs 960. The sum is made in 64 bits so that the largest 32-bit row does not wrap to 0.
    std::uint64_t rows = length > 0 ? std::uint64_t(grid.rowOfPosition(length)) + 1 : 0;
    for (int i = 0; i < TrackTable::trackCount; ++i) {
        // A key past the end of the music lengthens the document so that it stays inside. The last
        // key stands for the highest row, which relies on keys being in row order; the empty test
        // is needed because back() has no meaning on an empty list.
        if (!tracks.track(i).empty()) rows = std::max<std::uint64_t>(rows, std::uint64_t(tracks.track(i).keys().back().row) + 1);
    }
    // The writer takes a 32-bit count, so a larger one is held at the maximum instead of wrapping
    // to a small number.
    const std::string xml = RocketDocument::write(tracks, std::uint32_t(std::min<std::uint64_t>(rows, 0xFFFFFFFFull)));
    if (!ToolFiles::writeAtomically(paths[1], reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size(), why)) {
        std::fprintf(stderr, "durvo-tool rocket-export: cannot write %s: %s\n", paths[1], why.c_str());
        return 2;
    }
    std::size_t keys = 0;
    // Event tracks come first in the table, so the indices below eventTrackCount are the ones made
    // from marks.
    for (int i = 0; i < TrackTable::eventTrackCount; ++i) keys += tracks.track(i).keys().size();
    std::printf("%s: %zu marks, %llu rows of %d a beat\n", paths[1], keys, static_cast<unsigned long long>(rows),
                rowsPerBeat);
    return 0;
}

int runRocketImport(int argc, char** argv)
{
    Request request;
    const int started = startCommand(argc, argv, "usage: durvo-tool rocket-import FILE.rocket DIR [--rows-per-beat N]\n",
                                     "Writes a demo's tracks from a sync editor's document, as the player's SAVE does:\n"
                                     "actions.bin and actions.txt (BAR.BEAT times) from the event tracks, tracks.txt\n"
                                     "from the picture's tracks, in DIR's escena/ (or DIR itself). Each file is\n"
                                     "replaced whole; the old actions.txt is kept as actions.txt~. Tracks the player\n"
                                     "does not have are left out with a note.\n",
                                     request);
    if (started >= 0) return started;
    const char* const* paths = request.paths;
    const int rowsPerBeat = request.rowsPerBeat;
    std::string xml;
    std::string why;
    if (!ToolFiles::readAll(paths[0], xml, RocketDocument::maxBytes, why)) {
        std::fprintf(stderr, "durvo-tool rocket-import: %s: %s\n", paths[0], why.c_str());
        return 2;
    }
    const std::string escena = escenaOf(paths[1]);
    if (!isFolder(escena)) {
        std::fprintf(stderr, "durvo-tool rocket-import: %s: not a folder\n", paths[1]);
        return 2;
    }
    static TrackTable tracks;
    RocketDocument document;
    // The table is filled in memory only; a document that fails here has not touched the demo's
    // folder.
    if (!document.read(xml, tracks)) {
        std::fprintf(stderr, "durvo-tool rocket-import: %s: %s; nothing written\n", paths[0], document.error().c_str());
        return 2;
    }
    for (const std::string& note : document.notes())
        std::fprintf(stderr, "durvo-tool rocket-import: note: %s\n", note.c_str());
    RowGrid grid;
    std::uint32_t length = 0;
    demoGrid(escena, "rocket-import", grid, length);
    // The rate is the argument's or the default, not that of a tracks.txt already in the folder. A
    // document exported at 16 rows a beat needs the same option here: at 8, its row 16 would land
    // two beats in instead of one.
    grid.setRowsPerBeat(rowsPerBeat);
    std::vector<TrackTable::Mark> marks;
    int dropped = 0;
    tracks.eventMarks(grid, marks, dropped);
    // Event keys beyond the player's capacity refuse the whole import, so a demo is not saved with
    // some of its events missing.
    if (dropped > 0) {
        std::fprintf(stderr, "durvo-tool rocket-import: %s: %d event keys past the player's %d marks; nothing written\n",
                     paths[0], dropped, ScriptMarks::capacity);
        return 2;
    }
    int late = 0;
    // Each comparison adds 0 or 1. Positions count from 0, so one equal to the length is already
    // past the last sample frame; with no measured music the length is 0 and nothing is counted.
    for (const TrackTable::Mark& mark : marks) late += length > 0 && mark.position >= length;
    if (late > 0)
        std::fprintf(stderr, "durvo-tool rocket-import: note: %d marks lie at or past the end of the music and never fire\n",
                     late);
    if (!TrackFiles::save(escena, tracks, grid, why, dropped)) {
        std::fprintf(stderr, "durvo-tool rocket-import: cannot write %s\n", why.c_str());
        return 2;
    }
    std::size_t keys = 0;
    // The picture's tracks are the rest of the table, after the event tracks.
    for (int i = TrackTable::eventTrackCount; i < TrackTable::trackCount; ++i) keys += tracks.track(i).keys().size();
    std::printf("%s: %zu marks, %zu picture keys, rows of %d a beat\n", escena.c_str(), marks.size(), keys, rowsPerBeat);
    return 0;
}
