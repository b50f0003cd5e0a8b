#pragma once

#include <cstdint>
#include <vector>

class DemoDirector;

// Everything of the director that its frames change, and nothing it loaded, as the
// director's own list of its frame state gives it (DemoDirector::visitFrameState), kept as
// the bytes of those fields in the list's order. Taking one sizes its buffer once;
// restoring one allocates nothing. A snapshot fits the director it was taken from as long
// as its scenes are not loaded again.
class DirectorSnapshot {
public:
    DirectorSnapshot();
    virtual ~DirectorSnapshot();

    void take(const DemoDirector& director);
    // False, and the director left as it was, when the snapshot does not fit it (scenes of
    // another size: never the case between two loads).
    bool restore(DemoDirector& director) const;

    // The reference frame the state is the state after (-1: before the first), and the
    // virtual counter's reading then.
    long frame = -1;
    std::int64_t counter = 0;
    bool ended = false;

private:
    std::vector<unsigned char> bytes;
};
