#pragma once

#include "shell/PlayerOptions.h"

#include <cstdio>

// The command line of the player. Each option is one entry of a table (name, value name,
// help, the runs that take it, handler); handlers store into the options record. Without
// arguments the player behaves as it always did: the setup dialog first.
struct CommandLineOutcome {
    bool run = true;   // false: the process ends now with exitCode
    int exitCode = 0;
};

// Parses argv into a fresh `options`. --help and --version print to out; a bad option or
// value, or an option the run it names does not take, prints one line to err and gives exit
// code 2; warnings go to err.
CommandLineOutcome parseCommandLine(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
                                    PlayerOptions& options);

// Whether `run` takes the option `name` ("--fps"); false for a name that is no option.
bool optionTakenBy(const char* name, PlayerRun run);

// What a run is called in the player's messages ("a capture").
const char* playerRunName(PlayerRun run);

// The start-up choices the command line gives, written where the dialog and the demo read
// them (screenWidth, screenHeight: the mode; resolutionChoice, fullScreenRequest,
// loopEnabled).
void applyStartUpOptions(const PlayerOptions& options);

// The size of the picture drawn, once the mode is chosen (screenWidth x screenHeight): the
// --resolution given when it is none of the six modes or --mode names the mode, else the
// mode's own size.
void pictureSizeOf(const PlayerOptions& options, int& width, int& height);

// Parses "WxH" with both sides in 1..16384.
bool parseResolution(const char* text, int& width, int& height);

// The index of WxH among the dialog's six modes; -1 for another size.
int resolutionModeOf(int width, int height);
