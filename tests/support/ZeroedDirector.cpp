#include "support/ZeroedDirector.h"

#include <cstdlib>
#include <cstring>
#include <new>

ZeroedDirector::ZeroedDirector()
{
    const std::size_t size =
        (sizeof(DemoDirector) + alignof(DemoDirector) - 1) / alignof(DemoDirector) * alignof(DemoDirector);
    memory = std::aligned_alloc(alignof(DemoDirector), size);
    std::memset(memory, 0, size);
    director = new (memory) DemoDirector;
}

ZeroedDirector::~ZeroedDirector()
{
    director->~DemoDirector();
    std::free(memory);
}
