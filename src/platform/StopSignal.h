#pragma once

// The SIGINT or SIGTERM the process has been sent (0 for none); DisplayWindow installs the
// handlers. Loading runs before any message loop could see the signal, so long work asks
// here between its steps and gives up, letting the signal end the process promptly.
int pendingStopSignal();

// Sends this process SIGTERM when the process that started it ends, however it ends, so
// that a helper process (a capture's piece) is never left working for nobody.
void stopWithParent();
