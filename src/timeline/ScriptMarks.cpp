#include "timeline/ScriptMarks.h"

#include "platform/DataFile.h"
#include "platform/MessageBox.h"

#include <cstdio>

ScriptMarks::~ScriptMarks() = default;

void ScriptMarks::clear()
{
    for (int i = 0; i < capacity; ++i) {
        positions[i] = 0;
        events[i] = -1;
    }
    for (int i = 0; i < eventCount; ++i) EventFlags[i] = 0;
    nextIndex = 0;
    loadedCount = 0;
}

void ScriptMarks::load(const char* path)
{
    // Whatever happens below, the table never holds more marks than were read from this file.
    nextIndex = 0;
    loadedCount = 0;
    const char* why = nullptr;
    std::FILE* file = openDataFile(path, &why);
    if (!file) {
        reportDataFile(path, why);
        MessageBox::show("ScriptMarks File Not Founde.", "FATAL Rozozediva ERROR");
        return;
    }
    int stored = 0;
    unsigned char record[recordSize];
    // A short read ends the list: a partial record is not a mark.
    while (stored < capacity && std::fread(record, 1, recordSize, file) == recordSize) {
        positions[stored] = std::uint32_t(record[0]) | std::uint32_t(record[1]) << 8 |
                            std::uint32_t(record[2]) << 16 | std::uint32_t(record[3]) << 24;
        events[stored] = std::int32_t(std::uint32_t(record[4]) | std::uint32_t(record[5]) << 8 |
                                      std::uint32_t(record[6]) << 16 | std::uint32_t(record[7]) << 24);
        ++stored;
    }
    std::fclose(file);
    loadedCount = stored;
}

bool ScriptMarks::advance(std::uint32_t position)
{
    if (nextIndex >= loadedCount) return false;
    if (!(position > positions[nextIndex])) return false;
    std::int32_t event = events[nextIndex];
    // An event outside the flag array still fires (it counts for the frame) but raises nothing.
    if (event >= 0 && event < eventCount) EventFlags[event] = 1;
    ++nextIndex;
    return true;
}

std::uint8_t ScriptMarks::isSet(std::int32_t event) const
{
    if (event < 0 || event >= eventCount) return 0;
    return EventFlags[event];
}

void ScriptMarks::reset(std::int32_t event)
{
    if (event < 0 || event >= eventCount) return;
    EventFlags[event] = 0;
}

void ScriptMarks::rewind()
{
    for (int i = 0; i < eventCount; ++i) EventFlags[i] = 0;
    nextIndex = 0;
}

std::uint32_t ScriptMarks::markPosition(int i) const
{
    if (i < 0 || i >= capacity) return 0;
    return positions[i];
}

std::int32_t ScriptMarks::markEvent(int i) const
{
    if (i < 0 || i >= capacity) return 0;
    return events[i];
}

void ScriptMarks::setMarks(const std::uint32_t* newPositions, const std::int32_t* newEvents, int count)
{
    if (count < 0) count = 0;
    if (count > capacity) count = capacity;
    for (int i = 0; i < capacity; ++i) {
        positions[i] = i < count ? newPositions[i] : 0;
        events[i] = i < count ? newEvents[i] : -1;
    }
    loadedCount = count;
    if (nextIndex > count) nextIndex = count;
}

void ScriptMarks::takeMarksOf(const ScriptMarks& other)
{
    setMarks(other.positions, other.events, other.loadedCount);
}

bool ScriptMarks::sameMarks(const ScriptMarks& other) const
{
    if (loadedCount != other.loadedCount) return false;
    for (int i = 0; i < loadedCount; ++i) {
        if (positions[i] != other.positions[i] || events[i] != other.events[i]) return false;
    }
    return true;
}
