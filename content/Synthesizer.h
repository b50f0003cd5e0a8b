#pragma once

#include <cstdint>
#include <vector>

// Our small synthesiser: renders the whole piece "ozone" on the beat grid of SongPlan.h
// (drums, bass, pads, lead and arpeggio; intro, two build-ups and drops, a break and an
// outro) as interleaved 16-bit stereo at 44.1 kHz. Plain oscillators, envelopes and a
// state-variable filter, with noise from a fixed-seed generator: the same samples on every
// run.
class Synthesizer {
public:
    Synthesizer();
    virtual ~Synthesizer();

    // song::totalSamples stereo frames, left then right.
    std::vector<std::int16_t> render();

private:
    struct Bus {
        std::vector<float> left;
        std::vector<float> right;
    };

    void resize(Bus& bus) const;
    float noise();

    void kick(std::int64_t start, float gain);
    void clap(std::int64_t start, float gain, float decay);
    void hat(std::int64_t start, float gain, bool open);
    void crash(std::int64_t start, float gain);
    void riser(std::int64_t start, std::int64_t length, float gain);
    void bassNote(std::int64_t start, std::int64_t length, int note, float gain, float brightness, bool subOnly);
    void padChord(std::int64_t start, std::int64_t length, const int* notes, int count, float gain, float brightness);
    void leadNote(std::int64_t start, std::int64_t length, int note, float gain);
    void arpNote(std::int64_t start, int note, float gain, float brightness, float pan);

    struct Bar;
    void arrange();
    void arrangeDrums(const Bar& bar);
    void arrangeBass(const Bar& bar);
    void arrangePads(const Bar& bar);
    void arrangeLead(const Bar& bar);
    void arrangeArpeggio(const Bar& bar, int& counter);
    std::vector<std::int16_t> mixDown();

    Bus drums;
    Bus bass;
    Bus pads;
    Bus lead;
    Bus arp;
    std::vector<std::int64_t> kickTimes;
    std::uint32_t noiseState;
};
