#include "scene3d/SceneMaterial.h"

#include "image/PixelBudget.h"
#include "platform/DataFile.h"
#include "scene3d/SceneFileReader.h"

#include <cstdio>
#include <cstring>

SceneMaterial::~SceneMaterial() = default;

void SceneMaterial::setName(const char* text)
{
    std::strncpy(name, text ? text : "", sizeof name - 1);
    name[sizeof name - 1] = 0;
}

void SceneMaterial::read(SceneFileReader& file, PixelBudget& budget)
{
    for (int i = 0; i < 6; ++i) file.f32();
    file.name(name, sizeof name, "the material name");
    std::uint32_t length = file.u32();
    if (!file.ok()) return;
    // Taking the N bytes leaves the reader at image start + N: the next record starts
    // there whatever the decoder reads ahead.
    const std::uint8_t* image = file.take(length, "the material image");
    if (!image) return;
    jpegData.assign(image, image + length);
    std::string leftOut;
    decodeImage(budget, &leftOut);
    if (!leftOut.empty()) file.note(leftOut);
}

void SceneMaterial::decodeImage(PixelBudget& budget, std::string* leftOut)
{
    imageWidth = imageHeight = 0;
    pixels.clear();
    if (leftOut) leftOut->clear();
    // A fresh decoder: a failed probe must not inherit the size of an earlier picture.
    imageDecoder = JpegDecoder();
    std::FILE* memory = openBytesAsFile(jpegData.data(), jpegData.size());
    if (memory) imageDecoder.readHeader(memory);
    std::int32_t width = imageDecoder.width();
    std::int32_t height = imageDecoder.height();
    if (width <= 0 || height <= 0) {
        if (memory) std::fclose(memory);
        if (leftOut) *leftOut = "the picture of " + std::to_string(jpegData.size()) + " bytes cannot be read, left out";
        return;
    }
    const char* refused = nullptr;
    if (!budget.admit(width, height, jpegData.size(), &refused)) {
        std::fclose(memory);
        if (leftOut)
            *leftOut = std::string(refused) + " (" + std::to_string(width) + " x " + std::to_string(height) +
                       " pixels in " + std::to_string(jpegData.size()) + " bytes), left out";
        return;
    }
    imageWidth = width;
    imageHeight = height;
    pixels.assign(std::size_t(width) * std::size_t(height) * 3, 0);
    std::fseek(memory, 0, SEEK_SET);
    imageDecoder.decode(memory, pixels.data());
    std::fclose(memory);
}

void SceneMaterial::releasePixels() { std::vector<std::uint8_t>().swap(pixels); }

void SceneMaterial::setJpeg(std::vector<std::uint8_t> jpeg)
{
    jpegData = std::move(jpeg);
    PixelBudget budget(PixelBudget::filePixels);
    decodeImage(budget);
}
