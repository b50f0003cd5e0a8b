#include "shell/DemoHandOff.h"

#include "platform/Gl.h"

void startUpSecondHalf() {}

void frameRoutine()
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void closingStep() {}
