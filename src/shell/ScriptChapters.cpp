#include "shell/ScriptChapters.h"

#include "timeline/ScriptText.h"

#include <cctype>
#include <sstream>

ScriptChapters::~ScriptChapters() = default;

namespace {
std::string trimmed(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// "bar 17: first drop" -> "first drop"; any other heading as it is.
std::string headingName(const std::string& comment)
{
    const std::size_t colon = comment.find(':');
    if (comment.rfind("bar ", 0) != 0 || colon == std::string::npos) return comment;
    for (std::size_t i = 4; i < colon; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(comment[i]))) return comment;
    }
    return trimmed(comment.substr(colon + 1));
}

struct Heading {
    int line = 0;  // 1-based, as the parser counts
    std::string name;
};
}

std::vector<CaptureChapter> ScriptChapters::fromScript(const std::string& text, int sampleRate, double from,
                                                      double until)
{
    std::vector<CaptureChapter> chapters;
    ScriptText script(sampleRate);
    if (sampleRate <= 0 || !script.parse(text)) return chapters;
    std::vector<Heading> headings;
    std::istringstream lines(text);
    bool afterEmpty = false;
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        const std::string content = trimmed(line);
        if (afterEmpty && content.size() > 1 && content[0] == '#') {
            const std::string name = headingName(trimmed(content.substr(1)));
            if (!name.empty()) headings.push_back({number, name});
        }
        afterEmpty = content.empty();
    }
    const double bytesPerSecond = double(sampleRate) * ScriptText::bytesPerFrame;
    for (std::size_t h = 0; h < headings.size(); ++h) {
        const int nextLine = h + 1 < headings.size() ? headings[h + 1].line : 1 << 30;
        // The section starts at its first mark; one without marks is no chapter.
        for (const ScriptText::Mark& mark : script.marks()) {
            if (mark.line <= headings[h].line || mark.line >= nextLine) continue;
            const double start = mark.position / bytesPerSecond - from;
            if (start >= until - from) break;
            // Sections before the capture's start: only the last of them stays, at 0.
            if (start <= 0.0 && !chapters.empty() && chapters.back().start <= 0.0) chapters.pop_back();
            chapters.push_back({headings[h].name, start > 0.0 ? start : 0.0});
            break;
        }
    }
    // The picture before the first section's first mark belongs to that section.
    if (!chapters.empty()) chapters.front().start = 0.0;
    return chapters;
}
