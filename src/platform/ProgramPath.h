#pragma once

#include <string>

// The full path of the running program's file ("" when the system cannot say), and the
// folder that holds it (without a trailing separator).
std::string programPath();
std::string programFolder();
