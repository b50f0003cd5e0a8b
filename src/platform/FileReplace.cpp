/*
 * Puts a finished file under its final name in one step, with one set of functions for Windows and
 * one for POSIX. A caller takes a stream from createFileBeside(), writes to it, ends it with
 * flushAndClose() and then hands both names to renameOver(). The flush comes before the rename so
 * that the target's name is not given to bytes still waiting in memory. Once createFileBeside()
 * has succeeded, the temporary is the caller's to delete if a later step fails.
 */
#include "platform/FileReplace.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#ifdef _WIN32
namespace {
std::string systemError()
{
    char text[256] = {};
    DWORD error = GetLastError();
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.')) --length;
    // A text such as "Access is denied." loses its full stop and line end; an error without a text
    // gives its number.
    return length ? std::string(text, length) : "system error " + std::to_string(error);
}
}

std::FILE* createFileBeside(const std::string& target, std::string& temporary, std::string& why)
{
    // A name no one else uses: the process id and a count, created only when it is new.
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = target + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial) + ".part";
        HANDLE handle = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            // Only a taken name is worth another try; other errors end the search at once.
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            why = systemError();
            temporary.clear();
            return nullptr;
        }
        int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
        std::FILE* file = fd < 0 ? nullptr : _fdopen(fd, "wb");
        // _open_osfhandle() hands the handle over to fd, so closing fd closes both; CloseHandle()
        // is right only when that step failed.
        if (!file) {
            if (fd >= 0) _close(fd);
            else CloseHandle(handle);
            DeleteFileA(temporary.c_str());
            why = "cannot open the temporary file";
            temporary.clear();
        }
        return file;
    }
    why = "no free temporary name";
    temporary.clear();
    return nullptr;
}

bool flushAndClose(std::FILE* file, std::string& why)
{
    const bool written = std::fflush(file) == 0;
    // FlushFileBuffers() reports through GetLastError() and not errno, so EIO stands in for its
    // failure.
    const int error = written ? EIO : errno;
    const bool flushed = written && FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))));
    if (!flushed) why = written ? systemError() : std::strerror(error);
    if (std::fclose(file) != 0 && flushed) {
        why = std::strerror(errno);
        return false;
    }
    errno = error;
    return flushed;
}

bool renameOver(const std::string& from, const std::string& to)
{
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy,
    // which readers could see half done.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: errno = EACCES; break;
    case ERROR_DISK_FULL: errno = ENOSPC; break;
    case ERROR_NOT_SAME_DEVICE: errno = EXDEV; break;
    default: errno = EIO; break;
    }
    return false;
}

bool makeFolder(const std::string& path, std::string& why)
{
    if (CreateDirectoryA(path.c_str(), nullptr)) return true;
    // Kept before GetFileAttributesA() can replace it; systemError() reads it back after
    // SetLastError().
    DWORD error = GetLastError();
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    SetLastError(error);
    why = error == ERROR_ALREADY_EXISTS ? "not a folder" : systemError();
    return false;
}
#else
std::FILE* createFileBeside(const std::string& target, std::string& temporary, std::string& why)
{
    // mkostemp() writes its choice over the six X's in place, so out.png may become
    // out.png.a1B2c3.
    temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        temporary.clear();
        return nullptr;
    }
    // mkstemp makes the file private; the output gets the usual mode under the umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        why = std::strerror(errno);
        ::close(fd);
        ::unlink(temporary.c_str());
        temporary.clear();
    }
    return file;
}

bool flushAndClose(std::FILE* file, std::string& why)
{
    // fflush() moves the stream's bytes to the system and fsync() moves them to the disk; the
    // second runs only if the first worked.
    bool flushed = std::fflush(file) == 0 && ::fsync(fileno(file)) == 0;
    const int error = errno;
    if (!flushed) why = std::strerror(error);
    if (std::fclose(file) != 0 && flushed) {
        why = std::strerror(errno);
        return false;
    }
    errno = error;
    return flushed;
}

bool renameOver(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

bool makeFolder(const std::string& path, std::string& why)
{
    struct stat info {};
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    const int error = errno;
    // stat() follows links, so a link to a folder counts as one; a plain file under the name does
    // not.
    if (error == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    why = error == EEXIST ? "not a folder" : std::strerror(error);
    return false;
}
#endif
