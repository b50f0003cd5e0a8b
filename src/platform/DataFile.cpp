#include "platform/DataFile.h"

#include <cerrno>
#include <errno.h>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool isRegularFile(const char* path)
{
    struct stat info;
    return path && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

void reportDataFile(const char* path, const char* reason)
{
    std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, path && *path ? path : "(no file name)",
                 reason ? reason : "cannot be read");
}
