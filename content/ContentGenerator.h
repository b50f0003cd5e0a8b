#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes the whole escena/ folder of the demo: music, script marks, three scenes, three
// flare pictures and four layer files, all made from code. The same bytes on every run.
class ContentGenerator {
public:
    ContentGenerator();
    virtual ~ContentGenerator();

    // The names of the files written, in the order they are made.
    static const std::vector<std::string>& fileNames();

    // Makes every file and writes it into folder (created when missing). False, with the
    // reason in error(), when a file cannot be made or written.
    bool writeAll(const std::string& folder);
    const std::string& error() const { return reason; }
    // One line per file written: name, size in bytes and seconds it took.
    const std::vector<std::string>& summary() const { return lines; }

private:
    bool make(const std::string& name, std::vector<std::uint8_t>& bytes);
    bool fail(const std::string& what);

    std::string reason;
    std::vector<std::string> lines;
};
