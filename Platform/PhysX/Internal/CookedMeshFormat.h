// The layer's cooked mesh form, written by PxCooking and read by PxPhysics.
// Every number is little-endian; floats are IEEE single precision.
//
// Header (12 bytes), both kinds:
//   0  4 bytes  magic: "OXCV" convex mesh, "OXTM" triangle mesh
//   4  u32      version (1)
//   8  u32      the cooking parameters' target platform (not read back)
// Triangle mesh, after the header:
//   u32 flags (bit 1: 16-bit indices), u32 vertex count V, u32 triangle
//   count T, f32 convex edge threshold; V x 3 f32 positions; 3T indices of
//   2 or 4 bytes; T x u32 remap (cooked triangle -> described triangle).
// Convex mesh, after the header:
//   u32 vertex count V (4..256), u32 polygon count P, u32 index count I;
//   V x 3 f32 positions; P polygons of 4 f32 plane (outward normal, d),
//   u16 vertex count, u16 index base; I x u8 vertex indices.
#pragma once

#include "Platform/PhysX/foundation/PxSimpleTypes.h"

namespace physx
{
namespace impl
{
constexpr char kCookedConvexMagic[4] = {'O', 'X', 'C', 'V'};
constexpr char kCookedTriangleMagic[4] = {'O', 'X', 'T', 'M'};
constexpr PxU32 kCookedMeshVersion = 1;
constexpr PxU32 kCookedTriangle16BitIndices = 1u << 1;
constexpr PxU32 kMaxConvexVertices = 256;
} // namespace impl
} // namespace physx
