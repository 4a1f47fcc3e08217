// Press feedback of a menu button: the target graphic goes down by
// `pressDepth` while pressed and back at the release or when the pointer
// leaves, with the press and release sounds; an accepted press stamps the
// PressGate and is forwarded, and so is a release unless the pointer left
// in between. A non-interactable or disabled button does nothing but still
// tracks the leave. TintPressFeedback also tints the graphics. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace OrvixEngine
{
struct RectTransform;
namespace UI
{
struct Button;
} // namespace UI
} // namespace OrvixEngine

namespace Kelvandor
{
struct PressCallback : ScriptDelegate<void(OrvixEngine::UI::PointerEventInfo*)>
{
};

struct PressFeedback : OrvixEngine::MonoBehaviour
{
    using PointerEventInfo = OrvixEngine::UI::PointerEventInfo;

    OrvixEngine::RectTransform* target;
    float pressDepth;
    PressCallback* onPressed;
    PressCallback* onReleased;
    OrvixEngine::Vector3 restPosition;
    OrvixEngine::UI::Button* button;
    // The pointer left the button since the last press.
    bool cancelled;

    void Ctor();
    void Awake();
    // The target's anchored position as the rest; the button of this object.
    void Init();
    // The target's local position as the rest, for screens that placed it.
    ORVIX_VIRTUAL(RememberRestPosition) void RememberRestPosition_Impl();
    ORVIX_VIRTUAL(OnPointerPressed) void OnPointerPressed_Impl(PointerEventInfo* eventInfo);
    ORVIX_VIRTUAL(OnPointerReleased) void OnPointerReleased_Impl(PointerEventInfo* eventInfo);
    ORVIX_VIRTUAL(OnPointerExited) void OnPointerExited_Impl(PointerEventInfo* eventInfo);

    // The button is interactable and its component enabled.
    bool IsUsable();

private:
    void MoveTarget(float drop);
};
} // namespace Kelvandor
