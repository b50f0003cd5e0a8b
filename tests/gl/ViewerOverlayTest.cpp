#include "viewer/ViewerOverlay.h"
#include "viewer/ViewerKeys.h"

#include "director/DemoDirector.h"
#include "platform/CRandom.h"
#include "platform/MusicOutput.h"
#include "platform/PerformanceCounter.h"
#include "support/GlTestContext.h"
#include "support/ZeroedDirector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
constexpr std::uint32_t kBytesPerSecond = 176400;
constexpr std::uint32_t kLength = 158 * kBytesPerSecond + 6;  // not whole sample frames

OverlayState sampleState(const std::uint32_t* marks, int markCount)
{
    OverlayState state{};
    state.position = kLength / 10;
    state.length = kLength;
    state.bytesPerSecond = kBytesPerSecond;
    state.lastMark = 3;
    state.lastEvent = 7;
    state.activeScene = 1;
    state.activeCamera = 2;
    state.step = 950;
    state.framesPerSecond = 59.9f;
    state.pacing = "music";
    state.paused = true;
    state.looping = false;
    state.hasSection = true;
    state.sectionStart = kLength / 10 * 9;  // given end first: the overlay orders them
    state.sectionEnd = kLength / 10 * 6;
    state.markPositions = marks;
    state.markCount = markCount;
    state.message = "escena/brain.h3d: counts do not fit the file";
    return state;
}

struct Rgb {
    int r, g, b;
};

class ViewerOverlayGl : public ::testing::Test {
protected:
    void TearDown() override
    {
        overlay.releaseTextures();
        surface.close();
    }
    void readWindow()
    {
        surface.windowSize(windowWidth, windowHeight);
        window.assign(std::size_t(windowWidth) * windowHeight * 3, 0);
        surface.readWindow(window.data());
    }
    // Row counted from the bottom of the window.
    Rgb at(int x, int row) const
    {
        const std::uint8_t* p = &window[(std::size_t(row) * windowWidth + x) * 3];
        return {p[0], p[1], p[2]};
    }
    void greyPicture()
    {
        glClearColor(0.5f, 0.5f, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    GlSurface surface;
    ViewerOverlay overlay;
    std::vector<std::uint8_t> window;
    int windowWidth = 0;
    int windowHeight = 0;
};

// A run of columns of one kind along a row of the bar.
struct ColumnRun {
    int first, last;
    int centre() const { return (first + last) / 2; }
};
}

// What a click does, for the smallest and the largest window: the strip across the bottom
// is the target, its left end is 0, its right end the length in whole sample frames, the
// middle half the length; every column gives a whole sample frame, never past the length.
TEST(ViewerOverlayBar, ClicksMapToWholeSampleFramesAlongTheBar)
{
    ViewerOverlay overlay;  // no font needed to take clicks
    struct Case {
        int x, y, w, h;
        bool hit;
        std::uint32_t position;
    };
    const std::uint32_t end = kLength / 4 * 4;
    const std::uint32_t half = kLength / 2 / 4 * 4;
    const Case cases[] = {
        {5, 399, 641, 400, true, 0},          // the bar's first column
        {0, 390, 641, 400, true, 0},          // beside it, in the margin
        {635, 390, 641, 400, true, end},      // the last column
        {640, 399, 641, 400, true, end},
        {320, 385, 641, 400, true, half},     // the middle column of 631
        {320, 379, 641, 400, true, half},     // the strip's top row
        {320, 378, 641, 400, false, 0},       // just above the strip
        {320, 200, 641, 400, false, 0},
        {-1, 399, 641, 400, false, 0},
        {641, 399, 641, 400, false, 0},
        {320, 400, 641, 400, false, 0},
        {5, 199, 320, 200, true, 0},
        {314, 199, 320, 200, true, end},
        {3809, 2159, 3840, 2160, true, end},
        {30, 2040, 3840, 2160, true, 0},
        {30, 2039, 3840, 2160, false, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t position = 12345;
        const bool hit = overlay.hitBar(c.x, c.y, c.w, c.h, kLength, position);
        EXPECT_EQ(hit, c.hit) << c.x << "," << c.y << " in " << c.w << "x" << c.h;
        if (hit && c.hit) {
            EXPECT_EQ(position, c.position) << c.x << "," << c.y << " in " << c.w << "x" << c.h;
        }
    }
    std::uint32_t position = 0;
    EXPECT_FALSE(overlay.hitBar(320, 399, 641, 400, 0, position)) << "no music, no bar";
    std::uint32_t previous = 0;
    for (int x = 0; x < 641; ++x) {
        ASSERT_TRUE(overlay.hitBar(x, 399, 641, 400, kLength, position));
        EXPECT_EQ(position % 4, 0u);
        EXPECT_LE(position, kLength);
        EXPECT_GE(position, previous);
        previous = position;
    }
}

// Over a grey picture in a window twice its size: the panel darkens the top left and holds
// light text and the message in its own colour; the bar shows the position, a tick per mark
// and the section where a click on them lands; the picture itself is left as it was, and a
// hidden overlay changes no pixel.
TEST_F(ViewerOverlayGl, DrawsPanelTextAndBarIntoTheWindowOnly)
{
    ASSERT_TRUE(surface.openOffscreen(320, 200, 641, 400));
    ASSERT_TRUE(overlay.init()) << "no sans font";
    const std::uint32_t marks[] = {kLength / 4, kLength / 2, kLength / 4 * 3, kLength + 100};
    const OverlayState state = sampleState(marks, 4);
    OverlayHook hook{&overlay, &state, false};

    greyPicture();
    surface.present(drawOverlayHook, &hook);
    readWindow();
    const std::vector<std::uint8_t> plain = window;
    hook.visible = true;
    surface.present(drawOverlayHook, &hook);
    readWindow();
    ASSERT_EQ(windowWidth, 641);
    ASSERT_EQ(windowHeight, 400);

    std::vector<std::uint8_t> picture(320 * 200 * 3);
    surface.readPicture(picture.data());
    EXPECT_TRUE(std::all_of(picture.begin(), picture.end(), [](std::uint8_t v) { return v == 128; }))
        << "the overlay went into the picture";

    // The text panel: dark, with light text and the orange message line.
    int dark = 0, light = 0, orange = 0, panelRight = 0;
    for (int row = 300; row < 400; ++row) {
        for (int x = 0; x < 640; ++x) {  // the last column is a black bar beside the picture
            const Rgb p = at(x, row);
            if (p.r < 60 && p.g < 60 && p.b < 60) {
                ++dark;
                panelRight = std::max(panelRight, x);
            }
            if (p.r > 200 && p.g > 200 && p.b > 200) ++light;
            if (p.r > 200 && p.b < 150) ++orange;
        }
    }
    EXPECT_GT(dark, 2000);
    EXPECT_GT(light, 300);
    EXPECT_GT(orange, 30);
    EXPECT_LT(panelRight, 500) << "the panel is as wide as its text";
    EXPECT_EQ(at(320, 200).r, 128) << "the middle of the picture stays clear";
    EXPECT_EQ(at(600, 300).r, 128);

    // The bar's middle row: the kinds of column from left to right.
    std::vector<ColumnRun> cursor, ticks;
    int sectionFirst = 1 << 30, sectionLast = -1, bluePast = -1;
    const int row = 10;
    for (int x = 0; x < 641; ++x) {
        const Rgb p = at(x, row);
        const int lo = std::min({p.r, p.g, p.b});
        const int hi = std::max({p.r, p.g, p.b});
        std::vector<ColumnRun>* kind = nullptr;
        if (lo >= 250) kind = &cursor;
        else if (lo >= 185 && hi - lo < 20) kind = &ticks;
        else if (p.r - p.b > 60 && p.r > 140) {
            sectionFirst = std::min(sectionFirst, x);
            sectionLast = x;
        } else if (p.b - p.r > 60) bluePast = x;
        if (!kind) continue;
        if (!kind->empty() && kind->back().last == x - 1) kind->back().last = x;
        else kind->push_back({x, x});
    }
    auto positionAt = [&](int x) {
        std::uint32_t position = 0;
        EXPECT_TRUE(overlay.hitBar(x, windowHeight - 1 - row, windowWidth, windowHeight, kLength, position));
        return double(position);
    };
    const double column = double(kLength) / 630.0;
    ASSERT_EQ(cursor.size(), 1u);
    EXPECT_NEAR(positionAt(cursor[0].centre()), kLength / 10, 2 * column);
    EXPECT_LT(bluePast, cursor[0].first) << "the played part ends at the position";
    ASSERT_EQ(ticks.size(), 3u) << "one tick per mark within the music";
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(positionAt(ticks[i].centre()), marks[i], 2 * column) << i;
    ASSERT_GE(sectionLast, 0);
    EXPECT_NEAR(positionAt(sectionFirst), kLength / 10 * 6, 2 * column);
    EXPECT_NEAR(positionAt(sectionLast), kLength / 10 * 9, 2 * column);

    hook.visible = false;
    surface.present(drawOverlayHook, &hook);
    readWindow();
    EXPECT_EQ(window, plain) << "a hidden overlay draws nothing";
}

// In the smallest window a long message wraps at spaces onto lines of its own.
TEST_F(ViewerOverlayGl, ALongMessageWrapsInTheSmallestWindow)
{
    ASSERT_TRUE(surface.openOffscreen(320, 200));
    ASSERT_TRUE(overlay.init());
    OverlayState state = sampleState(nullptr, 0);
    state.hasSection = false;
    state.message = "escena/canuto.h3d: the file ends inside object 3 of 12; keeping the scene that was loaded";
    OverlayHook hook{&overlay, &state, true};
    greyPicture();
    surface.present(drawOverlayHook, &hook);
    readWindow();
    int bands = 0;
    bool previous = false;
    for (int row = windowHeight - 1; row >= 0; --row) {
        bool orange = false;
        for (int x = 0; x < windowWidth && !orange; ++x) {
            const Rgb p = at(x, row);
            orange = p.r > 180 && p.b < 150;
        }
        if (orange && !previous) ++bands;
        previous = orange;
    }
    EXPECT_EQ(bands, 2) << "the message on two lines";
}

// The sync editor's link gets a line of its own, below the bar, beat and row line.
TEST_F(ViewerOverlayGl, TheEditorLinksStateIsALineOfThePanel)
{
    ASSERT_TRUE(surface.openOffscreen(640, 480));
    ASSERT_TRUE(overlay.init());
    auto panelRows = [&](const char* sync) {
        OverlayState state = sampleState(nullptr, 0);
        state.message = nullptr;
        std::snprintf(state.barBeat, sizeof state.barBeat, "17.2:3");
        state.row = 523;
        state.sync = sync;
        OverlayHook hook{&overlay, &state, true};
        greyPicture();
        surface.present(drawOverlayHook, &hook);
        readWindow();
        int rows = 0;
        for (int row = windowHeight - 1; row >= 0 && at(1, row).r < 100; --row) ++rows;
        return rows;
    };
    const int without = panelRows(nullptr);
    const int with = panelRows("editor connected");
    EXPECT_GT(with, without + 5) << "one more line";
    EXPECT_LT(with, without * 2);
}

// A message with a file's name beyond ASCII draws that name's letters, not question marks.
TEST_F(ViewerOverlayGl, AMessageInUtf8DrawsItsOwnLetters)
{
    ASSERT_TRUE(surface.openOffscreen(320, 200, 640, 400));
    ASSERT_TRUE(overlay.init());
    auto shown = [&](const char* message) {
        OverlayState state = sampleState(nullptr, 0);
        state.message = message;
        OverlayHook hook{&overlay, &state, true};
        greyPicture();
        surface.present(drawOverlayHook, &hook);
        readWindow();
        return window;
    };
    const std::vector<std::uint8_t> asked = shown("reload of escena/\xc3\xb1" "and\xc3\xba.h2d failed");
    EXPECT_NE(asked, shown("reload of escena/?and?.h2d failed"));
    EXPECT_EQ(shown("reload of escena/\xff" "and\xff.h2d failed"), shown("reload of escena/?and?.h2d failed"));
    overlay.releaseTextures();
}

// The key help from the smallest window to 4K: every row at a size that stays legible, inside
// the window with a margin, the panel centred; its rows light up in the keys' colour.
TEST_F(ViewerOverlayGl, KeyHelpFitsAndStaysLegibleFromTheSmallestWindowTo4K)
{
    struct Case {
        int width, height, smallest;
    };
    for (const Case c : {Case{320, 200, 8}, Case{640, 480, 14}, Case{3840, 2160, 48}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ASSERT_TRUE(surface.openOffscreen(320, 200, c.width, c.height));
        ASSERT_TRUE(overlay.init());
        OverlayState state = sampleState(nullptr, 0);
        OverlayHook hook{&overlay, &state, false, true};
        greyPicture();
        surface.present(drawOverlayHook, &hook);
        readWindow();
        EXPECT_GE(overlay.keyHelpSize(), c.smallest);
        int left = windowWidth, right = -1, top = -1, bottom = windowHeight, keyRows = 0;
        bool previous = false;
        for (int row = 0; row < windowHeight; ++row) {
            bool keysColour = false;
            for (int x = 0; x < windowWidth; ++x) {
                const Rgb p = at(x, row);
                // The panel darkens the grey picture; the black bars beside it are darker still.
                if (p.r > 12 && p.r < 60 && p.g > 12 && p.g < 60) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::max(top, row);
                    bottom = std::min(bottom, row);
                }
                keysColour = keysColour || (p.r > 200 && p.g > 170 && p.r - p.b > 60);
            }
            if (keysColour && !previous) ++keyRows;
            previous = keysColour;
        }
        EXPECT_GT(left, 0) << "the panel reaches the left edge";
        EXPECT_LT(right, windowWidth - 1) << "the panel reaches the right edge";
        EXPECT_GT(bottom, 0);
        EXPECT_LT(top, windowHeight - 1);
        EXPECT_NEAR(left, windowWidth - 1 - right, 2) << "centred";
        EXPECT_EQ(keyRows, keyRowCount()) << "a line of keys per row of the table";
        overlay.releaseTextures();
        surface.close();
    }
}

namespace {
// Every piece of GL state the overlay touches and more, as numbers.
std::vector<double> glStateNumbers(std::vector<std::string>& names)
{
    std::vector<double> values;
    names.clear();
    auto add = [&](const char* name, double v) {
        names.push_back(name);
        values.push_back(v);
    };
    const GLenum enables[] = {GL_DEPTH_TEST,      GL_LIGHTING,       GL_LIGHT0,          GL_FOG,
                              GL_CULL_FACE,       GL_TEXTURE_2D,     GL_TEXTURE_1D,      GL_TEXTURE_GEN_S,
                              GL_TEXTURE_GEN_T,   GL_TEXTURE_GEN_R,  GL_TEXTURE_GEN_Q,   GL_BLEND,
                              GL_ALPHA_TEST,      GL_SCISSOR_TEST,   GL_COLOR_MATERIAL,  GL_NORMALIZE,
                              GL_POLYGON_OFFSET_FILL, GL_POLYGON_SMOOTH, GL_POLYGON_STIPPLE, GL_COLOR_LOGIC_OP,
                              GL_CLIP_PLANE0,     GL_STENCIL_TEST,   GL_DITHER,          GL_LINE_SMOOTH};
    for (GLenum e : enables) add("enable", glIsEnabled(e));
    struct Query {
        const char* name;
        GLenum pname;
        int count;
    };
    const Query queries[] = {
        {"viewport", GL_VIEWPORT, 4},
        {"scissor box", GL_SCISSOR_BOX, 4},
        {"colour mask", GL_COLOR_WRITEMASK, 4},
        {"depth mask", GL_DEPTH_WRITEMASK, 1},
        {"depth func", GL_DEPTH_FUNC, 1},
        {"blend src", GL_BLEND_SRC, 1},
        {"blend dst", GL_BLEND_DST, 1},
        {"alpha func", GL_ALPHA_TEST_FUNC, 1},
        {"alpha ref", GL_ALPHA_TEST_REF, 1},
        {"matrix mode", GL_MATRIX_MODE, 1},
        {"projection", GL_PROJECTION_MATRIX, 16},
        {"modelview", GL_MODELVIEW_MATRIX, 16},
        {"texture matrix", GL_TEXTURE_MATRIX, 16},
        {"projection depth", GL_PROJECTION_STACK_DEPTH, 1},
        {"modelview depth", GL_MODELVIEW_STACK_DEPTH, 1},
        {"texture depth", GL_TEXTURE_STACK_DEPTH, 1},
        {"attrib depth", GL_ATTRIB_STACK_DEPTH, 1},
        {"client attrib depth", GL_CLIENT_ATTRIB_STACK_DEPTH, 1},
        {"texture binding", GL_TEXTURE_BINDING_2D, 1},
        {"current colour", GL_CURRENT_COLOR, 4},
        {"current texcoord", GL_CURRENT_TEXTURE_COORDS, 4},
        {"current normal", GL_CURRENT_NORMAL, 3},
        {"polygon mode", GL_POLYGON_MODE, 2},
        {"shade model", GL_SHADE_MODEL, 1},
        {"front face", GL_FRONT_FACE, 1},
        {"cull face mode", GL_CULL_FACE_MODE, 1},
        {"fog mode", GL_FOG_MODE, 1},
        {"fog start", GL_FOG_START, 1},
        {"fog end", GL_FOG_END, 1},
        {"fog colour", GL_FOG_COLOR, 4},
        {"light model ambient", GL_LIGHT_MODEL_AMBIENT, 4},
        {"clear colour", GL_COLOR_CLEAR_VALUE, 4},
        {"unpack alignment", GL_UNPACK_ALIGNMENT, 1},
        {"unpack row length", GL_UNPACK_ROW_LENGTH, 1},
        {"pack alignment", GL_PACK_ALIGNMENT, 1},
        {"draw buffer", GL_DRAW_BUFFER, 1},
        {"line width", GL_LINE_WIDTH, 1},
    };
    for (const Query& q : queries) {
        GLdouble v[16] = {};
        glGetDoublev(q.pname, v);
        for (int i = 0; i < q.count; ++i) add(q.name, v[i]);
    }
    GLint i = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &i);
    add("texture env mode", i);
    glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &i);
    add("texgen s mode", i);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &i);
    add("bound texture min filter", i);
    GLfloat light[4] = {};
    glGetLightfv(GL_LIGHT0, GL_POSITION, light);
    for (float v : light) add("light position", v);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, light);
    for (float v : light) add("material diffuse", v);
    add("error", glGetError());
    return values;
}

// A state of the kind the demo's passes leave: far from the defaults.
void demoLikeState(GLuint texture)
{
    glViewport(3, 4, 50, 40);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60, 1.3, 0.5, 90);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, -5);
    glRotatef(30, 0, 1, 0);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(2, 3, 1);
    const GLenum on[] = {GL_DEPTH_TEST, GL_LIGHTING, GL_LIGHT0, GL_FOG, GL_CULL_FACE, GL_TEXTURE_2D, GL_TEXTURE_GEN_S,
                         GL_TEXTURE_GEN_T, GL_ALPHA_TEST, GL_SCISSOR_TEST, GL_COLOR_MATERIAL, GL_NORMALIZE};
    for (GLenum e : on) glEnable(e);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glAlphaFunc(GL_GREATER, 0.25f);
    glScissor(1, 2, 30, 20);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glShadeModel(GL_FLAT);
    glFrontFace(GL_CW);
    glCullFace(GL_FRONT);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 2);
    glFogf(GL_FOG_END, 40);
    const GLfloat fog[4] = {0.1f, 0.2f, 0.3f, 1};
    glFogfv(GL_FOG_COLOR, fog);
    const GLfloat position[4] = {1, 2, 3, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glClearColor(0.2f, 0.1f, 0.4f, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
    glColor4f(0.3f, 0.2f, 0.1f, 0.5f);
    glTexCoord4f(0.25f, 0.5f, 0, 1);
    glNormal3f(0, 0, 1);
    glMatrixMode(GL_TEXTURE);
}
}

using ViewerOverlayState = GlTest;

// The overlay puts back everything it changes, on its first draw (which renders the atlas)
// and on later ones, at two window sizes; it does nothing at all before init.
TEST_F(ViewerOverlayState, DrawLeavesEveryGlStateAsItFoundIt)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    demoLikeState(texture);
    std::vector<std::string> names;
    const std::vector<double> before = glStateNumbers(names);

    const std::uint32_t marks[] = {kLength / 3, kLength / 2};
    const OverlayState state = sampleState(marks, 2);
    ViewerOverlay overlay;
    overlay.draw(state, 640, 400);  // before init: nothing
    ASSERT_TRUE(overlay.init());
    for (int size : {400, 400, 2160, 400}) {
        overlay.draw(state, size * 16 / 10, size);
        overlay.drawKeyHelp(size * 16 / 10, size);
        overlay.drawNotice("volume 90%", size * 16 / 10, size);
        std::vector<std::string> afterNames;
        const std::vector<double> after = glStateNumbers(afterNames);
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(after[i], before[i]) << names[i] << " after a draw at height " << size;
        }
    }
    glMatrixMode(GL_MODELVIEW);
    overlay.releaseTextures();
}

namespace {
// Stretches of the demo drawn and compared, in frames of 1/60 s: the start, the first
// scene switch with its flash, and a run of five events at 30.72 s. Between them the
// director only keeps time, so the test stays quick.
struct FrameSpan {
    int first, end;
};
constexpr FrameSpan kDrawnSpans[] = {{0, 20}, {915, 935}, {1840, 1860}};
constexpr int kDemoFrames = 1860;

bool drawnFrame(int frame)
{
    for (const FrameSpan& span : kDrawnSpans) {
        if (frame >= span.first && frame < span.end) return true;
    }
    return false;
}

// Frame hashes of the build's demo at 320 x 200, 60 frames a second of music, each drawn
// frame presented into a larger window with the overlay over it when withOverlay is set.
std::vector<std::uint64_t> demoFrameHashes(bool withOverlay)
{
    std::vector<std::uint64_t> hashes;
    GlSurface surface;
    if (!surface.openOffscreen(320, 200, 640, 400)) return hashes;
    PerformanceCounter::instance().useVirtual(60000000, 3);
    CRandom::instance().reset();
    MusicOutput output;
    output.setDriver(MusicOutput::Driver::Virtual);
    ZeroedDirector director;
    director->loadScriptMarks("escena/actions.bin");
    director->setup(320, 200);
    director->enableTrail();
    director->music.useOutput(output);
    director->startMusic("escena/ozone.mp3");
    const std::uint32_t marks[] = {100000, 2000000};
    OverlayState state = sampleState(marks, 2);
    ViewerOverlay overlay;
    OverlayHook hook{&overlay, &state, withOverlay && overlay.init()};
    std::vector<std::uint8_t> picture(320 * 200 * 3);
    for (int frame = 0; frame < kDemoFrames; ++frame) {
        output.advance(2940);
        PerformanceCounter::instance().advance(1000000);
        if (!drawnFrame(frame)) {
            director->handleEvents();
            director->checkMusicEnd();
            director->update();
            continue;
        }
        director->runFrame();
        surface.readPicture(picture.data());
        std::uint64_t hash = 1469598103934665603ull;
        for (std::uint8_t v : picture) hash = (hash ^ v) * 1099511628211ull;
        hashes.push_back(hash);
        state.position = director->lastFrame.position;
        state.step = frame;
        surface.present(drawOverlayHook, &hook);
    }
    overlay.releaseTextures();
    director->stopMusic();
    PerformanceCounter::instance().useSystem();
    return hashes;
}
}

// The real demo's passes rely on the state earlier passes leave: with the overlay drawn over
// every presented frame, every picture is the same as without it.
TEST(ViewerOverlayDemo, TheDemoDrawsTheSameFramesWithTheOverlayShown)
{
    const std::string data = DURVO_BUILD_DIR;
    if (!std::filesystem::exists(data + "/escena/actions.bin")) GTEST_SKIP() << "the build made no escena/";
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(data.c_str()), 0);
    const std::vector<std::uint64_t> plain = demoFrameHashes(false);
    const std::vector<std::uint64_t> shown = demoFrameHashes(true);
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_EQ(plain.size(), 60u);
    EXPECT_GT(std::set<std::uint64_t>(plain.begin(), plain.end()).size(), 40u) << "the spans show a moving demo";
    ASSERT_EQ(shown.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(shown[i], plain[i]) << "drawn frame " << i;
}
