/*
 * Turns clicks on a UI button into a lane move that follows a short moment later. Awake runs Init,
 * which ties the click event to OnPress; OnPress starts a coroutine, and when its wait is over
 * Move checks the button again and calls the input controller. The blocked flag is tested only in
 * Move, so what counts is its state after the wait, not at the press.
 */
#include "Scripts/Game/Screens/LaneButton.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/InputController.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine/Events/ListenerCalls.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
using OrvixEngine::Object;

bool LaneButtonMoveRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(LaneButton::kMoveDelay));
    ScriptNullCheck(owner)->Move();
    ORVIX_ITERATOR_END
}

void LaneButton::Awake()
{
    Init();
}

// An object without a button gets no listener, and CanPress then stays false.
void LaneButton::Init()
{
    button = GetComponent<OrvixEngine::UI::Button>();
    if (Object::op_Implicit(button))
    {
        button->get_onClick()->AddListener(
            ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<>, &LaneButton::OnPress>(this));
    }
}

void LaneButton::RecordRestPosition()
{
    restPosition = ScriptNullCheck(anchor)->get_localPosition();
}

// Each press restarts the wait: presses at 0, 0.03 and 0.05 s give one move at about 0.11 s.
void LaneButton::OnPress()
{
    // The only coroutine of this behaviour is the pending move.
    StopAllCoroutines();
    auto* routine = ScriptNew<LaneButtonMoveRoutine>();
    routine->owner = this;
    StartCoroutine(ScriptAs<System::Collections::IEnumerator>(routine));
}

void LaneButton::Move()
{
    if (!CanPress() || blocked)
        return;
    InputController* input = InputEvents::instance;
    if (direction == 2)
        ScriptNullCheck(input)->MoveRight();
    else if (direction == 0)
        ScriptNullCheck(input)->MoveLeft();
}

bool LaneButton::CanPress()
{
    // The existence test must come first, as the other two calls go through the button.
    return Object::op_Implicit(button) && button->IsInteractable() && button->get_enabled();
}

bool LaneButton::CanRelease()
{
    return CanPress();
}

namespace
{
ORVIX_SCRIPT_CLASS(LaneButtonMoveRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    builder.Override<&LaneButtonMoveRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(LaneButton, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(blocked, direction, anchor, restPosition, button);
    ORVIX_METHODS(Awake, Init, RecordRestPosition, OnPress, Move, Block, Unblock, CanPress,
                  CanRelease);
}
} // namespace
} // namespace Kelvandor
