/*
 * Reads and writes the picture tracks as lines of text, and loads them with the row grid from a
 * demo folder. parse puts keys straight into the caller's table while it collects messages, and
 * empties the picture tracks again if there were any. format writes the form that parse accepts.
 * loadDemo takes the grid from the script first, then the keys, and sets the rows per beat on the
 * grid once the whole text has parsed.
 */
#include "timeline/TracksText.h"

#include "platform/DataFile.h"
#include "timeline/DemoFiles.h"
#include "timeline/TextFields.h"

#include <cstdio>

bool TracksText::parse(const std::string& text, TrackTable& tracks)
{
    errorList.clear();
    rows = RowGrid::defaultRowsPerBeat;
    // Emptied before the size test, so that the early return leaves no picture keys either. The
    // event tracks are not touched.
    tracks.clearPicture();
    if (text.size() > maxTextBytes) {
        errorList.push_back({0, "larger than " + std::to_string(maxTextBytes >> 20) + " MiB"});
        return false;
    }
    bool haveKey = false;
    bool haveRows = false;
    int number_ = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline runs to the end of the text; start then lies one past it
        // and the loop ends.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number_;
        // Without a '#' find gives npos, and substr takes the whole line. Blank and comment lines
        // are already counted, so messages give the line's place in the text.
        const std::vector<std::string> w = TextFields::words(line.substr(0, line.find('#')));
        if (w.empty()) continue;
        auto error = [&](const std::string& why) { errorList.push_back({number_, why}); };
        if (w[0] == "rows-per-beat") {
            std::uint64_t value = 0;
            if (w.size() != 2 || !TextFields::wholeNumber(w[1], RowGrid::maxRowsPerBeat, value) || value == 0)
                error("expected 'rows-per-beat N' with N from 1 to " + std::to_string(RowGrid::maxRowsPerBeat));
            else if (haveRows || haveKey)
                error("rows-per-beat comes once, before the first key");
            else
                rows = int(value);
            // Set for a faulty line too, so a second rows-per-beat is an error whatever the first
            // one held.
            haveRows = true;
            continue;
        }
        if (w.size() != 4) {
            error("expected 'TRACK ROW VALUE INTERPOLATION' or 'rows-per-beat N'");
            continue;
        }
        // Set before the key is checked: a four-word line counts as a key even when it is refused,
        // and a rows-per-beat after it is an error.
        haveKey = true;
        const int track = TrackTable::byName(w[0]);
        if (track < 0) {
            error("unknown track '" + TextFields::shown(w[0]) + "' (durvo-tool tracks --list names them)");
            continue;
        }
        if (TrackTable::isEventTrack(track)) {
            error("'" + TextFields::shown(w[0]) + "' is a script event: its marks are in actions.txt");
            continue;
        }
        std::uint64_t row = 0;
        float value = 0;
        SyncTrack::Interpolation kind;
        // The limit is the largest 32-bit row, so the casts below keep the number: 4294967295
        // passes, 4294967296 is refused.
        if (!TextFields::wholeNumber(w[1], 0xFFFFFFFFull, row)) {
            error("'" + TextFields::shown(w[1]) + "' is not a row: a whole number from 0 to 4294967295");
            continue;
        }
        if (!TextFields::finiteNumber(w[2], value)) {
            error("'" + TextFields::shown(w[2]) + "' is not a finite number");
            continue;
        }
        if (!SyncTrack::interpolationByName(w[3].c_str(), kind)) {
            error("'" + TextFields::shown(w[3]) + "' is not step, linear, smooth or ramp");
            continue;
        }
        SyncTrack& keys = tracks.track(track);
        // Tested before setKey so that a repeated row gets its own message; a false from setKey is
        // reported as a full track.
        if (keys.keyAt(std::uint32_t(row))) {
            error(w[0] + " has a second key on row " + std::to_string(row));
            continue;
        }
        if (!keys.setKey({std::uint32_t(row), value, kind}))
            error(w[0] + " has more than " + std::to_string(SyncTrack::maxKeys) + " keys");
    }
    // An error does not stop the loop, so one pass lists the bad lines together. The good keys set
    // meanwhile are taken out here.
    if (!errorList.empty()) tracks.clearPicture();
    return errorList.empty();
}

std::string TracksText::format(const TrackTable& tracks, int rowsPerBeat)
{
    std::string out = "# The picture's tracks: one key a line, TRACK ROW VALUE INTERPOLATION; rows on the\n"
                      "# beat grid of actions.txt. durvo-tool tracks --list names the tracks.\n";
    out += "rows-per-beat " + std::to_string(rowsPerBeat) + "\n";
    for (int i = TrackTable::eventTrackCount; i < TrackTable::trackCount; ++i) {
        for (const SyncTrack::Key& key : tracks.track(i).keys()) {
            // The longest such text of a float has 15 characters, as in -1.17549435e-38.
            char value[32];
            // Nine significant digits give back the same float.
            std::snprintf(value, sizeof value, "%.9g", double(key.value));
            out += std::string(TrackTable::info(i)->name) + " " + std::to_string(key.row) + " " + value + " " +
                   SyncTrack::interpolationName(key.interpolation) + "\n";
        }
    }
    return out;
}

bool TracksText::readFile(const std::string& path, std::size_t maxBytes, std::string& text, std::string& why)
{
    const char* reason = nullptr;
    std::FILE* file = openDataFile(path.c_str(), &reason);
    if (!file) {
        why = reason ? reason : "cannot be read";
        return false;
    }
    text.clear();
    char buffer[65536];
    std::size_t got;
    bool fits = true;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // Tested before the append, so text never grows past maxBytes; a file of exactly that size
        // fits. After a false return text may hold the first part of the file.
        if (text.size() + got > maxBytes) {
            fits = false;
            break;
        }
        text.append(buffer, got);
    }
    // fread gives 0 at the end and on an error alike; ferror tells them apart and must be asked
    // before the file is closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    why = !fits ? "larger than " + std::to_string(maxBytes) + " bytes" : failed ? "read error" : "";
    return fits && !failed;
}

void TracksText::loadDemo(const std::string& escena, TrackTable& tracks, RowGrid& grid,
                          std::vector<std::string>& problems)
{
    std::string text;
    std::string why;
    const std::string script = escena + "/" + DemoFiles::name(DemoFiles::File::MarksText);
    if (isRegularFile(script.c_str())) {
        bool moved = false;
        if (!readFile(script, ScriptText::maxTextBytes, text, why))
            problems.push_back(script + ": " + why + "; the rows are the demo's own grid (125 bpm)");
        else if (!grid.takeScript(text, moved))
            problems.push_back(script + ": no beat grid to count rows on (a bpm line, and no errors); the rows are "
                                        "the demo's own grid (125 bpm)");
        else if (moved)
            problems.push_back(script + ": the tempo changes; rows follow its first grid");
    }
    // Cleared here as well as in parse, since the returns for a missing or unreadable file come
    // before parse runs.
    tracks.clearPicture();
    const std::string path = escena + "/" + DemoFiles::name(DemoFiles::File::Tracks);
    if (!isRegularFile(path.c_str())) return;
    if (!readFile(path, maxTextBytes, text, why)) {
        problems.push_back(path + ": " + why);
        return;
    }
    TracksText reader;
    if (!reader.parse(text, tracks)) {
        for (const Message& error : reader.errors())
            problems.push_back(path + " line " + std::to_string(error.line) + ": " + error.text);
        return;
    }
    // Reached after a text without errors, so a refused file leaves the grid's rows per beat as
    // they were.
    grid.setRowsPerBeat(reader.rowsPerBeat());
}
