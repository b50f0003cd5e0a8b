#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The script marks as text a person writes and reads: one mark per line, `TIME EVENT`, with
// `#` starting a comment. TIME is one of
//   mm:ss.mmm      minutes and seconds of music
//   12.5s          seconds
//   @2205000       bytes of decoded PCM, the unit of the marks file, taken exactly
//   BAR.BEAT[.F]   bar (from 1), beat in the bar (from 1) and a decimal fraction of a beat,
//                  on the beat grid declared above it
// optionally followed by +N: N sample frames later (marks that share a beat). EVENT is a
// number 0-19 or the event's name. The grid lines are
//   bpm 125 [at BAR.BEAT[.F]]            beats a minute
//   beats-per-bar 4 [at BAR.BEAT[.F]]    (4 until set)
//   offset TIME                          where bar 1 beat 1 lies (0 until set)
// With `at`, the grid changes from that beat of the grid so far and the bars go on counting
// from there; without it the grid keeps its anchor (bar 1 at the offset) and the bars below
// count as if the new value had held since (a note says so when marks above lie there). A change `at` a beat before the last mark is an
// error: the marks above would lie on two grids at once. Times other than @bytes are rounded to
// the nearest whole sample frame, with a note.
//
// Lines end in LF, CRLF or CR; a UTF-8 byte-order mark at the start is skipped; a line that
// holds a NUL byte is an error (the text is not a script, or is damaged).
//
// Parsing never trusts its input: every number is range-checked and all arithmetic is exact
// (rationals) with overflow checks, so no text can crash it or give a silently wrong mark.
class ScriptText {
public:
    static constexpr int defaultSampleRate = 44100;
    static constexpr int bytesPerFrame = 4;  // 16-bit stereo
    static constexpr int maxMarks = 640;
    static constexpr std::size_t maxTextBytes = 16u << 20;
    // Errors and notes beyond this many are counted, not kept: a text of a million bad lines
    // must not give a million messages.
    static constexpr std::size_t maxMessages = 50;

    struct Mark {
        std::uint32_t position = 0;
        std::int32_t event = 0;
        int line = 0;
    };
    struct Message {
        int line = 0;
        std::string text;
    };

    // Times in seconds are converted at sampleRate frames a second. A music length (bytes)
    // above 0 makes a mark at or past it an error: it would never fire.
    explicit ScriptText(int sampleRate = defaultSampleRate, std::uint32_t musicLength = 0);
    virtual ~ScriptText();

    // True when the text has no error. Marks, errors and notes are kept until the next parse.
    bool parse(const std::string& text);
    const std::vector<Mark>& marks() const { return parsed; }
    // The first maxMessages of each; the counts include the rest.
    const std::vector<Message>& errors() const { return errorList; }
    const std::vector<Message>& notes() const { return noteList; }
    std::size_t errorCount() const { return errorTotal; }
    std::size_t noteCount() const { return noteTotal; }

    // The marks file of the parsed marks: 8-byte little-endian records.
    std::vector<std::uint8_t> toBytes() const;

    // The text of a marks table, which parse turns back into the same positions and events:
    // each time as mm:ss.mmm when that is exact, as mm:ss.mmm+N when it lies a few sample
    // frames after an exact one, and as @bytes otherwise (with the time in a comment). Events
    // 0-19 by name, others by number (parse refuses those). header goes first as comments.
    static std::string format(const std::uint32_t* positions, const std::int32_t* events, int count,
                              int sampleRate, const std::string& header);
    // One position the way format writes it, without the comment.
    static std::string formatTime(std::uint32_t position, int sampleRate);
    // mm:ss.mmm of a position, truncated to the millisecond (for messages and comments).
    static std::string clockTime(std::uint64_t position, int sampleRate);

    // An exact rational number, numerator over a positive denominator.
    struct Exact {
        __int128 num = 0;
        __int128 den = 1;
    };

    // The beat grid of the parsed text as it stands before any `at` line changes it: its
    // tempo, beats in a bar and where bar 1 beat 1 lies (bytes). False when no bpm line sets
    // one up; moved is true when the grid changes later in the text.
    bool firstGrid(Exact& tempo, std::int64_t& barBeats, Exact& offsetBytes, bool& moved) const;

private:
    struct MarkTime;
    void parseLine(const std::string& line, int number);
    void parseGridLine(const std::vector<std::string>& words, int number);
    bool moveAnchor(const std::string& token, int number);
    void parseOffsetLine(const std::vector<std::string>& words, int number);
    void parseMarkLine(const std::vector<std::string>& words, int number);
    bool readMarkTime(const std::string& written, int number, MarkTime& time);
    bool markPosition(const std::string& written, const MarkTime& time, int number, std::uint32_t& at);
    void addMark(const std::string& written, std::uint32_t at, std::int32_t eventNumber, int number);
    void error(int line, const std::string& text);
    void note(int line, const std::string& text);

    int rate;
    std::uint32_t length;
    std::vector<Mark> parsed;
    std::vector<Message> errorList;
    std::vector<Message> noteList;
    std::size_t errorTotal = 0;
    std::size_t noteTotal = 0;

    bool parseTime(const std::string& token, bool allowBeat, Exact& bytes, bool& exactBytes, std::string& why) const;
    bool beatBytes(const std::string& token, Exact& bytes, std::int64_t* bar, Exact* beat, std::string& why) const;

    // The grid: bar anchorBar, beat anchorBeat (0-based, a fraction of it allowed) lies at
    // anchorBytes.
    bool haveBpm = false;
    Exact bpm;
    std::int64_t beatsPerBar = 4;
    std::int64_t anchorBar = 1;
    Exact anchorBeat;
    Exact anchorBytes;
    // The grid kept by the first `at` line, before it changed anything.
    bool gridMoved = false;
    bool frozenHaveBpm = false;
    Exact frozenBpm;
    std::int64_t frozenBeatsPerBar = 4;
    Exact frozenOffset;
    void freezeGrid();
    int gridLine = 0;  // the line of the last grid change, 0 for none
};
