#include "tools/ToolOutput.h"

#include "platform/FileReplace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

AtomicOutput::AtomicOutput(std::string path) : target(std::move(path)) {}

AtomicOutput::~AtomicOutput()
{
    if (!committed && !temporary.empty()) std::remove(temporary.c_str());
}

bool AtomicOutput::write(const std::uint8_t* data, std::size_t size, std::string& why)
{
    std::string reason;
    std::FILE* file = createFileBeside(target, temporary, reason);
    if (!file) {
        why = "cannot create " + target + ": " + reason;
        return false;
    }
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    if (!written) reason = std::strerror(errno);
    if (!flushAndClose(file, reason) || !written) {
        why = "cannot write " + target + ": " + reason;
        return false;
    }
    return true;
}

bool AtomicOutput::commit(std::string& why)
{
    std::string reason;
    if (!replaceFile(temporary, target, reason)) {
        why = "cannot write " + target + ": " + reason;
        return false;
    }
    committed = true;
    return true;
}
