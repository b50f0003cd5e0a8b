#include "support/H3dFixture.h"

#include "support/TestFiles.h"
#include "support/TestJpeg.h"

namespace {
void name(ByteWriter& out, const std::string& text, int length)
{
    if (length == -1000) length = int(text.size());
    out.u8(std::uint8_t(std::int8_t(length)));
    out.u8(0x55);  // skipped by the reader
    if (length > 0) {
        std::string field = text;
        field.resize(std::size_t(length), 'x');
        out.text(field);
    }
}

void triple(ByteWriter& out, const std::array<float, 3>& t) { out.f32(t[0]).f32(t[1]).f32(t[2]); }
}

std::vector<std::uint8_t> H3dFixture::bytes() const
{
    ByteWriter out;
    out.zeros(26).u16(objectCount).u16(cameraCount).u16(0).u16(materialCount).u16(lightCount).u16(trackKeyCount);
    out.zeros(12).u16(endFrame).u16(0).u16(0);
    std::size_t frames = std::size_t(endFrame) + 1;
    for (int o = 0; o < objectCount; ++o) {
        name(out, objectName, objectNameLength);
        for (std::uint8_t b : trackFlags) out.u8(b);
        triple(out, pivot);
        out.u16(std::uint16_t(vertices.size())).u16(std::uint16_t(faces.size()));
        for (const auto& v : vertices) triple(out, v);
        for (const auto& f : faces) out.u16(f[0]).u16(f[1]).u16(f[2]).u16(0xBEEF);
        out.u16(texCoordCount);
        for (int t = 0; t < texCoordCount; ++t) out.f32(0.25f * t).f32(1.0f - 0.25f * t);
        for (const auto& f : faceTex) out.u16(f[0]).u16(f[1]).u16(f[2]);
        for (std::size_t f = 0; f < faces.size(); ++f) triple(out, {0, 0, 1});
        out.u16(materialIndex);
        for (int track = 0; track < 3; ++track) {
            if (trackFlags[track * 2] != 1) continue;
            for (std::size_t k = 0; k < frames; ++k) triple(out, {float(track * 100 + k), 1, 2});
        }
    }
    std::vector<std::vector<std::uint8_t>> jpegs = images;
    if (jpegs.empty()) jpegs.push_back(encodeJpeg(makeSolidImage(16, 8, 200, 40, 40)));
    for (int m = 0; m < materialCount; ++m) {
        const std::vector<std::uint8_t>& jpeg = jpegs[std::size_t(m) % jpegs.size()];
        triple(out, {1, 1, 1});
        triple(out, {2, 2, 2});
        name(out, "mat0", materialNameLength);
        out.u32(std::uint32_t(jpeg.size())).bytes(jpeg);
    }
    out.zeros(gapAfterMaterials);
    for (int c = 0; c < cameraCount; ++c) {
        name(out, cameraName, cameraNameLength);
        triple(out, {0, 0, 10});
        out.f32(-1).f32(-1);
        out.f32(rollValue);
        triple(out, {0, 0, 0});
        out.u8(eyeFlag);
        if (eyeFlag == 1) {
            for (int k = 0; k < trackKeyCount; ++k) triple(out, {float(k), 0, 10});
            for (int k = 0; k < trackKeyCount; ++k) triple(out, {0, float(k), 0});
        }
        out.u8(targetFlag);
        if (targetFlag == 1) {
            for (int k = 0; k < trackKeyCount; ++k) triple(out, {0, float(k), 0});
        }
    }
    for (int l = 0; l < lightCount; ++l) {
        triple(out, lightPosition);
        triple(out, {1, 0.5f, 0});
        out.u8(lightFlag);
        if (lightFlag == 1) {
            for (int k = 0; k < trackKeyCount; ++k) triple(out, {float(k), 8, 9});
        }
    }
    return out.data;
}
