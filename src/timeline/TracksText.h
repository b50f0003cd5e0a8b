#pragma once

#include "timeline/TrackTable.h"

#include <string>
#include <vector>

// escena/tracks.txt: the picture's tracks as text a person can read and a tool can write.
//   # comments run to the end of the line
//   rows-per-beat 8                   rows of a beat of the script's grid (8 unless given;
//                                     before the first key)
//   TRACK ROW VALUE INTERPOLATION     one key: a picture track's name (durvo-tool tracks
//                                     --list), a row from 0, a number, and step, linear,
//                                     smooth or ramp (how the value goes on to the next key)
// One key a row a track. The event tracks are not written here: the script's marks are
// actions.txt and actions.bin. Reading checks every line; a text with any error gives no
// tracks at all, so the picture never plays half a file.
class TracksText {
public:
    static constexpr std::size_t maxTextBytes = 16u << 20;
    struct Message {
        int line = 0;
        std::string text;
    };

    // Replaces the picture tracks of `tracks` with the text's (none on an error).
    bool parse(const std::string& text, TrackTable& tracks);
    const std::vector<Message>& errors() const { return errorList; }
    int rowsPerBeat() const { return rows; }

    // The text of the picture tracks, which parse reads back to the same keys, values bit
    // for bit.
    static std::string format(const TrackTable& tracks, int rowsPerBeat);

    // The whole of a regular file of at most maxBytes; false with the reason.
    static bool readFile(const std::string& path, std::size_t maxBytes, std::string& text, std::string& why);

    // What a demo folder's escena/ gives the player: the row grid from actions.txt (the demo's
    // own when it has none), and the picture tracks from tracks.txt at its rows per beat (none
    // when it is missing). problems gets one line for each thing wrong, naming the file.
    static void loadDemo(const std::string& escena, TrackTable& tracks, RowGrid& grid,
                         std::vector<std::string>& problems);

private:
    std::vector<Message> errorList;
    int rows = RowGrid::defaultRowsPerBeat;
};
