/*
 * Keeps a track's keys in one vector sorted by row and interpolates between them. Edits and exact
 * lookups use the same binary search for the first key not before a row, so inserting there keeps
 * the order without sorting. Evaluation relies on that order and on unique rows, which keep the
 * divisor between neighbouring keys above zero.
 */
#include "timeline/SyncTrack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Indexed by the Interpolation value, so the order must match the enum.
const char* const names[4] = {"step", "linear", "smooth", "ramp"};

bool rowBefore(const SyncTrack::Key& key, std::uint32_t row) { return key.row < row; }
}

bool SyncTrack::setKey(const Key& key)
{
    auto at = std::lower_bound(keyList.begin(), keyList.end(), key.row, rowBefore);
    if (at != keyList.end() && at->row == key.row) {
        *at = key;
        return true;
    }
    // Tested after the replacement, so a full track still accepts changes to its existing keys.
    if (keyList.size() >= maxKeys) return false;
    keyList.insert(at, key);
    return true;
}

bool SyncTrack::deleteKey(std::uint32_t row)
{
    auto at = std::lower_bound(keyList.begin(), keyList.end(), row, rowBefore);
    if (at == keyList.end() || at->row != row) return false;
    keyList.erase(at);
    return true;
}

const SyncTrack::Key* SyncTrack::keyAt(std::uint32_t row) const
{
    auto at = std::lower_bound(keyList.begin(), keyList.end(), row, rowBefore);
    return at != keyList.end() && at->row == row ? &*at : nullptr;
}

float SyncTrack::valueAt(double row) const
{
    if (keyList.empty()) return 0.0f;
    // Negated so that a NaN row also returns here and never reaches the integer cast below.
    if (!(row > double(keyList.front().row))) return keyList.front().value;
    if (row >= double(keyList.back().row)) return keyList.back().value;
    // The last key at or before the row; the one after it exists since row < the last key's.
    const std::uint32_t whole = std::uint32_t(std::floor(row));
    auto next = std::upper_bound(keyList.begin(), keyList.end(), whole,
                                 [](std::uint32_t r, const Key& key) { return r < key.row; });
    const Key& a = *(next - 1);
    const Key& b = *next;
    // With keys 0 at row 0 and 4 at row 8, row 2 has t = 0.25: linear gives 1, smooth 0.625, ramp
    // 0.25.
    const double t = (row - double(a.row)) / double(b.row - a.row);
    double shaped = t;
    switch (a.interpolation) {
    case Interpolation::Step: return a.value;
    case Interpolation::Linear: break;
    case Interpolation::Smooth: shaped = t * t * (3.0 - 2.0 * t); break;
    case Interpolation::Ramp: shaped = t * t; break;
    }
    return float(double(a.value) + (double(b.value) - double(a.value)) * shaped);
}

const char* SyncTrack::interpolationName(Interpolation interpolation)
{
    const unsigned index = unsigned(interpolation);
    return index < 4 ? names[index] : "step";
}

bool SyncTrack::interpolationByName(const char* name, Interpolation& out)
{
    for (int i = 0; i < 4; ++i) {
        if (name && !std::strcmp(name, names[i])) {
            out = Interpolation(i);
            return true;
        }
    }
    return false;
}
