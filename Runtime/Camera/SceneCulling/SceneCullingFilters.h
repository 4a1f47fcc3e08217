// The filters camera and shadow-caster culling chain over scene nodes. Each
// either writes the indices of a node range that pass into a list (from its
// start) or compacts an index list in place, keeping order. They run on job
// workers and touch only their own list; nodes and bounds are read-only.
#pragma once

#include "Runtime/Camera/SceneCulling/CullingParameters.h"

#include <cstdint>

struct AABB;
struct SceneNode;

// The layer bit is in the culling mask, the node has a renderer and is not
// pending removal, and its LOD mask is 0 or shares a bit with the active-LOD
// byte of its group (a group outside the records, or without bytes, shares
// none).
bool IsNodeVisibleByLayerAndLOD(const SceneNode& node, const CullingParameters& parameters,
                                const LODDataRecord* lodData, int lodDataCount);
// The per-layer distance test of the parameters' layer cull mode.
bool IsNodeInLayerDistance(const SceneNode& node, const AABB& bounds,
                           const CullingParameters& parameters);
// The generic shadow-caster test: casts shadows, not lightmapped when those
// are excluded, its layer in the light's mask, and within the layer's shadow
// distance.
bool IsShadowCasterCandidate(const SceneNode& node, const AABB& bounds,
                             const ShadowCasterParameters& parameters);

// Range filters: indices in [start, end) that pass go to out[0..], and
// out.size is set.
void FilterNodesByLayerAndLod(const CullingParameters& parameters, const LODDataRecord* lodData,
                              int lodDataCount, const SceneNode* nodes, int start, int end,
                              IndexList& out);
void FilterNodesByPlanes(const CullingParameters& parameters, const AABB* bounds, int start, int end,
                         IndexList& out);

// In-place filters over an index list.
void FilterIndicesByPlanes(const CullingParameters& parameters, const AABB* bounds, IndexList& list);
void FilterIndicesByLayerDistance(const CullingParameters& parameters, const SceneNode* nodes,
                                  const AABB* bounds, IndexList& list);
// The layer-and-LOD test followed by the distance test, as one step.
void FilterIndicesByLayerLodAndDistance(const CullingParameters& parameters,
                                        const LODDataRecord* lodData, int lodDataCount,
                                        const SceneNode* nodes, const AABB* bounds, IndexList& list);

// The occlusion module's narrowing of an index list against one of its
// visibility contexts; registered by that module, none until it exists.
typedef void (*OcclusionIndexListFilter)(void* visibility, const AABB* bounds, IndexList& list);
void SetOcclusionIndexListFilter(OcclusionIndexListFilter filter);
OcclusionIndexListFilter GetOcclusionIndexListFilter();
// Forwards to the registered module; without one the list stays as it is.
void FilterIndicesByOcclusion(void* visibility, const AABB* bounds, IndexList& list);

// For objects [first, end) of spheres: sets `bit` in flags[i] when the sphere
// is not wholly outside any culling plane; otherwise clears it when
// clearInvisible is set and leaves it when not.
void MarkVisibleBySpheres(const CullingParameters& parameters, const Sphere* spheres, int first,
                          int end, std::uint8_t* flags, std::uint8_t bit, bool clearInvisible);

// Shadow casters, in place.
void FilterShadowCasterIndices(const ShadowCasterParameters& parameters, const SceneNode* nodes,
                               const AABB* bounds, IndexList& list);
// Also inside the light's sphere.
void FilterPointLightCasters(const ShadowCasterParameters& parameters, const SceneNode* nodes,
                             const AABB* bounds, IndexList& list);
// Also inside the spot's six planes, and the renderer's local bounds inside
// the planes of the spot's view-projection times its world matrix.
void FilterSpotLightCasters(const ShadowCasterParameters& parameters, const SceneNode* nodes,
                            const AABB* bounds, IndexList& list);
