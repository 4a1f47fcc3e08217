// The albedo and emission of a GI system's renderers in the system's own UV
// space: the renderers' materials' meta pass drawn into a pooled target with
// the real-time lightmap UVs as positions, read back, and post-processed
// (dilation into empty texels, 2 x 2 downsampling) into RGBA8 texels. Main
// thread only: it drives the graphics device.
#pragma once

#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <cstddef>
#include <cstdint>

class ImageReference;
class Image;
namespace Orvix
{
class Material;
}

// One renderer of the system, 36 bytes as the GI runtime hands them over.
// The chunk values only matter for terrain chunks, which are never drawn here.
struct GIRendererDrawRecord
{
    std::int32_t rendererInstanceID;
    Vector4f scaleOffset;
    float chunkScale[2];
    float chunkOffset[2];
};
static_assert(sizeof(GIRendererDrawRecord) == 36, "the GI runtime's record layout");

enum GIMetaPassKind
{
    kGIMetaPassAlbedo = 0,
    kGIMetaPassEmission = 1
};

// Meta flag bits given by the caller (1 for albedo, 2 or 6 for emission).
enum : std::uint32_t
{
    kGIMetaAlbedo = 1u << 0,
    kGIMetaEmissionRealtime = 1u << 1,
    kGIMetaEmissionBaked = 1u << 2,
    kGIMetaVertexUV1 = 1u << 3
};

// The destination receives (width >> steps) x (height >> steps) RGBA8 texels
// when postProcess is set, else width x height texels as read back; it is
// untouched on failure. The ID map, when given, holds one value per texel.
bool RenderAlbedoForGI(int width, int height, const GIRendererDrawRecord* records,
                       std::size_t count, std::uint8_t* destination, int downsampleSteps,
                       int dilationPasses, std::uint32_t metaFlags, bool postProcess,
                       const std::uint32_t* idMap);
bool RenderEmissionForGI(int width, int height, const GIRendererDrawRecord* records,
                         std::size_t count, std::uint8_t* destination, int downsampleSteps,
                         int dilationPasses, std::uint32_t metaFlags, bool postProcess,
                         const std::uint32_t* idMap);

// Draws the records' renderers into a pooled target of width x height and
// reads it back into output as RGBA8 (the device's ARGB texels rotated).
bool RenderMetaPassToImage(int kind, int width, int height, const GIRendererDrawRecord* records,
                           std::size_t count, std::uint32_t metaFlags, Image& output);
// Sets the meta properties, then draws each record's mesh renderer with its
// materials' meta passes (the default material's where one has none).
void DrawRenderersWithMetaPass(std::uint32_t metaFlags, const GIRendererDrawRecord* records,
                               std::size_t count, int kind);
// Sets only the five global meta properties (what DrawRenderersWithMetaPass
// does first).
void SetMetaPassProperties(std::uint32_t metaFlags, int kind);
// The last "META" pass of the material's active subshader, or -1.
int GetMetaPassIndex(Orvix::Material& material);

// Whether an emission pass draws a material of these lightmap flags.
bool IsRealtimeEmissive(std::uint32_t lightmapFlags);
bool IsBakedEmissive(std::uint32_t lightmapFlags);
bool IsEmissionDrawn(std::uint32_t metaFlags, std::uint32_t lightmapFlags);

// Dilation passes then downsampling steps over an RGBA8 image, the result
// written to destination ((w >> steps) x (h >> steps) texels).
void PostProcessGIImage(const ImageReference& image, int downsampleSteps, int dilationPasses,
                        std::uint8_t* destination, const std::uint32_t* idMap);
// One dilation pass and one 2 x 2 downsampling of tightly packed RGBA8 texels.
void DilateGIImage(const std::uint8_t* current, std::uint8_t* output, int width, int height,
                   const std::uint32_t* idMap);
void DownsampleGIImage(std::uint8_t* texels, int width, int height);
