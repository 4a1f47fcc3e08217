// ReflectionProbeManager: which reflection cubemaps a renderer samples. It
// keeps the scene's default reflection (the cubemap and intensity the render
// settings hand over), flat arrays of the registered probes, and picks for
// each renderer up to two probes and a blend weight. It also renders the
// real-time probes with a hidden camera, spread over frames by their time
// slicing, and blurs their mip levels on the GPU. One instance, made and
// destroyed with the render settings' class. Main thread.
#pragma once

#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Base/Strings/Hash128.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Lighting/ReflectionProbes/ReflectionProbe.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class BaseRenderer;
class Camera;
class RenderTexture;
class Texture;
namespace Orvix
{
class Component;
}

// One reflection a renderer samples: where it applies, the cubemap's device
// handle, how its texels decode, where the probe sits and whether its box
// projects.
struct ReflectionProbeBlendInfo
{
    AABB bounds;
    std::int32_t textureID = 0;
    Vector4f hdrDecodeValues;
    Vector3f probePosition;
    float boxProjection = 0.0f;
};

// Two reflections and the weight of the first.
struct ReflectionProbeBlendPair
{
    ReflectionProbeBlendInfo probes[2];
    float weight = 0.0f;
};

// What a renderer needs of a cube probe, beside its bounds (same index).
struct CubeProbeData
{
    std::int32_t textureID = 0;
    Vector4f hdrDecodeValues;
    Vector3f position;
    float boxProjection = 0.0f;
    std::int32_t importance = 0;
};

// A card probe's position and forward axis.
struct CardProbePlacement
{
    Vector3f position;
    Vector3f forward;
};

struct CardProbeData
{
    // The axes divided by the card's extent (at least 0.01).
    Vector3f right;
    Vector3f up;
    std::int32_t textureID = 0;
    Vector4f hdrDecodeValues;
};

// One step of a probe's render: 0 the faces of the mask, 1 the first blur
// level, 2 the remaining levels and the finish, 3 everything with bounces.
struct ReflectionProbeRenderRequest
{
    ReflectionProbe* probe = nullptr;
    int faceMask = 63;
    int type = 0;
};

// The textures a render draws into, cached by the shape they have.
struct ReflectionProbeRenderData
{
    Hash128 key;
    bool free = true;
    // The rendered faces (and the even blur levels), then the scratch of the
    // blur (the odd levels).
    InstanceID textures[2] = {kInstanceIDNone, kInstanceIDNone};
};

// How the manager has the probes camera draw; the camera rendering library
// fills it. While an entry is empty, probes are not drawn (reported once).
struct ReflectionProbeCameraRender
{
    // Camera::RenderToCubemap.
    bool (*renderToCubemap)(Camera& camera, Texture* target, int faceMask) = nullptr;
    // A scripted render into the camera's target texture, no replacement.
    void (*renderToTarget)(Camera& camera) = nullptr;
};
void SetReflectionProbeCameraRender(const ReflectionProbeCameraRender& render);

// The optional module for components of class 218: the bounds a renderer
// anchored to such a component is lit with. Nothing here registers one.
using AnchorBoundsModule = bool (*)(Orvix::Component& component, AABB& bounds);
void SetAnchorBoundsModule(AnchorBoundsModule module);

// Reflection renders in progress (the skybox leaves the sun out of them).
int GetReflectionProbeRenderCount();

class ReflectionProbeManager
{
public:
    ReflectionProbeManager() { UpdateProbeArrays(); }
    // Frees every cached render data record and its textures.
    ~ReflectionProbeManager();
    ReflectionProbeManager(const ReflectionProbeManager&) = delete;
    ReflectionProbeManager& operator=(const ReflectionProbeManager&) = delete;

    // Stores the default cubemap (its instance ID) and intensity, then
    // rebuilds the arrays. A texture that does not resolve to a cubemap
    // gives way to the built-in black cubemap.
    void SetDefaultReflection(InstanceID texture, float intensity);
    InstanceID GetDefaultReflectionTexture() const { return m_DefaultTexture; }
    float GetDefaultReflectionIntensity() const { return m_DefaultIntensity; }

    // A probe joins (once) or leaves the list; leaving drops its pending
    // requests and render data. Arrays are rebuilt on the next
    // UpdateProbeArrays.
    void AddProbe(ReflectionProbe& probe);
    void RemoveProbe(ReflectionProbe& probe);
    const std::vector<ReflectionProbe*>& GetProbes() const { return m_Probes; }

    // Refills the default pair and the cube and card arrays from the list.
    void UpdateProbeArrays();
    const std::vector<AABB>& GetCubeProbeBounds() const { return m_CubeBounds; }
    const std::vector<CubeProbeData>& GetCubeProbeData() const { return m_CubeData; }
    const std::vector<CardProbePlacement>& GetCardProbePlacements() const { return m_CardPlacements; }
    const std::vector<CardProbeData>& GetCardProbeData() const { return m_CardData; }

    // A copy of the pair the forward and deferred passes start from.
    ReflectionProbeBlendPair GetDefaultBlendPair() const { return m_DefaultPair; }
    // Usage above 0: the probes around the renderer's world bounds (as its
    // last transform update left them) and anchor; else the default pair.
    void GetRendererBlendPair(const BaseRenderer& renderer, ReflectionProbeBlendPair& output) const;
    // Up to two cube probes whose boxes cut the bounds, with the weight of
    // the first; usage 2 weighs a lone probe by how much of the bounds it
    // covers.
    void SelectProbesForRenderer(const AABB& bounds, InstanceID anchor, int usage,
                                 ReflectionProbeBlendPair& output) const;

    // Once a frame after the off-screen cameras: every real-time probe that
    // refreshes every frame asks for a render, the arrays are rebuilt and
    // the requests run.
    void Update();
    // Queues the probe's render steps by time slicing (0 all faces, then
    // two blur frames; 1 a frame per face, then two; 2 all within the next
    // frame); returns the render ID (the frame count). A pending render is
    // left alone unless forced.
    int RequestProbeRender(ReflectionProbe& probe, int timeSlicing, RenderTexture* target, bool force);
    // Nothing while the quality level's real-time probes are off; else every
    // immediate request, then one queued request. True when a request of
    // type 2 ran.
    bool ProcessRenderRequests();
    std::size_t GetQueuedRequestCount() const { return m_Queue.size(); }
    std::size_t GetImmediateRequestCount() const { return m_Immediate.size(); }

    // Custom, real-time (when valid, else the black cubemap) or baked by the
    // probe's mode; an unknown mode is reported and gives none.
    Texture* GetProbeTexture(const ReflectionProbe& probe) const;
    // The texture's decode vector with the intensity (a cube's default one
    // without a texture).
    static Vector4f GetProbeDecodeValues(const Texture* texture, float intensity);
    // Centre: position + box offset (not rotated); extents: |box size| / 2.
    static AABB GetProbeBounds(const ReflectionProbe& probe);

    // The hidden "Reflection Probes Camera", made on first use.
    Camera* GetProbesCamera();

private:
    void FillCubeEntry(const ReflectionProbe& probe, int index);
    void ExecuteRequest(const ReflectionProbeRenderRequest& request);
    ReflectionProbeRenderData* AcquireRenderData(ReflectionProbe& probe);
    void ReleaseRenderData(ReflectionProbe& probe);
    void RenderProbeFaces(ReflectionProbe& probe, int faceMask);
    void RenderCardProbe(ReflectionProbe& probe, RenderTexture& target);
    void ConvolveProbe(ReflectionProbe& probe, int type);
    void FinishProbe(ReflectionProbe& probe);
    RenderTexture* CreateProbeTexture(const ReflectionProbe& probe) const;
    void DropRequestsOf(const ReflectionProbe& probe);

    InstanceID m_DefaultTexture = kInstanceIDNone;
    float m_DefaultIntensity = 1.0f;
    ReflectionProbeBlendPair m_DefaultPair;
    InstanceID m_ProbesCamera = kInstanceIDNone;
    std::vector<ReflectionProbe*> m_Probes;
    std::vector<std::unique_ptr<ReflectionProbeRenderData>> m_RenderData;
    std::vector<ReflectionProbeRenderRequest> m_Immediate;
    std::deque<ReflectionProbeRenderRequest> m_Queue;
    std::vector<AABB> m_CubeBounds;
    std::vector<CubeProbeData> m_CubeData;
    std::vector<CardProbePlacement> m_CardPlacements;
    std::vector<CardProbeData> m_CardData;
};

// Every field zero (the passes' "no pair bound yet").
void ClearBlendPair(ReflectionProbeBlendPair& pair);

// The render settings' class hooks; a second create does nothing. Creating
// also installs Update as the camera registry's reflection-probe step.
void CreateReflectionProbeManager();
void DestroyReflectionProbeManager();
// Null outside create and destroy.
ReflectionProbeManager* GetReflectionProbeManager();

// How many bounces a "full" render makes (the render settings' value; 1
// while no query is installed).
void SetReflectionBouncesQuery(int (*query)());
