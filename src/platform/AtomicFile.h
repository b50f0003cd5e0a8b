#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writes a temporary file beside path and renames it over path, so that path holds either
// its old bytes or all of the new ones (a reader, or a watcher, never sees half a file).
// False, with the reason, leaving path untouched.
bool writeFileAtomically(const std::string& path, const std::uint8_t* data, std::size_t size, std::string& why);
