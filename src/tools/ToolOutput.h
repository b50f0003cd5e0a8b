#pragma once

#include <cstdint>
#include <string>

// A file written whole or not at all: the bytes go to a temporary file beside the target,
// which replaces the target only on commit. Without a commit the temporary file is removed.
// Only a missing target or a regular file is replaced: a device, a FIFO, a folder or a
// symbolic link under the name is refused and left as it is. Every tool command that writes
// a file goes through here.
class AtomicOutput {
public:
    explicit AtomicOutput(std::string target);
    virtual ~AtomicOutput();

    // False with the reason (without the target's name), leaving the target untouched.
    bool write(const std::uint8_t* data, std::size_t size, std::string& why);
    const std::string& temporaryPath() const { return temporary; }
    bool commit(std::string& why);

    // Null when target may be written; else the reason, as for write.
    static const char* refusal(const std::string& target);

private:
    void removeTemporary();

    std::string target;
    std::string temporary;
};
