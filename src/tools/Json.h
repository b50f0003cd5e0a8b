#pragma once

#include <cstdio>
#include <string>

// Small helpers for the tool's JSON output.
class Json {
public:
    virtual ~Json();

    static std::string quote(const std::string& text);
    // Shortest form that reads back to the same float.
    static std::string number(float value);
    static std::string vector3(const float* v);
};
