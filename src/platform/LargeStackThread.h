#pragma once

#include <cstddef>
#include <functional>

// Runs work on a thread of its own with a stack of `stackBytes` and waits for it. For a
// library whose recursion follows its input (a model's node tree), so that a deep input
// needs address space, not luck. The stack is reserved, not committed: only the part the
// work touches costs memory. False when no such thread could be started (nothing ran).
bool runOnLargeStack(std::size_t stackBytes, const std::function<void()>& work);
