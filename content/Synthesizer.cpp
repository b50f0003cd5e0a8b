#include "Synthesizer.h"

#include "SongPlan.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

constexpr float pi = 3.14159265358979f;
// Mastering, in linear full-scale units: a gentle saturation, the loudness (RMS) of the whole
// piece (-12 dBFS) and the limiter's ceiling (-2 dBFS), which leaves the decoded MP3 a true
// peak under -1 dBFS.
constexpr float masterDrive = 1.2f;
constexpr double masterRms = 0.25;
constexpr float masterCeiling = 0.79f;
constexpr float rate = float(song::sampleRate);

float noteHz(float note)
{
    return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f);
}

// Band-limited edges for the saw and square oscillators (polynomial BLEP).
float blep(float t, float dt)
{
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0f;
    }
    if (t > 1.0f - dt) {
        t = (t - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

struct Oscillator {
    float phase = 0.0f;
    float saw(float hz)
    {
        const float dt = hz / rate;
        const float value = 2.0f * phase - 1.0f - blep(phase, dt);
        phase += dt;
        if (phase >= 1.0f) phase -= 1.0f;
        return value;
    }
    float square(float hz)
    {
        const float dt = hz / rate;
        float half = phase + 0.5f;
        if (half >= 1.0f) half -= 1.0f;
        const float value = (phase < 0.5f ? 1.0f : -1.0f) + blep(phase, dt) - blep(half, dt);
        phase += dt;
        if (phase >= 1.0f) phase -= 1.0f;
        return value;
    }
    float sine(float hz)
    {
        const float value = std::sin(2.0f * pi * phase);
        phase += hz / rate;
        if (phase >= 1.0f) phase -= 1.0f;
        return value;
    }
};

// Chamberlin state-variable filter; the cutoff coefficient is set per block by the callers.
struct Filter {
    float low = 0.0f;
    float band = 0.0f;
    static float coefficient(float hz)
    {
        return 2.0f * std::sin(pi * std::min(hz, rate / 6.5f) / rate);
    }
    float lowpass(float in, float f, float damping)
    {
        low += f * band;
        const float high = in - low - damping * band;
        band += f * high;
        return low;
    }
    float bandpass(float in, float f, float damping)
    {
        low += f * band;
        const float high = in - low - damping * band;
        band += f * high;
        return band;
    }
    float highpass(float in, float f, float damping)
    {
        low += f * band;
        const float high = in - low - damping * band;
        band += f * high;
        return high;
    }
};

// Gate of a sustained note: a linear attack, then a linear release after its length.
float gate(std::int64_t i, std::int64_t length, float attack, float release)
{
    const float t = float(i) / rate;
    const float end = float(length) / rate;
    float level = attack > 0.0f ? std::min(1.0f, t / attack) : 1.0f;
    if (t > end) level *= std::max(0.0f, 1.0f - (t - end) / release);
    return level;
}

// The chords, one per bar, repeating every four bars: Am, F, C, G.
const int chordRoots[4] = {45, 41, 48, 43};
const int chordNotes[4][4] = {
    {57, 60, 64, 69},
    {57, 60, 65, 69},
    {55, 60, 64, 67},
    {55, 59, 62, 67},
};

// The hook, four bars of sixteenths: a MIDI note starts, Hold continues it, Rest is silence.
constexpr int Hold = -2;
constexpr int Rest = -1;
const int hook[4][16] = {
    {76, Hold, Hold, 76, Hold, Hold, 74, Hold, 72, Hold, Hold, Hold, 74, Hold, 76, Hold},
    {77, Hold, Hold, 76, Hold, Hold, 72, Hold, 69, Hold, Hold, Hold, Hold, Hold, Rest, Rest},
    {79, Hold, Hold, 76, Hold, Hold, 72, Hold, 76, Hold, Hold, Hold, 79, Hold, 81, Hold},
    {79, Hold, Hold, 74, Hold, Hold, 71, Hold, 74, Hold, Hold, Hold, Hold, Hold, Rest, Rest},
};

// The mastering limiter: scales the mix so that no sample passes `ceiling`, with a gain that
// falls ahead of each peak (it looks `lookahead` samples ahead and ramps over as many) and
// recovers with the release time, so that the limiting makes no clicks. Left and right share
// one gain, so the stereo picture stays.
void limit(std::vector<float>& left, std::vector<float>& right, float ceiling)
{
    const std::size_t count = left.size();
    constexpr std::size_t lookahead = 64;  // 1.5 ms
    const float release = 1.0f - std::exp(-1.0f / (0.08f * rate));
    // The gain each sample alone asks for.
    std::vector<float> gain(count);
    for (std::size_t i = 0; i < count; ++i) {
        const float peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
        gain[i] = peak > ceiling ? ceiling / peak : 1.0f;
    }
    // The least of them over the samples ahead (a sliding minimum: the indices of rising
    // gains), then the release: never above any of them.
    std::vector<float> held(count);
    std::deque<std::size_t> rising;
    std::size_t next = 0;
    float recovering = 1.0f;
    for (std::size_t i = 0; i < count; ++i) {
        for (; next < count && next <= i + lookahead; ++next) {
            while (!rising.empty() && gain[rising.back()] >= gain[next]) rising.pop_back();
            rising.push_back(next);
        }
        while (rising.front() < i) rising.pop_front();
        recovering = std::min(gain[rising.front()], recovering + (1.0f - recovering) * release);
        held[i] = recovering;
    }
    // Averaged over the samples behind: the ramp into a peak, still at or under its gain.
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += held[i];
        if (i >= lookahead) sum -= held[i - lookahead];
        const float g = std::min(held[i], float(sum / double(std::min(i + 1, lookahead))));
        left[i] *= g;
        right[i] *= g;
    }
}

}  // namespace

Synthesizer::Synthesizer() : noiseState(0x2545F491u) {}

Synthesizer::~Synthesizer() = default;

void Synthesizer::resize(Bus& bus) const
{
    bus.left.assign(std::size_t(song::totalSamples), 0.0f);
    bus.right.assign(std::size_t(song::totalSamples), 0.0f);
}

float Synthesizer::noise()
{
    noiseState ^= noiseState << 13;
    noiseState ^= noiseState >> 17;
    noiseState ^= noiseState << 5;
    return float(noiseState) / 2147483648.0f - 1.0f;
}

void Synthesizer::kick(std::int64_t start, float gain)
{
    kickTimes.push_back(start);
    const std::int64_t length = std::int64_t(0.45f * rate);
    float phase = 0.0f;
    for (std::int64_t i = 0; i < length && start + i < song::totalSamples; ++i) {
        const float t = float(i) / rate;
        const float hz = 46.0f + 120.0f * std::exp(-t / 0.028f);
        phase += hz / rate;
        const float body = std::sin(2.0f * pi * phase) * std::exp(-t / 0.32f);
        const float click = noise() * std::exp(-t / 0.0015f) * 0.25f;
        const float v = std::tanh(1.6f * (body + click)) * gain * std::min(1.0f, t / 0.0015f + 0.2f);
        drums.left[std::size_t(start + i)] += v;
        drums.right[std::size_t(start + i)] += v;
    }
}

void Synthesizer::clap(std::int64_t start, float gain, float decay)
{
    const std::int64_t length = std::int64_t((decay * 5.0f + 0.03f) * rate);
    Filter filter;
    const float f = Filter::coefficient(1400.0f);
    Oscillator tone;
    for (std::int64_t i = 0; i < length && start + i < song::totalSamples; ++i) {
        const float t = float(i) / rate;
        // Three quick bursts before the tail, as hands never clap at once.
        float env = std::exp(-t / decay);
        if (t < 0.03f) env = std::exp(-std::fmod(t, 0.01f) / 0.004f);
        const float body = filter.bandpass(noise(), f, 0.9f) * 2.2f;
        const float ring = tone.sine(185.0f) * std::exp(-t / 0.04f) * 0.35f;
        const float v = (body * env + ring) * gain;
        drums.left[std::size_t(start + i)] += v * 0.95f;
        drums.right[std::size_t(start + i)] += v;
    }
}

void Synthesizer::hat(std::int64_t start, float gain, bool open)
{
    const float decay = open ? 0.11f : 0.022f;
    const std::int64_t length = std::int64_t(decay * 6.0f * rate);
    Filter filter;
    const float f = Filter::coefficient(7000.0f);
    for (std::int64_t i = 0; i < length && start + i < song::totalSamples; ++i) {
        const float t = float(i) / rate;
        const float v = filter.highpass(noise(), f, 0.7f) * std::exp(-t / decay) * gain;
        drums.left[std::size_t(start + i)] += v * 0.7f;
        drums.right[std::size_t(start + i)] += v;
    }
}

void Synthesizer::crash(std::int64_t start, float gain)
{
    const std::int64_t length = std::int64_t(3.5f * rate);
    Filter left;
    Filter right;
    const float f = Filter::coefficient(5000.0f);
    for (std::int64_t i = 0; i < length && start + i < song::totalSamples; ++i) {
        const float t = float(i) / rate;
        const float env = std::exp(-t / 0.9f) * gain;
        drums.left[std::size_t(start + i)] += left.highpass(noise(), f, 0.8f) * env;
        drums.right[std::size_t(start + i)] += right.highpass(noise(), f, 0.8f) * env;
    }
}

void Synthesizer::riser(std::int64_t start, std::int64_t length, float gain)
{
    Filter left;
    Filter right;
    float f = 0.0f;
    for (std::int64_t i = 0; i < length && start + i < song::totalSamples; ++i) {
        const float x = float(i) / float(length);
        if ((i & 31) == 0) f = Filter::coefficient(250.0f * std::pow(36.0f, x));
        const float env = x * x * gain;
        drums.left[std::size_t(start + i)] += left.bandpass(noise(), f, 0.5f) * env;
        drums.right[std::size_t(start + i)] += right.bandpass(noise(), f, 0.5f) * env;
    }
}

void Synthesizer::bassNote(std::int64_t start, std::int64_t length, int note, float gain, float brightness, bool subOnly)
{
    const float hz = noteHz(float(note));
    const std::int64_t total = length + std::int64_t(0.02f * rate);
    Oscillator a;
    Oscillator b;
    Oscillator sub;
    Filter filter;
    float f = 0.0f;
    for (std::int64_t i = 0; i < total && start + i < song::totalSamples; ++i) {
        const float t = float(i) / rate;
        if ((i & 15) == 0) f = Filter::coefficient(120.0f + brightness * (300.0f + 2600.0f * std::exp(-t / 0.07f)));
        float v = sub.sine(hz * 0.5f) * 0.8f;
        if (!subOnly) v += filter.lowpass(a.saw(hz * 0.997f) + b.saw(hz * 1.003f), f, 0.35f) * 0.55f;
        v *= gate(i, length, 0.003f, 0.02f) * gain;
        bass.left[std::size_t(start + i)] += v;
        bass.right[std::size_t(start + i)] += v;
    }
}

void Synthesizer::padChord(std::int64_t start, std::int64_t length, const int* notes, int count, float gain, float brightness)
{
    const std::int64_t release = std::int64_t(0.8f * rate);
    const std::int64_t total = std::min<std::int64_t>(length + release, song::totalSamples - start);
    static const float detune[3] = {0.9952f, 1.0f, 1.0048f};
    for (int n = 0; n < count; ++n) {
        const float hz = noteHz(float(notes[n]));
        Oscillator osc[3];
        // Start phases differ per note so that the voices never line up into a click.
        for (int k = 0; k < 3; ++k) osc[k].phase = float((n * 3 + k) * 7 % 10) / 10.0f;
        Filter left;
        Filter right;
        float f = 0.0f;
        for (std::int64_t i = 0; i < total; ++i) {
            const float t = float(start + i) / rate;
            if ((i & 31) == 0) f = Filter::coefficient(brightness * (900.0f + 500.0f * std::sin(t * 0.6f + float(n))));
            const float s0 = osc[0].saw(hz * detune[0]);
            const float s1 = osc[1].saw(hz * detune[1]);
            const float s2 = osc[2].saw(hz * detune[2]);
            const float env = gate(i, length, 0.35f, 0.8f) * gain;
            pads.left[std::size_t(start + i)] += left.lowpass(s0 + 0.6f * s1, f, 0.6f) * env;
            pads.right[std::size_t(start + i)] += right.lowpass(s2 + 0.6f * s1, f, 0.6f) * env;
        }
    }
}

void Synthesizer::leadNote(std::int64_t start, std::int64_t length, int note, float gain)
{
    const float hz = noteHz(float(note));
    const std::int64_t total = length + std::int64_t(0.08f * rate);
    Oscillator a;
    Oscillator b;
    Oscillator vibrato;
    Filter filter;
    float f = 0.0f;
    for (std::int64_t i = 0; i < total && start + i < song::totalSamples; ++i) {
        const float t = float(i) / rate;
        const float depth = std::min(1.0f, std::max(0.0f, (t - 0.12f) * 4.0f)) * 0.006f;
        const float wobble = 1.0f + depth * vibrato.sine(5.5f);
        if ((i & 15) == 0) f = Filter::coefficient(1800.0f + 3500.0f * std::exp(-t / 0.15f));
        const float raw = a.saw(hz * wobble) * 0.6f + b.square(hz * 1.002f * wobble) * 0.4f;
        const float v = filter.lowpass(raw, f, 0.5f) * gate(i, length, 0.004f, 0.08f) * gain;
        lead.left[std::size_t(start + i)] += v;
        lead.right[std::size_t(start + i)] += v;
    }
}

void Synthesizer::arpNote(std::int64_t start, int note, float gain, float brightness, float pan)
{
    const float hz = noteHz(float(note));
    const std::int64_t total = std::int64_t(0.3f * rate);
    Oscillator osc;
    Filter filter;
    float f = 0.0f;
    for (std::int64_t i = 0; i < total && start + i < song::totalSamples; ++i) {
        const float t = float(i) / rate;
        if ((i & 15) == 0) f = Filter::coefficient(300.0f + brightness * 4000.0f * std::exp(-t / 0.05f));
        const float v = filter.lowpass(osc.square(hz), f, 0.4f) * std::exp(-t / 0.09f) * gain;
        arp.left[std::size_t(start + i)] += v * (1.0f - pan);
        arp.right[std::size_t(start + i)] += v * pan;
    }
}

// What every part of the arrangement asks of the bar it plays in.
struct Synthesizer::Bar {
    int index = 0;
    song::Section section = song::Section::Intro;
    std::int64_t start = 0;
    int chord = 0;
    bool drop = false;
    bool build = false;
    bool gap = false;  // two silent beats before the second drop
};

void Synthesizer::arrange()
{
    int arpCounter = 0;
    for (int index = 0; index < song::barCount; ++index) {
        Bar bar;
        bar.index = index;
        bar.section = song::sectionOf(index);
        bar.start = song::sampleAt(index);
        bar.chord = index % 4;
        bar.drop = bar.section == song::Section::Drop1 || bar.section == song::Section::Drop2;
        bar.build = bar.section == song::Section::Build1 || bar.section == song::Section::Build2;
        bar.gap = index == 47;
        arrangeDrums(bar);
        arrangeBass(bar);
        arrangePads(bar);
        arrangeLead(bar);
        arrangeArpeggio(bar, arpCounter);
    }
}

// The drums draw on one noise generator: the order of these calls is part of the sound.
void Synthesizer::arrangeDrums(const Bar& bar)
{
    using song::Section;
    const std::int64_t step = song::samplesPerStep;
    const std::int64_t beat = song::samplesPerBeat;
    const std::int64_t barLength = song::samplesPerBar;
    const int n = bar.index;
    const bool kicks = bar.build || bar.drop || (bar.section == Section::Outro && n < 76);
    for (int b = 0; b < 4; ++b) {
        if (bar.gap && b >= 2) continue;
        if (kicks) kick(bar.start + b * beat, bar.build ? 0.55f + 0.04f * float(n % 8) : 0.85f);
        const bool claps = bar.drop || (bar.build && (n % 8) >= 4) || (bar.section == Section::Outro && n < 72);
        if (claps && (b == 1 || b == 3)) clap(bar.start + b * beat, 0.32f, 0.11f);
        const bool hats16 = bar.drop;
        const bool hats8 = bar.build || (bar.section == Section::Intro && n >= 4) || (bar.section == Section::Outro && n < 74);
        for (int s = 0; s < 4; ++s) {
            const std::int64_t at = bar.start + b * beat + s * step;
            if (hats16 && s != 2) hat(at, s == 0 ? 0.035f : 0.025f, false);
            if ((hats16 || hats8) && s == 2) hat(at, bar.drop ? 0.05f : 0.04f, bar.drop);
        }
    }
    // Snare rolls that speed up into the drops.
    if (n == 14 || n == 15 || (n >= 44 && n <= 47)) {
        const int rollBar = n >= 44 ? n - 44 : n - 12;
        const int perBeat = rollBar < 2 ? 2 : (rollBar == 2 ? 4 : 8);
        const int beats = bar.gap ? 2 : 4;
        for (int i = 0; i < beats * perBeat; ++i) {
            const float rise = float(rollBar * 4 * 8 + i * 8 / perBeat) / 128.0f;
            clap(bar.start + i * beat / perBeat, 0.12f + 0.2f * rise, 0.05f);
        }
    }
    if (n == 12) riser(bar.start, 4 * barLength, 0.35f);
    if (n == 44) riser(bar.start, 3 * barLength + 2 * beat, 0.35f);
    if (n == 16 || n == 24 || n == 48 || n == 56 || n == 68) crash(bar.start, 0.22f);
    if (n == 32) crash(bar.start, 0.12f);
}

// Offbeat eighths in the build-ups, a galloping line in the drops, a sub in the break.
void Synthesizer::arrangeBass(const Bar& bar)
{
    using song::Section;
    const std::int64_t step = song::samplesPerStep;
    const std::int64_t beat = song::samplesPerBeat;
    const int root = chordRoots[bar.chord];
    if (bar.build) {
        const float open = float(bar.index % 8) / 8.0f;
        for (int b = 0; b < 4; ++b) {
            if (bar.gap && b >= 2) continue;
            bassNote(bar.start + b * beat + 2 * step, 2 * step - 400, root, 0.24f, 0.25f + 0.5f * open, false);
        }
    } else if (bar.drop || (bar.section == Section::Outro && bar.index < 72)) {
        for (int b = 0; b < 4; ++b) {
            bassNote(bar.start + b * beat + 2 * step, step - 300, root, 0.36f, 1.0f, false);
            bassNote(bar.start + b * beat + 3 * step, step - 300, root + (b == 3 ? 12 : 0), 0.3f, 0.8f, false);
        }
    } else if (bar.section == Section::Break) {
        bassNote(bar.start, song::samplesPerBar - 2000, root, 0.3f, 0.0f, true);
    }
}

// Pads on every bar; the last chord rings into the tail.
void Synthesizer::arrangePads(const Bar& bar)
{
    using song::Section;
    const std::int64_t barLength = song::samplesPerBar;
    float padGain = 0.06f;
    float padBright = bar.drop ? 1.4f : 1.0f;
    if (bar.section == Section::Intro) {
        padGain *= std::min(2.2f, 1.0f + float(bar.index) / 3.0f);
        padBright = 0.5f + float(bar.index) * 0.08f;
    }
    if (bar.section == Section::Break) padBright = 1.6f;
    if (bar.index >= 76) padGain *= 1.0f - float(bar.index - 76) * 0.18f;
    const std::int64_t padLength = bar.index == song::barCount - 1 ? barLength + song::tailSamples / 2 : barLength;
    padChord(bar.start, padLength, chordNotes[bar.chord], 4, padGain, padBright);
}

// The hook in the drops and the first half of the outro, softer in the break.
void Synthesizer::arrangeLead(const Bar& bar)
{
    using song::Section;
    const bool hookBar = bar.drop || (bar.section == Section::Outro && bar.index < 72) ||
                         (bar.section == Section::Break && bar.index >= 36);
    if (!hookBar) return;
    const std::int64_t step = song::samplesPerStep;
    const int transpose = (bar.index >= 56 && bar.index < 64) ? 12 : 0;
    const float gain = bar.section == Section::Break ? 0.09f : 0.16f;
    const int* line = hook[bar.chord];
    for (int s = 0; s < 16; ++s) {
        if (line[s] < 0) continue;
        int length = 1;
        while (s + length < 16 && line[s + length] == Hold) ++length;
        leadNote(bar.start + s * step, length * step - 600, line[s] + transpose, gain);
    }
}

// Up and down the chord in sixteenths, opening its filter as it goes; counter alternates the
// notes left and right across the bars.
void Synthesizer::arrangeArpeggio(const Bar& bar, int& counter)
{
    using song::Section;
    const int n = bar.index;
    const bool arps = (bar.section == Section::Intro && n >= 2) || bar.build || bar.section == Section::Break ||
                      (bar.section == Section::Drop2 && n >= 56) || (bar.section == Section::Outro && n >= 72);
    if (!arps) return;
    static const int order[8] = {0, 1, 2, 3, 2, 1, 3, 2};
    float bright = 0.6f;
    if (bar.section == Section::Intro) bright = 0.1f + float(n) * 0.08f;
    if (bar.build) bright = 0.3f + float(n % 8) * 0.08f;
    const float gain = bar.section == Section::Drop2 ? 0.05f : (bar.section == Section::Intro ? 0.11f : 0.075f);
    for (int s = 0; s < 16; ++s) {
        if (bar.gap && s >= 8) continue;
        const int note = chordNotes[bar.chord][order[s % 8]] + 12;
        arpNote(bar.start + s * song::samplesPerStep, note, gain, bright, (counter++ % 2) ? 0.25f : 0.75f);
    }
}

std::vector<std::int16_t> Synthesizer::mixDown()
{
    const std::size_t count = std::size_t(song::totalSamples);
    // Ducking after every kick gives the pads and bass their pumping breath.
    std::vector<float> duck(count, 1.0f);
    for (std::int64_t at : kickTimes) {
        const std::int64_t length = std::int64_t(0.4f * rate);
        for (std::int64_t i = 0; i < length && at + i < std::int64_t(count); ++i) {
            const float t = float(i) / rate;
            const float d = 1.0f - 0.65f * std::exp(-t / 0.09f) * std::min(1.0f, t / 0.004f + 0.5f);
            duck[std::size_t(at + i)] = std::min(duck[std::size_t(at + i)], d);
        }
    }
    // A ping-pong echo of three sixteenths for the lead and the arpeggio.
    const std::size_t delay = std::size_t(3 * song::samplesPerStep);
    std::vector<float> echoLeft(count, 0.0f);
    std::vector<float> echoRight(count, 0.0f);
    for (std::size_t i = delay; i < count; ++i) {
        const std::size_t j = i - delay;
        const float in = (lead.left[j] + lead.right[j]) * 0.5f + (arp.left[j] + arp.right[j]) * 0.3f;
        echoLeft[i] = in + echoRight[j] * 0.42f;
        echoRight[i] = echoLeft[j];
    }
    std::vector<float> left(count);
    std::vector<float> right(count);
    double energy = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const float d = duck[i];
        float l = drums.left[i] + (bass.left[i] + pads.left[i] + arp.left[i]) * d + lead.left[i];
        float r = drums.right[i] + (bass.right[i] + pads.right[i] + arp.right[i]) * d + lead.right[i];
        l += echoLeft[i] * 0.45f;
        r += echoRight[i] * 0.45f;
        left[i] = std::tanh(l * masterDrive);
        right[i] = std::tanh(r * masterDrive);
        energy += double(left[i]) * left[i] + double(right[i]) * right[i];
    }
    // Mastering: the mix brought to its loudness, then the limiter keeps every sample under
    // the ceiling, with room left for the peaks that MP3 encoding adds between and on samples.
    const double rms = std::sqrt(energy / double(2 * count));
    const float makeUp = rms > 0.0 ? float(masterRms / rms) : 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
        left[i] *= makeUp;
        right[i] *= makeUp;
    }
    limit(left, right, masterCeiling);
    std::vector<std::int16_t> pcm(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        // The last half second fades to silence so the stream ends cleanly.
        const std::size_t fadeLength = std::size_t(song::sampleRate / 2);
        const float fade = i + fadeLength > count ? float(count - i) / float(fadeLength) : 1.0f;
        pcm[2 * i] = std::int16_t(std::lround(left[i] * 32767.0f * fade));
        pcm[2 * i + 1] = std::int16_t(std::lround(right[i] * 32767.0f * fade));
    }
    return pcm;
}

std::vector<std::int16_t> Synthesizer::render()
{
    resize(drums);
    resize(bass);
    resize(pads);
    resize(lead);
    resize(arp);
    kickTimes.clear();
    noiseState = 0x2545F491u;
    arrange();
    return mixDown();
}
