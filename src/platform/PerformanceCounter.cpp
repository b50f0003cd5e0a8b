#include "platform/PerformanceCounter.h"

#include <chrono>

PerformanceCounter::~PerformanceCounter() = default;

PerformanceCounter& PerformanceCounter::instance()
{
    static PerformanceCounter counter;
    return counter;
}

std::int64_t PerformanceCounter::read()
{
    switch (counterSource) {
    case Source::System: {
        // The monotonic clock (CLOCK_MONOTONIC on Linux, the performance counter on Windows).
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    case Source::Virtual:
        virtualNow += virtualStep;
        return virtualNow;
    }
    return 0;
}

std::int64_t PerformanceCounter::frequency() const
{
    switch (counterSource) {
    case Source::System:
        return 1000000000;
    case Source::Virtual:
        return virtualFrequency;
    }
    return 1;
}

void PerformanceCounter::useSystem() { counterSource = Source::System; }

void PerformanceCounter::useVirtual(std::int64_t countsPerSecond, std::int64_t stepPerRead)
{
    counterSource = Source::Virtual;
    virtualNow = 0;
    virtualFrequency = countsPerSecond > 0 ? countsPerSecond : 1;
    virtualStep = stepPerRead;
}

void PerformanceCounter::setStepPerRead(std::int64_t counts) { virtualStep = counts; }

void PerformanceCounter::advance(std::int64_t counts) { virtualNow += counts; }
