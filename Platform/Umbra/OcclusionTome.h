// The occlusion layer behind the engine's occlusion module: the outside
// occlusion runtime has no Linux library, so this is our own small one.
//
// What works here:
//   [X] tomes of our own format (below), parsed defensively: every count and
//       length is checked against the block before use; anything else
//       (scenes baked for another runtime, damaged or truncated blocks) is
//       reported as invalid, so those scenes cull by frustum only
//   [X] a loaded tome is one contiguous block of exactly TomeSize bytes
//   [X] object count, object user IDs and bounds, portal count and user IDs,
//       cluster count
// What it cannot do:
//   [ ] real occlusion: the query keeps every object whose baked box is in
//       the view frustum (it hides nothing the frustum shows), and the box,
//       sphere, light and shadow-caster tests keep everything. A cull with
//       it equals the frustum-only cull.
//
// Tome format (little-endian, no padding):
//   "OVTM", uint32 version (1), uint32 object count, uint32 portal count,
//   uint32 cluster count; then per object int32 user ID, float min[3],
//   float max[3]; then per portal int32 user ID. Nothing may follow. At
//   most 2^24 objects and portals; at most one cluster per object.
//
// Threads: a loaded tome is read-only and may be read from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace OcclusionLayer
{
constexpr std::uint32_t kTomeVersion = 1;
constexpr std::size_t kTomeHeaderSize = 20;
constexpr std::size_t kTomeObjectSize = 28;
constexpr std::size_t kTomePortalSize = 4;

enum TomeStatus : int
{
    kTomeValid = 0,
    kTomeInvalid = 1,
};

struct Tome;

// A copy of the bytes when they form a valid tome, else null with the status.
Tome* LoadTome(const void* bytes, std::size_t size, TomeStatus& status);
void FreeTome(Tome* tome);

// The one block a tome is: its address and exact size.
const void* GetTomeBytes(const Tome* tome);
std::size_t GetTomeSize(const Tome* tome);

int GetObjectCount(const Tome* tome);
int GetPortalCount(const Tome* tome);
int GetClusterCount(const Tome* tome);
// Indices are checked: out of range gives -1.
std::int32_t GetObjectUserID(const Tome* tome, int object);
std::int32_t GetPortalUserID(const Tome* tome, int portal);
// False for an index out of range.
bool GetObjectBounds(const Tome* tome, int object, float min[3], float max[3]);

// The query: job `jobIndex` of `jobCount` writes the visible objects of its
// share to `indices` (room for the object count) and returns how many. An
// object is visible unless its box lies wholly behind one of the planes
// (four floats each: normal pointing inside, distance); nothing else hides it.
int QueryVisibleObjects(const Tome* tome, const float* planes, int planeCount, int jobIndex, int jobCount,
                        std::int32_t* indices);

// The box test against a query's result: nothing is hidden.
inline bool IsBoxVisible(const float* /*min*/, const float* /*max*/)
{
    return true;
}

// Builds a tome of our format into `out` (room for TomeByteSize bytes);
// used to bake test scenes and the sample.
std::size_t TomeByteSize(int objectCount, int portalCount);
void WriteTome(const std::int32_t* objectUserIDs, const float* objectBounds, int objectCount,
               const std::int32_t* portalUserIDs, int portalCount, int clusterCount, void* out);
} // namespace OcclusionLayer
