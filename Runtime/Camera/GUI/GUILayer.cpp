/*
 * Draws the registered GUI elements for one camera and finds the element under a screen point.
 * Render first applies the queued registry changes, then resolves the IDs to objects, sorts them
 * by depth and draws those on layers the camera shows. HitTest walks the same set without applying
 * the queue, so it sees the elements as of the last Render by any layer.
 */
#include "Runtime/Camera/GUI/GUILayer.h"

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/GUI/GUIElement.h"
#include "Runtime/Camera/GUI/GUIElementRegistry.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"

#include <algorithm>
#include <limits>

namespace
{
// Elements on this layer are drawn but never hit.
constexpr std::uint32_t kGUIIgnoreRaycastLayerBit = 1u << 2;

// Null when the ID resolves to nothing or to an object of another class; both callers skip such
// IDs.
GUIElement* ResolveGUIElement(InstanceID instanceID)
{
    Object* object = FindObjectInInstanceIDMap(instanceID);
    if (object == nullptr)
        object = InstanceIDToObject(instanceID);
    return dynamic_cast<GUIElement*>(object);
}

// An element without a game object gets 0, which matches no mask, so it is neither drawn nor hit.
std::uint32_t GUIElementLayerBit(const GUIElement& element)
{
    const Orvix::GameObject* gameObject = element.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetLayerMask() : 0u;
}

Camera* CameraOfLayer(const GUILayer& layer)
{
    const Orvix::GameObject* gameObject = layer.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<Camera>() : nullptr;
}
} // namespace

// Ascending depth draws higher values later, on top. Equal depths keep their ascending ID order,
// because the sort is stable.
bool GUILayer::CompareDepth(const GUIElement* a, const GUIElement* b)
{
    return a->GetDepth() < b->GetDepth();
}

void GUILayer::Render()
{
    GUIElementRegistry* registry = GetGUIElementRegistry();
    if (registry == nullptr)
        return;
    // Comes before the early returns below, so the queue is emptied even if this layer has no
    // camera.
    registry->ApplyPending();
    const GUIElementRegistry::ElementSet& ids = registry->GetElements();
    if (ids.empty())
        return;

    dynamic_array<GUIElement*> elements(kMemTempAlloc);
    elements.reserve(ids.size());
    for (InstanceID instanceID : ids)
    {
        if (GUIElement* element = ResolveGUIElement(instanceID))
            elements.push_back(element);
    }
    // A NaN depth leaves the order partial; the merge sort stays in bounds
    // where a quicksort's unguarded scans might not.
    std::stable_sort(elements.begin(), elements.end(), &GUILayer::CompareDepth);

    const Camera* camera = CameraOfLayer(*this);
    if (camera == nullptr)
        return;
    const std::uint32_t cullingMask = camera->GetCullingMask();
    const Rectf cameraRect = camera->GetScreenViewportRect();

    GfxDevice& device = GetGfxDevice();
    const bool savedSRGBWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    for (GUIElement* element : elements)
    {
        if ((GUIElementLayerBit(*element) & cullingMask) != 0)
            element->Render(cameraRect);
    }
    device.SetSRGBWrite(savedSRGBWrite);
}

GUIElement* GUILayer::HitTest(const Vector3f& screenPosition)
{
    const Camera* camera = CameraOfLayer(*this);
    GUIElementRegistry* registry = GetGUIElementRegistry();
    if (camera == nullptr || registry == nullptr)
        return nullptr;
    const Rectf rect = camera->GetScreenViewportRect();
    const float vx = (screenPosition.x - rect.x) / rect.width;
    const float vy = (screenPosition.y - rect.y) / rect.height;
    // The negated form also rejects NaN, so a camera rectangle of zero size, where the divisions
    // give NaN or infinity, ends here.
    if (!(vx >= 0.0f && vx < 1.0f && vy >= 0.0f && vy < 1.0f))
        return nullptr;
    // The element rectangles are built from the camera rectangle, so the
    // point is scaled by it too (the screen size would miss in a partial
    // viewport).
    const Vector2f point(vx * rect.width, vy * rect.height);
    const std::uint32_t mask = camera->GetCullingMask() & ~kGUIIgnoreRaycastLayerBit;

    GUIElement* result = nullptr;
    float bestDepth = -std::numeric_limits<float>::infinity();
    for (InstanceID instanceID : registry->GetElements())
    {
        GUIElement* element = ResolveGUIElement(instanceID);
        if (element == nullptr || (GUIElementLayerBit(*element) & mask) == 0)
            continue;
        if (!element->HitTest(point, rect))
            continue;
        const float depth = element->GetDepth();
        // The strict comparison keeps the lowest ID among equal depths, and an element with a NaN
        // depth is never chosen.
        if (depth > bestDepth)
        {
            bestDepth = depth;
            result = element;
        }
    }
    return result;
}

// The cast relies on the query returning only objects of the GUILayer class or derived from it. A
// disabled layer skips Render, so queued changes wait until some enabled layer renders.
void RenderCameraGUILayer(Camera& camera)
{
    const Orvix::GameObject* gameObject = camera.GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    GUILayer* layer =
        static_cast<GUILayer*>(gameObject->QueryComponentDerivedFrom(GUILayer::kClassID));
    if (layer != nullptr && layer->GetEnabled())
        layer->Render();
}
