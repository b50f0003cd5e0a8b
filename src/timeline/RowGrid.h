#pragma once

#include "timeline/ScriptText.h"

#include <cstdint>
#include <string>

// The rows of the sync editor on the script's beat grid: row 0 is bar 1 beat 1 (the
// script's offset), and each beat has rowsPerBeat rows, so row r is a fixed music time. A
// row's music position is computed exactly as the script text computes BAR.BEAT.FRACTION
// (exact rationals, the nearest whole sample frame), so a mark written on a row in either
// form lands on the same sample.
class RowGrid {
public:
    using Exact = ScriptText::Exact;
    static constexpr int defaultRowsPerBeat = 8;
    static constexpr int maxRowsPerBeat = 1000;

    // 125 beats a minute, 4 beats a bar, bar 1 at 0, 8 rows a beat, 44.1 kHz: the demo's own.
    RowGrid();
    virtual ~RowGrid();

    // tempo in beats a minute (above 0), offset in bytes (not negative); false, leaving the
    // grid as it was, for values out of range.
    bool set(const Exact& tempo, std::int64_t beatsPerBar, const Exact& offsetBytes);
    bool setRowsPerBeat(int rows);
    void setSampleRate(int rate);
    // The grid of a script's text (its first grid, see ScriptText::firstGrid); false when
    // the text sets none up or does not parse (the grid stays as it was). moved: the text
    // changes tempo later, and its later beats lie off these rows.
    bool takeScript(const std::string& text, bool& moved);

    int rowsPerBeat() const { return rows; }
    std::int64_t beatsPerBar() const { return barBeats; }
    int sampleRate() const { return rate; }
    const Exact& tempo() const { return bpm; }
    const Exact& offset() const { return offsetBytes; }

    // Music position (bytes) of a row, on a whole sample frame; at most 0xFFFFFFFF.
    std::uint32_t rowPosition(std::uint32_t row) const;
    // The last row at or before a position (0 for positions before row 0).
    std::uint32_t rowOfPosition(std::uint32_t position) const;
    // The row of a position with its fraction, for keyed values (negative before row 0).
    double rowAt(std::uint32_t position) const;
    // BAR.BEAT of a row, with the row within the beat: "17.1" or "17.1:3" (3 rows in).
    std::string barBeat(std::uint32_t row) const;
    // The row as the script text writes it, BAR.BEAT[.FRACTION], or "" when the fraction
    // has no exact decimal (rows per beat with a factor other than 2 and 5).
    std::string scriptTime(std::uint32_t row) const;
    // The grid lines of the script text for this grid (bpm, beats-per-bar, offset).
    std::string scriptHeader() const;

private:
    Exact bpm;
    std::int64_t barBeats = 4;
    Exact offsetBytes;
    int rows = defaultRowsPerBeat;
    int rate = ScriptText::defaultSampleRate;
    double bytesPerRow = 0;
    void measure();
};
