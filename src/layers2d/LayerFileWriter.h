#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builds a layer file: a 28-byte head of zeros, a zero reserved byte, the record count, then
// each record with its name, slot, stream length, the JPEG stream as given and a zero pad
// byte. Names are cut to 51 bytes and a file holds at most 255 records; records added past
// that are dropped.
class LayerFileWriter {
public:
    static constexpr std::size_t maxNameLength = 51;
    static constexpr std::size_t maxRecords = 255;

    virtual ~LayerFileWriter();

    void addRecord(int slot, const std::string& name, const std::vector<std::uint8_t>& jpeg);
    std::size_t recordCount() const { return records.size(); }
    std::vector<std::uint8_t> bytes() const;
    // False when the file cannot be written completely.
    bool writeFile(const std::string& path) const;

private:
    struct Record {
        std::uint8_t slot;
        std::string name;
        std::vector<std::uint8_t> jpeg;
    };
    std::vector<Record> records;
};
