#pragma once

#include "timeline/TrackTable.h"

#include <cstdint>
#include <string>
#include <vector>

// The sync editor's XML document (.rocket):
//   <?xml version="1.0" encoding="utf-8"?>
//   <sync rows="N">
//     <tracks>
//       <track name="GROUP:NAME">
//         <key row="R" value="V" interpolation="0-3"/>
//       </track>
//     </tracks>
//   </sync>
// Reading takes what the editor writes and leaves out what it does not know (attributes such
// as folded or color, bookmarks); every number is checked, and a document that breaks the
// form or holds a bad key is refused whole with the reason.
class RocketDocument {
public:
    static constexpr std::size_t maxBytes = 64u << 20;

    // Every track of the table, keyed or not, in table order.
    static std::string write(const TrackTable& tracks, std::uint32_t rows);

    // Replaces the table's keys with the document's; tracks of other names give one note
    // each and are left out. False with the reason (the table is then empty).
    bool read(const std::string& xml, TrackTable& tracks);
    std::uint32_t rows() const { return rowCount; }
    const std::string& error() const { return failure; }
    const std::vector<std::string>& notes() const { return noteList; }

private:
    std::uint32_t rowCount = 0;
    std::string failure;
    std::vector<std::string> noteList;
};
