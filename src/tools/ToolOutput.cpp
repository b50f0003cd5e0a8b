#include "tools/ToolOutput.h"

#include "platform/FileReplace.h"
#include "platform/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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
    if (!temporary.empty()) std::remove(temporary.c_str());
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
    std::FILE* file = createFileBeside(target, temporary, why);
    if (!file) return false;
    int error = 0;
    if (size > 0 && std::fwrite(data, 1, size, file) != size) error = errno ? errno : ENOSPC;
    std::string closing;
    if (!flushAndClose(file, closing) && error == 0) error = errno;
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
    if (!renameOver(temporary, target)) {
        why = reason(errno);
        removeTemporary();
        return false;
    }
    temporary.clear();
    return true;
}
