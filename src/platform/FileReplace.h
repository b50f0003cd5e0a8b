#pragma once

#include <cstdio>
#include <string>

// Files written whole or not at all: the bytes go to a new temporary file beside the target,
// flushed to the disk, which then replaces the target in one rename. A reader never sees a
// half-written file, and a link or file planted under the name is replaced, never followed.

// Creates the temporary file beside target (same folder), open for writing in binary; its
// name goes to temporary. Null with why set on failure.
std::FILE* createFileBeside(const std::string& target, std::string& temporary, std::string& why);
// Flushes the file to the disk and closes it (also on failure); false with why set, and
// errno that of the first failure.
bool flushAndClose(std::FILE* file, std::string& why);
// Renames from over to, replacing a file that is there (std::rename on Windows refuses to);
// false with errno set.
bool renameOver(const std::string& from, const std::string& to);
// Makes the folder (its parent must exist); true too when it is already there as a folder.
bool makeFolder(const std::string& path, std::string& why);
