#include "shell/ShellState.h"

#include <cstring>

int screenWidth = 0;
int screenHeight = 0;
int colorDepth = 16;
bool soundEnabled = true;
bool loopEnabled = false;
bool fullScreenRequest = true;
bool motionBlurRequest = false;
int resolutionChoice = 0;

unsigned char keyDown[256] = {};
bool windowActive = true;
int quitRequested = 0;

void resetShellState()
{
    screenWidth = screenHeight = 0;
    colorDepth = 16;
    soundEnabled = true;
    loopEnabled = false;
    fullScreenRequest = true;
    motionBlurRequest = false;
    resolutionChoice = 0;
    std::memset(keyDown, 0, sizeof keyDown);
    windowActive = true;
    quitRequested = 0;
}
