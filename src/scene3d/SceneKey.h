#pragma once

#include <array>

// One animation key: the three triples of one frame. A track fills one triple of each key;
// triples no track fills are not used. A plain record (no virtual destructor), since key
// arrays are large and copied by value.
struct SceneKey {
    std::array<float, 3> position{};  // world units
    std::array<float, 3> rotation{};  // degrees added at this frame (objects)
    std::array<float, 3> scale{};     // factors (objects)
};
