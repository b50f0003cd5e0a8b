#include "tools/ToolOutput.h"

#include "platform/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string reason(int error)
{
    // Past `ulimit -f` the write fails with EFBIG (SIGXFSZ is ignored in the tool).
    if (error == EFBIG) return std::string(std::strerror(error)) + " (the file size limit, ulimit -f)";
    return std::strerror(error);
}
}

AtomicOutput::AtomicOutput(std::string path) : target(std::move(path)) {}

AtomicOutput::~AtomicOutput() { removeTemporary(); }

void AtomicOutput::removeTemporary()
{
    if (!temporary.empty()) ::unlink(temporary.c_str());
    temporary.clear();
}

const char* AtomicOutput::refusal(const std::string& path) { return outputFileProblem(path.c_str()); }

bool AtomicOutput::write(const std::uint8_t* data, std::size_t size, std::string& why)
{
    removeTemporary();
    if (const char* problem = refusal(target)) {
        why = problem;
        return false;
    }
    std::string pattern = target + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        why = reason(errno);
        return false;
    }
    temporary = name.data();
    // mkstemp makes the file private; an output file gets the usual rights under the umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    std::size_t done = 0;
    int error = 0;
    while (done < size && error == 0) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0)
            done += std::size_t(n);
        else if (n < 0 && errno != EINTR)
            error = errno;
        else if (n == 0)
            error = ENOSPC;
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        why = reason(error);
        removeTemporary();
        return false;
    }
    return true;
}

bool AtomicOutput::commit(std::string& why)
{
    if (temporary.empty()) {
        why = "nothing was written";
        return false;
    }
    // Checked again at the last moment: the name may have been taken while the bytes were written.
    if (const char* problem = refusal(target)) {
        why = problem;
        removeTemporary();
        return false;
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        why = reason(errno);
        removeTemporary();
        return false;
    }
    temporary.clear();
    return true;
}
