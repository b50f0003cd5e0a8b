#pragma once

#include <string>

// The file of the system's sans font as fontconfig resolves "sans" (empty when none).
std::string findSansFont();
