/*
 * Replaces a file's contents in one step: the bytes go to a uniquely named temporary in the same
 * folder, are flushed to the disk, and only then take the final name by rename.
 */
#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool writeFileAtomically(const std::string& path, const std::uint8_t* data, std::size_t size, std::string& why)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; the output gets the usual mode under the umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    std::size_t done = 0;
    while (done < size) {
        // A write may take fewer bytes than asked, so the next one starts at done.
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += std::size_t(n);
    }
    const bool written = done == size && ::fsync(fd) == 0;
    // The close below may change errno, so the write's or fsync's reason is kept first.
    const int error = errno;
    if (::close(fd) != 0 || !written) {
        why = std::strerror(written ? errno : error);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        why = std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}
