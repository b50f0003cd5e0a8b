#include "scene3d/SceneMaterial.h"

#include "scene3d/Scene3D.h"
#include "scene3d/SceneFileReader.h"

#include <string>

SceneMaterial::~SceneMaterial() = default;

void SceneMaterial::read(SceneFileReader& file)
{
    for (int i = 0; i < 6; ++i) file.f32();
    char discarded[28];
    file.name(discarded, sizeof discarded, "the material name");
    std::uint32_t length = file.u32();
    if (!file.ok()) return;
    if (!file.need(length, "the material image")) return;
    long imageStart = file.tell();
    jpegData.resize(length);
    if (!file.bytes(jpegData.data(), length, "the material image")) return;
    decodeImage(file, imageStart);
    if (!file.ok()) return;
    // The decoder reads ahead; when that reached the end of the file the position stays
    // where it left it, otherwise the next record starts right after the N bytes.
    if (!file.atEnd()) file.seek(imageStart + long(length));
}

void SceneMaterial::decodeImage(SceneFileReader& file, long imageStart)
{
    if (!file.seek(imageStart)) return;
    imageDecoder.readHeader(file.stream());
    imageHeight = imageDecoder.height();
    imageWidth = imageDecoder.width();
    if (imageWidth > Scene3D::maxImageSide || imageHeight > Scene3D::maxImageSide) {
        file.fail("the material image of " + std::to_string(imageWidth) + " x " + std::to_string(imageHeight) +
                  " pixels is larger than " + std::to_string(Scene3D::maxImageSide) + " x " +
                  std::to_string(Scene3D::maxImageSide));
        imageWidth = imageHeight = 0;
        return;
    }
    if (imageWidth <= 0 || imageHeight <= 0) imageWidth = imageHeight = 0;
    pixels.assign(std::size_t(imageWidth) * std::size_t(imageHeight) * 3, 0);
    std::fseek(file.stream(), imageStart, SEEK_SET);
    imageDecoder.decode(file.stream(), pixels.data());
}

void SceneMaterial::setJpeg(std::vector<std::uint8_t> jpeg)
{
    jpegData = std::move(jpeg);
    imageWidth = imageHeight = 0;
    pixels.clear();
    if (jpegData.empty()) return;
    std::FILE* memory = fmemopen(jpegData.data(), jpegData.size(), "rb");
    if (!memory) return;
    SceneFileReader file(memory);
    decodeImage(file, 0);
    std::fclose(memory);
}
