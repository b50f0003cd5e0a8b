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

namespace {
template <int P>
void toYuv420(const std::uint8_t* rgb, int width, int height, std::ptrdiff_t rowStride, std::uint8_t* yuv)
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
            const std::uint8_t* a = top + 2 * P * x;
            const std::uint8_t* b = bottom + 2 * P * x;
            yTop[2 * x] = luma(a);
            yTop[2 * x + 1] = luma(a + P);
            yBottom[2 * x] = luma(b);
            yBottom[2 * x + 1] = luma(b + P);
            // Sums of four: the shift grows by two to take their mean.
            const int r = a[0] + a[P] + b[0] + b[P];
            const int g = a[1] + a[P + 1] + b[1] + b[P + 1];
            const int bl = a[2] + a[P + 2] + b[2] + b[P + 2];
            u[x] = std::uint8_t(128 + ((kUr * r + kUg * g + kUb * bl + (1 << (kShift + 1))) >> (kShift + 2)));
            v[x] = std::uint8_t(128 + ((kVr * r + kVg * g + kVb * bl + (1 << (kShift + 1))) >> (kShift + 2)));
        }
    }
}

template <int P>
void toGbrp(const std::uint8_t* rgb, int width, int height, std::ptrdiff_t rowStride, std::uint8_t* planes)
{
    const std::size_t pixels = std::size_t(width) * height;
    std::uint8_t* g = planes;
    std::uint8_t* b = planes + pixels;
    std::uint8_t* r = planes + 2 * pixels;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = rgb + std::ptrdiff_t(y) * rowStride;
        const std::size_t start = std::size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            r[start + x] = in[P * x];
            g[start + x] = in[P * x + 1];
            b[start + x] = in[P * x + 2];
        }
    }
}
}

void rgbToYuv420Bt709(const std::uint8_t* rgb, int width, int height, std::ptrdiff_t rowStride, std::uint8_t* yuv,
                      int pixelBytes)
{
    if (pixelBytes == 4)
        toYuv420<4>(rgb, width, height, rowStride, yuv);
    else
        toYuv420<3>(rgb, width, height, rowStride, yuv);
}

void rgbToGbrp(const std::uint8_t* rgb, int width, int height, std::uint8_t* planes)
{
    rgbToGbrp(rgb, width, height, std::ptrdiff_t(width) * 3, planes);
}

void rgbToGbrp(const std::uint8_t* rgb, int width, int height, std::ptrdiff_t rowStride, std::uint8_t* planes,
               int pixelBytes)
{
    if (pixelBytes == 4)
        toGbrp<4>(rgb, width, height, rowStride, planes);
    else
        toGbrp<3>(rgb, width, height, rowStride, planes);
}
