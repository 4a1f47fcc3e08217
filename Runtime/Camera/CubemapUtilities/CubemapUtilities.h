// GPU redraws of cube render textures, face by face and mip by mip:
// CubemapBlend mixes two cubemaps into a third, CubemapConvolve fills a
// cube's mip chain with ever blurrier copies of its top level so that
// rougher reflections can sample lower levels. Both draw full-screen quads
// with the hidden "Hidden/CubeBlend", "Hidden/CubeCopy" and "Hidden/CubeBlur"
// shaders, whose materials are made on first use and kept for the process.
// The reflection probes call them. Main thread.
#pragma once

#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"

#include <cstdint>
#include <vector>

class ChannelAssigns;
class GfxDevice;
class RenderTexture;
class Texture;
namespace Orvix
{
class Material;
}

// Corner directions c0..c3 of each face (+X, -X, +Y, -Y, +Z, -Z); the fifth
// entry of a face is zero and unused.
extern const float kCubeFaceCorners[6][5][3];

// The first depth of every operation, 1 - 1/65536; a convolution steps it
// down by 1/65536 per face drawn.
constexpr float kCubeFaceFirstDepth = 0.99998474f;
constexpr float kCubeFaceDepthStep = 1.0f / 65536.0f;

// What one operation's draws share: the current material with the channels
// of its pass 0, the per-draw values and the device.
struct CubeDrawState
{
    explicit CubeDrawState(GfxDevice& drawDevice) : device(drawDevice) {}

    // A different material becomes current and its pass 0 is set up.
    void SetMaterial(Orvix::Material* newMaterial);

    Orvix::Material* material = nullptr;
    const ChannelAssigns* channels = nullptr;
    ShaderPropertyBlock properties;
    GfxDevice& device;
};

// Binds the face's mip level of target, applies and empties the state's
// property block and draws one quad at depth z whose texture coordinates
// are the face's corner directions.
void DrawCubeFace(GfxDevice& device, CubeDrawState& state, RenderTexture* target, int mipLevel, int face,
                  float z);

// Mixes a and b into every face and level of target: lerp(a, b, factor),
// the factor clamped to 0..1. 1 on success, 0 without the blend shader.
int CubemapBlend(Texture* a, Texture* b, RenderTexture* target, float factor);

// Blurs the levels firstLevel..lastLevel (lastLevel < 0: to the end) of
// source, using scratch (the same size) for the odd levels; see the plan
// below. -1 for a null texture or a missing shader (nothing drawn), else
// the plan's result.
int CubemapConvolve(RenderTexture* source, RenderTexture* scratch, bool preCopyDone, int faceMask, int firstLevel,
                    int lastLevel, bool finalPass);

// One face draw of a convolution.
struct CubeConvolveDraw
{
    // CubeCopy, else CubeBlur.
    bool copy = true;
    // Reads the scratch texture ("_MainTex"), else the source.
    bool readsScratch = false;
    // Draws into the scratch texture, else into the source.
    bool drawsScratch = false;
    int targetLevel = 0;
    int face = 0;
    // "_Level": the level read (a blur's lower neighbour, a copy's level,
    // or the final pass's fractional sample level).
    float sampleLevel = 0.0f;
    // Blur draws only: "_Texel" (half a texel of the target level's face, in
    // face coordinates 0..1, doubling per level).
    float texel = 0.0f;
    float depth = kCubeFaceFirstDepth;
};

// The whole convolution of a cube of size S decided before anything is
// drawn: a blur pass over the levels (even levels end up in the source, odd
// ones in the scratch), then either the gather pass (odd levels copied back
// into the source) or, once the 1 x 1 level is reached and the final pass
// is asked for, the final pass (the whole chain copied into the scratch,
// which turns trilinear, and every level redrawn from it at a roughness
// sample level).
struct CubeConvolvePlan
{
    std::vector<CubeConvolveDraw> draws;
    // Index of the first draw that samples the trilinear scratch texture
    // (draws.size() when there is no final pass).
    std::size_t trilinearFrom = 0;
    bool finalPass = false;
    // 1: the chain is complete.
    int result = 0;
};
CubeConvolvePlan PlanCubemapConvolve(int size, bool sameTextures, bool preCopyDone, int faceMask, int firstLevel,
                                     int lastLevel, bool finalPass);

// The final pass's sample level for level m of a chain of levelCount levels
// over a top level of size S, in single precision.
float CubeConvolveSampleLevel(int size, int level, int levelCount);
