#include "shell/Version.h"

const char* durvoVersion() { return DURVO_VERSION; }
