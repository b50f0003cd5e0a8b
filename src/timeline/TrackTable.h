#pragma once

#include "timeline/RowGrid.h"
#include "timeline/SyncTrack.h"

#include <cstdint>
#include <string>
#include <vector>

class ScriptMarks;

// The tracks the player keys, in the order it asks the sync editor for them (a track's index
// on a connection is its place here). Names are GROUP:NAME.
//  - event:NAME, one per script event (the event-name table): a key on a row is a mark that
//    fires the event at the row's time. The key's value, rounded to a whole number from 0 to
//    maxFramesAfterRow, puts the mark that many sample frames after the row, so that marks
//    sharing a row fire in a stated order: by that value, then by event number.
//  - the picture's tracks: values the director takes at the time of each frame it draws, in
//    place of its own. A track without keys changes nothing.
class TrackTable {
public:
    enum Picture {
        BrainFieldOfView,
        CanutoFieldOfView,
        ProvaFieldOfView,
        CameraOverride,
        WhiteFlashStrength,
        GlowFlashStrength,
        TrailDarkening,
        GlowSize,
        FogNear,
        FogFar,
        pictureCount
    };
    static constexpr int eventTrackCount = 20;
    static constexpr int trackCount = eventTrackCount + pictureCount;
    static constexpr int maxFramesAfterRow = 64;

    struct Info {
        const char* name;
        const char* what;
        const char* unit;
    };
    // Name and meaning of track i, 0 .. trackCount - 1 (null outside).
    static const Info* info(int track);
    // The index of a track name, -1 for none.
    static int byName(const std::string& name);
    static int pictureTrack(Picture picture) { return eventTrackCount + picture; }
    static bool isEventTrack(int track) { return track >= 0 && track < eventTrackCount; }

    TrackTable();
    virtual ~TrackTable();

    SyncTrack& track(int index) { return tracks[index]; }
    const SyncTrack& track(int index) const { return tracks[index]; }
    void clear();
    void clearPicture();
    void clearEvents();
    bool pictureEmpty() const;

    // A picture track's value at a music position; false (value untouched) when the track
    // has no keys.
    bool pictureValue(Picture picture, const RowGrid& grid, std::uint32_t position, float& value) const;

    // The marks of the event tracks, in firing order: position = the row's position plus the
    // key's value in sample frames; marks at one position by event number. At most
    // ScriptMarks::capacity; dropped counts what did not fit.
    struct Mark {
        std::uint32_t position;
        std::int32_t event;
    };
    void eventMarks(const RowGrid& grid, std::vector<Mark>& out, int& dropped) const;
    // The event tracks made from a marks table. A mark lies on row r when it is r's position
    // plus 0 .. maxFramesAfterRow whole sample frames; any other is moved to the nearest row,
    // and a mark whose track already has a key there, or whose event has no track, is left
    // out: each such case gives one note.
    void takeMarks(const ScriptMarks& marks, const RowGrid& grid, std::vector<std::string>& notes);

private:
    SyncTrack tracks[trackCount];
};
