#pragma once

#include <cstdint>

// Paces the animation: every drawn frame adds its instantaneous rate (1 / seconds since the
// previous frame) to a sum, and a step is due once that sum passes the threshold of the
// current resolution. The threshold is calibrated at set-up from the time 64,000 readings
// of the performance counter take, or, while fixed mode is on, twice the base value.
//
// Per frame the director asks `stepDue` (first in update) before `tick` (last in render),
// so the sum tested in a frame holds the rates of the frames before it.
//
// Lives in the director's zeroed static storage: the constructor sets nothing, and before
// calibration every field is zero.
class FrameClock {
public:
    static constexpr int resolutionCount = 6;
    // Base threshold per resolution index: 800x600, 640x480, 720x576, 512x384, 400x300, 320x200.
    static constexpr std::int32_t baseThreshold[resolutionCount] = {20, 80, 80, 90, 190, 280};
    static constexpr double calibrationScale = 3.645297930199835;
    static constexpr double calibrationTrigger = 16.0;
    static constexpr int calibrationRuns = 4000;
    static constexpr int calibrationReadingsPerRun = 16;

    FrameClock() = default;
    virtual ~FrameClock();

    // Chooses the resolution index (0-5) and calibrates its threshold on the performance
    // counter; leaves calibrated mode on. An index outside 0-5 names no threshold and is
    // ignored, so the gate never reads or writes outside its table.
    void calibrate(std::int8_t index);
    // Starts the time base without a calibration (the restart that ends one): for screens
    // the table has no entry for. The threshold stays 0, so the gate opens on every frame
    // measured; without this the first tick would divide by a zero counter frequency and
    // the gate would never open.
    void startTimeBase();
    // Measures one drawn frame and adds its rate to the sum.
    void tick();
    // True, and the sum starts again from 0, when the sum is strictly above the threshold.
    bool stepDue();
    // Fixed mode: the threshold becomes twice the base value at the next gate test. The
    // argument (the script passes 100) is not used.
    void useFixedThreshold(int percent);
    // Calibrated mode: the calibrated threshold comes back after the next opening of the gate.
    void useCalibratedThreshold();

    // For a view that jumps in the demo's timeline: takes the pacing mode of another clock of
    // the same resolution (fixed or calibrated, and whether the fixed threshold is still in
    // force), keeping this clock's own calibration, time base and sum.
    void takePacingMode(const FrameClock& other);

    float rateSum() const { return sumOfRates; }
    // The threshold of the current resolution index.
    float threshold() const { return thresholds[index]; }
    std::int8_t resolutionIndex() const { return index; }
    float elapsedTime() const { return elapsedSeconds; }
    float interval() const { return intervalSeconds; }
    float calibrationSum() const { return calibrationSeconds; }
    std::uint8_t fixedMode() const { return fixedModeFlag; }
    std::uint8_t fixedApplied() const { return fixedAppliedFlag; }

    // The fields its frames change, each handed to visit(field) in one fixed order; Self is
    // this class, const or not. The director's snapshot takes and restores them through it.
    // All of it: a view that jumps puts the whole clock back, calibration included.
    template <class Self, class Visit> static void visitFrameState(Self& self, Visit& visit)
    {
        visit(self.sumOfRates);
        visit(self.thresholds);
        visit(self.index);
        visit(self.counterNow);
        visit(self.counterFrequency);
        visit(self.counterStart);
        visit(self.elapsedSeconds);
        visit(self.intervalSeconds);
        visit(self.calibrationSeconds);
        visit(self.fixedModeFlag);
        visit(self.fixedAppliedFlag);
    }

private:
    // Steps 1-4 of a tick: read the counter, elapsed time, interval, add the rate.
    void measure();
    float calibratedThreshold() const;

    float sumOfRates;
    float thresholds[resolutionCount];
    std::int8_t index;
    std::int64_t counterNow;
    std::int64_t counterFrequency;
    std::int64_t counterStart;
    float elapsedSeconds;
    float intervalSeconds;
    float calibrationSeconds;
    std::uint8_t fixedModeFlag;
    std::uint8_t fixedAppliedFlag;
};
