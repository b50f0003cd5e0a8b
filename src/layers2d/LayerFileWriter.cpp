#include "layers2d/LayerFileWriter.h"

#include <cstdio>

LayerFileWriter::~LayerFileWriter() = default;

void LayerFileWriter::addRecord(int slot, const std::string& name, const std::vector<std::uint8_t>& jpeg)
{
    if (records.size() >= maxRecords) return;
    records.push_back(Record{std::uint8_t(slot), name.substr(0, maxNameLength), jpeg});
}

std::vector<std::uint8_t> LayerFileWriter::bytes() const
{
    std::vector<std::uint8_t> out(28, 0);
    out.push_back(0);
    out.push_back(std::uint8_t(records.size()));
    for (const Record& record : records) {
        out.push_back(std::uint8_t(record.name.size()));
        out.insert(out.end(), record.name.begin(), record.name.end());
        out.push_back(record.slot);
        std::uint32_t length = std::uint32_t(record.jpeg.size());
        for (int shift = 0; shift < 32; shift += 8) out.push_back(std::uint8_t(length >> shift));
        out.insert(out.end(), record.jpeg.begin(), record.jpeg.end());
        out.push_back(0);
    }
    return out;
}

bool LayerFileWriter::writeFile(const std::string& path) const
{
    std::vector<std::uint8_t> data = bytes();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    if (std::fclose(file) != 0) written = false;
    return written;
}
