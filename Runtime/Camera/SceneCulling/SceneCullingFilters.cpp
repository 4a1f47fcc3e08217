/*
 * Narrows lists of node indices to what a camera or a light's shadows need. The range filters
 * start a list from a span of nodes or bounds, and the index filters then shrink it in place,
 * keeping its order, so they can be chained. The per-node tests for layer, level of detail,
 * distance and shadow casting are shared by several filters. Apart from the installed occlusion
 * filter, which is held in an atomic, the functions work only on what they are passed.
 */
#include "Runtime/Camera/SceneCulling/SceneCullingFilters.h"

#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Geometry/Intersection.h"
#include "Runtime/Camera/RendererScene/BaseRenderer.h"
#include "Runtime/Camera/RendererScene/SceneNode.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"

#include <atomic>

namespace
{
// Null means that no occlusion filter is installed. The release store and acquire load let a
// thread that sees the pointer also see what was written before it was installed.
std::atomic<OcclusionIndexListFilter> s_OcclusionFilter{nullptr};

// The mask keeps the shift within 0 to 31, as a shift by 32 or more is undefined: layer 33 gives
// bit 1. The per-layer distance lookups wrap in the same way.
inline std::uint32_t LayerBit(int layer)
{
    return 1u << (static_cast<std::uint32_t>(layer) & 31u);
}

inline float SquaredDistance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return Dot(d, d);
}

// Keeps list entries for which keep(index) holds, in order.
template <class Keep> void CompactIndices(IndexList& list, Keep keep)
{
    // The write position never passes the read position, so no unread entry is overwritten. If 7
    // is rejected from 4, 7, 9, the list becomes 4, 9 with size 2.
    int kept = 0;
    for (int j = 0; j < list.size; ++j)
    {
        const std::int32_t index = list.indices[j];
        if (keep(index))
            list.indices[kept++] = index;
    }
    list.size = kept;
}

// Outside the plane (normal, distance) means wholly behind it.
inline bool IsInsideSinglePlane(const AABB& bounds, const Vector3f& normal, float distance)
{
    const Plane plane(normal, distance);
    return IntersectAABBPlanes(bounds, &plane, 1);
}
} // namespace

// The renderer pointer is compared but never followed, so a node waiting for removal can be tested
// even if its renderer is gone. A node with a LOD mask is hidden when there is no LOD data for it.
bool IsNodeVisibleByLayerAndLOD(const SceneNode& node, const CullingParameters& parameters,
                                const LODDataRecord* lodData, int lodDataCount)
{
    if ((parameters.cullingMask & LayerBit(node.layer)) == 0)
        return false;
    if (node.renderer == nullptr || node.pendingRemoval != 0)
        return false;
    if (node.lodMask == 0)
        return true;
    if (lodData == nullptr || node.lodDataIndex >= lodDataCount)
        return false;
    // A group newer than the camera's results has no mask yet: nothing of it shows.
    const LODDataRecord& record = lodData[node.lodDataIndex];
    // The index is checked against the record's count before the mask byte is read. A node mask of
    // 2 against an active mask of 3 shares a bit and shows; against 1 it does not.
    return record.activeLODMask != nullptr && node.lodGroupIndex < record.lodFadeCount &&
           (node.lodMask & record.activeLODMask[node.lodGroupIndex]) != 0;
}

// The two modes measure differently: spherical looks at the box's centre, so a large box reaching
// into the radius can still be dropped, while planar keeps a box until it is wholly behind the
// plane.
bool IsNodeInLayerDistance(const SceneNode& node, const AABB& bounds, const CullingParameters& parameters)
{
    const float distance = parameters.layerFarCullDistances[static_cast<std::uint32_t>(node.layer) & 31u];
    if (distance == 0.0f)
        return true;
    switch (parameters.layerCullMode)
    {
    case kLayerCullSpherical:
        // Comparing squares avoids a root: with a radius of 50, a centre 60 away gives 3600
        // against 2500 and is dropped.
        return SquaredDistance(bounds.m_Center, parameters.position) <= distance * distance;
    case kLayerCullPlanar:
        return IsInsideSinglePlane(bounds, parameters.layerCullPlaneNormal, distance);
    default:
        return true;
    }
}

// Applies the light's layer mask, not the camera's, and does not look at level of detail. The
// cheap rejections come before the distance test, which a layer distance of 0 skips.
bool IsShadowCasterCandidate(const SceneNode& node, const AABB& bounds,
                             const ShadowCasterParameters& parameters)
{
    const BaseRenderer* renderer = node.renderer;
    if (renderer == nullptr || renderer->GetCastShadows() == 0)
        return false;
    // An index of -1 means no lightmap; such renderers still cast when lightmapped ones are left
    // out.
    if (parameters.excludeLightmapped && renderer->GetLightmapIndex(0) != -1)
        return false;
    if ((parameters.lightCullingMask & LayerBit(node.layer)) == 0)
        return false;
    const CullingParameters& culling = *parameters.cullingParameters;
    const float distance = culling.shadowCullDistances[static_cast<std::uint32_t>(node.layer) & 31u];
    if (distance == 0.0f)
        return true;
    if (culling.shadowCullSpherical)
        return SquaredDistance(bounds.m_Center, culling.position) <= distance * distance;
    return IsInsideSinglePlane(bounds, culling.shadowCullPlaneNormal,
                               distance + culling.shadowCullPlaneOffset);
}

// Replaces the content of out, which needs room for end - start entries. The indices written count
// from the start of nodes, not of the range: for 100 to 104 with 101 rejected, the result is 100,
// 102, 103.
void FilterNodesByLayerAndLod(const CullingParameters& parameters, const LODDataRecord* lodData,
                              int lodDataCount, const SceneNode* nodes, int start, int end,
                              IndexList& out)
{
    int count = 0;
    for (int i = start; i < end; ++i)
    {
        if (IsNodeVisibleByLayerAndLOD(nodes[i], parameters, lodData, lodDataCount))
            out.indices[count++] = i;
    }
    out.size = count;
}

// Reads bounds only, so an empty slot can pass; it falls out in a later filter that checks the
// renderer.
void FilterNodesByPlanes(const CullingParameters& parameters, const AABB* bounds, int start, int end,
                         IndexList& out)
{
    int count = 0;
    for (int i = start; i < end; ++i)
    {
        if (BoxVersusPlaneQuads(bounds[i], parameters.transposedPlanes, parameters.transposedPlaneCount))
            out.indices[count++] = i;
    }
    out.size = count;
}

void FilterIndicesByPlanes(const CullingParameters& parameters, const AABB* bounds, IndexList& list)
{
    CompactIndices(list, [&](int i) {
        return BoxVersusPlaneQuads(bounds[i], parameters.transposedPlanes, parameters.transposedPlaneCount);
    });
}

void FilterIndicesByLayerDistance(const CullingParameters& parameters, const SceneNode* nodes,
                                  const AABB* bounds, IndexList& list)
{
    // In other modes IsNodeInLayerDistance accepts every node, so the pass would change nothing.
    if (parameters.layerCullMode != kLayerCullPlanar && parameters.layerCullMode != kLayerCullSpherical)
        return;
    CompactIndices(list, [&](int i) { return IsNodeInLayerDistance(nodes[i], bounds[i], parameters); });
}

// Does both tests in one pass; the bounds are read only for nodes that pass the layer and LOD
// test.
void FilterIndicesByLayerLodAndDistance(const CullingParameters& parameters,
                                        const LODDataRecord* lodData, int lodDataCount,
                                        const SceneNode* nodes, const AABB* bounds, IndexList& list)
{
    CompactIndices(list, [&](int i) {
        return IsNodeVisibleByLayerAndLOD(nodes[i], parameters, lodData, lodDataCount) &&
               IsNodeInLayerDistance(nodes[i], bounds[i], parameters);
    });
}

void SetOcclusionIndexListFilter(OcclusionIndexListFilter filter)
{
    s_OcclusionFilter.store(filter, std::memory_order_release);
}

OcclusionIndexListFilter GetOcclusionIndexListFilter()
{
    return s_OcclusionFilter.load(std::memory_order_acquire);
}

void FilterIndicesByOcclusion(void* visibility, const AABB* bounds, IndexList& list)
{
    // The pointer is loaded once and called through the local copy, so a change to null between
    // test and call does no harm. With no filter installed the list stays as it is.
    if (OcclusionIndexListFilter filter = GetOcclusionIndexListFilter())
        filter(visibility, bounds, list);
}

// Touches only the given bit: with bit 2, flags of 5 become 7 when visible. With clearInvisible
// off, several calls add up to a union; with it on, the bit shows this call's result alone.
void MarkVisibleBySpheres(const CullingParameters& parameters, const Sphere* spheres, int first,
                          int end, std::uint8_t* flags, std::uint8_t bit, bool clearInvisible)
{
    for (int i = first; i < end; ++i)
    {
        if (SphereVersusPlaneQuads(spheres[i], parameters.transposedPlanes, parameters.transposedPlaneCount))
            flags[i] = static_cast<std::uint8_t>(flags[i] | bit);
        else if (clearInvisible)
            flags[i] = static_cast<std::uint8_t>(flags[i] & ~bit);
    }
}

void FilterShadowCasterIndices(const ShadowCasterParameters& parameters, const SceneNode* nodes,
                               const AABB* bounds, IndexList& list)
{
    CompactIndices(list, [&](int i) { return IsShadowCasterCandidate(nodes[i], bounds[i], parameters); });
}

void FilterPointLightCasters(const ShadowCasterParameters& parameters, const SceneNode* nodes,
                             const AABB* bounds, IndexList& list)
{
    CompactIndices(list, [&](int i) {
        return IsShadowCasterCandidate(nodes[i], bounds[i], parameters) &&
               IntersectAABBSphere(bounds[i], parameters.lightSphere);
    });
}

// Tests the world box first, because it is cheap, and builds a matrix only for casters that pass.
// The second test removes rotated objects whose world box is much larger than they are: a 10 by 1
// box turned by 45 degrees fills a world box of about 7.8 by 7.8.
void FilterSpotLightCasters(const ShadowCasterParameters& parameters, const SceneNode* nodes,
                            const AABB* bounds, IndexList& list)
{
    CompactIndices(list, [&](int i) {
        if (!IsShadowCasterCandidate(nodes[i], bounds[i], parameters))
            return false;
        if (!IntersectAABBPlanes(bounds[i], parameters.spotPlanes, 6))
            return false;
        // The tighter test in the renderer's own space.
        const TransformInfo& info = nodes[i].renderer->GetTransformInfo();
        Matrix4x4f localToLightClip;
        // The product takes the renderer's local space straight to the light's clip space, so the
        // planes extracted from it lie in local space and can be tested against localAABB without
        // transforming the box.
        MulMatrix4x4(parameters.spotViewProjection, info.worldMatrix, localToLightClip);
        Plane localPlanes[6];
        ExtractProjectionPlanes(localToLightClip, localPlanes);
        return IntersectAABBPlanes(info.localAABB, localPlanes, 6);
    });
}
