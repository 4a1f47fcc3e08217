// The pointer pass: hits found through the cameras (later cameras overwrite
// earlier ones), then the messages of each slot in order.
#include "Scripts/OrvixEngine/SendMouseEvents.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GUIElement.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Texture.h"

#include <cmath>
#include <limits>

using OrvixEngine::Camera;
using OrvixEngine::GameObject;
using OrvixEngine::MouseHitInfo;
using OrvixEngine::SendMouseEvents;

bool MouseHitInfo::IsSet()
{
    // Uses the engine's conversion instead of a pointer test, because a destroyed object can still
    // have a non-null reference.
    return OrvixEngine::Object::op_Implicit(target) && OrvixEngine::Object::op_Implicit(camera);
}

bool MouseHitInfo::SameHit(MouseHitInfo a, MouseHitInfo b)
{
    // Two empty hits compare equal, so a true result doesn't mean that something was hit;
    // SendHitEvents checks IsSet before it sends hover.
    return OrvixEngine::Object::op_Equality(a.target, b.target) &&
           OrvixEngine::Object::op_Equality(a.camera, b.camera);
}

void MouseHitInfo::SendMessage(System::String* name)
{
    ScriptNullCheck(target)->SendMessage(name, nullptr, SendMessageOptions::DontRequireReceiver);
}

void SendMouseEvents::StaticCtor()
{
    // The length of 3 covers the slots 0 to 2 named by the kHit constants. A new slot needs all
    // three arrays enlarged, since SendHitEvents uses one index for them.
    m_LastHit = ScriptArrayNew<MouseHitInfo>(3);
    m_MouseDownHit = ScriptArrayNew<MouseHitInfo>(3);
    m_CurrentHit = ScriptArrayNew<MouseHitInfo>(3);
}

void SendMouseEvents::SetMouseMoved()
{
    // Stays set until the end of the next DoSendMouseEvents pass, which clears it.
    s_MouseUsed = true;
}

void SendMouseEvents::DoSendMouseEvents(std::int32_t skipRTCameras)
{
    const Vector3 mousePosition = Input::get_mousePosition();
    const std::int32_t cameraCount = Camera::get_allCamerasCount();
    // The array is null before the first pass and is replaced when the camera count changes. An
    // exact length matters because the loop below runs over the whole array.
    if (m_Cameras.Get() == nullptr || m_Cameras.Get()->Length() != cameraCount)
        m_Cameras = ScriptArrayNew<Camera*>(cameraCount);
    Camera::GetAllCameras(m_Cameras);

    ScriptArray<MouseHitInfo>* current = m_CurrentHit;
    // Hits from the last frame are dropped first, so a slot that no camera fills ends up empty and
    // can lead to a leave message.
    for (std::int32_t i = 0; i < current->Length(); ++i)
        current->At(i) = MouseHitInfo{};

    // When the GUI used the mouse the search is skipped but the messages below still go out: with
    // empty hits, objects under the pointer get their leave, and a held press goes on dragging.
    if (!s_MouseUsed)
    {
        ScriptArray<Camera*>* cameras = m_Cameras;
        for (std::int32_t c = 0; c < cameras->Length(); ++c)
        {
            Camera* camera = cameras->At(c);
            if (!OrvixEngine::Object::op_Implicit(camera) ||
                (skipRTCameras != 0 && OrvixEngine::Object::op_Inequality(camera->get_targetTexture(), nullptr)))
                continue;
            if (!camera->get_pixelRect().Contains(mousePosition))
                continue;

            GUILayer* layer = camera->GetComponent<GUILayer>();
            if (OrvixEngine::Object::op_Implicit(layer))
            {
                GUIElement* element = layer->HitTest(mousePosition);
                // A camera with a layer overwrites this slot even when nothing is found, wiping an
                // earlier camera's element; a camera without a layer leaves the slot alone. This
                // happens before the event mask test, so a mask of 0 doesn't stop layer hits.
                current->At(kHitGUILayer) = OrvixEngine::Object::op_Implicit(element)
                                                ? MouseHitInfo{element->get_gameObject(), camera}
                                                : MouseHitInfo{};
            }
            const std::int32_t eventMask = camera->get_eventMask();
            // Also skips the clearing further down, so collider hits of earlier cameras survive a
            // camera with no event layers.
            if (eventMask == 0)
                continue;

            const Ray ray = camera->ScreenPointToRay(mousePosition);
            const float z = ray.m_Direction.z;
            // Stretches the near-to-far depth along the slanted ray: with planes at 1 and 101 and
            // a direction z of 0.5 the length is 100 / 0.5 = 200. The absolute value covers a
            // negative z, and a z of about zero gives infinity in place of a division by zero.
            const float distance =
                Mathf::Approximately(0.0f, z)
                    ? std::numeric_limits<float>::infinity()
                    : std::fabs((camera->get_farClipPlane() - camera->get_nearClipPlane()) / z);
            // A layer has to be in both masks: culling 0110 and event 0011 leave 0010.
            const std::int32_t mask = camera->get_cullingMask() & eventMask;
            // A camera that clears leaves nothing of an earlier camera's hit
            // under the pointer; one that draws over it keeps that hit.
            const CameraClearFlags clearFlags = camera->get_clearFlags();
            const bool clears =
                clearFlags == CameraClearFlags::Skybox || clearFlags == CameraClearFlags::SolidColor;

            // The 3D and 2D results go to separate slots, so one pointer position can hit an
            // object of each kind.
            GameObject* hit3D = camera->RaycastTry(ray, distance, mask);
            if (hit3D != nullptr)
                current->At(kHit3D) = MouseHitInfo{hit3D, camera};
            else if (clears)
                current->At(kHit3D) = MouseHitInfo{};

            GameObject* hit2D = camera->RaycastTry2D(ray, distance, mask);
            if (hit2D != nullptr)
                current->At(kHit2D) = MouseHitInfo{hit2D, camera};
            else if (clears)
                current->At(kHit2D) = MouseHitInfo{};
        }
    }

    // Empty slots are passed too, because release, drag and leave depend on what earlier frames
    // stored for the slot.
    for (std::int32_t i = 0; i < current->Length(); ++i)
        SendHitEvents(i, current->At(i));
    s_MouseUsed = false;
}

// Compares the slot's new hit with the stored press and the last hit. Example: press on A, then
// move to B with the button held, then let go. Frame one sends A press, enter and hover; frame two
// sends A drag and leave, then B enter and hover; frame three sends A release, without a click,
// and B hover.
void SendMouseEvents::SendHitEvents(std::int32_t i, MouseHitInfo hit)
{
    const bool pressed = Input::GetMouseButtonDown(0);
    const bool held = Input::GetMouseButton(0);
    ScriptArray<MouseHitInfo>* down = m_MouseDownHit;
    ScriptArray<MouseHitInfo>* last = m_LastHit;

    if (pressed)
    {
        if (hit.IsSet())
        {
            down->At(i) = hit;
            down->At(i).SendMessage(ORVIX_STR("OnCursorPress"));
        }
    }
    else if (!held)
    {
        // This branch also runs in idle frames; the stored press is what limits the release to one
        // frame.
        if (down->At(i).IsSet())
        {
            // A click needs the pointer back on the pressed object through the same camera, and it
            // is sent ahead of the release.
            if (MouseHitInfo::SameHit(hit, down->At(i)))
                down->At(i).SendMessage(ORVIX_STR("OnCursorClick"));
            down->At(i).SendMessage(ORVIX_STR("OnCursorRelease"));
            down->At(i) = MouseHitInfo{};
        }
    }
    else if (down->At(i).IsSet())
    {
        // Goes to the object that was pressed, wherever the pointer is now.
        down->At(i).SendMessage(ORVIX_STR("OnCursorDrag"));
    }

    if (MouseHitInfo::SameHit(hit, last->At(i)))
    {
        if (hit.IsSet())
            hit.SendMessage(ORVIX_STR("OnCursorHover"));
    }
    else
    {
        // The old object is told first, and is passed over if it or its camera has been destroyed
        // since.
        if (last->At(i).IsSet())
            last->At(i).SendMessage(ORVIX_STR("OnCursorLeave"));
        if (hit.IsSet())
        {
            hit.SendMessage(ORVIX_STR("OnCursorEnter"));
            hit.SendMessage(ORVIX_STR("OnCursorHover"));
        }
    }
    // Stored even when empty, so that coming back to the same object counts as a new enter.
    last->At(i) = hit;
}

namespace
{
constexpr const char* kMouseImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(MouseHitInfo, kMouseImage, "OrvixEngine")
{
    ORVIX_FIELDS(target, camera);
    ORVIX_METHODS(IsSet, SameHit, SendMessage);
}

ORVIX_SCRIPT_CLASS(SendMouseEvents, kMouseImage, "OrvixEngine")
{
    // Abstract together with sealed is how the .NET type system expresses a static class.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_STATIC_CONSTRUCTOR();
    builder.StaticField("s_MouseUsed", &SendMouseEvents::s_MouseUsed, kScriptFieldPrivate);
    builder.StaticField("m_LastHit", &SendMouseEvents::m_LastHit, kScriptFieldPrivate);
    builder.StaticField("m_MouseDownHit", &SendMouseEvents::m_MouseDownHit, kScriptFieldPrivate);
    builder.StaticField("m_CurrentHit", &SendMouseEvents::m_CurrentHit, kScriptFieldPrivate);
    builder.StaticField("m_Cameras", &SendMouseEvents::m_Cameras, kScriptFieldPrivate);
    ORVIX_METHODS(SetMouseMoved, DoSendMouseEvents, SendHitEvents);
}
} // namespace
