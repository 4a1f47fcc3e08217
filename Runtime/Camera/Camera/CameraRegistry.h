// The engine-wide list of enabled cameras on active game objects, in render
// order: cameras with a render-texture target (off-screen) render before the
// others (on-screen); within each list by depth, equal depths in the order
// they were added. While it renders, additions and removals wait until the
// walk ends. Also keeps the current camera, the custom renderables drawn at
// fixed queues and the scripts that want "OnRenderObject". Main thread.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

class Camera;
struct RenderSurfaceBase;

namespace Glintform
{
class PropertySheet;
}

// Something a render loop draws when its queue comes up.
class Renderable
{
public:
    virtual ~Renderable() = default;
    virtual void RenderRenderable(Camera& camera, Glintform::PropertySheet* properties) = 0;
};

// A script with an "OnRenderObject" method; links itself while it is in its
// managers.
class RenderObjectListener
{
public:
    RenderObjectListener() = default;
    virtual ~RenderObjectListener();
    RenderObjectListener(const RenderObjectListener&) = delete;
    RenderObjectListener& operator=(const RenderObjectListener&) = delete;

    virtual void OnRenderObject() = 0;
    bool IsInList() const { return m_Listed; }

private:
    friend class CameraRegistry;
    bool m_Listed = false;
};

// The work the registry does around each listed camera: the cull and render
// and the renderer scene's steps, installed when the registry is made; unset
// steps are skipped.
struct CameraFrameSteps
{
    // Cull the camera into a fresh culling output and render it
    // (CullAndRenderCamera from the start).
    void (*cullAndRender)(Camera& camera) = nullptr;
    // After the off-screen cameras.
    void (*updateReflectionProbes)() = nullptr;
    // Before each on-screen camera: rebuild the scene's occlusion arrangement
    // when marked.
    void (*beforeOnscreenCamera)() = nullptr;
    // After each on-screen camera: the renderer scene's deferred removals.
    void (*afterOnscreenCamera)() = nullptr;
    // ClearIntermediateRenderers: apply the renderer scene's dirty list, and
    // clear one camera's intermediate renderers.
    void (*applyDirtyRenderers)() = nullptr;
    void (*clearIntermediateRenderers)(Camera& camera) = nullptr;
};

class CameraRegistry
{
public:
    CameraRegistry() = default;
    ~CameraRegistry();
    CameraRegistry(const CameraRegistry&) = delete;
    CameraRegistry& operator=(const CameraRegistry&) = delete;

    // Null when none is current or it no longer resolves.
    Camera* GetCurrentCamera() const;
    InstanceID GetCurrentCameraID() const { return m_CurrentCamera; }
    void SetCurrentCamera(Camera* camera);

    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);
    bool IsListed(const Camera& camera) const;
    void ApplyPendingChanges();

    void RenderOffscreenCameras();
    void RenderOnscreenCameras();
    void ClearIntermediateRenderers();
    // Every on-screen camera with an implicit aspect recomputes it.
    void UpdateAspects();
    // A render texture is destroying its surfaces: cameras still targeting
    // them are reported and fall back to the back buffer.
    void OnRenderTextureDestroyed(RenderSurfaceBase* surface);

    void AddRenderable(int queue, Renderable* renderable);
    // Every entry of the renderable.
    void RemoveRenderable(Renderable* renderable);
    const std::multimap<int, Renderable*>& GetRenderables() const { return m_Renderables; }

    void AddRenderObjectListener(RenderObjectListener& listener);
    void RemoveRenderObjectListener(RenderObjectListener& listener);
    // A listener may remove itself (or others) while it is called.
    void InvokeOnRenderObject();

    bool IsInsideRender() const { return m_InsideRender; }
    // The IDs in render order (tests, diagnostics).
    const std::list<InstanceID>& GetOnscreenCameras() const { return m_Onscreen; }
    const std::list<InstanceID>& GetOffscreenCameras() const { return m_Offscreen; }

    // Scripting views.
    int GetCameraCount() const;
    // On-screen then off-screen cameras into cameras[0 .. capacity); false,
    // with error set to the script-facing message, when capacity is too small.
    bool GetAllCameras(Camera** cameras, int capacity, int& written, std::string& error) const;
    // The first camera enabled on a game object tagged "MainCamera" (tag 5).
    Camera* FindMainCamera() const;

    void SetFrameSteps(const CameraFrameSteps& steps) { m_Steps = steps; }

private:
    void RenderCamera(InstanceID cameraID);
    void RemoveFromAllLists(InstanceID cameraID);

    InstanceID m_CurrentCamera = kInstanceIDNone;
    std::list<InstanceID> m_Onscreen;
    std::list<InstanceID> m_Offscreen;
    std::list<InstanceID> m_PendingAdd;
    std::list<InstanceID> m_PendingRemove;
    bool m_InsideRender = false;
    std::multimap<int, Renderable*> m_Renderables;
    std::vector<RenderObjectListener*> m_RenderObjectListeners;
    bool m_InvokingRenderObject = false;
    CameraFrameSteps m_Steps;
};

// The instance; null before GraphicsSettings created it and after clean-up.
CameraRegistry& GetCameraRegistry();
CameraRegistry* GetCameraRegistryPtr();
void CreateCameraRegistry();
void DestroyCameraRegistry();
// The reflection probes' frame step, which the registry made by
// CreateCameraRegistry runs after its off-screen cameras; installed by the
// lighting code above this library, null removes it.
void SetReflectionProbeUpdateStep(void (*step)());
