// The fixed-width scalar names every public header of the layer uses.
#pragma once

#include <cstdint>

namespace physx
{
typedef std::int64_t PxI64;
typedef std::uint64_t PxU64;
typedef std::int32_t PxI32;
typedef std::uint32_t PxU32;
typedef std::int16_t PxI16;
typedef std::uint16_t PxU16;
typedef std::int8_t PxI8;
typedef std::uint8_t PxU8;
typedef float PxF32;
typedef double PxF64;
typedef float PxReal;
} // namespace physx

// The largest finite float.
#define PX_MAX_F32 3.4028234663852885981170418348452e+38F
