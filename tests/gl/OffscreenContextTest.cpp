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

