/*
 * Holds a key track for each script event and picture value, and converts the event tracks to and
 * from positions in the music. Indices below eventTrackCount are events and the rest picture
 * values; the clearing and testing methods split the array there. eventMarks turns keys into
 * sorted marks, and takeMarks goes the other way, replacing the event tracks. Both relate rows to
 * positions through the grid they are given, so a round trip needs the same grid both ways.
 */
#include "timeline/TrackTable.h"

#include "timeline/EventNames.h"
#include "timeline/ScriptMarks.h"

#include <algorithm>
#include <cmath>

namespace {
// Each event's info points into the string kept in name, so a Names object must stay where it was
// built: a copy would still point into the first one's strings.
struct Names {
    std::string name[TrackTable::trackCount];
    TrackTable::Info info[TrackTable::trackCount];
    Names()
    {
        // In the order of the Picture enum, since entry i describes track eventTrackCount + i: the
        // first row belongs to track 20. A new enum value needs its row at the same place.
        const TrackTable::Info picture[TrackTable::pictureCount] = {
            {"brain:fov", "field of view of the brain scene (45 unless keyed)", "degrees"},
            {"canuto:fov", "field of view of the tube scene (120 unless keyed)", "degrees"},
            {"prova:fov", "field of view of the chrome scene (90 unless keyed)", "degrees"},
            {"camera:index", "the camera the active scene shows from, in place of the camera events'", "camera"},
            {"flash:white", "strength of the white flash (1 as built)", "times"},
            {"flash:glow", "strength of the glowing flash (1 as built)", "times"},
            {"trail:darkening", "how much of the last picture the veil takes away each frame (0.4 as built)", "alpha"},
            {"glow:size", "the glow radius of the active scene's lights (1 as built)", "times"},
            {"fog:near", "where the fog starts (0.1 as built)", "units"},
            {"fog:far", "where the fog is whole (3000 as built)", "units"},
        };
        for (int i = 0; i < TrackTable::eventTrackCount; ++i) {
            // Event numbers 0 to 19 must all be in the event-name table, as the pointer is used at
            // once.
            const EventName* event = eventName(i);
            name[i] = std::string("event:") + event->name;
            info[i] = {name[i].c_str(), event->description, "mark"};
        }
        for (int i = 0; i < TrackTable::pictureCount; ++i) info[TrackTable::eventTrackCount + i] = picture[i];
    }
};

const Names& names()
{
    // Built at the first call and kept until the program ends, so pointers handed out by info can
    // be held.
    static const Names table;
    return table;
}
}

TrackTable::TrackTable() = default;

TrackTable::~TrackTable() = default;

const TrackTable::Info* TrackTable::info(int track)
{
    if (track < 0 || track >= trackCount) return nullptr;
    return &names().info[track];
}

int TrackTable::byName(const std::string& name)
{
    for (int i = 0; i < trackCount; ++i) {
        if (name == names().info[i].name) return i;
    }
    return -1;
}

void TrackTable::clear()
{
    for (SyncTrack& track : tracks) track.clear();
}

void TrackTable::clearPicture()
{
    for (int i = eventTrackCount; i < trackCount; ++i) tracks[i].clear();
}

void TrackTable::clearEvents()
{
    for (int i = 0; i < eventTrackCount; ++i) tracks[i].clear();
}

bool TrackTable::pictureEmpty() const
{
    for (int i = eventTrackCount; i < trackCount; ++i) {
        if (!tracks[i].empty()) return false;
    }
    return true;
}

bool TrackTable::pictureValue(Picture picture, const RowGrid& grid, std::uint32_t position, float& value) const
{
    const SyncTrack& track = tracks[eventTrackCount + picture];
    if (track.empty()) return false;
    value = track.valueAt(grid.rowAt(position));
    return true;
}

void TrackTable::eventMarks(const RowGrid& grid, std::vector<Mark>& out, int& dropped) const
{
    out.clear();
    dropped = 0;
    for (int event = 0; event < eventTrackCount; ++event) {
        for (const SyncTrack::Key& key : tracks[event].keys()) {
            const float value = key.value;
            // Rounds halves up: 2.5 gives 3. Infinity and NaN count as 0, as neither converts to
            // an integer. The next line holds the result to the range, so -3 gives 0 and 100 gives
            // 64.
            const double frames = std::isfinite(value) ? std::floor(double(value) + 0.5) : 0.0;
            const std::uint64_t after = frames < 0 ? 0 : frames > maxFramesAfterRow ? maxFramesAfterRow : std::uint64_t(frames);
            // Added in 64 bits, so that a sum past the 32-bit range is capped at its end below and
            // does not wrap to the start of the music.
            const std::uint64_t position = grid.rowPosition(key.row) + after * ScriptText::bytesPerFrame;
            out.push_back({position > 0xFFFFFFFFull ? 0xFFFFFFFFu : std::uint32_t(position), event});
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const Mark& a, const Mark& b) {
        return a.position != b.position ? a.position < b.position : a.event < b.event;
    });
    // Cut after the sort, so the marks lost are the last to fire: with three too many, dropped is
    // 3 and the final three go.
    if (out.size() > std::size_t(ScriptMarks::capacity)) {
        dropped = int(out.size()) - ScriptMarks::capacity;
        out.resize(std::size_t(ScriptMarks::capacity));
    }
}

void TrackTable::takeMarks(const ScriptMarks& marks, const RowGrid& grid, std::vector<std::string>& notes)
{
    clearEvents();
    for (int i = 0; i < marks.markCount(); ++i) {
        const std::uint32_t position = marks.markPosition(i);
        const std::int32_t event = marks.markEvent(i);
        const std::string where = "mark " + std::to_string(i + 1) + " (" + ScriptText::clockTime(position, grid.sampleRate()) + ")";
        if (!isEventTrack(event)) {
            notes.push_back(where + ": event " + std::to_string(event) + " has no track; left out");
            continue;
        }
        std::uint32_t row = grid.rowOfPosition(position);
        const std::uint32_t start = grid.rowPosition(row);
        std::uint64_t after = position >= start ? position - start : 0;
        const bool onRow = position >= start && after % ScriptText::bytesPerFrame == 0 &&
                           after / ScriptText::bytesPerFrame <= std::uint64_t(maxFramesAfterRow);
        if (onRow) {
            after /= ScriptText::bytesPerFrame;
        } else {
            // Moves on only when the next row is strictly closer, so a mark halfway stays on the
            // earlier row. The row test keeps row + 1 from wrapping to 0.
            if (position >= start && row < 0xFFFFFFFFu && grid.rowPosition(row + 1) - position < position - start) ++row;
            after = 0;
            notes.push_back(where + " of " + info(event)->name + " is not on a row: moved to row " + std::to_string(row) +
                            " (" + grid.barBeat(row) + ")");
        }
        // The first mark in the table keeps the row: of two marks of one event, 2 and 5 frames
        // after the same row, the second is left out.
        if (tracks[event].keyAt(row)) {
            notes.push_back(where + ": " + info(event)->name + " already has a key on row " + std::to_string(row) +
                            "; left out");
            continue;
        }
        // after counts frames by now, the unit in which eventMarks reads a key's value: a mark 3
        // frames after row 16 becomes value 3 on row 16.
        tracks[event].setKey({row, float(after), SyncTrack::Interpolation::Step});
    }
}
