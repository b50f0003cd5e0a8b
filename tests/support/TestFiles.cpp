#include "support/TestFiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>

TestDir::TestDir()
{
    char pattern[] = "/tmp/durvo-test-XXXXXX";
    char* made = mkdtemp(pattern);
    root = made ? made : "/tmp";
}

TestDir::~TestDir()
{
    std::error_code ignored;
    if (root != "/tmp") std::filesystem::remove_all(root, ignored);
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

std::vector<std::uint8_t> readBytes(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    std::uint8_t buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return bytes;
}

ByteWriter::~ByteWriter() = default;

ByteWriter& ByteWriter::u8(std::uint8_t v)
{
    data.push_back(v);
    return *this;
}

ByteWriter& ByteWriter::u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }

ByteWriter& ByteWriter::u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }

ByteWriter& ByteWriter::i32(std::int32_t v) { return u32(std::uint32_t(v)); }

ByteWriter& ByteWriter::f32(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return u32(bits);
}

ByteWriter& ByteWriter::text(const std::string& s)
{
    data.insert(data.end(), s.begin(), s.end());
    return *this;
}

ByteWriter& ByteWriter::bytes(const std::vector<std::uint8_t>& b)
{
    data.insert(data.end(), b.begin(), b.end());
    return *this;
}

ByteWriter& ByteWriter::zeros(std::size_t n)
{
    data.insert(data.end(), n, 0);
    return *this;
}

CommandResult runCommand(const std::string& commandLine)
{
    CommandResult result;
    std::FILE* pipe = popen(commandLine.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
