/*
 * Turns a track table into three files of a demo folder. save makes one list of marks from the
 * event tracks and builds both the binary and the script text from it, so the two agree, and has
 * the picture's tracks formatted as text. The new contents are complete in memory before the first
 * file is written. Each then goes through writeWhole, which fills a temporary file and renames it
 * over the old one.
 */
#include "timeline/TrackFiles.h"

#include "platform/FileReplace.h"
#include "platform/DataFile.h"
#include "timeline/DemoFiles.h"
#include "timeline/EventNames.h"
#include "timeline/TextFields.h"
#include "timeline/TracksText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

std::string TrackFiles::marksText(const std::vector<TrackTable::Mark>& marks, const RowGrid& grid,
                                  const std::string& header)
{
    std::string out = TextFields::comments(header) + grid.scriptHeader() + "\n";
    for (const TrackTable::Mark& mark : marks) {
        const std::uint32_t row = grid.rowOfPosition(mark.position);
        const std::uint32_t at = grid.rowPosition(row);
        std::string time;
        // The first test keeps the unsigned subtraction from wrapping. A mark 3 whole frames past
        // its row gets the row's time plus "+3"; one off a whole frame or more than 64 frames on
        // leaves time empty and gets a clock time below, as does a row without an exact time.
        if (mark.position >= at && (mark.position - at) % ScriptText::bytesPerFrame == 0 &&
            (mark.position - at) / ScriptText::bytesPerFrame <= std::uint32_t(TrackTable::maxFramesAfterRow)) {
            time = grid.scriptTime(row);
            const std::uint32_t after = (mark.position - at) / ScriptText::bytesPerFrame;
            if (!time.empty() && after > 0) time += "+" + std::to_string(after);
        }
        if (time.empty()) time = ScriptText::formatTime(mark.position, grid.sampleRate());
        const EventName* name = eventName(mark.event);
        std::string line = time;
        // A time of 14 or more characters still gets one blank, so time and event stay separate
        // words.
        line.resize(line.size() < 14 ? 14 : line.size() + 1, ' ');
        out += line + (name ? name->name : std::to_string(mark.event)) + "\n";
    }
    return out;
}

bool TrackFiles::writeWhole(const std::string& path, const std::uint8_t* data, std::size_t size, std::string& why)
{
    std::string temporary;
    std::FILE* file = createFileBeside(path, temporary, why);
    if (!file) return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    // flushAndClose stands first so that the file is closed even after a short write, and the
    // rename last so that an incomplete file never replaces the old one.
    if (!flushAndClose(file, why) || !written || !renameOver(temporary, path)) {
        if (why.empty()) why = written ? std::strerror(errno) : "cannot write it";
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::vector<std::uint8_t> TrackFiles::marksBytes(const std::vector<TrackTable::Mark>& marks)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(marks.size() * 8);
    for (const TrackTable::Mark& mark : marks) {
        const std::uint32_t event = std::uint32_t(mark.event);
        // Low byte first: 0x01020304 is stored as 04 03 02 01.
        for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(mark.position >> (8 * i)));
        for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(event >> (8 * i)));
    }
    return bytes;
}

bool TrackFiles::save(const std::string& escena, const TrackTable& tracks, const RowGrid& grid, std::string& why,
                      int& dropped)
{
    std::vector<TrackTable::Mark> marks;
    tracks.eventMarks(grid, marks, dropped);
    const std::vector<std::uint8_t> binary = marksBytes(marks);
    const std::string text = marksText(marks, grid,
                                       "The script of the demo, saved from the sync editor: one 'TIME EVENT' a line.\n"
                                       "durvo-tool marks-build actions.txt actions.bin makes actions.bin from it.");
    const std::string picture = TracksText::format(tracks, grid.rowsPerBeat());
    const std::string script = escena + "/" + DemoFiles::name(DemoFiles::File::MarksText);
    std::string old;
    std::string ignored;
    // The copy is written before the script is replaced, so a failed copy ends the save with the
    // old files in place. An unchanged text makes no copy, which keeps a second save from
    // overwriting the earlier script with the current one.
    if (isRegularFile(script.c_str()) && TracksText::readFile(script, ScriptText::maxTextBytes, old, ignored) &&
        old != text && !writeWhole(script + "~", reinterpret_cast<const std::uint8_t*>(old.data()), old.size(), why)) {
        why = script + "~: " + why;
        return false;
    }
    struct Output {
        std::string path;
        const std::uint8_t* data;
        std::size_t size;
    };
    // The entries point into binary, text and picture, which must stay unchanged until the loop is
    // done. Files replaced before a failure stay replaced.
    const Output outputs[] = {
        {escena + "/" + DemoFiles::name(DemoFiles::File::Marks), binary.data(), binary.size()},
        {script, reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
        {escena + "/" + DemoFiles::name(DemoFiles::File::Tracks), reinterpret_cast<const std::uint8_t*>(picture.data()), picture.size()},
    };
    for (const Output& output : outputs) {
        if (!writeWhole(output.path, output.data, output.size, why)) {
            why = output.path + ": " + why;
            return false;
        }
    }
    return true;
}
