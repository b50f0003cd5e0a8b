#include "support/GlTestContext.h"

using OffscreenContext = GlTest;

TEST_F(OffscreenContext, PictureHasNoAlphaAndKeepsItsContents)
{
    openPicture(32, 16);
    GLint alphaBits = -1;
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    EXPECT_EQ(alphaBits, 0);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Destination alpha reads as 1 without alpha bits: GL_DST_ALPHA blending adds.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_DST_ALPHA);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 32, 0, 16, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(0, 1, 0, 0.5f);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(16, 0);
    glVertex2f(16, 16);
    glVertex2f(0, 16);
    glEnd();
    glDisable(GL_BLEND);
    auto left = pixel(4, 4);
    EXPECT_EQ(left[0], 255);
    EXPECT_NEAR(left[1], 128, 1);  // 0.5 x 1 on top of 0, the red kept at 1 x 1
    EXPECT_EQ(pixel(20, 4), (std::array<int, 3>{255, 0, 0}));
}

TEST_F(OffscreenContext, DiscardedDrawingReachesNoPixelAndLeavesTheStateAsItWas)
{
    openPicture(32, 16);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    GLint boxBefore[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, boxBefore);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 32, 0, 16, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    auto quad = [] {
        glColor3f(0, 1, 0);
        glBegin(GL_QUADS);
        glVertex2f(0, 0);
        glVertex2f(32, 0);
        glVertex2f(32, 16);
        glVertex2f(0, 16);
        glEnd();
    };
    surface.discardDrawing(true);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    quad();
    surface.discardDrawing(false);
    EXPECT_EQ(pixel(5, 5), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_FALSE);
    GLint boxAfter[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, boxAfter);
    EXPECT_EQ(std::vector<GLint>(boxAfter, boxAfter + 4), std::vector<GLint>(boxBefore, boxBefore + 4));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    quad();
    EXPECT_EQ(pixel(5, 5), (std::array<int, 3>{0, 255, 0}));
}
