#include "timeline/RowGrid.h"

#include <cmath>

namespace {
using i128 = __int128;

// The decimal digits of a rational whose denominator has no prime factor but 2 and 5; ""
// otherwise or beyond 18 digits after the point.
std::string decimal(i128 num, i128 den)
{
    if (num < 0 || den <= 0) return "";
    std::string out = std::to_string(static_cast<long long>(num / den));
    i128 rest = num % den;
    if (rest == 0) return out;
    out += '.';
    for (int digits = 0; rest != 0; ++digits) {
        if (digits == 18) return "";
        rest *= 10;
        out += char('0' + int(rest / den));
        rest %= den;
    }
    return out;
}
}

RowGrid::RowGrid() : bpm{125, 1}
{
    measure();
}

RowGrid::~RowGrid() = default;

void RowGrid::measure()
{
    bytesPerRow = 60.0 * rate * ScriptText::bytesPerFrame * double(bpm.den) / (double(bpm.num) * rows);
}

bool RowGrid::set(const Exact& tempo, std::int64_t beatsPerBar, const Exact& offset)
{
    if (tempo.num <= 0 || tempo.den <= 0 || offset.num < 0 || offset.den <= 0 || beatsPerBar < 1) return false;
    bpm = tempo;
    barBeats = beatsPerBar;
    offsetBytes = offset;
    measure();
    return true;
}

bool RowGrid::setRowsPerBeat(int count)
{
    if (count < 1 || count > maxRowsPerBeat) return false;
    rows = count;
    measure();
    return true;
}

void RowGrid::setSampleRate(int sampleRate)
{
    if (sampleRate > 0 && sampleRate <= 1000000) rate = sampleRate;
    measure();
}

bool RowGrid::takeScript(const std::string& text, bool& moved)
{
    moved = false;
    ScriptText script(rate);
    Exact tempo, offset;
    std::int64_t beats = 4;
    if (!script.parse(text) || !script.firstGrid(tempo, beats, offset, moved)) return false;
    return set(tempo, beats, offset);
}

std::uint32_t RowGrid::rowPosition(std::uint32_t row) const
{
    // offset + row * 60 * rate * 4 / (bpm * rows), as one fraction, then to the nearest whole
    // sample frame (half a frame rounds up), as the script text rounds a beat.
    const i128 perRowNum = i128(60) * rate * ScriptText::bytesPerFrame * bpm.den;
    const i128 perRowDen = bpm.num * rows;
    i128 a, b, num, den, frameDen;
    if (!__builtin_mul_overflow(offsetBytes.num, perRowDen, &a) && !__builtin_mul_overflow(perRowNum, i128(row), &b) &&
        !__builtin_mul_overflow(b, offsetBytes.den, &b) && !__builtin_add_overflow(a, b, &num) &&
        !__builtin_mul_overflow(offsetBytes.den, perRowDen, &den) &&
        !__builtin_mul_overflow(den, i128(ScriptText::bytesPerFrame), &frameDen)) {
        i128 frames = num / frameDen;
        const i128 rest = num % frameDen;
        if (rest >= frameDen - rest) ++frames;
        const i128 bytes = frames * ScriptText::bytesPerFrame;
        return bytes > i128(0xFFFFFFFFu) ? 0xFFFFFFFFu : std::uint32_t(bytes);
    }
    // Beyond exact arithmetic (a grid no script writes): the nearest frame in floating point.
    const long double bytes = (long double)offsetBytes.num / (long double)offsetBytes.den + (long double)row * bytesPerRow;
    const long double frames = std::floor(bytes / ScriptText::bytesPerFrame + 0.5L);
    return frames * ScriptText::bytesPerFrame >= 4294967295.0L ? 0xFFFFFFFFu : std::uint32_t(frames) * 4u;
}

std::uint32_t RowGrid::rowOfPosition(std::uint32_t position) const
{
    const double estimate = rowAt(position);
    if (!(estimate > 0)) return 0;
    std::uint32_t row = estimate >= 4294967295.0 ? 0xFFFFFFFFu : std::uint32_t(estimate);
    while (row > 0 && rowPosition(row) > position) --row;
    while (row < 0xFFFFFFFFu && rowPosition(row + 1) <= position && rowPosition(row + 1) > rowPosition(row)) ++row;
    return row;
}

double RowGrid::rowAt(std::uint32_t position) const
{
    const double offset = double(offsetBytes.num) / double(offsetBytes.den);
    return (double(position) - offset) / bytesPerRow;
}

std::string RowGrid::barBeat(std::uint32_t row) const
{
    const std::uint64_t beat = row / std::uint64_t(rows);
    const std::uint64_t within = row % std::uint64_t(rows);
    std::string text = std::to_string(beat / std::uint64_t(barBeats) + 1) + "." +
                       std::to_string(beat % std::uint64_t(barBeats) + 1);
    if (within) text += ":" + std::to_string(within);
    return text;
}

std::string RowGrid::scriptTime(std::uint32_t row) const
{
    const std::uint64_t beat = row / std::uint64_t(rows);
    const std::uint64_t within = row % std::uint64_t(rows);
    std::string text = std::to_string(beat / std::uint64_t(barBeats) + 1) + "." +
                       std::to_string(beat % std::uint64_t(barBeats) + 1);
    if (within == 0) return text;
    const std::string fraction = decimal(i128(within), i128(rows));
    if (fraction.size() < 3) return "";
    return text + "." + fraction.substr(2);
}

std::string RowGrid::scriptHeader() const
{
    std::string offset;
    if (offsetBytes.den == 1) {
        offset = "@" + std::to_string(static_cast<long long>(offsetBytes.num));
    } else {
        offset = decimal(offsetBytes.num, offsetBytes.den * i128(rate) * ScriptText::bytesPerFrame);
        offset = offset.empty() ? "@" + std::to_string(static_cast<long long>(offsetBytes.num / offsetBytes.den)) : offset + "s";
    }
    const std::string tempo = decimal(bpm.num, bpm.den);
    return "bpm " + (tempo.empty() ? std::to_string(static_cast<long long>(bpm.num / bpm.den)) : tempo) +
           "\nbeats-per-bar " + std::to_string(barBeats) + "\noffset " + offset + "\n";
}
