#pragma once

#include "director/DemoDirector.h"

// The director lives in zeroed static storage in the program; tests give it the same start.
class ZeroedDirector {
public:
    ZeroedDirector();
    virtual ~ZeroedDirector();
    DemoDirector& operator*() { return *director; }
    DemoDirector* operator->() { return director; }

private:
    void* memory = nullptr;
    DemoDirector* director = nullptr;
};
