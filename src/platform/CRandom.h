#pragma once

#include <cstdint>

// The C runtime's pseudo-random generator of the platform the demo was made on, reproduced
// exactly so that every platform draws the same flare states: state = state * 214013 +
// 2531011 (mod 2^32), result (state >> 16) & 32767, starting from state 1 (never seeded).
// One instance serves the process, as the runtime's did.
class CRandom {
public:
    virtual ~CRandom();

    static CRandom& instance();

    int next();
    void reset(std::uint32_t seed = 1) { state = seed; }

private:
    std::uint32_t state = 1;
};
