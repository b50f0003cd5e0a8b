#include "viewer/DirectorSnapshot.h"

#include "director/DemoDirector.h"

#include <cstring>
#include <type_traits>

namespace {
// The visitors of the director's frame state: every field is a plain value or an array of
// them, copied as its bytes.
struct SizeCount {
    std::size_t total = 0;
    template <class Field> void operator()(const Field&)
    {
        static_assert(std::is_trivially_copyable_v<Field>);
        total += sizeof(Field);
    }
};

struct Writer {
    unsigned char* at;
    template <class Field> void operator()(const Field& field)
    {
        std::memcpy(at, &field, sizeof(Field));
        at += sizeof(Field);
    }
};

struct Reader {
    const unsigned char* at;
    template <class Field> void operator()(Field& field)
    {
        std::memcpy(&field, at, sizeof(Field));
        at += sizeof(Field);
    }
};

std::size_t stateSize(const DemoDirector& director)
{
    SizeCount count;
    DemoDirector::visitFrameState(director, count);
    return count.total;
}
}

DirectorSnapshot::DirectorSnapshot() = default;

DirectorSnapshot::~DirectorSnapshot() = default;

void DirectorSnapshot::take(const DemoDirector& director)
{
    bytes.resize(stateSize(director));
    Writer writer{bytes.data()};
    DemoDirector::visitFrameState(director, writer);
}

bool DirectorSnapshot::restore(DemoDirector& director) const
{
    if (bytes.empty() || stateSize(director) != bytes.size()) return false;
    Reader reader{bytes.data()};
    DemoDirector::visitFrameState(director, reader);
    return true;
}
