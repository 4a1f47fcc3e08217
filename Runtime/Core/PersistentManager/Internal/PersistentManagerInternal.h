// Shared by the persistent manager's source files: constants and the sorted
// file maps' insertion.
#pragma once

#include "Runtime/Core/Objects/Classes/ClassIDs.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

enum : int
{
    kAfterLoadFromFile = 3,
    kThreadedLoadMode = 1,
};

// Files opened by the manager read through blocks of this size.
constexpr std::size_t kPersistentFileCacheBlockSize = 7168;

// Inserts (key, value) keeping the map sorted by key; an existing key keeps
// its first value.
inline void InsertIntoFileMap(std::vector<std::pair<std::int32_t, std::int32_t>>& map,
                              std::int32_t key, std::int32_t value)
{
    const auto position =
        std::lower_bound(map.begin(), map.end(), key,
                         [](const std::pair<std::int32_t, std::int32_t>& entry, std::int32_t wanted)
                         { return entry.first < wanted; });
    if (position != map.end() && position->first == key)
        return;
    map.insert(position, {key, value});
}
