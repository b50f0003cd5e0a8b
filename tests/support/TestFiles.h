#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Files made by tests: a fresh folder per test, bytes written and read back.
class TestDir {
public:
    TestDir();
    virtual ~TestDir();
    const std::string& path() const { return root; }
    std::string file(const std::string& name) const { return root + "/" + name; }

private:
    std::string root;
};

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readBytes(const std::string& path);

// Little-endian byte builder for fixtures written byte by byte.
class ByteWriter {
public:
    virtual ~ByteWriter();
    ByteWriter& u8(std::uint8_t v);
    ByteWriter& u16(std::uint16_t v);
    ByteWriter& u32(std::uint32_t v);
    ByteWriter& i32(std::int32_t v);
    ByteWriter& f32(float v);
    ByteWriter& text(const std::string& s);
    ByteWriter& bytes(const std::vector<std::uint8_t>& b);
    ByteWriter& zeros(std::size_t n);
    std::vector<std::uint8_t> data;
};

// Runs a shell command line; returns its exit code and what it wrote to standard output.
struct CommandResult {
    int exitCode = -1;
    std::string out;
};
CommandResult runCommand(const std::string& commandLine);
