#include "shell/TitlePicture.h"

#include <cmath>
#include <cstring>

namespace {
constexpr int kWidth = 300;
constexpr int kHeight = 163;

// Palette ranges: a night-blue background ramp, a gold ramp for the letters, a grey ramp
// for shadows and small text.
constexpr int kSkyFirst = 0;
constexpr int kSkyCount = 128;
constexpr int kGoldFirst = 128;
constexpr int kGoldCount = 64;
constexpr int kGreyFirst = 192;
constexpr int kGreyCount = 64;

// 5 x 7 glyphs, one row per string, '#' set.
struct Glyph {
    char letter;
    const char* rows[7];
};
const Glyph kGlyphs[] = {
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'_', {".....", ".....", ".....", ".....", ".....", ".....", "#####"}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'N', {"#...#", "##..#", "#.#.#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
};

const Glyph* glyphFor(char letter)
{
    for (const Glyph& g : kGlyphs) {
        if (g.letter == letter) return &g;
    }
    return nullptr;
}

void setPixel(IndexedImage& image, int x, int y, int index)
{
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    image.pixels[static_cast<std::size_t>(y) * image.width + x] = static_cast<std::uint8_t>(index);
}

int textWidth(const char* text, int scale) { return static_cast<int>(std::strlen(text)) * 6 * scale - scale; }

// Letters made of scale x scale cells; shade picks the palette index per row of cells.
template <typename Shade>
void drawText(IndexedImage& image, const char* text, int left, int top, int scale, Shade shade)
{
    for (int n = 0; text[n]; ++n) {
        const Glyph* g = glyphFor(text[n]);
        if (!g) continue;
        for (int row = 0; row < 7; ++row) {
            for (int col = 0; col < 5; ++col) {
                if (g->rows[row][col] != '#') continue;
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        int y = top + row * scale + dy;
                        setPixel(image, left + (n * 6 + col) * scale + dx, y, shade(y - top, 7 * scale));
                    }
                }
            }
        }
    }
}

void makePalette(IndexedImage& image)
{
    for (int i = 0; i < kSkyCount; ++i) {
        double t = i / double(kSkyCount - 1);
        image.palette[kSkyFirst + i][0] = static_cast<std::uint8_t>(10 + 70 * t);
        image.palette[kSkyFirst + i][1] = static_cast<std::uint8_t>(8 + 30 * t);
        image.palette[kSkyFirst + i][2] = static_cast<std::uint8_t>(40 + 150 * t);
    }
    for (int i = 0; i < kGoldCount; ++i) {
        double t = i / double(kGoldCount - 1);
        image.palette[kGoldFirst + i][0] = static_cast<std::uint8_t>(150 + 105 * t);
        image.palette[kGoldFirst + i][1] = static_cast<std::uint8_t>(70 + 170 * t);
        image.palette[kGoldFirst + i][2] = static_cast<std::uint8_t>(10 + 110 * t);
    }
    for (int i = 0; i < kGreyCount; ++i) {
        std::uint8_t v = static_cast<std::uint8_t>(i * 255 / (kGreyCount - 1));
        image.palette[kGreyFirst + i][0] = image.palette[kGreyFirst + i][1] = image.palette[kGreyFirst + i][2] = v;
    }
}

IndexedImage makeTitlePicture()
{
    IndexedImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.pixels.assign(static_cast<std::size_t>(kWidth) * kHeight, 0);
    makePalette(image);

    // Background: a glow around a point above the centre, fading to night blue.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            double dx = (x - 150) / 150.0;
            double dy = (y - 60) / 110.0;
            double glow = 1.0 - std::sqrt(dx * dx + dy * dy);
            if (glow < 0) glow = 0;
            int level = static_cast<int>(glow * (kSkyCount - 1));
            if (y % 4 == 3 && level > 8) level -= 8;  // faint scan lines
            setPixel(image, x, y, kSkyFirst + level);
        }
    }
    // A fixed field of stars from a small linear congruential sequence.
    unsigned seed = 110;
    for (int n = 0; n < 90; ++n) {
        seed = seed * 1103515245u + 12345u;
        int x = static_cast<int>((seed >> 8) % kWidth);
        seed = seed * 1103515245u + 12345u;
        int y = static_cast<int>((seed >> 8) % kHeight);
        setPixel(image, x, y, kGreyFirst + 40 + static_cast<int>((seed >> 20) % 24));
    }
    // A thin horizon line under the name.
    for (int x = 20; x < kWidth - 20; ++x) setPixel(image, x, 104, kGoldFirst + 40);

    const char* name = "DURVO_GL";
    int scale = 6;
    int left = (kWidth - textWidth(name, scale)) / 2;
    int top = 40;
    drawText(image, name, left + 3, top + 3, scale, [](int, int) { return kGreyFirst + 4; });
    drawText(image, name, left, top, scale, [](int row, int rows) { return kGoldFirst + kGoldCount - 1 - row * (kGoldCount - 1) / rows; });

    const char* subtitle = "3D ENGINE";
    int small = 2;
    drawText(image, subtitle, (kWidth - textWidth(subtitle, small)) / 2, 116, small,
             [](int, int) { return kGreyFirst + kGreyCount - 8; });
    return image;
}
}

const IndexedImage& titlePicture()
{
    static const IndexedImage picture = makeTitlePicture();
    return picture;
}
