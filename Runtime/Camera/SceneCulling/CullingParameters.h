// What the scene-culling filters read: the camera- or light-derived culling
// parameters, the index lists they narrow and the per-LOD-group records.
// Plain data; filled on the main thread, read-only while culling jobs run.
#pragma once

#include "Runtime/Base/Math/Geometry/Plane.h"
#include "Runtime/Base/Math/Geometry/PlaneCulling.h"
#include "Runtime/Base/Math/Geometry/Sphere.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector3f.h"

#include <cstdint>

constexpr int kCullingLayerCount = 32;
constexpr int kMaxCullingPlanes = 10;
constexpr int kMaxCullingPlaneGroups = (kMaxCullingPlanes + 3) / 4;

enum LayerCullMode : std::int32_t
{
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,
    kLayerCullSpherical = 2,
};

// Node indices narrowed in place; the array belongs to whoever made it.
struct IndexList
{
    std::int32_t* indices = nullptr;
    std::int32_t size = 0;
    std::int32_t reservedSize = 0;

    IndexList() = default;
    IndexList(std::int32_t* inIndices, std::int32_t inSize, std::int32_t inReserved)
        : indices(inIndices), size(inSize), reservedSize(inReserved)
    {
    }
    std::int32_t& operator[](int i) { return indices[i]; }
    std::int32_t operator[](int i) const { return indices[i]; }
};

// One level-of-detail group as seen by one camera: one byte of LOD-mask bits
// per LOD index and the fade per LOD index. A missing group has null arrays.
struct LODDataRecord
{
    const std::uint8_t* activeLODMask = nullptr;
    const float* lodFade = nullptr;
    std::int32_t lodFadeCount = 0;
};

struct CullingParameters
{
    bool isOrthographic = false;
    // Where level-of-detail screen sizes are measured from.
    Vector3f lodPosition;
    float lodFieldOfView = 0.0f;
    float orthoSize = 0.0f;
    std::int32_t cameraPixelHeight = 0;

    Plane cullingPlanes[kMaxCullingPlanes];
    std::int32_t cullingPlaneCount = 0;
    // The same planes four at a time, component-wise; the count is the plane
    // count rounded up to a multiple of 4 (the padding repeats a plane).
    PreparedPlaneGroup transposedPlanes[kMaxCullingPlaneGroups];
    std::int32_t transposedPlaneCount = 0;

    std::uint32_t cullingMask = 0;
    // Mode 1: the distance-plane offset per layer; mode 2: the radius per
    // layer. 0 never culls.
    float layerFarCullDistances[kCullingLayerCount] = {};
    std::int32_t layerCullMode = kLayerCullNone;
    // Normal of the per-layer distance plane (the far plane's).
    Vector3f layerCullPlaneNormal;

    Matrix4x4f worldToClipMatrix;
    Vector3f position;

    // Shadow casters: per-layer shadow distances (0 never culls), spherical
    // around `position` or against the plane (normal, distance + offset).
    float shadowCullDistances[kCullingLayerCount] = {};
    bool shadowCullSpherical = false;
    Vector3f shadowCullPlaneNormal;
    float shadowCullPlaneOffset = 0.0f;
    // A directional light's caster parameters: the direction toward the light.
    Vector3f lightDirection;
    // Called by every range job of a directional light's shadow-caster cull,
    // on a job worker, with the casters left in its range (indices into the
    // range's node list); it may narrow the list. Null: not called.
    void (*shadowCasterRangeCallback)(const CullingParameters& parameters, IndexList& casters,
                                      void* userData) = nullptr;
    void* shadowCasterRangeUserData = nullptr;

    // Copies up to kMaxCullingPlanes planes and builds their transposed form.
    void SetCullingPlanes(const Plane* planes, int count);
};

inline void CullingParameters::SetCullingPlanes(const Plane* planes, int count)
{
    if (count > kMaxCullingPlanes)
        count = kMaxCullingPlanes;
    if (count < 0)
        count = 0;
    for (int i = 0; i < count; ++i)
        cullingPlanes[i] = planes[i];
    cullingPlaneCount = count;
    transposedPlaneCount = TransposePlanes(cullingPlanes, count, transposedPlanes);
}

// What the shadow-caster filters test a node against besides the camera's
// parameters: the light's mask, whether lightmapped renderers are left out,
// and the light's volume (a sphere for point lights, six planes and the
// view-projection for spot lights).
struct ShadowCasterParameters
{
    const CullingParameters* cullingParameters = nullptr;
    std::uint32_t lightCullingMask = 0;
    bool excludeLightmapped = false;
    Sphere lightSphere;
    Plane spotPlanes[6];
    Matrix4x4f spotViewProjection;
};
