/*
 * Tells what already stands at a path before an output file goes there, answering with a fixed
 * phrase or null when nothing is in the way. Windows needs two questions, the attributes and then
 * the type of an opened handle, where POSIX answers with a single lstat.
 */
#include "platform/OutputFile.h"

namespace {
const char* const linkProblem = "a symbolic link, not a regular file (name the file it points to)";
const char* const folderProblem = "a folder, not a regular file";
const char* const fifoProblem = "a FIFO, not a regular file";
const char* const deviceProblem = "a device, not a regular file";
}

#ifdef _WIN32
#include <windows.h>

const char* outputFileProblem(const char* path)
{
    if (!path || !*path) return "no file name";
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // Tested before the folder bit, because a link to a folder carries both bits.
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return linkProblem;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return folderProblem;
    }
    // Device names (NUL, CON, COM1) and pipes answer as files: their handle's type tells.
    HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // OPEN_EXISTING creates nothing, so a name not yet in use ends here.
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    if (type == FILE_TYPE_CHAR) return deviceProblem;
    if (type == FILE_TYPE_PIPE) return fifoProblem;
    return nullptr;
}

// Windows has no file size limit signal.
void failWritesPastSizeLimit() {}
#else
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>

const char* outputFileProblem(const char* path)
{
    if (!path || !*path) return "no file name";
    struct stat info;
    // lstat describes the link itself; stat would follow it and the link test below could never
    // match.
    if (lstat(path, &info) != 0) return errno == ENOENT ? nullptr : std::strerror(errno);
    if (S_ISREG(info.st_mode)) return nullptr;
    if (S_ISLNK(info.st_mode)) return linkProblem;
    if (S_ISDIR(info.st_mode)) return folderProblem;
    if (S_ISFIFO(info.st_mode)) return fifoProblem;
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return deviceProblem;
    return "not a regular file";
}

// Holds for the whole process.
void failWritesPastSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }
#endif
