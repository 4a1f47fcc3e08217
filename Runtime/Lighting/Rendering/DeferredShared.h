// What both deferred paths share: the per-call context and the parallel sort
// of the opaque list, the meaning of the stencil bits their first pass
// writes, the table of layers some light leaves out, the list of lights to
// draw with their shadow-map set-ups, and the depth and depth-normals
// textures made from the path's buffers. Main thread; only the sort's
// sub-ranges run on job workers.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Jobs/ParallelSort.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Lighting/RenderLoop/PerDrawLighting.h"
#include "Runtime/Lighting/RenderLoop/QueuedRenderObject.h"

#include <cstdint>

class ChannelAssigns;
class DrawCallBatcher;
class GfxDevice;
class GlobalShaderState;
struct RenderSurfaceBase;
class RenderTexture;
class ShadowMapCache;
namespace Glintform
{
class SubShader;
}
class ThreadSharedObject;
class VisibleLightList;
struct CachedShadowMap;
struct AABB;
struct CullingOutput;
struct LightmapTables;
struct DeviceStencilState;
struct DrawState;
struct RenderLoop;
struct VisibleLight;

// One call of a deferred opaque pass, on the caller's stack.
struct DeferredPassContext
{
    RenderLoop* loop = nullptr;
    dynamic_array<QueuedRenderObject>* objects = nullptr;
    // 0 .. n-1: the sort reorders the records themselves.
    dynamic_array<std::uint32_t> sortedIndices{kMemDynamicArray};
};

// The stencil buffer from the first pass of a deferred path to the end of
// its lights.
enum CameraEvent : int;

enum GBufferStencilBits : int
{
    // Every pixel of a deferred object (not background).
    kStencilNonBackground = 128,
    // The object has no baked lighting.
    kStencilNoBakedLighting = 64,
    // The object lies wholly beyond the shadow distance.
    kStencilBeyondShadowDistance = 32,
    // Never written by the first pass: the light-volume mark.
    kStencilLightVolume = 16,
    // Bits 0-3 belong to excluded layers; the first pass writes all but bit 4.
    kStencilFirstPassWriteMask = 0xEF,
};

// Up to four layers that some light leaves out, each with a stencil bit.
struct LayerStencilTable
{
    std::uint32_t mask = 0;
    // Stencil bit index per layer, -1 for none.
    int bits[32];
    // Layers in the mask (may exceed the four that get a bit).
    int count = 0;
};

// The complement of the AND of every light's non-zero culling mask: the
// layers some light does not light. 0 without lights or when all light all.
std::uint32_t GetLayersExcludedByLights();
// The lowest layer of the mask gets bit 3, the next 2, then 1 and 0.
LayerStencilTable BuildLayerStencilTable(std::uint32_t mask);
// The stencil reference bits of a layer (0 when it has none).
int GetLayerStencilBit(const LayerStencilTable& table, int layer);

// Whether the object sits beyond the shadow distance along the view axis,
// bounds and all (worldToCamera column-major).
bool IsBeyondShadowDistance(const QueuedRenderObject& object, const float* worldToCamera, float shadowDistance);
// The first-pass stencil reference of an object: 128, 64 without baked
// lighting, 32 beyond the shadow distance, its layer's bit.
int ComputeObjectStencilRef(const QueuedRenderObject& object, bool beyondShadowDistance,
                            const LayerStencilTable& table);

// Deferred shading's opaque order: sorting value, queue, the coarse distance
// bucket (when asked), lightmap, static batch (descending), material, then
// nearer first within one material.
struct CompareGBufferObjects
{
    bool distanceSort = false;
    bool operator()(const QueuedRenderObject& a, const QueuedRenderObject& b) const;
};

// The light pre-pass's order: the G-buffer order, then the order hint
// (descending); equal records compare equal.
struct CompareLightPrePassObjects
{
    bool distanceSort = false;
    bool operator()(const QueuedRenderObject& a, const QueuedRenderObject& b) const;
};

enum class QueuedObjectOrder
{
    kGBuffer,
    kLightPrePass,
};

// The comparator of the calling path, one type for the sort.
struct QueuedObjectLess
{
    QueuedObjectOrder order = QueuedObjectOrder::kLightPrePass;
    bool distanceSort = false;
    bool operator()(const QueuedRenderObject& a, const QueuedRenderObject& b) const;
};

// The sort of one opaque list: started on the calling thread, which
// partitions while up to four sub-ranges run as jobs (none below 64 records,
// one from 64, four from 512); FinishQueuedObjectSort waits for them.
class QueuedObjectSortJob
{
public:
    int GetSubJobLimit() const { return GetParallelSortJobCount(m_Count); }
    int GetSubJobsStarted() const { return m_Sort.GetJobsStarted(); }

private:
    friend void SortQueuedObjectsParallel(QueuedObjectSortJob&, QueuedRenderObject*, QueuedRenderObject*, bool,
                                          QueuedObjectOrder);
    friend void FinishQueuedObjectSort(QueuedObjectSortJob&);
    ParallelSort<QueuedRenderObject, QueuedObjectLess> m_Sort;
    int m_Count = 0;
};
void SortQueuedObjectsParallel(QueuedObjectSortJob& job, QueuedRenderObject* first, QueuedRenderObject* last,
                               bool distanceSort, QueuedObjectOrder order = QueuedObjectOrder::kLightPrePass);
void FinishQueuedObjectSort(QueuedObjectSortJob& job);
// Whether the opaque sort uses coarse distance buckets for the camera's
// opaque sort setting: 1 always, 0 unless the device turns them off.
bool UseDeferredDistanceSort(int cameraOpaqueSortMode);

// One light to draw: its shadow-map set-up for this camera (a started job)
// or its cached map, at most one of them.
struct DeferredLightEntry
{
    const VisibleLight* light = nullptr;
    ThreadSharedObject* shadowJob = nullptr;
    const CachedShadowMap* cachedShadow = nullptr;
};

struct DeferredLightList
{
    dynamic_array<DeferredLightEntry> entries{kMemTempAlloc};
    // light null without a main light.
    DeferredLightEntry mainEntry;
};

// The on-screen lights but the main one in order, then the main light; a
// light without a cached map starts its shadow job when it casts shadows,
// the quality level allows shadows and a shadow service exists.
void BuildDeferredLightList(DeferredLightList& list, const VisibleLightList& lights, CullingOutput* cullingOutput,
                            RenderLoop& loop, const Vector3f& receiverMin, const Vector3f& receiverMax);
// Hands every started job back to the device.
void ReleaseDeferredLightList(DeferredLightList& list);

// The quality level's shadow setting: 0 off, 1 hard only, 2 all.
int GetQualityShadowSetting();

// On the OpenGL ES 3 renderers (11 and 17): the bound depth buffer resolved
// into "Deferred Depth" (slot 5); null elsewhere.
RenderTexture* ResolveDeferredDepthTexture(RenderLoop& loop, int depthFormat, std::int32_t& textureID,
                                           bool& isWholeTarget);
// The leftovers (all, or those that receive shadows and have a caster pass)
// drawn into the given surfaces with their depth passes.
void RenderLeftoversIntoDepth(RenderLoop& loop, const dynamic_array<QueuedRenderObject>& leftovers,
                              RenderSurfaceBase* color, RenderSurfaceBase* depth, bool allObjects);
// "Camera DepthNormals" (slot 4) from the camera's depth and normals by the
// built-in combine shader; null without the shader.
RenderTexture* CombineDepthNormals(RenderLoop& loop);

// The sRGB-to-linear conversion of "orvix_Ambient" in linear space (alpha
// untouched).
void SetDeferredAmbient();

// [SECTION] What the paths' passes share

// Runs the camera's command buffers of the event.
void RaiseDeferredEvent(RenderLoop& loop, CameraEvent event);
// Depth render textures exist on the device.
bool DeferredSupportsDepthTextures();
// The loop's shadow distance; infinity without shadow data.
float GetDeferredShadowDistance(const RenderLoop& loop);
// Grows [minimum, maximum] by the box.
void GrowReceiverBounds(Vector3f& minimum, Vector3f& maximum, const AABB& bounds);
// The record's subshader for the render path (its own when it names one),
// -1 without one or without a material.
int FindDeferredSubShader(const QueuedRenderObject& object, int renderPath);
// The applied pass of an object: batchable unless its shader forbids it.
AppliedPass MakeDeferredAppliedPass(const ChannelAssigns* channels, const QueuedRenderObject& object);

// The stencil state of both paths' first pass: every bit but the light
// mark replaced by the object's reference.
const DeviceStencilState* CreateFirstPassStencilState(GfxDevice& device);
// When the object's per-draw state differs from current: flushes, applies
// its LOD fade and culling sign, makes it current and says true.
bool ChangeDeferredDrawState(DrawCallBatcher& batcher, DrawState& current, bool& hasCurrent,
                             const QueuedRenderObject& object);
// An object the path cannot draw goes back to the forward pass; a receiver
// grows the bounds and marks that a leftover receives shadows.
void AddDeferredLeftover(dynamic_array<QueuedRenderObject>& leftovers, const QueuedRenderObject& object,
                         bool receivesShadows, Vector3f& receiverMin, Vector3f& receiverMax,
                         bool& leftoverReceivesShadows);

// The passes of one light mode of an object's subshader in a first pass
// (the G-buffer or the normals pass): a pass, stencil reference or per-draw
// state that changed flushes and applies the pass (the object's lightmaps
// first, when tables are given) with the reference; each pass grows the
// receivers' bounds when the object receives; applied passes queue the draw.
class DeferredFirstPassDraws
{
public:
    DeferredFirstPassDraws(DrawCallBatcher& batcher, const DeviceStencilState* stencil,
                           const LightmapTables* lightmaps);
    void Draw(const QueuedRenderObject& object, const Glintform::SubShader& subShader, int lightMode, int reference,
              bool stateChanged, bool receivesShadows, Vector3f& receiverMin, Vector3f& receiverMax);

private:
    DrawCallBatcher& m_Batcher;
    const DeviceStencilState* m_Stencil;
    const LightmapTables* m_Lightmaps;
    AppliedPass m_Applied;
    int m_LastPass = -1;
    int m_LastReference = -1;
    bool m_PassReady = false;
};

// The per-object light values of a deferred pass that draws the objects'
// colour: the lightmap scale-offsets and the ambient (or probe) harmonics,
// each written only when it changes.
class DeferredObjectLighting
{
public:
    explicit DeferredObjectLighting(DrawCallBatcher& batcher);
    void Apply(const QueuedRenderObject& object);

private:
    SphericalHarmonicsState m_Harmonics;
    LightmapScaleOffsetState m_ScaleOffsets;
    SphericalHarmonicsL2 m_Ambient;
    bool m_Tetrahedra = false;
    bool m_AnyProbes = false;
};

// The pass stencil switch off while a path owns the stencil buffer, on
// again on every way out.
class PassStencilOffScope
{
public:
    PassStencilOffScope();
    ~PassStencilOffScope() { Release(); }
    void Release();
    PassStencilOffScope(const PassStencilOffScope&) = delete;
    PassStencilOffScope& operator=(const PassStencilOffScope&) = delete;

private:
    bool m_Active = true;
};

// Wireframe off for a pass, back to what it was afterwards.
class WireframeOffScope
{
public:
    WireframeOffScope();
    ~WireframeOffScope();
    WireframeOffScope(const WireframeOffScope&) = delete;
    WireframeOffScope& operator=(const WireframeOffScope&) = delete;

private:
    GfxDevice& m_Device;
    bool m_Wireframe;
};
