/*
 * Checks, copies, reads and writes occlusion tomes, and answers visibility queries by testing
 * object boxes against planes. A loaded tome stays in its serialized form: the Tome pointer is the
 * address of the copied bytes, and the accessors decode fields from it on demand. LoadTome does
 * the structural checks once, and the accessors rely on them, checking only for a null tome or an
 * index out of range. WriteTome lays out the same format that LoadTome accepts.
 */
#include "Platform/Umbra/OcclusionTome.h"

#include "Runtime/Base/Memory/Memory.h"

#include <cstring>

namespace OcclusionLayer
{
namespace
{
constexpr char kTomeMagic[4] = {'O', 'V', 'T', 'M'};
// Far above any baked scene; keeps the size arithmetic small.
constexpr std::uint32_t kMaxTomeCount = 1u << 24;

// Assembling the value from single bytes makes it independent of the host's byte order and lets p
// have any alignment. Bytes 01 02 00 00 give 513.
std::uint32_t ReadU32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void WriteU32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

float ReadF32(const std::uint8_t* p)
{
    const std::uint32_t bits = ReadU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

const std::uint8_t* BlockOf(const Tome* tome)
{
    return reinterpret_cast<const std::uint8_t*>(tome);
}

// Does no range check, so callers compare the index with the object count first. Object 2 starts
// at byte 20 + 28 * 2 = 76.
const std::uint8_t* ObjectRecord(const Tome* tome, int object)
{
    return BlockOf(tome) + kTomeHeaderSize + kTomeObjectSize * std::size_t(object);
}
} // namespace

Tome* LoadTome(const void* bytes, std::size_t size, TomeStatus& status)
{
    // Set before the checks so that each early return, a failed allocation included, reports the
    // tome as invalid.
    status = kTomeInvalid;
    if (bytes == nullptr || size < kTomeHeaderSize)
        return nullptr;
    const std::uint8_t* in = static_cast<const std::uint8_t*>(bytes);
    if (std::memcmp(in, kTomeMagic, sizeof(kTomeMagic)) != 0 || ReadU32(in + 4) != kTomeVersion)
        return nullptr;
    // The counts stay unsigned until they are checked: one with its top bit set fails the limit
    // instead of turning into a negative int.
    const std::uint32_t objects = ReadU32(in + 8);
    const std::uint32_t portals = ReadU32(in + 12);
    const std::uint32_t clusters = ReadU32(in + 16);
    // No bytes back the cluster count, and visibilities allocate by it:
    // a cluster holds at least one object.
    if (objects > kMaxTomeCount || portals > kMaxTomeCount || clusters > objects)
        return nullptr;
    // Exact: a tome is one block of this many bytes and nothing after it.
    if (size != TomeByteSize(int(objects), int(portals)))
        return nullptr;
    void* block = MemoryAllocate(size, kMemCulling, 16, __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    // The tome is an independent copy, so the caller's bytes need not outlive this call. FreeTome
    // releases it under the same memory label.
    std::memcpy(block, bytes, size);
    status = kTomeValid;
    return static_cast<Tome*>(block);
}

void FreeTome(Tome* tome)
{
    if (tome != nullptr)
        MemoryFree(tome, kMemCulling);
}

const void* GetTomeBytes(const Tome* tome)
{
    return tome;
}

std::size_t GetTomeSize(const Tome* tome)
{
    // Recomputed from the stored counts. It equals the allocated size because LoadTome accepts no
    // other.
    return tome == nullptr ? 0 : TomeByteSize(GetObjectCount(tome), GetPortalCount(tome));
}

int GetObjectCount(const Tome* tome)
{
    return tome == nullptr ? 0 : int(ReadU32(BlockOf(tome) + 8));
}

int GetPortalCount(const Tome* tome)
{
    return tome == nullptr ? 0 : int(ReadU32(BlockOf(tome) + 12));
}

int GetClusterCount(const Tome* tome)
{
    return tome == nullptr ? 0 : int(ReadU32(BlockOf(tome) + 16));
}

std::int32_t GetObjectUserID(const Tome* tome, int object)
{
    // A null tome counts 0 objects, so this check also keeps ObjectRecord from being reached with
    // null.
    if (object < 0 || object >= GetObjectCount(tome))
        return -1;
    return std::int32_t(ReadU32(ObjectRecord(tome, object)));
}

std::int32_t GetPortalUserID(const Tome* tome, int portal)
{
    if (portal < 0 || portal >= GetPortalCount(tome))
        return -1;
    // Portal records follow the last object record: with 2 objects, portal 1 is at 20 + 56 + 4 =
    // 80.
    const std::uint8_t* record = BlockOf(tome) + kTomeHeaderSize +
                                 kTomeObjectSize * std::size_t(GetObjectCount(tome)) +
                                 kTomePortalSize * std::size_t(portal);
    return std::int32_t(ReadU32(record));
}

bool GetObjectBounds(const Tome* tome, int object, float min[3], float max[3])
{
    if (object < 0 || object >= GetObjectCount(tome))
        return false;
    // Skips the user ID; min takes the next 12 bytes and max the 12 after them.
    const std::uint8_t* record = ObjectRecord(tome, object) + 4;
    for (int a = 0; a < 3; ++a)
    {
        min[a] = ReadF32(record + 4 * a);
        max[a] = ReadF32(record + 12 + 4 * a);
    }
    return true;
}

int QueryVisibleObjects(const Tome* tome, const float* planes, int planeCount, int jobIndex, int jobCount,
                        std::int32_t* indices)
{
    const int count = GetObjectCount(tome);
    if (jobCount < 1 || jobIndex < 0 || jobIndex >= jobCount || indices == nullptr)
        return 0;
    // Neighbouring jobs share a boundary, so the shares cover each object exactly once: 10 objects
    // in 3 jobs give 0-3, 3-6 and 6-10, ends excluded. The product is 64-bit because 2^24 objects
    // times job 128 already exceeds an int.
    const int first = int(std::int64_t(count) * jobIndex / jobCount);
    const int end = int(std::int64_t(count) * (jobIndex + 1) / jobCount);
    int visible = 0;
    for (int i = first; i < end; ++i)
    {
        float min[3], max[3];
        GetObjectBounds(tome, i, min, max);
        bool inside = true;
        for (int p = 0; p < planeCount && inside; ++p)
        {
            const float* plane = planes + 4 * p;
            float distance = plane[3];
            for (int a = 0; a < 3; ++a)
            {
                const float centre = 0.5f * (min[a] + max[a]);
                const float extent = 0.5f * (max[a] - min[a]);
                // Adding the extent times the absolute normal gives the distance of the box corner
                // farthest along the normal. For plane (1, 0, 0, -5), x from 2 to 6 gives -5 + 4 +
                // 2 = 1 and stays, while 2 to 4 gives -5 + 3 + 1 = -1 and is dropped.
                distance += plane[a] * centre + (plane[a] < 0.0f ? -plane[a] : plane[a]) * extent;
            }
            inside = distance >= 0.0f;
        }
        if (inside)
            indices[visible++] = i;
    }
    return visible;
}

std::size_t TomeByteSize(int objectCount, int portalCount)
{
    return kTomeHeaderSize + kTomeObjectSize * std::size_t(objectCount) +
           kTomePortalSize * std::size_t(portalCount);
}

// Checks nothing: a cluster count above the object count is written as given, and LoadTome then
// refuses the result. Bounds are six floats per object, min before max.
void WriteTome(const std::int32_t* objectUserIDs, const float* objectBounds, int objectCount,
               const std::int32_t* portalUserIDs, int portalCount, int clusterCount, void* out)
{
    std::uint8_t* p = static_cast<std::uint8_t*>(out);
    std::memcpy(p, kTomeMagic, sizeof(kTomeMagic));
    WriteU32(p + 4, kTomeVersion);
    WriteU32(p + 8, std::uint32_t(objectCount));
    WriteU32(p + 12, std::uint32_t(portalCount));
    WriteU32(p + 16, std::uint32_t(clusterCount));
    p += kTomeHeaderSize;
    for (int i = 0; i < objectCount; ++i)
    {
        WriteU32(p, std::uint32_t(objectUserIDs[i]));
        for (int f = 0; f < 6; ++f)
        {
            std::uint32_t bits;
            std::memcpy(&bits, objectBounds + 6 * i + f, sizeof(bits));
            WriteU32(p + 4 + 4 * f, bits);
        }
        p += kTomeObjectSize;
    }
    // Here p has moved past the last object record, where the portal IDs begin.
    for (int i = 0; i < portalCount; ++i)
        WriteU32(p + 4 * i, std::uint32_t(portalUserIDs[i]));
}
} // namespace OcclusionLayer
