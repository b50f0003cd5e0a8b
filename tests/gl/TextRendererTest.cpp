#include "platform/TextRenderer.h"
#include "support/GlTestContext.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {
class TextRendererGl : public GlTest {
protected:
    void SetUp() override { openPicture(1000, 200); }

    // Draws white text at a baseline on black and returns the picture.
    std::vector<std::uint8_t> drawWhite(const char* line, int x, int y, int maxX = 0)
    {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 1000, 0, 200, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, 1);
        drawnTo = text.drawText(line, x, y, maxX);
        return readAll();
    }
    static bool lit(const std::vector<std::uint8_t>& rgb, int x, int y) { return rgb[(std::size_t(y) * 1000 + x) * 3] > 96; }

    TextRenderer text;
    int drawnTo = 0;
};
}

// At the overlay's smallest and largest sizes the glyphs land inside the line's box, fill
// most of the width the layout gives them, and the ten digits are ten different pictures.
TEST_F(TextRendererGl, SmallAndLargeSizesDrawDistinctGlyphsInsideTheirBox)
{
    ASSERT_TRUE(text.init()) << "no sans font";
    const int smallest = TextRenderer::pixelSizeForWindow(320, 200);
    const int largest = TextRenderer::pixelSizeForWindow(3840, 2160);
    EXPECT_EQ(smallest, 10);
    EXPECT_GE(largest, 48);
    int previousWidth = 0;
    for (int size : {smallest, largest}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(text.prepare(size));
        EXPECT_EQ(text.pixelSize(), size);
        EXPECT_GE(text.lineHeight(), text.ascent() + text.descent());
        const char* digits = "0123456789";
        const int x0 = 10;
        const int baseline = 40;
        const int width = text.textWidth(digits);
        EXPECT_GE(width, size * 5) << "about 0.6 em per digit";
        EXPECT_LE(width, size * 8);
        std::vector<std::uint8_t> rgb = drawWhite(digits, x0, baseline);

        int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 1000; ++x) {
                if (!lit(rgb, x, y)) continue;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
        ASSERT_GE(maxX, 0) << "no glyph pixels";
        EXPECT_GE(minX, x0 - 1);
        EXPECT_LE(maxX, x0 + width);
        EXPECT_GE(maxX - minX + 1, width * 8 / 10);
        EXPECT_GE(minY, baseline - text.descent());
        EXPECT_LE(maxY, baseline + text.ascent());
        EXPECT_GE(maxY - minY + 1, size * 6 / 10) << "digits stand about 0.7 em tall";

        // Each digit in its own advance: all ten bitmaps differ.
        std::set<std::vector<bool>> pictures;
        int pen = x0;
        for (const char* c = digits; *c; ++c) {
            const char one[2] = {*c, 0};
            const int advance = text.textWidth(one);
            std::vector<bool> cell;
            for (int y = baseline - text.descent(); y < baseline + text.ascent(); ++y) {
                for (int x = pen; x < pen + advance; ++x) cell.push_back(lit(rgb, x, y));
            }
            pictures.insert(cell);
            pen += advance;
        }
        EXPECT_EQ(pictures.size(), 10u);
        EXPECT_GT(width, previousWidth);
        previousWidth = width;
    }
    // Back to the first size: the atlas is kept, not rendered again.
    ASSERT_TRUE(text.prepare(smallest));
    EXPECT_EQ(text.pixelSize(), smallest);
    text.releaseTextures();
    EXPECT_EQ(text.pixelSize(), 0);
}

TEST_F(TextRendererGl, DrawingStopsBeforeTheLimit)
{
    ASSERT_TRUE(text.init());
    ASSERT_TRUE(text.prepare(20));
    const int limit = 10 + text.textWidth("WWW") + 1;
    std::vector<std::uint8_t> rgb = drawWhite("WWWWWWWWWW", 10, 50, limit);
    EXPECT_EQ(drawnTo, 10 + text.textWidth("WWW"));
    int lastLit = -1;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 1000; ++x) {
            if (lit(rgb, x, y)) lastLit = std::max(lastLit, x);
        }
    }
    EXPECT_GT(lastLit, 10 + text.textWidth("WW"));
    EXPECT_LE(lastLit, limit);
}

// UTF-8: a character beyond ASCII draws its own glyph once required, not '?'; bytes that are
// not UTF-8 (and characters the font lacks) draw as '?'; a fit never cuts a character.
TEST_F(TextRendererGl, Utf8CharactersDrawTheirOwnGlyphsAndBadBytesDrawAsQuestionMarks)
{
    ASSERT_TRUE(text.init());
    const char* names = "escena/\xc3\xb1" "and\xc3\xba.h2d \xd0\x96 \xce\xa9";  // ñandú, Zhe, Omega
    text.require(names);
    ASSERT_TRUE(text.prepare(24));
    auto picture = [&](const char* line) {
        std::vector<std::uint8_t> rgb = drawWhite(line, 10, 50);
        return std::vector<std::uint8_t>(rgb.begin(), rgb.begin() + 1000 * 3 * 100);
    };
    const std::vector<std::uint8_t> question = picture("?");
    for (const char* one : {"\xc3\xb1", "\xc3\xba", "\xd0\x96", "\xce\xa9"}) {
        EXPECT_NE(picture(one), question) << "drawn as '?'";
        EXPECT_NE(picture(one), picture(" ")) << "drawn blank";
    }
    struct Bad {
        const char* bytes;
        int marks;  // question marks it draws as
    };
    const Bad bads[] = {
        {"\xff", 1},                // never in UTF-8
        {"\x80", 1},                // a stray continuation byte
        {"\xc0\xaf", 2},            // an overlong '/'
        {"\xed\xa0\x80", 3},        // a surrogate
        {"\xe2\x82", 2},            // cut off
        {"\xf4\x90\x80\x80", 4},    // past U+10FFFF
        {"\xe4\xb8\xad", 1},        // a character never required (or not in the font)
    };
    for (const Bad& bad : bads) {
        EXPECT_EQ(text.textWidth(bad.bytes), bad.marks * text.textWidth("?")) << bad.bytes;
        if (bad.marks == 1) {
            EXPECT_EQ(picture(bad.bytes), question);
        }
    }
    // Fitting is by whole characters: never the first byte of two.
    const char* word = "\xc3\xb1\xc3\xb1\xc3\xb1";
    const int one = text.textWidth("\xc3\xb1");
    EXPECT_EQ(text.fitLength(word, one * 2), 4);
    EXPECT_EQ(text.fitLength(word, one * 2 + one / 2), 4);
    EXPECT_EQ(text.fitLength(word, one * 3), 6);
    // Requiring what is there already renders nothing again.
    text.require("\xc3\xb1");
    EXPECT_EQ(text.pixelSize(), 24);
}

TEST_F(TextRendererGl, NoFontMeansNoTextAndNoCrash)
{
    TestDir dir;
    writeBytes(dir.file("broken.ttf"), {0, 1, 0, 0, 9, 9, 9, 9});
    for (const std::string& file : {dir.file("missing.ttf"), dir.file("broken.ttf")}) {
        TextRenderer none;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(none.init(file.c_str())) << file;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot open the font"), std::string::npos);
        EXPECT_FALSE(none.isReady());
        EXPECT_FALSE(none.prepare(12));
        EXPECT_EQ(none.textWidth("abc"), 0);
        EXPECT_EQ(none.drawText("abc", 5, 5), 5);
        none.releaseTextures();
    }
}
