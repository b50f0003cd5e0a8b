#include "platform/DataFile.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include "platform/ProgramPath.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#else
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32
namespace {
// Files and the standard streams in binary, as on Linux: what the programs write (frame
// hashes, traces, JSON, --help) is byte for byte what the Linux build writes. Every program
// links this file, so this runs before main.
const bool binaryByDefault = (_fmode = _O_BINARY) == _O_BINARY && _setmode(_fileno(stdout), _O_BINARY) != -1 &&
                             _setmode(_fileno(stderr), _O_BINARY) != -1;

// The program's name as the system started it, without folder and ".exe", for the lines on
// standard error.
const char* programName()
{
    static std::string name = [] {
        std::string text = programPath();
        std::size_t slash = text.find_last_of("\\/");
        if (slash != std::string::npos) text.erase(0, slash + 1);
        if (text.size() > 4 && _stricmp(text.c_str() + text.size() - 4, ".exe") == 0) text.resize(text.size() - 4);
        return text.empty() ? std::string("durvo") : text;
    }();
    return name.c_str();
}

// A name such as escena\CON or a pipe opens a device, not a file: only a disk file whose
// handle is not a folder is taken. Opening a pipe never waits for its other end. The
// handle, or INVALID_HANDLE_VALUE with GetLastError() set, or 0 for a handle that is no file.
HANDLE openIfRegular(const char* path, DWORD access)
{
    HANDLE handle = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return handle;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(handle);
        return nullptr;
    }
    return handle;
}
}

std::FILE* openDataFile(const char* path, const char** reason)
{
    const char* unused = nullptr;
    const char*& why = reason ? *reason : unused;
    if (!path || !*path) {
        why = "no file name";
        return nullptr;
    }
    HANDLE handle = openIfRegular(path, GENERIC_READ);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        why = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? "no such file"
              : error == ERROR_ACCESS_DENIED && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES
                  ? ((GetFileAttributesA(path) & FILE_ATTRIBUTE_DIRECTORY) ? "not a regular file" : "permission denied")
                  : "cannot be opened";
        return nullptr;
    }
    if (!handle) {
        why = "not a regular file";
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        why = "cannot be opened";
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "rb");
    if (!file) {
        why = std::strerror(errno);
        _close(fd);
        return nullptr;
    }
    why = nullptr;
    return file;
}

std::FILE* openBytesAsFile(const std::uint8_t* data, std::size_t size)
{
    // The C runtime has no memory streams: the bytes go to a temporary file that the system
    // deletes when it is closed.
    if (!data || size == 0 || size > 0x7fffffff) return nullptr;
    char folder[MAX_PATH + 1] = {};
    char name[MAX_PATH + 1] = {};
    DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length > MAX_PATH || !GetTempFileNameA(folder, "dur", 0, name)) return nullptr;
    HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DeleteFileA(name);
        return nullptr;
    }
    DWORD written = 0;
    if (!WriteFile(handle, data, DWORD(size), &written, nullptr) || written != size ||
        SetFilePointer(handle, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        CloseHandle(handle);
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "rb");
    if (!file) _close(fd);
    return file;
}

bool isRegularFile(const char* path)
{
    if (!path || !*path) return false;
    HANDLE handle = openIfRegular(path, 0);
    if (handle == INVALID_HANDLE_VALUE || !handle) return false;
    CloseHandle(handle);
    return true;
}
#else
namespace {
const char* programName() { return program_invocation_short_name; }
}

std::FILE* openDataFile(const char* path, const char** reason)
{
    const char* unused = nullptr;
    const char*& why = reason ? *reason : unused;
    if (!path || !*path) {
        why = "no file name";
        return nullptr;
    }
    // O_NONBLOCK keeps the open itself from waiting for a FIFO's writer.
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = errno == ENOENT ? "no such file" : std::strerror(errno);
        return nullptr;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        why = "not a regular file";
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        why = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    why = nullptr;
    return file;
}

std::FILE* openBytesAsFile(const std::uint8_t* data, std::size_t size)
{
    if (!data || size == 0) return nullptr;
    return fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
}

bool isRegularFile(const char* path)
{
    struct stat info;
    return path && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}
#endif

void reportDataFile(const char* path, const char* reason)
{
    std::fprintf(stderr, "%s: %s: %s\n", programName(), path && *path ? path : "(no file name)",
                 reason ? reason : "cannot be read");
}
