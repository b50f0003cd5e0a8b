#pragma once

// SIGINT and SIGTERM, kept as a value that long work asks for between its steps (loading,
// a capture, the main loop's quit message), so that a stop signal ends the process promptly
// and cleanly. Crash signals give the display back before the process dies. Nothing here
// needs a display: programs without one (durvo-tool) ask the same question.

// Installs the handlers. `restore` (may be null) is what a crash, or a second stop signal
// while nothing takes messages, runs before the process ends: the display mode given back.
void installStopSignalHandlers(void (*restore)());

// The SIGINT or SIGTERM the process has been sent (0 for none).
int pendingStopSignal();

// While held, a second stop signal does not end the process: it is kept for
// repeatedStopSignal(), for work that must clean up after itself (a capture's temporaries).
void holdRepeatedStopSignals(bool hold);
int repeatedStopSignal();

// Sends this process SIGTERM when the process that started it ends, however it ends, so
// that a helper process (a capture's piece) is never left working for nobody.
void stopWithParent();
