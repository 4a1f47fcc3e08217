// The candidate shape pairs of a scene: what the filter shader decided for
// each and whether it touched at the end of the last step. Entries live while
// the broad phase keeps their shapes' bounds together; the step compares
// each entry's touch with the previous step's to report found, persists and
// lost. Used by the stepping thread during a step and by the calling thread
// between steps.
#pragma once

#include "Platform/PhysX/Internal/LayerMemory.h"
#include "Platform/PhysX/PxFiltering.h"

#include <unordered_map>

class btPersistentManifold;

namespace physx
{
namespace impl
{
class ShapeImpl;

struct ShapePair
{
    // shapes[0] has the smaller id.
    ShapeImpl* shapes[2];
    PxPairFlags flags;
    // The shapes' filter stamps when the shader last saw the pair.
    PxU32 stamps[2];
    // The step that last found the pair a candidate.
    PxU32 lastSeenStep;
    // Dropped by the shader (eKILL or eSUPPRESS).
    bool suppressed;
    // One shape is a trigger: touch at distance 0, no response.
    bool trigger;
    // Touching at the end of the last step that looked at it.
    bool touching;
    // This step: contacts were generated (false while both actors sleep).
    bool processed;
    // This step: a point lies within the touch distance.
    bool touchingNow;
    // This step: the solver worked on the pair.
    bool solved;
};

// A manifold of the simulation library and the pair it belongs to, this step.
struct PairManifold
{
    PxU32 pairIndex;
    btPersistentManifold* manifold;
    // The manifold's first body is the pair's shapes[1].
    bool swapped;
};

class PairTable
{
public:
    // The entry of the two shapes, or null.
    ShapePair* Find(const ShapeImpl& a, const ShapeImpl& b);
    // The entry, made when missing; created tells which. Addresses stay valid
    // until the next Add or Erase.
    ShapePair& FindOrAdd(ShapeImpl& a, ShapeImpl& b, bool& created);
    PxU32 IndexOf(const ShapePair& pair) const
    {
        return static_cast<PxU32>(&pair - m_Pairs.data());
    }
    // Swaps the last entry into the slot; loops over indices stay valid when
    // they revisit the slot.
    void EraseAt(PxU32 index);
    void Clear();

    PxU32 Size() const { return static_cast<PxU32>(m_Pairs.size()); }
    ShapePair& At(PxU32 index) { return m_Pairs[index]; }

private:
    struct Key
    {
        PxU64 low, high;
        bool operator==(const Key& other) const { return low == other.low && high == other.high; }
    };
    struct KeyHash
    {
        std::size_t operator()(const Key& key) const
        {
            PxU64 h = key.low * 0x9E3779B97F4A7C15ull ^ (key.high + 0x632BE59BD9B4E019ull);
            h ^= h >> 29;
            return static_cast<std::size_t>(h * 0xBF58476D1CE4E5B9ull);
        }
    };
    static Key KeyOf(const ShapeImpl& a, const ShapeImpl& b);

    Vector<ShapePair> m_Pairs;
    std::unordered_map<Key, PxU32, KeyHash, std::equal_to<Key>, Allocator<std::pair<const Key, PxU32>>>
        m_Index;
};
} // namespace impl
} // namespace physx
