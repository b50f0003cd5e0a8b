#pragma once

#include <string>

// A frame rate as a fraction: num frames every den seconds, so that the video rates of
// television (60000/1001, 30000/1001) are exact. Frame n starts at n x den / num seconds.
struct FrameRate {
    // A whole number converts: FrameRate(30) is 30 frames a second.
    constexpr FrameRate(int num = 60, int den = 1) : num(num), den(den) {}

    int num;
    int den;

    bool valid() const { return num > 0 && den > 0; }
    double perSecond() const { return den > 0 ? double(num) / den : 0.0; }
    // "60" for a whole rate, else "60000/1001": what --fps and ffmpeg's -r take.
    std::string text() const;
    // Whole frames per second, or "N/D" with N and D in 1..1000000 and at most 1000 frames
    // a second; false for anything else.
    static bool parse(const char* text, FrameRate& rate);

    bool operator==(const FrameRate& other) const { return num == other.num && den == other.den; }
};
