/*
 * Keeps cameras as instance IDs in two depth-sorted lists and walks them to render, resolving each
 * ID at the moment of use. During a walk AddCamera and RemoveCamera only queue their work, and
 * ApplyPendingChanges replays it afterwards, so the loop's iterators stay valid. The work per
 * camera goes through function pointers that CreateCameraRegistry fills with the helpers at the
 * top. Render-object listeners follow a similar idea: while they are being called, a removal only
 * blanks a slot.
 */
#include "Runtime/Camera/Camera/CameraRegistry.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraCulling.h"
#include "Runtime/Camera/RendererScene/RendererScene.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"

#include <algorithm>

namespace
{
CameraRegistry* s_Registry = nullptr;

// Gives null for an ID that no longer maps to a camera, so callers must test the result. The class
// check has to come before the static_cast, because the lookup returns a plain Object.
Camera* ResolveCamera(InstanceID cameraID)
{
    Object* object = FindObjectInInstanceIDMap(cameraID);
    return object != nullptr && object->IsDerivedFrom(Camera::kClassID)
               ? static_cast<Camera*>(object)
               : nullptr;
}

void RemoveAll(std::list<InstanceID>& list, InstanceID cameraID)
{
    list.remove(cameraID);
}

bool Contains(const std::list<InstanceID>& list, InstanceID cameraID)
{
    return std::find(list.begin(), list.end(), cameraID) != list.end();
}

// Only display 0 is active in this system.
bool IsDisplayActive(std::uint32_t display)
{
    return display == 0;
}

// The renderer scene's steps around the cameras; the scene lives below the
// cameras, so the registry installs them for it.
void RebuildSceneIfNeeded()
{
    if (RendererSceneExists())
        GetSceneRendererRegistry().RebuildIfNeeded();
}

// Renderers removed while a camera had the scene locked leave it now.
void ApplySceneDeferredRemovals()
{
    if (RendererSceneExists())
        GetSceneRendererRegistry().ApplyDeferredRemovals();
}

// Bounds that moved in a frame no camera culled.
void ApplySceneDirtyList()
{
    if (RendererSceneExists())
        GetSceneRendererRegistry().ApplyDirtyList();
}

void ClearCameraIntermediateRenderers(Camera& camera)
{
    camera.GetIntermediateRenderers().Clear();
}

// Kept outside the registry, so the step can be set before the registry exists and stays set when
// it is destroyed and made again.
void (*s_ReflectionProbeStep)() = nullptr;

void RunReflectionProbeStep()
{
    if (s_ReflectionProbeStep != nullptr)
        s_ReflectionProbeStep();
}
} // namespace

RenderObjectListener::~RenderObjectListener()
{
    // Unlinks only while still listed: the registry's destructor clears the flag, so a listener
    // that outlives it skips the call.
    if (m_Listed && s_Registry != nullptr)
        s_Registry->RemoveRenderObjectListener(*this);
}

CameraRegistry::~CameraRegistry()
{
    // Listeners are not owned here. Clearing their flags lets survivors join a later registry,
    // since AddRenderObjectListener turns away one that is marked as listed.
    for (RenderObjectListener* listener : m_RenderObjectListeners)
    {
        if (listener != nullptr)
            listener->m_Listed = false;
    }
}

Camera* CameraRegistry::GetCurrentCamera() const
{
    return m_CurrentCamera != kInstanceIDNone ? ResolveCamera(m_CurrentCamera) : nullptr;
}

void CameraRegistry::SetCurrentCamera(Camera* camera)
{
    m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : kInstanceIDNone;
}

// Pending entries go too, so an older queued request can't undo the direct insertion that follows
// in AddCamera.
void CameraRegistry::RemoveFromAllLists(InstanceID cameraID)
{
    RemoveAll(m_PendingAdd, cameraID);
    RemoveAll(m_PendingRemove, cameraID);
    RemoveAll(m_Onscreen, cameraID);
    RemoveAll(m_Offscreen, cameraID);
}

void CameraRegistry::AddCamera(Camera& camera)
{
    const InstanceID cameraID = camera.GetInstanceID();
    if (m_InsideRender)
    {
        // Cancels a waiting removal, so the later call wins. An ID may be queued twice; on replay
        // the second insertion first takes out the earlier one, leaving a single entry.
        RemoveAll(m_PendingRemove, cameraID);
        m_PendingAdd.push_back(cameraID);
        return;
    }
    RemoveFromAllLists(cameraID);
    std::list<InstanceID>& list = camera.HasOffscreenTarget() ? m_Offscreen : m_Onscreen;
    const float depth = camera.GetDepth();
    // Stops at the first camera strictly deeper, which keeps equal depths in order of arrival:
    // with 0, 1, 1, 2 listed, a new 1 goes in just before the 2. Depth is read only now, so a
    // camera whose depth changes later keeps its place until it is added again.
    auto position = std::find_if(list.begin(), list.end(),
                                 [depth](InstanceID listedID)
                                 {
                                     const Camera* listed = ResolveCamera(listedID);
                                     return listed != nullptr && listed->GetDepth() > depth;
                                 });
    list.insert(position, cameraID);
}

void CameraRegistry::RemoveCamera(Camera& camera)
{
    const InstanceID cameraID = camera.GetInstanceID();
    RemoveAll(m_PendingAdd, cameraID);
    RemoveAll(m_PendingRemove, cameraID);
    if (m_InsideRender)
    {
        // The current camera switches in ApplyPendingChanges: the rest of
        // this render keeps reading the camera it started with.
        m_PendingRemove.push_back(cameraID);
        return;
    }
    RemoveAll(m_Onscreen, cameraID);
    RemoveAll(m_Offscreen, cameraID);
    // The new current camera is the on-screen one that renders first, or none when that list is
    // empty.
    if (cameraID == m_CurrentCamera)
        m_CurrentCamera = m_Onscreen.empty() ? kInstanceIDNone : m_Onscreen.front();
}

bool CameraRegistry::IsListed(const Camera& camera) const
{
    const InstanceID cameraID = camera.GetInstanceID();
    // A camera queued during a render already counts as listed; one whose removal is waiting still
    // counts until the walk ends.
    return Contains(m_Onscreen, cameraID) || Contains(m_Offscreen, cameraID) ||
           Contains(m_PendingAdd, cameraID);
}

// Needs m_InsideRender to be false already, or AddCamera would queue each camera again instead of
// inserting it.
void CameraRegistry::ApplyPendingChanges()
{
    std::list<InstanceID> removals;
    removals.swap(m_PendingRemove);
    for (InstanceID cameraID : removals)
    {
        RemoveAll(m_Onscreen, cameraID);
        RemoveAll(m_Offscreen, cameraID);
        RemoveAll(m_PendingAdd, cameraID);
        if (cameraID == m_CurrentCamera)
            m_CurrentCamera = m_Onscreen.empty() ? kInstanceIDNone : m_Onscreen.front();
    }
    std::list<InstanceID> additions;
    // AddCamera strips the ID from m_PendingAdd, which would erase the node under this loop if it
    // walked the member itself; hence the swap into a local list.
    additions.swap(m_PendingAdd);
    for (InstanceID cameraID : additions)
    {
        if (Camera* camera = ResolveCamera(cameraID))
            AddCamera(*camera);
    }
}

void CameraRegistry::RenderCamera(InstanceID cameraID)
{
    Camera* camera = ResolveCamera(cameraID);
    // A disabled camera becomes current too, though it isn't rendered. The earlier value isn't
    // restored, so after a walk the last camera visited stays current unless its removal was
    // queued.
    m_CurrentCamera = camera != nullptr ? cameraID : kInstanceIDNone;
    if (camera != nullptr && camera->GetEnabled() && m_Steps.cullAndRender != nullptr)
        m_Steps.cullAndRender(*camera);
}

void CameraRegistry::RenderOffscreenCameras()
{
    m_InsideRender = true;
    for (InstanceID cameraID : m_Offscreen)
        RenderCamera(cameraID);
    // Still inside the render, so cameras that the probe step adds or removes are queued as well.
    if (m_Steps.updateReflectionProbes != nullptr)
        m_Steps.updateReflectionProbes();
    m_InsideRender = false;
    ApplyPendingChanges();
}

void CameraRegistry::RenderOnscreenCameras()
{
    m_InsideRender = true;
    for (InstanceID cameraID : m_Onscreen)
    {
        const Camera* camera = ResolveCamera(cameraID);
        // A camera on another display is skipped before the steps, so it neither triggers them nor
        // becomes current. An ID that no longer resolves goes on: the steps run and RenderCamera
        // leaves no camera current.
        if (camera != nullptr && !IsDisplayActive(camera->GetTargetDisplay()))
            continue;
        if (m_Steps.beforeOnscreenCamera != nullptr)
            m_Steps.beforeOnscreenCamera();
        RenderCamera(cameraID);
        if (m_Steps.afterOnscreenCamera != nullptr)
            m_Steps.afterOnscreenCamera();
    }
    m_InsideRender = false;
    ApplyPendingChanges();
}

void CameraRegistry::ClearIntermediateRenderers()
{
    if (m_Steps.applyDirtyRenderers != nullptr)
        m_Steps.applyDirtyRenderers();
    if (m_Steps.clearIntermediateRenderers == nullptr)
        return;
    for (const std::list<InstanceID>* list : {&m_Offscreen, &m_Onscreen})
    {
        for (InstanceID cameraID : *list)
        {
            if (Camera* camera = ResolveCamera(cameraID))
                m_Steps.clearIntermediateRenderers(*camera);
        }
    }
}

void CameraRegistry::UpdateAspects()
{
    for (InstanceID cameraID : m_Onscreen)
    {
        Camera* camera = ResolveCamera(cameraID);
        if (camera != nullptr && camera->IsAspectImplicit())
            camera->ResetAspect();
    }
}

void CameraRegistry::OnRenderTextureDestroyed(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // SetTargetTexture moves the camera to the other list: walk a copy.
    const std::list<InstanceID> offscreen = m_Offscreen;
    for (InstanceID cameraID : offscreen)
    {
        Camera* camera = ResolveCamera(cameraID);
        if (camera == nullptr || (camera->GetTargetColorSurface(0) != surface &&
                                  camera->GetTargetDepthSurface() != surface))
            continue;
        ReportLogMessage("Releasing render texture that is set as Camera.targetTexture!", 0,
                         __FILE__, __LINE__, kLogModeError, cameraID);
        camera->SetTargetTexture(nullptr);
    }
}

void CameraRegistry::AddRenderable(int queue, Renderable* renderable)
{
    // Entries of one queue stay in insertion order, and a renderable may be entered several times.
    // The pointer isn't owned, so remove it before the object dies.
    if (renderable != nullptr)
        m_Renderables.emplace(queue, renderable);
}

void CameraRegistry::RemoveRenderable(Renderable* renderable)
{
    // The map is keyed by queue, not by renderable, so it is searched from end to end; erase hands
    // back the next valid iterator.
    for (auto it = m_Renderables.begin(); it != m_Renderables.end();)
        it = it->second == renderable ? m_Renderables.erase(it) : std::next(it);
}

void CameraRegistry::AddRenderObjectListener(RenderObjectListener& listener)
{
    if (listener.m_Listed)
        return;
    m_RenderObjectListeners.push_back(&listener);
    listener.m_Listed = true;
}

void CameraRegistry::RemoveRenderObjectListener(RenderObjectListener& listener)
{
    if (!listener.m_Listed)
        return;
    auto it = std::find(m_RenderObjectListeners.begin(), m_RenderObjectListeners.end(), &listener);
    if (it != m_RenderObjectListeners.end())
    {
        if (m_InvokingRenderObject)
            *it = nullptr;
        else
            m_RenderObjectListeners.erase(it);
    }
    listener.m_Listed = false;
}

void CameraRegistry::InvokeOnRenderObject()
{
    // Removal during the walk only nulls a slot, so indices stay valid while
    // calls change the list; the holes are closed afterwards.
    const bool nested = m_InvokingRenderObject;
    m_InvokingRenderObject = true;
    // The size is read anew each turn, so a listener added during the walk, or removed and added
    // again, is called in this same walk.
    for (std::size_t i = 0; i < m_RenderObjectListeners.size(); ++i)
    {
        if (RenderObjectListener* listener = m_RenderObjectListeners[i])
            listener->OnRenderObject();
    }
    m_InvokingRenderObject = nested;
    // An inner walk leaves the holes alone, since the outer one still holds an index into the
    // vector.
    if (nested)
        return;
    m_RenderObjectListeners.erase(
        std::remove(m_RenderObjectListeners.begin(), m_RenderObjectListeners.end(), nullptr),
        m_RenderObjectListeners.end());
}

int CameraRegistry::GetCameraCount() const
{
    return static_cast<int>(m_Onscreen.size() + m_Offscreen.size());
}

bool CameraRegistry::GetAllCameras(Camera** cameras, int capacity, int& written,
                                   std::string& error) const
{
    written = 0;
    if (capacity < GetCameraCount())
    {
        error = "Passed in array to fill with cameras is to small to hold the number of cameras. "
                "Use Camera.allCamerasCount to get the needed size.";
        return false;
    }
    for (const std::list<InstanceID>* list : {&m_Onscreen, &m_Offscreen})
    {
        // With two on-screen cameras and one off-screen, slots 0 and 1 take the on-screen ones and
        // slot 2 the other. An ID that no longer resolves still takes a slot, as null, so written
        // ends equal to the count.
        for (InstanceID cameraID : *list)
            cameras[written++] = ResolveCamera(cameraID);
    }
    return true;
}

Camera* CameraRegistry::FindMainCamera() const
{
    Orvix::GameObject* gameObject = FindTaggedMainCamera();
    return gameObject != nullptr ? gameObject->QueryComponent<Camera>() : nullptr;
}

CameraRegistry& GetCameraRegistry()
{
    // Callers that may run before creation or after clean-up use GetCameraRegistryPtr and test for
    // null instead.
    if (s_Registry == nullptr)
        OrvixFatal("GetCameraRegistry called before GraphicsSettings created it");
    return *s_Registry;
}

CameraRegistry* GetCameraRegistryPtr()
{
    return s_Registry;
}

void CreateCameraRegistry()
{
    // A repeated call keeps the existing registry with its lists and steps.
    if (s_Registry != nullptr)
        return;
    s_Registry = new CameraRegistry();
    CameraFrameSteps steps;
    steps.cullAndRender = &CullAndRenderCamera;
    steps.beforeOnscreenCamera = &RebuildSceneIfNeeded;
    steps.afterOnscreenCamera = &ApplySceneDeferredRemovals;
    steps.applyDirtyRenderers = &ApplySceneDirtyList;
    steps.clearIntermediateRenderers = &ClearCameraIntermediateRenderers;
    steps.updateReflectionProbes = &RunReflectionProbeStep;
    s_Registry->SetFrameSteps(steps);
}

void SetReflectionProbeUpdateStep(void (*step)())
{
    s_ReflectionProbeStep = step;
}

void DestroyCameraRegistry()
{
    delete s_Registry;
    s_Registry = nullptr;
}
