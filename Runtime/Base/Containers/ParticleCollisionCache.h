// The cache in which particle world collision keeps what it found per cell of
// space and surface direction. A cell is (floor(x / s), floor(y / 4s),
// floor(z / s)) for cell size s (cells are four times taller than wide); its
// key is the cell's hash combined with the face code of the normal. The cache
// only grows (at most half of its buckets in use) and is never emptied before
// it is destroyed. One thread at a time.
#pragma once

#include "Runtime/Base/Math/Vector3f.h"

#include <cstddef>
#include <cstdint>

// The 16 bytes the particle system caches per cell; their meaning is its own.
struct ParticleCollisionCellData
{
    float values[4];
};

class ParticleCollisionCache
{
public:
    ParticleCollisionCache();
    ~ParticleCollisionCache();
    ParticleCollisionCache(const ParticleCollisionCache&) = delete;
    ParticleCollisionCache& operator=(const ParticleCollisionCache&) = delete;

    // Adds or replaces the cell's entry; true when it is stored. A position
    // whose cell lies outside the 32-bit cell grid (or is not a number) has no
    // cell and is never stored; a cell size that is not positive is reported.
    bool Insert(const Vector3f& position, const Vector3f& normal,
                const ParticleCollisionCellData& value, int first, int second, float cellSize);
    // True when the cell has an entry; the outputs are written only then.
    bool Find(const Vector3f& position, const Vector3f& normal, float cellSize,
              ParticleCollisionCellData& value, int& first, int& second) const;

    std::size_t GetEntryCount() const;
    std::size_t GetBucketCount() const;

    // 0 (+x) or 1 (-x) when |x| is largest, else 2 (+y) or 3 (-y) when
    // |y| >= |z|, else 4 (+z) or 5 (-z). Zero components count as negative.
    static int GetFaceCode(const Vector3f& normal);
    // The key of the cell holding position, for the given normal; false when
    // the position has no cell (see Insert) or the key is the map's empty key.
    static bool GetCellKey(const Vector3f& position, const Vector3f& normal, float cellSize,
                           std::uint64_t& key);

private:
    struct Map;
    Map& GetMap();
    const Map& GetMap() const;

    // The hash map itself, kept in place so that its library stays out of this
    // header; the source file checks that it fits.
    static constexpr std::size_t kMapStorageSize = 128;
    alignas(16) unsigned char m_MapStorage[kMapStorageSize];
};
