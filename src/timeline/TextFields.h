#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The small pieces the demo's text readers share: words of a line, a piece of the input as
// a message may show it, a whole number checked against its range.
class TextFields {
public:
    // The words of a line, split at spaces, tabs and the other blanks.
    static std::vector<std::string> words(const std::string& line);
    // Printable ASCII only, and at most 40 characters (then "...").
    static std::string shown(const std::string& text);
    // Decimal digits only, at most 10 of them, and at most limit.
    static bool wholeNumber(const std::string& text, std::uint64_t limit, std::uint64_t& out);
    // A whole text that reads as a finite float (not one that overflows it).
    static bool finiteNumber(const std::string& text, float& out);
    // Each line of a header as a '# ' comment line.
    static std::string comments(const std::string& header);
};
