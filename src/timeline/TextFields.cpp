/*
 * Cuts text lines into words, converts words to numbers within strict limits, and prepares text
 * for messages and comment lines. The functions share no state. The number readers may already
 * have written to out when they return false.
 */
#include "timeline/TextFields.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

std::vector<std::string> TextFields::words(const std::string& line)
{
    std::vector<std::string> out;
    std::string word;
    for (char c : line) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
            if (!word.empty()) out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) out.push_back(word);
    return out;
}

std::string TextFields::shown(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // Tested before adding, so 40 characters come back whole and a 41st brings the dots.
        if (out.size() >= 40) return out + "...";
        out += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return out;
}

bool TextFields::wholeNumber(const std::string& text, std::uint64_t limit, std::uint64_t& out)
{
    // Ten digits reach at most 9999999999, so the 64-bit sum cannot overflow before the limit is
    // compared.
    if (text.empty() || text.size() > 10) return false;
    out = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + std::uint64_t(c - '0');
    }
    return out <= limit;
}

bool TextFields::finiteNumber(const std::string& text, float& out)
{
    if (text.empty() || text.size() > 64) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtof(text.c_str(), &end);
    // The whole text must be consumed, so 1.5x fails, as do inf and nan.
    return end == text.c_str() + text.size() && std::isfinite(out) && errno != ERANGE;
}

std::string TextFields::comments(const std::string& header)
{
    std::string out;
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = header.find('\n', start);
        if (end == std::string::npos) end = header.size();
        out += "# " + header.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return out;
}
