#pragma once

// Work that runs beside the drawing (a capture's conversion and writing threads, its
// encoder) and must not take the cores from it at the moment it needs them. Such work is
// scheduled as batch work: it gets every core that is free, as much as before, but waking
// it never preempts a running thread, so the drawing thread and the rasterizer's threads
// keep their cores until they wait.

// Marks the calling thread so; false where the system has no such class (nothing changes).
bool runAsBackgroundWork();
