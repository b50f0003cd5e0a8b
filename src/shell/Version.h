#pragma once

// The version of the player, as the build gives it.
const char* durvoVersion();
