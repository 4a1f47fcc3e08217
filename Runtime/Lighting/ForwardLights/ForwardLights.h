// Per-object light selection for the forward and vertex-lit passes: which of
// a camera's visible lights light one object (a main directional light,
// per-pixel lights, up to four vertex lights, the rest folded into spherical
// harmonics, faded at both cut-offs), and how a chosen light is written into
// the built-in shader state. Main thread, or the thread recording the pass.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/SphericalHarmonics/SphericalHarmonicsL2.h"
#include "Runtime/Lighting/RendererLightLists/RendererLightLists.h"

#include <cstdint>

class BaseRenderer;
class GfxDevice;
class GlobalShaderState;
struct GfxRectInt;
class Light;
struct VertexLightData;
struct VisibleLight;
class VisibleLightList;

enum ObjectLightingFlags : std::uint32_t
{
    kObjectLightmapped = 1u << 0,
    kObjectVertexLitFallback = 1u << 1,
    kObjectNoPixelLights = 1u << 2,
    kObjectProbeTetrahedraAvailable = 1u << 3,
    kObjectProbesAvailable = 1u << 4,
};

// What the pass knows of the object beyond its light list.
struct ObjectLightingContext
{
    std::uint32_t flags = 0;
    // The quality level's pixel light count.
    int pixelLightLimit = 0;
    // The render settings' ambient probe.
    SphericalHarmonicsL2 ambientSH;
};

// The object being lit: its renderer (layer, probe usage, lightmap indices,
// probe hint), world bounds, and whether faded off-screen lights are left out.
struct ForwardLightsNode
{
    BaseRenderer* renderer = nullptr;
    AABB worldBounds;
    bool skipOffScreenLights = false;
};

// One object's lights, followed in its buffer by pixelLightCount then
// vertexLightCount VisibleLight pointers.
struct ForwardLightsBlock
{
    SphericalHarmonicsL2 sh;
    const VisibleLight* mainLight = nullptr;
    std::int32_t pixelLightCount = 0;
    std::int32_t vertexLightCount = 0;
    // Weights of the last per-pixel and last vertex light (1: none).
    float lastPixelLightFade = 1.0f;
    float lastVertexLightFade = 1.0f;

    const VisibleLight* const* GetLights() const
    {
        return reinterpret_cast<const VisibleLight* const*>(this + 1);
    }
};

// Appends one block for the object to buffer; returns its byte offset there.
std::size_t BuildForwardLightsBlock(dynamic_array<std::uint8_t>& buffer,
                                    const RendererLightEntry* lights, int count,
                                    const VisibleLightList& visibleLights,
                                    const ForwardLightsNode& node,
                                    const ObjectLightingContext& context);
// Appends min(count, 8) as a 32-bit count and that many VisibleLight
// pointers, the object's first lights (the vertex-lit pass).
void AppendVertexLitLights(dynamic_array<std::uint8_t>& buffer, const RendererLightEntry* lights,
                           int count, const VisibleLightList& visibleLights);
// Folds one light, times weight, into sh as seen from the node's bounds.
void AddLightToSH(const ForwardLightsNode& node, const VisibleLight& light,
                  SphericalHarmonicsL2& sh, float weight);

// Shader values of the forward base pass and of one additive light pass.
void SetupForwardBaseLights(const ForwardLightsBlock& block);
void SetupForwardAddLight(const Light& light, float fade);
// "_LightColor0" = final colour x fade, and "_LightTexture0" when the light
// has a light texture.
void SetLightColorAndTexture(const Light& light, float fade);
// The light's keyword alone among the five light keywords.
void SetLightKeyword(const Light& light);
// The light keywords of a pass lit by no light: all cleared.
void SetNoLightKeywords(GlobalShaderState& state);

// The eight-light arrays of vertex lighting for the first min(count, 8)
// lights (recomputing their dirty vertex-light blocks), faded.
void SetupVertexLights(int count, const VisibleLight* const* lights);
void SetVertexLightParams(int count, const VertexLightData* records);

// The scissor rectangle of a per-pixel light pass: the normalised screen
// rectangle in the viewport (x, y, width, height), offset by its origin
// unless relative, rounded to pixels.
void SetLightScissorRect(const Rectf& screenRect, const int viewport[4], bool relative,
                         GfxDevice& device);
// The pixel rectangle when enable, else no scissor.
void SetOrDisableScissor(bool enable, const GfxRectInt& rect, GfxDevice& device);
