#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Opens a file the demo reads, for reading in binary. Only regular files are opened: a FIFO,
// a device or a folder under a data name would block the player forever or read as garbage,
// so the check is made on the open descriptor, without blocking, before any read.
// On failure returns null and sets *reason (when given) to a short text such as
// "no such file" or "not a regular file".
std::FILE* openDataFile(const char* path, const char** reason = nullptr);

// True when path names a regular file (following links); false otherwise, without blocking.
bool isRegularFile(const char* path);

// The one line on standard error that joins every box about a data file, naming the file and
// what is wrong with it: "durvo: escena/logos.h2d: no such file".
void reportDataFile(const char* path, const char* reason);

// Bytes in memory as a file open for reading in binary (for readers that take a FILE*);
// null when size is 0 or the system refuses. The bytes must outlive the file; fclose ends it.
std::FILE* openBytesAsFile(const std::uint8_t* data, std::size_t size);
