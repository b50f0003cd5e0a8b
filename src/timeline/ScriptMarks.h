#pragma once

#include <cstdint>

// The timed script marks of the demo: each mark names a music position (bytes of decoded
// sample data) and an event number. Once per frame the director hands the music position to
// `advance`, which fires at most one mark and raises the flag of its event; the director
// reads and clears the flags. The table knows nothing of what the events mean.
//
// Marks file: no header, 8-byte little-endian records from offset 0 to the end, in firing
// order: unsigned 32-bit position, signed 32-bit event number. A trailing piece shorter than
// a record is not a record; records beyond the 640th are not read.
//
// Fixed arrays only: nothing is allocated. Neither constructor nor destructor touches the
// table; the owner clears it (the director lives in zeroed static storage).
class ScriptMarks {
public:
    static constexpr int capacity = 640;
    static constexpr int eventCount = 640;
    static constexpr int recordSize = 8;

    ScriptMarks() = default;
    virtual ~ScriptMarks();

    // Every entry position 0 and event -1, every flag 0, no marks, next mark 0.
    void clear();
    // Reads the marks file into the table from entry 0. A file that cannot be opened shows
    // the "ScriptMarks File Not Founde." box and leaves no marks.
    void load(const char* path);
    // Fires the next mark when the position has passed it (strictly greater, unsigned):
    // raises its event's flag when the event is 0-639 and returns true. At most one mark
    // per call; false once every mark has fired.
    bool advance(std::uint32_t position);
    // The flag of an event, 1 raised or 0; 0 for numbers outside 0-639.
    std::uint8_t isSet(std::int32_t event) const;
    // Clears one flag; numbers outside 0-639 are ignored.
    void reset(std::int32_t event);
    // Clears every flag and starts again from the first mark; the marks stay.
    void rewind();
    // Replaces the marks (at most capacity of them) and keeps the progress and the flags:
    // the marks an editor changed, with the table's state as it was.
    void setMarks(const std::uint32_t* newPositions, const std::int32_t* newEvents, int count);
    // The same marks as another table, this one's progress and flags kept.
    void takeMarksOf(const ScriptMarks& other);
    bool sameMarks(const ScriptMarks& other) const;

    int markCount() const { return loadedCount; }
    int nextMark() const { return nextIndex; }
    // Entry i of the table, 0-639, loaded or not (0 for i outside it).
    std::uint32_t markPosition(int i) const;
    std::int32_t markEvent(int i) const;

    // The fields its frames change, each handed to visit(field) in one fixed order; Self is
    // this class, const or not. The director's snapshot takes and restores them through it.
    // The table with its marks: a snapshot holds the marks it was taken with.
    template <class Self, class Visit> static void visitFrameState(Self& self, Visit& visit)
    {
        visit(self.nextIndex);
        visit(self.positions);
        visit(self.events);
        visit(self.EventFlags);
        visit(self.loadedCount);
    }

private:
    int nextIndex;
    std::uint32_t positions[capacity];
    std::int32_t events[capacity];
    std::uint8_t EventFlags[eventCount];
    int loadedCount;
};
