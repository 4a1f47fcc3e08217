/*
 * Maps a position and a surface normal to a 64-bit key and keeps one cached record per key in a
 * dense hash map. Insert and Find both go through GetCellKey, so they agree on the cell only when
 * called with the same cell size; the size itself is not part of the key. The map is built inside
 * the object's raw storage by the constructor, which also sets the empty key before anything can
 * be looked up.
 */
#include "Runtime/Base/Containers/ParticleCollisionCache.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Memory/StlAllocator.h"
#include "Runtime/Base/Strings/MurmurHash.h"

#include <sparsehash/dense_hash_map>

#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <utility>

namespace
{
struct CachedCell
{
    ParticleCollisionCellData data;
    int first;
    int second;
};
static_assert(sizeof(CachedCell) == 24, "the cached value is 24 bytes");

// The keys are Murmur hashes already: their upper half is the bucket hash.
struct CellKeyHash
{
    // The face code changes only the low three bits of a key, so the six faces of a cell share
    // this hash and are told apart by the comparison of the full key.
    std::size_t operator()(std::uint64_t key) const { return static_cast<std::size_t>(key >> 32); }
};

// The buckets come from label STL; the memory layer aligns every block to at
// least 16 bytes.
typedef google::dense_hash_map<std::uint64_t, CachedCell, CellKeyHash, std::equal_to<std::uint64_t>,
                               StlAllocator<std::pair<const std::uint64_t, CachedCell>, kMemSTL>>
    CellMap;

std::uint64_t HashCell(const std::int32_t cell[3])
{
    return MurmurHash64A(cell, 3 * sizeof(std::int32_t), kMurmurSeedCollisionCell);
}

// The empty key marks free buckets: the hash of the cell (2^31 - 1, 2^31 - 1,
// 2^31 - 1), which no float position reaches. There is no deleted key since
// the cache never erases: a deleted key would also make its cell uncacheable.
std::uint64_t EmptyKey()
{
    static const std::uint64_t s_EmptyKey = []
    {
        const std::int32_t cell[3] = {std::numeric_limits<std::int32_t>::max(),
                                      std::numeric_limits<std::int32_t>::max(),
                                      std::numeric_limits<std::int32_t>::max()};
        return HashCell(cell);
    }();
    return s_EmptyKey;
}

// floor(value) as an int32, false when it is out of range or not a number
// (a plain conversion would be undefined there).
bool FloorToCell(float value, std::int32_t& cell)
{
    const float floored = std::floor(value);
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
    // The upper bound is exclusive because 2^31 is exact as a float but does not fit an int32; the
    // largest float below it is 2147483520.
    if (!(floored >= -2147483648.0f && floored < 2147483648.0f))
        return false;
    cell = static_cast<std::int32_t>(floored);
    return true;
}
} // namespace

struct ParticleCollisionCache::Map
{
    CellMap cells;
};

ParticleCollisionCache::ParticleCollisionCache()
{
    static_assert(sizeof(Map) <= kMapStorageSize && alignof(Map) <= 16,
                  "the cell map must fit the storage reserved in the class");
    Map* map = ::new (static_cast<void*>(m_MapStorage)) Map();
    // dense_hash_map needs its empty key before the first insert or find, and no entry may ever
    // use that key.
    map->cells.set_empty_key(EmptyKey());
}

ParticleCollisionCache::~ParticleCollisionCache()
{
    GetMap().~Map();
}

ParticleCollisionCache::Map& ParticleCollisionCache::GetMap()
{
    // The storage is declared as bytes, so std::launder is needed to get a valid pointer to the
    // Map constructed there.
    return *std::launder(reinterpret_cast<Map*>(m_MapStorage));
}

const ParticleCollisionCache::Map& ParticleCollisionCache::GetMap() const
{
    return *std::launder(reinterpret_cast<const Map*>(m_MapStorage));
}

int ParticleCollisionCache::GetFaceCode(const Vector3f& normal)
{
    const float ax = std::fabs(normal.x);
    const float ay = std::fabs(normal.y);
    const float az = std::fabs(normal.z);
    // Ties go to x first, then to y: (1, -1, 0) gives 0 and (0, -2, 2) gives 3.
    if (ay <= ax && az <= ax)
        return normal.x > 0.0f ? 0 : 1;
    if (ay >= az)
        return normal.y > 0.0f ? 2 : 3;
    return normal.z > 0.0f ? 4 : 5;
}

bool ParticleCollisionCache::GetCellKey(const Vector3f& position, const Vector3f& normal,
                                        float cellSize, std::uint64_t& key)
{
    std::int32_t cell[3];
    // For cell size 0.5, position (1.2, 3.0, -0.1) is divided to (2.4, 1.5, -0.2) and gives cell
    // (2, 1, -1). Flooring, unlike truncation, keeps the cells on both sides of zero apart.
    if (!FloorToCell(position.x / cellSize, cell[0]) ||
        !FloorToCell(position.y / (4.0f * cellSize), cell[1]) ||
        !FloorToCell(position.z / cellSize, cell[2]))
        return false;
    const std::uint64_t candidate =
        HashCell(cell) ^ static_cast<std::uint64_t>(GetFaceCode(normal));
    // Storing under the empty key would break the map, so such a candidate is treated as having no
    // cell.
    if (candidate == EmptyKey())
        return false;
    key = candidate;
    return true;
}

bool ParticleCollisionCache::Insert(const Vector3f& position, const Vector3f& normal,
                                    const ParticleCollisionCellData& value, int first, int second,
                                    float cellSize)
{
    ORVIX_CHECK(cellSize > 0.0f, false,
                "ParticleCollisionCache::Insert: cell size %g is not positive", cellSize);
    std::uint64_t key;
    if (!GetCellKey(position, normal, cellSize, key))
        return false;
    const CachedCell cached = {value, first, second};
    std::pair<CellMap::iterator, bool> result = GetMap().cells.insert(std::make_pair(key, cached));
    // insert leaves an existing entry untouched and returns an iterator to it, so the new value
    // has to be assigned here.
    if (!result.second)
        result.first->second = cached;
    return true;
}

bool ParticleCollisionCache::Find(const Vector3f& position, const Vector3f& normal, float cellSize,
                                  ParticleCollisionCellData& value, int& first, int& second) const
{
    ORVIX_CHECK(cellSize > 0.0f, false,
                "ParticleCollisionCache::Find: cell size %g is not positive", cellSize);
    std::uint64_t key;
    if (!GetCellKey(position, normal, cellSize, key))
        return false;
    const CellMap& cells = GetMap().cells;
    CellMap::const_iterator found = cells.find(key);
    if (found == cells.end())
        return false;
    value = found->second.data;
    first = found->second.first;
    second = found->second.second;
    return true;
}

std::size_t ParticleCollisionCache::GetEntryCount() const
{
    return GetMap().cells.size();
}

std::size_t ParticleCollisionCache::GetBucketCount() const
{
    return GetMap().cells.bucket_count();
}
