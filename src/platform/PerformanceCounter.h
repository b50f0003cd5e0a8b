#pragma once

#include <cstdint>

// A monotonic count and its frequency in counts per second. The system source is the
// monotonic clock; the virtual source serves deterministic runs: it advances by a set amount
// on every reading and on demand, never by itself.
class PerformanceCounter {
public:
    enum class Source { System, Virtual };

    virtual ~PerformanceCounter();

    static PerformanceCounter& instance();

    std::int64_t read();
    std::int64_t frequency() const;

    void useSystem();
    void useVirtual(std::int64_t countsPerSecond, std::int64_t stepPerRead);
    void setStepPerRead(std::int64_t counts);
    void advance(std::int64_t counts);
    Source source() const { return counterSource; }

private:
    Source counterSource = Source::System;
    std::int64_t virtualNow = 0;
    std::int64_t virtualFrequency = 1;
    std::int64_t virtualStep = 0;
};
