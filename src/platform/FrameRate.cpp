/*
 * Writes a frame rate as text and reads it back, changing the caller's rate only when the whole
 * text is valid.
 */
#include "platform/FrameRate.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

std::string FrameRate::text() const
{
    return den == 1 ? std::to_string(num) : std::to_string(num) + "/" + std::to_string(den);
}

namespace {
bool parsePart(const char* begin, const char* end, long& value)
{
    // strtol() alone would let leading spaces and signs through.
    if (begin == end || *begin < '0' || *begin > '9') return false;
    errno = 0;
    char* stop = nullptr;
    value = std::strtol(begin, &stop, 10);
    return errno == 0 && stop == end && value >= 1 && value <= 1000000;
}
}

bool FrameRate::parse(const char* text, FrameRate& rate)
{
    if (!text) return false;
    const char* end = text + std::strlen(text);
    const char* slash = std::strchr(text, '/');
    long num = 0;
    long den = 1;
    if (!parsePart(text, slash ? slash : end, num) || (slash && !parsePart(slash + 1, end, den))) return false;
    // Tests num / den <= 1000 without dividing: 60000/1001 passes as 60000 <= 1001000, while
    // 2000/1 is refused.
    if (num > 1000L * den) return false;
    rate.num = int(num);
    rate.den = int(den);
    return true;
}
