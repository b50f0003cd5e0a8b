#include "scene3d/FlareImages.h"

#include "image/JpegDecoder.h"
#include "image/PixelBudget.h"
#include "platform/DataFile.h"

#include <cstdio>
#include <string>

FlareImages::FlareImages(const std::array<std::string, count>& names) : files(names) {}

FlareImages::~FlareImages() = default;

const FlareImage& FlareImages::image(int f)
{
    static const FlareImage none;
    if (f < 0 || f >= count) return none;
    if (!decoded[std::size_t(f)]) decode(f);
    return images[std::size_t(f)];
}

void FlareImages::release()
{
    for (FlareImage& image : images) image = FlareImage();
    decoded.fill(false);
}

void FlareImages::decode(int f)
{
    decoded[std::size_t(f)] = true;
    FlareImage& image = images[std::size_t(f)];
    image = FlareImage();
    const char* path = files[std::size_t(f)].c_str();
    const char* reason = nullptr;
    std::FILE* file = openDataFile(path, &reason);
    if (!file) {
        reportDataFile(path, reason);
        return;
    }
    long streamBytes = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) streamBytes = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    JpegDecoder decoder;
    decoder.readHeader(file);
    const std::int32_t width = decoder.width();
    const std::int32_t height = decoder.height();
    if (width <= 0 || height <= 0) {
        std::fclose(file);
        reportDataFile(path, "not a readable JPEG picture; the flare is drawn black");
        return;
    }
    PixelBudget budget = PixelBudget::forFile();
    if (!budget.admit(width, height, streamBytes < 0 ? 0 : std::uint64_t(streamBytes), &reason)) {
        std::fclose(file);
        std::string text = std::string(reason) + " (" + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels); the flare is drawn black";
        reportDataFile(path, text.c_str());
        return;
    }
    image.width = width;
    image.height = height;
    image.pixels.assign(std::size_t(width) * std::size_t(height) * 3, 0);
    std::fseek(file, 0, SEEK_SET);
    decoder.decode(file, image.pixels.data());
    std::fclose(file);
}
