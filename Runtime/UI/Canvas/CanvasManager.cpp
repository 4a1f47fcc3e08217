/*
 * Keeps the list of root canvases and, for each canvas, the set of renderers with unsent changes,
 * and runs the canvas steps of a frame. SetCanvasHooks puts plain functions into the player loop,
 * and each forwards to the one manager while it exists. The sizing, placing and updating steps
 * walk a copy of the root list, whereas the drawing and batch-adding steps walk the list itself
 * and filter it by render mode. Each drawing step first sets the global depth-test float, because
 * the steps share it and overlays need another value than cameras do. CreateCanvasManager must run
 * before the hooks have any effect, and DestroyCanvasManager undoes it.
 */
#include "Runtime/UI/Canvas/CanvasManager.h"

#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/Canvas/CanvasRenderer.h"

#include <algorithm>
#include <memory>

namespace
{
// Null until CreateCanvasManager and again after DestroyCanvasManager, so the hooks test it before
// each use.
std::unique_ptr<CanvasManager> s_CanvasManager;

constexpr float kCanvasDepthTestLessEqual = 4.0f;
constexpr float kCanvasDepthTestAlways = 8.0f;

// Two canvases of different modes, and two world canvases, are equivalent.
bool CompareRootCanvases(UI::Canvas* a, UI::Canvas* b)
{
    // Camera canvases sort by falling plane distance, so the farther one comes first: distance 100
    // goes before distance 10. Overlays sort by rising sorting order: 1 goes before 5.
    const int mode = a->GetRenderMode();
    if (mode != b->GetRenderMode())
        return false;
    if (mode == UI::kCanvasScreenSpaceCamera)
        return a->GetPlaneDistance() > b->GetPlaneDistance();
    if (mode == UI::kCanvasScreenSpaceOverlay)
        return a->GetSortingOrder() < b->GetSortingOrder();
    return false;
}

// The loop slots hold bare function pointers, so each manager step needs a free function like this
// one to reach the manager.
void UpdateCanvasRectsHook()
{
    if (s_CanvasManager)
        s_CanvasManager->UpdateCanvasRects();
}
void PlaceCameraCanvasesHook()
{
    if (s_CanvasManager)
        s_CanvasManager->PlaceCameraCanvases();
}
void AddWorldCanvasesHook()
{
    if (s_CanvasManager)
        s_CanvasManager->AddWorldCanvases();
}
void AddCameraCanvasesHook()
{
    if (s_CanvasManager)
        s_CanvasManager->AddCameraCanvases();
}
void DrawOverlaysHook()
{
    if (s_CanvasManager)
        s_CanvasManager->DrawOverlays();
}
// Unlike the six loop hooks, this is a global callback that receives the camera about to render on
// its own.
void AddCanvasesForCameraCallback(Camera& camera)
{
    if (s_CanvasManager)
        s_CanvasManager->AddCanvasesForCamera(camera);
}

// The six canvas slots: sizes and placement and the will-render step after
// LateUpdate, world and camera canvases before the cameras, the overlays
// after them.
void SetCanvasHooks(bool installed)
{
    // Removal writes null into all six slots; whatever a slot held before installation is not
    // restored.
    PlayerLoopHookFunction* slots = GetPlayerLoopHooks().slots;
    slots[kCanvasEarlyHook] = installed ? &UpdateCanvasRectsHook : nullptr;
    slots[kCanvasLateHook] = installed ? &PlaceCameraCanvasesHook : nullptr;
    slots[kCanvasWillRenderHook] = installed ? &CanvasWillRenderCallback : nullptr;
    slots[kCanvasAfterUpdateManagerHook] = installed ? &AddWorldCanvasesHook : nullptr;
    slots[kCanvasAfterJobStepHook] = installed ? &AddCameraCanvasesHook : nullptr;
    slots[kCanvasBeforeCamerasHook] = installed ? &DrawOverlaysHook : nullptr;
}

// Found when the manager is made: a restarted name registry hands out new ids.
Glintform::FastPropertyName s_CanvasDepthTestProperty;

Glintform::FastPropertyName& CanvasDepthTestProperty()
{
    // An index of -1 means the name has not been looked up yet. The lookup here serves callers
    // that set or read the mode before a manager was made.
    if (s_CanvasDepthTestProperty.index == -1)
        s_CanvasDepthTestProperty.Init("orvix_GUIZTestMode");
    return s_CanvasDepthTestProperty;
}
} // namespace

void SetCanvasDepthTestMode(float mode)
{
    // Without a global property sheet the value is dropped, and GetCanvasDepthTestMode then
    // reports 0.
    if (Glintform::PropertySheet* sheet = GetGlobalShaderState().GetProperties())
        sheet->SetFloat(CanvasDepthTestProperty(), mode);
}

float GetCanvasDepthTestMode()
{
    const Glintform::PropertySheet* sheet = GetGlobalShaderState().GetProperties();
    if (sheet == nullptr)
        return 0.0f;
    // A negative offset means the float was never written to the sheet. The result is then 0,
    // which differs from both modes used here, 4 and 8.
    const int offset = sheet->FindFloat(CanvasDepthTestProperty());
    return offset >= 0 ? sheet->GetFloatAt(offset) : 0.0f;
}

CanvasManager::CanvasManager() = default;
CanvasManager::~CanvasManager() = default;

void CanvasManager::AddRootCanvas(UI::Canvas& canvas)
{
    if (canvas.GetRenderMode() != UI::kCanvasScreenSpaceOverlay)
    {
        m_RootCanvases.push_back(&canvas);
        return;
    }
    // Equal orders keep their order of arrival, since the search stops at a strictly greater one:
    // with 0, 5, 10 listed, a new 5 lands between the old 5 and the 10. The search compares the
    // sorting order of every listed canvas, whatever its mode. The caller must not add a canvas
    // twice, as no duplicate check is made.
    const int order = canvas.GetSortingOrder();
    const auto after = std::find_if(m_RootCanvases.begin(), m_RootCanvases.end(),
                                    [order](UI::Canvas* listed) { return listed->GetSortingOrder() > order; });
    m_RootCanvases.insert(after, &canvas);
}

void CanvasManager::RemoveRootCanvas(UI::Canvas& canvas)
{
    const auto found = std::find(m_RootCanvases.begin(), m_RootCanvases.end(), &canvas);
    if (found != m_RootCanvases.end())
        m_RootCanvases.erase(found);
    // Waiting renderers are dropped without being synchronised. Their own dirty masks stay set, so
    // the changes are not lost if they are marked again under another canvas.
    m_DirtyRenderers.erase(&canvas);
}

void CanvasManager::ForgetCanvas(UI::Canvas& canvas)
{
    // Takes out every listing of the canvas, where RemoveRootCanvas takes out the first one, so
    // that no pointer to it stays in the list.
    m_RootCanvases.erase(std::remove(m_RootCanvases.begin(), m_RootCanvases.end(), &canvas), m_RootCanvases.end());
    m_DirtyRenderers.erase(&canvas);
}

void CanvasManager::SortRootCanvases()
{
    // The sort is stable, so canvases that compare as equivalent do not trade places from one sort
    // to the next.
    std::stable_sort(m_RootCanvases.begin(), m_RootCanvases.end(), &CompareRootCanvases);
}

int CanvasManager::GetRenderOrder(const UI::Canvas& canvas) const
{
    // The order is the position in the list. A canvas that is not a root gets the list's size:
    // with three roots the valid orders are 0 to 2, and 3 means not listed.
    const auto found = std::find(m_RootCanvases.begin(), m_RootCanvases.end(), &canvas);
    return int(found - m_RootCanvases.begin());
}

void CanvasManager::MarkAllOrderDirty()
{
    for (UI::Canvas* canvas : m_RootCanvases)
        canvas->SetOrderDirty();
}

void CanvasManager::AddDirtyRenderer(UI::Canvas* canvas, UI::CanvasRenderer& renderer)
{
    // A renderer without a canvas is not queued. It keeps its dirty bits and is queued when it is
    // next marked with a canvas set.
    if (canvas != nullptr)
        m_DirtyRenderers[canvas].insert(&renderer);
}

void CanvasManager::RemoveDirtyRenderer(UI::Canvas* canvas, UI::CanvasRenderer& renderer)
{
    if (canvas == nullptr)
        return;
    const auto found = m_DirtyRenderers.find(canvas);
    // The set may end up empty but stays in the map, which SyncDirtyRenderers and IsDirty both
    // handle.
    if (found != m_DirtyRenderers.end())
        found->second.erase(&renderer);
}

bool CanvasManager::IsDirty(UI::Canvas* canvas, UI::CanvasRenderer& renderer) const
{
    const auto found = m_DirtyRenderers.find(canvas);
    return found != m_DirtyRenderers.end() && found->second.count(&renderer) != 0;
}

void CanvasManager::SyncDirtyRenderers(UI::Canvas& canvas)
{
    const auto found = m_DirtyRenderers.find(&canvas);
    if (found == m_DirtyRenderers.end())
        return;
    // A synchronisation never adds to the set; the set goes afterwards.
    std::set<UI::CanvasRenderer*> renderers;
    // The set is emptied before the loop, so the walk does not depend on the map entry, and
    // IsDirty already answers false for these renderers while they synchronise.
    renderers.swap(found->second);
    for (UI::CanvasRenderer* renderer : renderers)
        renderer->SyncToCanvas();
}

void CanvasManager::UpdateCanvasRects()
{
    // The loop runs over a copy, because a root added or removed during an update would invalidate
    // iterators into m_RootCanvases. The same holds for the two other steps that copy the list.
    const std::vector<UI::Canvas*> roots = m_RootCanvases;
    for (UI::Canvas* canvas : roots)
        canvas->UpdateCanvasRectTransform(false);
}

void CanvasManager::PlaceCameraCanvases()
{
    const std::vector<UI::Canvas*> roots = m_RootCanvases;
    for (UI::Canvas* canvas : roots)
    {
        if (canvas->GetRenderMode() != UI::kCanvasScreenSpaceCamera)
            continue;
        // The mask tells what the placement changed in the transform. Zero means nothing moved,
        // and then no notification goes out, which spares the children needless work each frame.
        const int mask = canvas->PlaceInFrontOfCamera();
        Orvix::GameObject* gameObject = canvas->GetGameObjectPtr();
        if (mask != 0 && gameObject != nullptr && gameObject->GetTransform() != nullptr)
            gameObject->GetTransform()->NotifyTransformChanged(mask);
    }
}

void CanvasManager::UpdateCanvases()
{
    const std::vector<UI::Canvas*> roots = m_RootCanvases;
    for (UI::Canvas* canvas : roots)
        canvas->UpdateCanvasRecursive(false);
}

void CanvasManager::DrawOverlays()
{
    // Without a screen manager the size stays 0 by 0, and the viewport is set to that.
    float width = 0.0f;
    float height = 0.0f;
    if (const ScreenManager* screen = GetScreenManager())
    {
        width = float(screen->GetWidth());
        height = float(screen->GetHeight());
    }
    GfxDevice* device = GetGfxDevicePtr();
    if (device != nullptr)
        device->SetViewport(RoundRectToPixels(Rectf(0.0f, 0.0f, width, height)));
    // Set before the device check, so the global float reads 8 after this step even when there is
    // no device to draw with.
    SetCanvasDepthTestMode(kCanvasDepthTestAlways);
    if (device == nullptr)
        return;
    for (UI::Canvas* canvas : m_RootCanvases)
    {
        if (canvas->GetRenderMode() == UI::kCanvasScreenSpaceOverlay)
            canvas->DrawOverlay();
    }
}

void CanvasManager::AddWorldCanvases()
{
    // DrawOverlays leaves the float at 8, so every camera step sets it back to 4 before adding
    // renderers.
    SetCanvasDepthTestMode(kCanvasDepthTestLessEqual);
    // One counter serves all canvases of this call, in list order, and starts again at zero on the
    // next call.
    std::uint16_t counter = 0;
    for (UI::Canvas* canvas : m_RootCanvases)
    {
        if (canvas->GetRenderMode() == UI::kCanvasWorldSpace)
            canvas->AddBatchRenderers(nullptr, counter, false);
    }
}

void CanvasManager::AddCameraCanvases()
{
    SetCanvasDepthTestMode(kCanvasDepthTestLessEqual);
    std::uint16_t counter = 0;
    for (UI::Canvas* canvas : m_RootCanvases)
    {
        // Each canvas goes to its own camera here, while AddWorldCanvases passes null and so ties
        // its canvases to no camera.
        if (canvas->GetRenderMode() == UI::kCanvasScreenSpaceCamera)
            canvas->AddBatchRenderers(canvas->GetCamera(), counter, false);
    }
}

void CanvasManager::AddCanvasesForCamera(Camera& camera)
{
    SetCanvasDepthTestMode(kCanvasDepthTestLessEqual);
    std::uint16_t counter = 0;
    for (UI::Canvas* canvas : m_RootCanvases)
    {
        const int mode = canvas->GetRenderMode();
        // A world canvas is added for whichever camera is rendering; a camera canvas is added when
        // that camera is its own. The last argument is true here and false in the two per-frame
        // steps.
        if (mode == UI::kCanvasWorldSpace || (mode == UI::kCanvasScreenSpaceCamera && canvas->GetCamera() == &camera))
            canvas->AddBatchRenderers(&camera, counter, true);
    }
}

CanvasManager* GetCanvasManagerPtr()
{
    return s_CanvasManager.get();
}

void CreateCanvasManager()
{
    // A second call does nothing, so the callback is not registered twice.
    if (s_CanvasManager)
        return;
    s_CanvasManager = std::make_unique<CanvasManager>();
    // Looked up again even if an index is already held, because an id from an earlier name
    // registry may no longer be valid.
    s_CanvasDepthTestProperty.Init("orvix_GUIZTestMode");
    SetCanvasHooks(true);
    RegisterGlobalCallback(GetBeforeStandaloneRenderCallbacks(), &AddCanvasesForCameraCallback);
}

void DestroyCanvasManager()
{
    if (!s_CanvasManager)
        return;
    // The callback and the hooks go before the manager does, in the reverse order of creation, so
    // nothing in the loop still points at this module once the manager is gone.
    UnregisterGlobalCallback(GetBeforeStandaloneRenderCallbacks(), &AddCanvasesForCameraCallback);
    SetCanvasHooks(false);
    s_CanvasManager.reset();
}

void CanvasWillRenderCallback()
{
    // The managed UI rebuilds its layouts and graphics here; without the
    // managed class nothing is called.
    ScriptingInvocation invocation("OrvixEngine.dll", "OrvixEngine", "Canvas", "SendWillRenderCanvases");
    if (!invocation.m_Method.IsNull())
        invocation.Invoke();
    // Runs after the managed call, so changes that scripts make to their graphics in that call are
    // picked up by the canvas updates of the same frame.
    if (s_CanvasManager)
        s_CanvasManager->UpdateCanvases();
}
