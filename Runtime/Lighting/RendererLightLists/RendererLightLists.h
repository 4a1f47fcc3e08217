// Per-renderer light lists: after a camera's culling, for every visible
// renderer the active lights that touch it, most important first. Jobs over
// ranges of renderers build them; one combine step writes the shared entries
// array and its offsets. Also the light-against-bounds test of the forward
// passes.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Geometry/Plane.h"
#include "Runtime/Base/Math/Geometry/Sphere.h"

#include <cstdint>

class VisibleLightList;
struct JobWaitHandle;
struct VisibleRendererList;

// One light of a renderer's list: its index in the camera's active (visible)
// light list and its importance for the renderer.
struct RendererLightEntry
{
    std::int32_t lightIndex;
    float importance;
};

// One camera's lists. The lights of visible renderer i are
// lights[offsets[i]] up to lights[offsets[i + 1]]; no offsets at all when no
// lists were built (no renderer or no light).
struct RendererLightLists
{
    dynamic_array<RendererLightEntry> lights{kMemShadow};
    dynamic_array<std::uint32_t> offsets{kMemShadow};
};

// Importance added by a light's render mode: automatic 0, important +1000,
// not important -1000.
float GetLightRenderModeBonus(int renderMode);

// Schedules the lists of every visible renderer against the active lights
// (their five consecutive groups: directional, spot, point, off-screen spot,
// off-screen point) into outLights and outOffsets, and sets each renderer's
// offScreenLights flag. renderingPath: 0 vertex-lit, 1 forward, 2 deferred
// lighting, 3 deferred shading; in the deferred paths only renderers that
// the deferred passes cannot light get lists. Main thread; the renderers,
// the lights and both outputs must stay untouched until the fence is waited
// for. Nothing is scheduled, and nothing written, without renderers or
// lights.
void BuildRendererLightLists(JobWaitHandle& fence, int renderingPath, VisibleRendererList& visibleRenderers,
                             const VisibleLightList& activeLights, dynamic_array<RendererLightEntry>& outLights,
                             dynamic_array<std::uint32_t>& outOffsets);

// What a forward pass knows of a light's reach: for directional lights one
// plane, for the others a sphere with its squared radius.
struct LightCullInfo
{
    bool hasSphere = false;
    Plane plane;
    Sphere sphere;
    float sqrRadius = 0.0f;
};

// Without a sphere: false only when the box lies wholly behind the plane.
// With one: true when the box centre lies within the sphere, else the
// box-sphere test.
bool LightTouchesBounds(const LightCullInfo& info, const AABB& bounds);
