#include "platform/FileLock.h"

FileLock::~FileLock() { release(); }

#ifdef _WIN32
#include <windows.h>

namespace {
std::string hostName()
{
    char host[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof host;
    return GetComputerNameA(host, &size) && host[0] ? std::string(host) : std::string("localhost");
}
}

bool FileLock::acquire(const std::string& path, std::string& problem)
{
    release();
    heldElsewhere = false;
    // No sharing: a second run cannot open it while this one holds it; it goes with the handle.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        heldElsewhere = error == ERROR_SHARING_VIOLATION;
        problem = heldElsewhere ? "a process" : "system error " + std::to_string(error);
        return false;
    }
    const std::string holder = "process " + std::to_string(GetCurrentProcessId()) + " on " + hostName() + "\n";
    DWORD written = 0;
    WriteFile(file, holder.data(), DWORD(holder.size()), &written, nullptr);
    descriptor = 1;
    handle = reinterpret_cast<std::intptr_t>(file);
    name = path;
    return true;
}

bool FileLock::release()
{
    if (descriptor < 0) return true;
    CloseHandle(reinterpret_cast<HANDLE>(handle));
    descriptor = -1;
    handle = -1;
    name.clear();
    return true;
}

std::string thisRunTag() { return hostName() + "-" + std::to_string(GetCurrentProcessId()); }
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string hostName()
{
    char host[128] = {};
    if (gethostname(host, sizeof host - 1) != 0 || !host[0]) std::strcpy(host, "localhost");
    for (char* c = host; *c; ++c) {
        if (*c == '/' || *c == ' ') *c = '_';
    }
    return host;
}

// Who holds the lock, as its file says ("process 1234 on host"); "" when it says nothing.
std::string holderOf(int file)
{
    char text[256] = {};
    const ssize_t got = pread(file, text, sizeof text - 1, 0);
    if (got <= 0) return "";
    std::string holder(text, std::size_t(got));
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
    return holder;
}
}

bool FileLock::acquire(const std::string& path, std::string& problem)
{
    release();
    heldElsewhere = false;
    for (int attempt = 0; attempt < 20; ++attempt) {
        // O_NOFOLLOW: a link under the name is never followed to another file.
        const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (file < 0) {
            problem = std::strerror(errno);
            return false;
        }
        if (flock(file, LOCK_EX | LOCK_NB) != 0) {
            const int reason = errno;
            const std::string holder = holderOf(file);
            ::close(file);
            heldElsewhere = reason == EWOULDBLOCK;
            problem = heldElsewhere ? (holder.empty() ? std::string("a process") : holder) : std::strerror(reason);
            return false;
        }
        // The holder before may have removed the file between our open and our lock: then
        // the lock is on a file nobody else can find, and the name is tried again.
        struct stat opened {};
        struct stat named {};
        if (fstat(file, &opened) == 0 && stat(path.c_str(), &named) == 0 && opened.st_ino == named.st_ino &&
            opened.st_dev == named.st_dev) {
            descriptor = file;
            name = path;
            const std::string holder = "process " + std::to_string(getpid()) + " on " + hostName() + "\n";
            if (ftruncate(file, 0) != 0 || pwrite(file, holder.data(), holder.size(), 0) < 0) {
                // The lock holds without its note.
            }
            return true;
        }
        ::close(file);
    }
    problem = "it keeps being replaced";
    return false;
}

bool FileLock::release()
{
    if (descriptor < 0) return true;
    // Removed while still held, so that no one locks the old file after us.
    const bool removed = ::unlink(name.c_str()) == 0 || errno == ENOENT;
    const int reason = errno;
    ::close(descriptor);
    descriptor = -1;
    name.clear();
    errno = reason;
    return removed;
}

std::string thisRunTag() { return hostName() + "-" + std::to_string(getpid()); }
#endif
