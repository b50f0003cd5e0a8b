#include "overlays/DarkenOverlay.h"

#include "layers2d/ScreenSpace.h"
#include "platform/Gl.h"

DarkenOverlay::~DarkenOverlay() = default;

void DarkenOverlay::init(std::int32_t newScreenWidth, std::int32_t newScreenHeight)
{
    screenWidth = width = newScreenWidth;
    screenHeight = height = newScreenHeight;
    alpha = 0.3f;
}

void DarkenOverlay::setAlpha(float value)
{
    alpha = value;
}

void DarkenOverlay::draw() const
{
    glPushAttrib(GL_LIGHTING_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_TEXTURE_2D);
    glDepthMask(GL_FALSE);

    ScreenSpace::begin(screenWidth, screenHeight);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.0f, 0.0f, 0.0f, alpha);

    glBegin(GL_QUADS);
    glVertex3i(0, 0, 0);
    glVertex3i(width, 0, 0);
    glVertex3i(width, height, 0);
    glVertex3i(0, height, 0);
    glEnd();

    glDepthMask(GL_TRUE);
    glEnable(GL_FOG);
    glDisable(GL_BLEND);
    glPopMatrix();
    glEnable(GL_TEXTURE_2D);
    glPopAttrib();
}
