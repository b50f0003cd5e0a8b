#include "image/JpegDecoder.h"
#include "image/JpegEncoder.h"
#include "layers2d/LayerFileReader.h"
#include "layers2d/LayerFileWriter.h"
#include "layers2d/SpriteLayer.h"
#include "platform/DataFile.h"
#include "platform/FileReplace.h"
#include "tools/Json.h"
#include "tools/ToolCommands.h"
#include "tools/ToolFiles.h"
#include "tools/ToolOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>
#include <sys/stat.h>

namespace {
struct ListedRecord {
    LayerRecord record;
    int width = 0;
    int height = 0;
};

// Reads the record table with the engine's reader and probes each stream's picture size
// (0 x 0 when the stream is not a readable JPEG). False on damage, with the reason in `why`.
bool listRecords(std::FILE* file, std::vector<ListedRecord>& out, int& count, std::string& why)
{
    LayerFileReader reader(file);
    reader.readHead();
    count = reader.recordCount();
    LayerRecord record;
    while (reader.nextRecord(record)) {
        ListedRecord listed;
        listed.record = record;
        out.push_back(listed);
    }
    if (!reader.ok()) {
        why = reader.damage();
        return false;
    }
    int pictures = 0;
    for (ListedRecord& listed : out) {
        JpegDecoder decoder;
        std::fseek(file, long(listed.record.jpegOffset), SEEK_SET);
        decoder.readHeader(file);
        listed.width = decoder.width();
        listed.height = decoder.height();
        pictures += listed.width > 0 && listed.height > 0;
    }
    // Any file has a byte at offset 29: a file is taken for a layer file only when it holds a
    // picture, or nothing at all after its head.
    const std::int64_t afterHead = reader.fileSize() - LayerFileReader::firstRecordOffset;
    if (out.empty() && afterHead > 0) {
        why = "it holds no layer record, yet " + std::to_string(afterHead) +
              " bytes follow its head: not a layer file";
        return false;
    }
    if (!out.empty() && pictures == 0) {
        why = "none of its " + std::to_string(out.size()) + " records holds a JPEG picture: not a layer file";
        return false;
    }
    return true;
}

bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& why)
{
    const char* cannot = nullptr;
    std::FILE* file = openDataFile(path.c_str(), &cannot);
    if (!file) {
        why = cannot;
        return false;
    }
    std::uint8_t buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    bool fine = !std::ferror(file);
    if (!fine) why = std::strerror(errno);
    std::fclose(file);
    return fine;
}

// A PNG file to JPEG; transparency is laid on black, which additive layers show as nothing.
bool pngToJpeg(const std::string& path, std::vector<std::uint8_t>& jpeg, std::string& why)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        why = image.message;
        return false;
    }
    if (image.width > unsigned(SpriteLayer::maxPictureSide) || image.height > unsigned(SpriteLayer::maxPictureSide)) {
        why = "larger than " + std::to_string(SpriteLayer::maxPictureSide) + " pixels a side, which the player refuses";
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image), 0);
    png_color black = {0, 0, 0};
    if (!png_image_finish_read(&image, &black, rgb.data(), 0, nullptr)) {
        why = image.message;
        png_image_free(&image);
        return false;
    }
    jpeg = JpegEncoder::encode(rgb.data(), int(image.width), int(image.height), 3, 95);
    if (jpeg.empty()) {
        why = "it cannot be encoded as JPEG";
        return false;
    }
    return true;
}

// Names are bytes; bytes above 127 are taken as Latin-1 so that the JSON stays valid UTF-8.
std::string latin1ToUtf8(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool isHelp(int argc, char** argv)
{
    return argc > 0 && (!std::strcmp(argv[0], "--help") || !std::strcmp(argv[0], "-h"));
}

std::string baseName(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

// Record names as file names: nothing that leaves the folder or upsets a shell.
std::string safeFileName(const std::string& name)
{
    std::string out;
    for (unsigned char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        out += plain ? char(c) : '_';
    }
    return out;
}
}

int runH2d(int argc, char** argv)
{
    if (isHelp(argc, argv)) {
        std::printf("usage: durvo-tool h2d FILE\nPrints the records of a layer file as JSON.\n");
        return 0;
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: durvo-tool h2d FILE\n");
        return 2;
    }
    const char* cannot = nullptr;
    std::FILE* file = openDataFile(argv[0], &cannot);
    if (!file) {
        std::fprintf(stderr, "durvo-tool h2d: cannot open %s: %s\n", argv[0], cannot);
        return 2;
    }
    std::vector<ListedRecord> records;
    int count = 0;
    std::string why;
    bool fine = listRecords(file, records, count, why);
    std::fclose(file);
    if (!fine) {
        std::fprintf(stderr, "durvo-tool h2d: %s is damaged: %s\n", argv[0], why.c_str());
        return 2;
    }
    std::string json = "{\"recordCount\": " + std::to_string(count) + ", \"records\": [";
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ListedRecord& r = records[i];
        if (i > 0) json += ", ";
        json += "{\"slot\": " + std::to_string(r.record.slot) + ", \"name\": " + Json::quote(latin1ToUtf8(r.record.name)) +
                ", \"jpegOffset\": " + std::to_string(r.record.jpegOffset) +
                ", \"jpegLength\": " + std::to_string(r.record.jpegLength) + ", \"width\": " + std::to_string(r.width) +
                ", \"height\": " + std::to_string(r.height) + "}";
    }
    json += "]}";
    std::printf("%s\n", json.c_str());
    return 0;
}

int runH2dPack(int argc, char** argv)
{
    const char* usage = "usage: durvo-tool h2d-pack OUT SLOT=IMAGE...\n";
    if (isHelp(argc, argv)) {
        std::printf("%sPacks JPEG pictures as they are, and PNG pictures encoded to JPEG, into a layer file;\n"
                    "SLOT is the layer slot 0..9, the record name is the image's file name without extension.\n",
                    usage);
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    if (std::size_t(argc - 1) > LayerFileWriter::maxRecords) {
        std::fprintf(stderr, "durvo-tool h2d-pack: a layer file holds at most %zu records\n",
                     LayerFileWriter::maxRecords);
        return 2;
    }
    if (const char* problem = AtomicOutput::refusal(argv[0])) {
        std::fprintf(stderr, "durvo-tool h2d-pack: cannot write %s: %s\n", argv[0], problem);
        return 2;
    }
    LayerFileWriter writer;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        std::size_t equals = argument.find('=');
        if (equals != 1 || argument[0] < '0' || argument[0] > '9' || equals + 1 >= argument.size()) {
            std::fprintf(stderr, "durvo-tool h2d-pack: '%s' is not SLOT=IMAGE with a slot 0..9\n", argv[i]);
            return 2;
        }
        int slot = argument[0] - '0';
        std::string path = argument.substr(equals + 1);
        std::vector<std::uint8_t> bytes;
        std::string cannot;
        if (!readFile(path, bytes, cannot)) {
            std::fprintf(stderr, "durvo-tool h2d-pack: cannot read %s: %s\n", path.c_str(), cannot.c_str());
            return 2;
        }
        static const std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        std::vector<std::uint8_t> jpeg;
        if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
            JpegDecoder probe;
            probe.readHeaderFile(path.c_str());
            if (probe.width() <= 0 || probe.height() <= 0) {
                std::fprintf(stderr, "durvo-tool h2d-pack: %s is not a readable JPEG image\n", path.c_str());
                return 2;
            }
            if (probe.width() > SpriteLayer::maxPictureSide || probe.height() > SpriteLayer::maxPictureSide) {
                std::fprintf(stderr, "durvo-tool h2d-pack: %s is larger than %d pixels a side, which the player refuses\n",
                             path.c_str(), SpriteLayer::maxPictureSide);
                return 2;
            }
            jpeg = bytes;
        } else if (bytes.size() >= 8 && std::memcmp(bytes.data(), pngSignature, 8) == 0) {
            std::string why;
            if (!pngToJpeg(path, jpeg, why)) {
                std::fprintf(stderr, "durvo-tool h2d-pack: %s: %s\n", path.c_str(), why.c_str());
                return 2;
            }
        } else {
            std::fprintf(stderr, "durvo-tool h2d-pack: %s is neither a JPEG nor a PNG image\n", path.c_str());
            return 2;
        }
        writer.addRecord(slot, baseName(path), jpeg);
    }
    const std::vector<std::uint8_t> bytes = writer.bytes();
    std::string why;
    if (!ToolFiles::writeAtomically(argv[0], bytes.data(), bytes.size(), why)) {
        std::fprintf(stderr, "durvo-tool h2d-pack: cannot write %s: %s\n", argv[0], why.c_str());
        return 2;
    }
    std::printf("%s: %zu records\n", argv[0], writer.recordCount());
    return 0;
}

int runH2dExtract(int argc, char** argv)
{
    const char* usage = "usage: durvo-tool h2d-extract FILE DIR\n";
    if (isHelp(argc, argv)) {
        std::printf("%sWrites each record's JPEG stream into DIR as NN-slotS-NAME.jpg (NN the record number).\n",
                    usage);
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    const char* cannot = nullptr;
    std::FILE* file = openDataFile(argv[0], &cannot);
    if (!file) {
        std::fprintf(stderr, "durvo-tool h2d-extract: cannot open %s: %s\n", argv[0], cannot);
        return 2;
    }
    std::vector<ListedRecord> records;
    int count = 0;
    std::string why;
    if (!listRecords(file, records, count, why)) {
        std::fclose(file);
        std::fprintf(stderr, "durvo-tool h2d-extract: %s is damaged: %s\n", argv[0], why.c_str());
        return 2;
    }
    std::string dir = argv[1];
    std::string folderWhy;
    if (!makeFolder(dir, folderWhy)) {
        std::fclose(file);
        std::fprintf(stderr, "durvo-tool h2d-extract: cannot make the folder %s\n", dir.c_str());
        return 2;
    }
    // Every name is checked before the first is written, so that a refusal leaves DIR as it was.
    std::vector<std::string> paths;
    for (const ListedRecord& listed : records) {
        const LayerRecord& r = listed.record;
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "%02d-slot%d", int(paths.size()) + 1, r.slot);
        paths.push_back(dir + "/" + prefix + (r.name.empty() ? "" : "-" + safeFileName(r.name)) + ".jpg");
        if (const char* problem = AtomicOutput::refusal(paths.back())) {
            std::fclose(file);
            std::fprintf(stderr, "durvo-tool h2d-extract: cannot write %s: %s\n", paths.back().c_str(), problem);
            return 2;
        }
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        const LayerRecord& r = records[i].record;
        std::vector<std::uint8_t> jpeg(r.jpegLength);
        std::fseek(file, long(r.jpegOffset), SEEK_SET);
        if (!jpeg.empty() && std::fread(jpeg.data(), 1, jpeg.size(), file) != jpeg.size()) {
            std::fclose(file);
            std::fprintf(stderr, "durvo-tool h2d-extract: cannot read record %zu of %s\n", i + 1, argv[0]);
            return 2;
        }
        if (!ToolFiles::writeAtomically(paths[i], jpeg.data(), jpeg.size(), why)) {
            std::fclose(file);
            std::fprintf(stderr, "durvo-tool h2d-extract: cannot write %s: %s\n", paths[i].c_str(), why.c_str());
            return 2;
        }
        std::printf("%s\n", paths[i].c_str());
    }
    std::fclose(file);
    return 0;
}
