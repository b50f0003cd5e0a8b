#include "scene3d/SceneFog.h"

#include "platform/Gl.h"

void SceneFog::enable()
{
    glEnable(GL_FOG);
    red = 0.3f;
    green = 0.3f;
    blue = 0.5f;
    const GLfloat colour[4] = {red, green, blue, 0.0f};
    glFogfv(GL_FOG_COLOR, colour);
}

void SceneFog::setRange(float start, float end)
{
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, start);
    glFogf(GL_FOG_END, end);
}
