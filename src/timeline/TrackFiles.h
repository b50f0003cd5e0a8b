#pragma once

#include "timeline/RowGrid.h"
#include "timeline/TrackTable.h"

#include <string>
#include <vector>

// The files a demo's tracks are kept in, written from a track table: the event tracks as
// the script's marks (actions.bin, and actions.txt with BAR.BEAT times on the grid), the
// picture's tracks as tracks.txt. Each file is replaced atomically; the actions.txt it
// replaces is kept as actions.txt~ (its comments are not carried over).
class TrackFiles {
public:
    // The script text of marks on the grid: the grid's lines, then one mark a line, as
    // BAR.BEAT[.FRACTION][+N] where the row's fraction has an exact decimal, mm:ss.mmm
    // otherwise. It parses back to the same positions and events.
    static std::string marksText(const std::vector<TrackTable::Mark>& marks, const RowGrid& grid,
                                 const std::string& header);
    // The marks file of marks: 8-byte little-endian records.
    static std::vector<std::uint8_t> marksBytes(const std::vector<TrackTable::Mark>& marks);

    // A file written whole or not at all (see platform/FileReplace); false with the reason.
    static bool writeWhole(const std::string& path, const std::uint8_t* data, std::size_t size, std::string& why);

    // Writes escena's actions.bin, actions.txt and tracks.txt; false with the reason at the
    // first file that could not be written. dropped: event keys past the marks' capacity.
    static bool save(const std::string& escena, const TrackTable& tracks, const RowGrid& grid, std::string& why,
                     int& dropped);
};
