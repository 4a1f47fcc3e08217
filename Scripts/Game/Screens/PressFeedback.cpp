/*
 * Moves a button's graphic with the pointer, plays the press sounds and passes presses and
 * releases on to callbacks. Init must have stored the rest position and the button before a
 * pointer event arrives, since the handlers build on both. The press, release and exit handlers
 * share the cancelled flag, which decides whether a release is forwarded.
 */
#include "Scripts/Game/Screens/PressFeedback.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Screens/PressGate.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Events/EventReceivers.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace Kelvandor
{
using OrvixEngine::Object;

void PressFeedback::Ctor()
{
    // Until a first press there is nothing to release, so a release that arrives alone is not
    // forwarded.
    cancelled = true;
}

void PressFeedback::Awake()
{
    Init();
}

void PressFeedback::Init()
{
    const OrvixEngine::Vector2 anchored = ScriptNullCheck(target)->get_anchoredPosition();
    restPosition = OrvixEngine::Vector3{anchored.x, anchored.y, 0.0f};
    button = GetComponent<OrvixEngine::UI::Button>();
}

void PressFeedback::RememberRestPosition_Impl()
{
    restPosition = ScriptNullCheck(target)->get_localPosition();
}

bool PressFeedback::IsUsable()
{
    // The object test comes first because the calls after it need a button that exists.
    return Object::op_Implicit(button) && button->IsInteractable() && button->get_enabled();
}

void PressFeedback::MoveTarget(float drop)
{
    // Measured from the rest position, not the current one, so repeated presses do not add up: a
    // rest y of 100 and a drop of 8 give 92 each time.
    ScriptNullCheck(target)->set_anchoredPosition(
        OrvixEngine::Vector2{restPosition.x, restPosition.y - drop});
}

void PressFeedback::OnPointerPressed_Impl(PointerEventInfo* eventInfo)
{
    if (IsUsable())
    {
        // Stamped before the callback, so a handler that reads PressGate::blocked sees the result
        // for this press. The result does not hold back the movement, the sound or the callback
        // here.
        PressGate::Stamp(OrvixEngine::Time::get_time());
        MoveTarget(pressDepth);
        GameAudio::PlaySoundIfPresent(0);
        if (onPressed != nullptr)
            onPressed->Invoke(eventInfo);
    }
    cancelled = false;
}

void PressFeedback::OnPointerReleased_Impl(PointerEventInfo* eventInfo)
{
    if (!IsUsable())
        return;
    MoveTarget(0.0f);
    GameAudio::PlaySoundIfPresent(1);
    if (onReleased != nullptr && !cancelled)
        onReleased->Invoke(eventInfo);
}

void PressFeedback::OnPointerExited_Impl(PointerEventInfo*)
{
    if (IsUsable())
        MoveTarget(0.0f);
    cancelled = true;
}

namespace
{
ORVIX_SCRIPT_CLASS(PressCallback, kGameImage, kGameNamespace)
{
    builder.Parent<System::MulticastDelegate>();
    builder.DelegateInvoke();
}

ORVIX_SCRIPT_CLASS(PressFeedback, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Interface<OrvixEngine::UI::IPointerPressedReceiver>();
    builder.Interface<OrvixEngine::UI::IPointerReleasedReceiver>();
    builder.Interface<OrvixEngine::UI::IPointerExitedReceiver>();
    ORVIX_FIELDS(target, pressDepth, onPressed, onReleased, restPosition, button, cancelled);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, Init);
    ORVIX_VIRTUALS(RememberRestPosition, OnPointerPressed, OnPointerReleased, OnPointerExited);
    ORVIX_METHODS(IsUsable);
}
} // namespace
} // namespace Kelvandor
