#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Little-endian reads from an open scene file, each checked against the bytes left. The
// first failure sticks: later reads return 0 and the first reason is kept, with the
// offset where it happened and the record being read.
class SceneFileReader {
public:
    explicit SceneFileReader(std::FILE* file);
    virtual ~SceneFileReader();

    bool ok() const { return good; }
    const std::string& error() const { return reason; }
    // Marks the file damaged with a reason (the record and offset are added).
    void fail(const std::string& what);
    // The record being read, for messages ("object 2 \"brain_a\"").
    void setRecord(const std::string& record) { where = record; }

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    float f32();
    // Fails unless n bytes are left.
    bool need(std::uint64_t n, const char* what);
    // Reads a name field (signed length, one skipped byte, text) into a field of
    // fieldSize chars, zero-terminated; longer or negative lengths fail.
    void name(char* field, int fieldSize, const char* what);

    long tell() const;
    bool seek(long offset);
    long size() const { return fileSize; }
    long left() const;
    std::FILE* stream() { return file; }
    bool atEnd() const;  // the end-of-file indicator
    // Reads one byte for the text search; -1 at the end (sets the indicator).
    int rawByte();

private:
    std::FILE* file;
    long fileSize = 0;
    bool good = true;
    std::string reason;
    std::string where;
};
