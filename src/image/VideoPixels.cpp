#include "image/VideoPixels.h"

namespace {
// BT.709 luma weights; limited range scales luma to 219 steps and chroma to 224.
constexpr double kKr = 0.2126;
constexpr double kKb = 0.0722;
constexpr double kKg = 1.0 - kKr - kKb;
constexpr int kShift = 16;

constexpr int fixedPoint(double value) { return int(value * (1 << kShift) + (value < 0 ? -0.5 : 0.5)); }

constexpr double kLuma = 219.0 / 255.0;
constexpr double kChroma = 224.0 / 255.0;
constexpr int kYr = fixedPoint(kLuma * kKr);
constexpr int kYg = fixedPoint(kLuma * kKg);
constexpr int kYb = fixedPoint(kLuma * kKb);
// Cb = (B - Y) / (2 (1 - Kb)), Cr = (R - Y) / (2 (1 - Kr)), Y here before scaling.
constexpr int kUr = fixedPoint(kChroma * -kKr / (2 * (1 - kKb)));
constexpr int kUg = fixedPoint(kChroma * -kKg / (2 * (1 - kKb)));
constexpr int kUb = fixedPoint(kChroma * 0.5);
constexpr int kVr = fixedPoint(kChroma * 0.5);
constexpr int kVg = fixedPoint(kChroma * -kKg / (2 * (1 - kKr)));
constexpr int kVb = fixedPoint(kChroma * -kKb / (2 * (1 - kKr)));

constexpr int kHalf = 1 << (kShift - 1);

inline std::uint8_t luma(const std::uint8_t* p)
{
    return std::uint8_t(16 + ((kYr * p[0] + kYg * p[1] + kYb * p[2] + kHalf) >> kShift));
}
}

std::size_t yuv420Bytes(int width, int height)
{
    return std::size_t(width) * height + 2 * (std::size_t(width / 2) * (height / 2));
}

void rgbToYuv420Bt709(const std::uint8_t* rgb, int width, int height, std::uint8_t* yuv)
{
    rgbToYuv420Bt709(rgb, width, height, std::ptrdiff_t(width) * 3, yuv);
}

void rgbToYuv420Bt709(const std::uint8_t* rgb, int width, int height, std::ptrdiff_t rowStride, std::uint8_t* yuv)
{
    const int chromaWidth = width / 2;
    std::uint8_t* yPlane = yuv;
    std::uint8_t* uPlane = yuv + std::size_t(width) * height;
    std::uint8_t* vPlane = uPlane + std::size_t(chromaWidth) * (height / 2);
    for (int y = 0; y + 1 < height; y += 2) {
        const std::uint8_t* top = rgb + std::ptrdiff_t(y) * rowStride;
        const std::uint8_t* bottom = top + rowStride;
        std::uint8_t* yTop = yPlane + std::size_t(y) * width;
        std::uint8_t* yBottom = yTop + width;
        std::uint8_t* u = uPlane + std::size_t(y / 2) * chromaWidth;
        std::uint8_t* v = vPlane + std::size_t(y / 2) * chromaWidth;
        for (int x = 0; x < chromaWidth; ++x) {
            const std::uint8_t* a = top + 6 * x;
            const std::uint8_t* b = bottom + 6 * x;
            yTop[2 * x] = luma(a);
            yTop[2 * x + 1] = luma(a + 3);
            yBottom[2 * x] = luma(b);
            yBottom[2 * x + 1] = luma(b + 3);
            // Sums of four: the shift grows by two to take their mean.
            const int r = a[0] + a[3] + b[0] + b[3];
            const int g = a[1] + a[4] + b[1] + b[4];
            const int bl = a[2] + a[5] + b[2] + b[5];
            u[x] = std::uint8_t(128 + ((kUr * r + kUg * g + kUb * bl + (1 << (kShift + 1))) >> (kShift + 2)));
            v[x] = std::uint8_t(128 + ((kVr * r + kVg * g + kVb * bl + (1 << (kShift + 1))) >> (kShift + 2)));
        }
    }
}

void rgbToGbrp(const std::uint8_t* rgb, int width, int height, std::uint8_t* planes)
{
    rgbToGbrp(rgb, width, height, std::ptrdiff_t(width) * 3, planes);
}

void rgbToGbrp(const std::uint8_t* rgb, int width, int height, std::ptrdiff_t rowStride, std::uint8_t* planes)
{
    const std::size_t pixels = std::size_t(width) * height;
    std::uint8_t* g = planes;
    std::uint8_t* b = planes + pixels;
    std::uint8_t* r = planes + 2 * pixels;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = rgb + std::ptrdiff_t(y) * rowStride;
        const std::size_t start = std::size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            r[start + x] = in[3 * x];
            g[start + x] = in[3 * x + 1];
            b[start + x] = in[3 * x + 2];
        }
    }
}
