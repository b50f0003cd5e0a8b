#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// How deep a model file nests, read before the import library sees it. The library's XML
// and JSON readers recurse once per element, and its glTF and Collada readers once per
// node: a file of a few megabytes can hold a hundred thousand levels, more than any stack.
// The check is one pass over the bytes with its own stack of containers (no recursion),
// for XML (Collada and the other XML formats), JSON (glTF) and binary glTF; other bytes
// pass untouched.
class ModelNesting {
public:
    // False with a reason when the text nests deeper than `textLimit` levels, or glTF's
    // node tree deeper than `nodeLimit`, or a glTF node has two parents or is its own ancestor.
    static bool check(const std::uint8_t* data, std::size_t size, int textLimit, int nodeLimit, std::string& why);
    // The same for a file (read whole only when it is XML or JSON).
    static bool checkFile(const std::string& path, int textLimit, int nodeLimit, std::string& why);
};
