#include "image/Supersample.h"

#include <cmath>

Supersample::~Supersample() = default;

namespace {
double srgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double linearToSrgb(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; }
constexpr int kLinearSteps = 65536;
}

void Supersample::reserve(int w, int h, int n)
{
    width = w;
    height = h;
    factor = n < 1 ? 1 : n;
    big.assign(std::size_t(width) * factor * std::size_t(height) * factor * 4, 0);
    if (toLinear.empty()) {
        toLinear.resize(256);
        for (int i = 0; i < 256; ++i) toLinear[std::size_t(i)] = std::uint16_t(std::lround(srgbToLinear(i / 255.0) * 65535.0));
        toSrgb.resize(kLinearSteps);
        for (int i = 0; i < kLinearSteps; ++i) {
            const double linear = i / 65535.0;
            toSrgb[std::size_t(i)] = std::uint8_t(std::lround(linearToSrgb(linear) * 255.0));
        }
    }
}

void Supersample::filter(std::uint8_t* out) const
{
    const std::size_t bigRow = std::size_t(width) * factor * 4;
    const std::uint32_t count = std::uint32_t(factor * factor);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* top = big.data() + std::size_t(y) * factor * bigRow;
        std::uint8_t* target = out + std::size_t(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                std::uint32_t sum = 0;
                for (int dy = 0; dy < factor; ++dy) {
                    const std::uint8_t* p = top + dy * bigRow + std::size_t(x) * factor * 4 + c;
                    for (int dx = 0; dx < factor; ++dx) sum += toLinear[p[dx * 4]];
                }
                target[x * 4 + c] = toSrgb[(sum + count / 2) / count];
            }
            target[x * 4 + 3] = 255;
        }
    }
}
