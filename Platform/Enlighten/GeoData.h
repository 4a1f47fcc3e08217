// The kit's five precomputed data kinds, each a small little-endian format
// of our own (README.md gives the byte layouts), with their readers, writers
// and release routines. The memory of a read block comes from the kit's
// allocator and goes back through its release routine.
//
// Readers return null on short, truncated or inconsistent data and say why
// through `outError` when given one. Every count is bounded by the stream:
// arrays grow only as their bytes arrive, so a large count on a short stream
// fails without a large allocation. Writers return false once the stream
// reports a short write.
#pragma once

#include "Platform/Enlighten/GeoCore.h"

#include <cstdint>

namespace Enlighten
{
enum GeoReadError : std::uint32_t
{
    kGeoReadOK = 0,
    kGeoReadTruncated = 1, // the stream ended inside the block
    kGeoReadMagic = 2,     // not this kind
    kGeoReadVersion = 3,
    kGeoReadInconsistent = 4, // a count, size or value the block cannot hold
    kGeoReadMemory = 5,       // the kit's allocator gave null
};
const char* GeoReadErrorText(GeoReadError error);

// Limits of our own formats: a texture side, and any one array's length.
constexpr std::uint32_t kMaxGeoTextureSide = 4096;
constexpr std::uint32_t kMaxGeoElements = 1u << 24;

struct InputPoint
{
    float position[3];
    float normal[3]; // unit length (within 1e-3)
    float uv[2];     // output texture coordinates in [0, 1]
};

// The lit points of one system.
struct InputWorkspace
{
    Geo::GeoGuid systemId;
    std::uint32_t pointCount = 0;
    InputPoint* points = nullptr;
};

// How much of the sky each input point sees, in [0, 1].
struct ClusteredVisibility
{
    std::uint32_t pointCount = 0;
    float* skyVisibility = nullptr;
};

// The solver's data of one system: the output and albedo sizes and, per
// output texel, the input point that lights it (kNoInputPoint for none).
constexpr std::uint32_t kNoInputPoint = 0xFFFFFFFFu;
struct RadiosityCore
{
    Geo::GeoGuid systemId;
    std::uint32_t outputWidth = 0;
    std::uint32_t outputHeight = 0;
    std::uint32_t albedoWidth = 0;
    std::uint32_t albedoHeight = 0;
    std::uint32_t* texelPoints = nullptr; // outputWidth x outputHeight, rows top first
};

// Per albedo texel, the instance whose material covers it (kNoInstance none).
constexpr std::uint32_t kNoInstance = 0xFFFFFFFFu;
struct TextureAlbedoWorkspace
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t instanceCount = 0; // every texel's instance is below it
    std::uint32_t* texelInstances = nullptr;
};

// The probes of one probe set: a position and normal each (the normal is the
// direction the probe's own lighting is taken along).
struct ProbeSetCore
{
    Geo::GeoGuid probeSetId;
    std::uint32_t probeCount = 0;
    InputPoint* probes = nullptr; // uv unused, written 0
};

InputWorkspace* ReadInputWorkspace(Geo::IGeoStream& stream, GeoReadError* outError = nullptr);
ClusteredVisibility* ReadClusteredVisibility(Geo::IGeoStream& stream,
                                             GeoReadError* outError = nullptr);
RadiosityCore* ReadRadiosityCore(Geo::IGeoStream& stream, GeoReadError* outError = nullptr);
TextureAlbedoWorkspace* ReadTextureAlbedoWorkspace(Geo::IGeoStream& stream,
                                                   GeoReadError* outError = nullptr);
ProbeSetCore* ReadProbeSetCore(Geo::IGeoStream& stream, GeoReadError* outError = nullptr);

bool WriteInputWorkspace(Geo::IGeoStream& stream, const InputWorkspace& block);
bool WriteClusteredVisibility(Geo::IGeoStream& stream, const ClusteredVisibility& block);
bool WriteRadiosityCore(Geo::IGeoStream& stream, const RadiosityCore& block);
bool WriteTextureAlbedoWorkspace(Geo::IGeoStream& stream, const TextureAlbedoWorkspace& block);
bool WriteProbeSetCore(Geo::IGeoStream& stream, const ProbeSetCore& block);

// Null does nothing.
void ReleaseInputWorkspace(InputWorkspace* block);
void ReleaseClusteredVisibility(ClusteredVisibility* block);
void ReleaseRadiosityCore(RadiosityCore* block);
void ReleaseTextureAlbedoWorkspace(TextureAlbedoWorkspace* block);
void ReleaseProbeSetCore(ProbeSetCore* block);
} // namespace Enlighten
