#pragma once

#include <cstdint>

// What a file looks like from outside, to tell when a writer is done with it: whether it is
// there, which file it is (another one renamed or copied in under its name is another), its
// size and its modification time. Two stamps that differ mean it changed in between; one that
// stays the same for a while means nobody is writing to it.
struct FileStamp {
    bool exists = false;
    std::uint64_t node = 0;  // the file system's number of the file (0 where it has none)
    std::int64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds (whole seconds where the system keeps no finer time)

    bool operator==(const FileStamp&) const = default;

    static FileStamp of(const char* path);
    static bool isFolder(const char* path);
};
