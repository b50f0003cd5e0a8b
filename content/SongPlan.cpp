#include "SongPlan.h"

#include "timeline/EventNames.h"

#include <cstdio>

namespace song {

Section sectionOf(int bar)
{
    if (bar < 8) return Section::Intro;
    if (bar < 16) return Section::Build1;
    if (bar < 32) return Section::Drop1;
    if (bar < 40) return Section::Break;
    if (bar < 48) return Section::Build2;
    if (bar < 68) return Section::Drop2;
    return Section::Outro;
}

}  // namespace song

namespace {

// The director's events by what they do.
enum Event : std::int32_t {
    Camera0 = 0, Camera1 = 1, Camera2 = 2,
    JumpStart = 3, WhiteFlash = 4, JumpStop = 5,
    BrainScene = 6, TubeScene = 7, ProvaScene = 8,
    LogoRow = 9, BrainLines = 10, BrainSolid = 11,
    LogoPulse = 12, LogoGrow = 13, GlowFlash = 14,
    Word1 = 15, Word2 = 16, Word3 = 17,
    TubeFast = 18, TubeNormal = 19,
};

struct Cue {
    int bar;
    double beat;
    std::vector<std::int32_t> events;
};

// What happens on which beat. Marks of one beat fire on consecutive frames, in this order.
// The white flash comes first among its beat's marks, so that it lights on the first frame
// at or after its beat, in time with the sound.
// The pulsing logo comes before the logo row: the row's event hides the big logo for the
// rest of the pass.
const std::vector<Cue>& cues()
{
    static const std::vector<Cue> table = {
        // Intro: the brain, drawn in lines, through camera 0; a cut at the half phrase.
        {0, 0, {BrainScene}},
        {4, 0, {Camera1}},
        // Build-up: the big logo fades in and pulses, widens over the snare roll.
        {8, 0, {WhiteFlash, LogoPulse, Camera2}},
        {12, 0, {Camera0}},
        {14, 0, {WhiteFlash, LogoGrow}},
        {15, 0, {WhiteFlash}},
        {15, 2, {WhiteFlash}},
        // First drop: the logo row scrolls through, the brain's third part turns solid.
        {16, 0, {WhiteFlash, LogoRow, BrainSolid, Camera1}},
        {20, 0, {WhiteFlash, Camera2}},
        {24, 0, {WhiteFlash, Camera0, BrainLines}},
        {28, 0, {WhiteFlash, Camera1, BrainSolid}},
        {30, 0, {Camera2}},
        {31, 2, {WhiteFlash}},
        // Break: the flight through the tube.
        {32, 0, {TubeScene, Camera0}},
        {36, 0, {Camera1}},
        // Second build-up: twice the speed, a slow breath on the last bar.
        {40, 0, {WhiteFlash, TubeFast, Camera0}},
        {44, 0, {WhiteFlash, Camera2}},
        {45, 0, {WhiteFlash}},
        {46, 0, {WhiteFlash, Camera1}},
        {47, 0, {TubeNormal}},
        // Second drop: fast through the tube, then the chrome shape and its big glows.
        {48, 0, {WhiteFlash, TubeFast, Camera0}},
        {50, 0, {Camera1}},
        {52, 0, {WhiteFlash, Camera2}},
        {54, 0, {Camera0}},
        {56, 0, {ProvaScene, GlowFlash, Camera0}},
        {58, 0, {Camera1}},
        {60, 0, {WhiteFlash, Camera2}},
        {62, 0, {Camera0}},
        // The stutter: a cut on every beat, each one jumping the animation ahead.
        {64, 0, {JumpStart, GlowFlash}},
        {64, 1, {Camera1}},
        {64, 2, {Camera2}},
        {64, 3, {Camera0}},
        {65, 0, {Camera1}},
        {65, 1, {Camera2}},
        {65, 2, {Camera0}},
        {65, 3, {Camera1}},
        {66, 0, {JumpStop, GlowFlash, Camera2}},
        // Outro: back to the brain at calibrated pace, the three words one bar apart.
        {68, 0, {WhiteFlash, BrainScene, BrainSolid, Camera0}},
        {70, 0, {Camera1}},
        {72, 0, {WhiteFlash, Word1}},
        {73, 0, {WhiteFlash, Word2}},
        {74, 0, {WhiteFlash, Word3}},
        {76, 0, {BrainLines, Camera2}},
        {78, 0, {GlowFlash}},
    };
    return table;
}

}  // namespace

std::vector<ScriptMark> makeScriptMarks()
{
    std::vector<ScriptMark> marks;
    for (const Cue& cue : cues()) {
        const std::uint32_t beatPosition =
            std::uint32_t(song::sampleAt(cue.bar, cue.beat) * song::bytesPerSample);
        std::uint32_t position = beatPosition;
        for (std::int32_t event : cue.events) {
            // Strictly ascending: marks of one beat sit one sample frame apart.
            if (!marks.empty() && position <= marks.back().position)
                position = marks.back().position + song::bytesPerSample;
            marks.push_back({position, event});
        }
    }
    return marks;
}

std::vector<std::uint8_t> encodeScriptMarks(const std::vector<ScriptMark>& marks)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(marks.size() * 8);
    for (const ScriptMark& mark : marks) {
        const std::uint32_t event = std::uint32_t(mark.event);
        for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(mark.position >> (8 * i)));
        for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(event >> (8 * i)));
    }
    return bytes;
}

std::string scriptMarksText()
{
    static const char* const sectionNames[] = {"intro", "first build-up", "first drop", "break",
                                               "second build-up", "second drop", "outro"};
    std::string text =
        "# The script of the demo: its marks on the music's beat grid, one 'TIME EVENT' a line.\n"
        "# durvo-tool marks-build actions.txt actions.bin makes actions.bin from it; TIME is\n"
        "# BAR.BEAT (from 1), +N is N sample frames later; durvo-tool events lists the events.\n";
    char line[160];
    std::snprintf(line, sizeof line, "bpm %d\nbeats-per-bar %d\noffset 0s\n", 60 * song::sampleRate / song::samplesPerBeat,
                  song::beatsPerBar);
    text += line;
    const std::vector<ScriptMark> marks = makeScriptMarks();
    std::size_t next = 0;
    int section = -1;
    for (const Cue& cue : cues()) {
        const int now = int(song::sectionOf(cue.bar));
        if (now != section) {
            section = now;
            std::snprintf(line, sizeof line, "\n# bar %d: %s\n", cue.bar + 1, sectionNames[now]);
            text += line;
        }
        const std::uint32_t beatPosition = std::uint32_t(song::sampleAt(cue.bar, cue.beat) * song::bytesPerSample);
        const int wholeBeat = int(cue.beat);
        std::string fraction;
        if (cue.beat != double(wholeBeat)) {
            char digits[32];
            std::snprintf(digits, sizeof digits, "%.6g", cue.beat - wholeBeat);
            fraction = std::string(digits).substr(1);  // ".5" of "0.5"
        }
        for (std::size_t i = 0; i < cue.events.size() && next < marks.size(); ++i, ++next) {
            // Marks of one beat sit one sample frame apart: +N says how far.
            const std::uint32_t after = (marks[next].position - beatPosition) / song::bytesPerSample;
            std::string time = std::to_string(cue.bar + 1) + "." + std::to_string(wholeBeat + 1) + fraction;
            if (after > 0) time += "+" + std::to_string(after);
            std::snprintf(line, sizeof line, "%-12s %s\n", time.c_str(), eventName(marks[next].event)->name);
            text += line;
        }
    }
    return text;
}
