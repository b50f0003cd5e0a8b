#pragma once

#include <cstdint>

// Precomputed integer paths: for each of 20 channels, 1024 (x, y) pixel offsets sampled
// along a sine/cosine curve, and a phase that walks through them by a shared increment per
// step. All trigonometry happens in `build`; a step is an addition, a comparison and two
// table reads.
//
// Lives in zeroed storage (the director is static; tests value-initialise it): every
// value, phase and the increment start at 0, so a table stepped before `setIncrement`
// stays at entry 0.
//
// Two inputs name nothing and are ignored: a channel number of 20 or more (there are 20
// channels; `read` and `next` then leave *x and *y as they were), and a negative increment
// (it would drive a phase below entry 0, where the reset above 1022 cannot catch it).
class WaveTable {
public:
    static constexpr int channelCount = 20;
    static constexpr int entryCount = 1024;
    // Highest phase kept by `advance`; entry 1023 is never read.
    static constexpr std::int32_t lastPhase = 1022;
    // Angle between consecutive entries, radians (close to, but not, pi / 256).
    static constexpr double angleStep = 0.012272186953125;

    WaveTable() = default;
    virtual ~WaveTable();

    // Fills the channel's 1024 entries with the curve of the kind and sets its phase to 0.
    //   kind 0: (trunc(2 sin t), trunc(3 sin t)), amplitudes ignored
    //   kind 1: (trunc(ax cos t), trunc(ay cos t))
    //   kind 2: (trunc(ax sin t), trunc(ay cos t))
    //   kind 3: (trunc(ax cos t), trunc(ay sin -t))
    //   kind 4: (trunc(ax cos -t), trunc(ay sin t))
    // with t = 0 at entry 0 and the angle step added once per entry. A kind above 4 only
    // resets the phase.
    void build(std::int32_t amplitudeX, std::int32_t amplitudeY, std::uint8_t channel, std::uint8_t kind);
    void setIncrement(std::int32_t step);
    // phase += increment; a phase above 1022 becomes 0 (reset, not wrapped).
    void advance(int channel);
    // The channel's values at its current phase.
    void read(std::int32_t* x, std::int32_t* y, int channel) const;
    // advance, then read: the form clients use once per paced frame.
    void next(int channel, std::int32_t* x, std::int32_t* y);

    std::int32_t increment() const { return phaseIncrement; }
    std::int32_t phase(int channel) const;
    // Puts a channel back on a phase it had (a view that jumps in the demo's timeline);
    // values outside 0 .. lastPhase and channels of 20 or more are ignored.
    void setPhase(int channel, std::int32_t value);
    std::int32_t xValue(int channel, int entry) const;
    std::int32_t yValue(int channel, int entry) const;

    // The fields its frames change, each handed to visit(field) in one fixed order; Self is
    // this class, const or not. The director's snapshot takes and restores them through it.
    template <class Self, class Visit> static void visitFrameState(Self& self, Visit& visit) { visit(self.phases); }

private:
    static bool validChannel(int channel) { return channel >= 0 && channel < channelCount; }

    std::int32_t xValues[channelCount][entryCount];
    std::int32_t yValues[channelCount][entryCount];
    std::int32_t phases[channelCount];
    std::int32_t phaseIncrement;
};
