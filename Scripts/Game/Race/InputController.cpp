/*
 * Turns touches and keys into lane moves through one funnel. A coroutine runs DetectSwipe and
 * Update runs DetectKeys; both end in Fire, which closes the gesture and passes the direction to
 * MoveLeft, MoveRight, SwipeUp or SwipeDown. Those act only when the direction is enabled and its
 * InputEvents list has a callback. The tracking flag is shared by touch and keys and limits a
 * press to one direction. The lane is held here and copied to RaceContext::lane, and the two must
 * change together.
 */
#include "Scripts/Game/Race/InputController.h"

#include "Scripts/Game/Boot/AnalyticsEvents.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Screens/LaneButton.h"
#include "Scripts/OrvixEngine/Input.h"

#include <cmath>

namespace Kelvandor
{
using OrvixEngine::Input;
using OrvixEngine::Object;
using OrvixEngine::Vector3;

namespace
{
constexpr float kDegreesPerRadian = 57.29578f;
// Key codes of A, D, W, S.
constexpr std::int32_t kKeyA = 97;
constexpr std::int32_t kKeyD = 100;
constexpr std::int32_t kKeyW = 119;
constexpr std::int32_t kKeyS = 115;
// The order EnableAllDirections and DisableAllDirections go through.
constexpr std::int32_t kAllDirections[] = {InputController::kUp, InputController::kLeft,
                                           InputController::kRight, InputController::kDown};

// Gating skips detection but leaves the coroutine running, so input works again after a pause
// without a new start.
bool InputGated()
{
    return RaceContext::raceOver || RaceContext::paused;
}
} // namespace

bool LanePollRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    for (;;)
    {
        if (!InputGated())
            ScriptNullCheck(owner)->DetectSwipe();
        // Stands outside the test so that a gated frame yields too; otherwise the loop would spin
        // without end inside one frame.
        ORVIX_YIELD(nullptr);
    }
    ORVIX_ITERATOR_END
}

void InputController::Ctor()
{
    lastValue = 1;
    lane = 1;
    enabledDirections = ScriptNew<System::Collections::Generic::List<std::int32_t>>();
    horizontalThreshold = 20.0f;
    verticalThreshold = 60.0f;
}

void InputController::Awake()
{
    InputEvents::instance = this;
    // The rewarded video's two events form a pair: its start stops the polling and its close
    // starts it again.
    EventMessenger<>::AddListener(
        EventNames::RewardedVideoStarting(),
        ScriptDelegateNew<EventCallback<>, &InputController::DisableInput_Impl>(this));
    EventMessenger<std::int32_t>::AddListener(
        EventNames::RewardedVideoClosed(),
        ScriptDelegateNew<EventCallback<std::int32_t>, &InputController::OnRewardedVideoClosed>(
            this));
}

void InputController::Update()
{
    if (polling && !InputGated())
        DetectKeys();
}

void InputController::OnRewardedVideoClosed(std::int32_t)
{
    // Resumes the polling only; unlike EnableInput it neither clears the button holds nor reports
    // the control scheme.
    ResumePolling();
}

void InputController::ResumePolling()
{
    StartPolling();
}

void InputController::EnableInput_Impl()
{
    ClearButtonHolds();
    StartPolling();
    // The control scheme the player races with: the stored button choice.
    const PlayerStore* store = PlayerStore::Instance;
    // A missing store or missing data counts as the swipe scheme.
    const bool buttons = store != nullptr && store->data != nullptr && store->data->controlSetting;
    AnalyticsEvents::InputDesignEvent(ScriptStringNew(buttons ? ControlSchemeButtons : ControlSchemeSwipe));
}

void InputController::DisableInput_Impl()
{
    ClearButtonHolds();
    // This is what ends the endless poll routine. It stops every coroutine of this component, so
    // one added here later would stop with it. The flag is cleared alongside so that Update stops
    // reading keys.
    StopAllCoroutines();
    polling = false;
}

void InputController::ClearButtonHolds()
{
    for (LaneButton* button : {laneButtonA, laneButtonB})
    {
        if (Object::op_Implicit(button))
            button->blocked = false;
    }
}

void InputController::StartPolling()
{
    StartCoroutine(PollRoutine());
    polling = true;
}

System::Collections::IEnumerator* InputController::PollRoutine()
{
    auto* routine = ScriptNew<LanePollRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

namespace
{
// Returns the address of the list rather than its value, because adding or removing a callback
// replaces the delegate stored there. A code that is not a direction, such as 1, gives null, and
// the callers then do nothing.
InputEvents::LaneCallback** ListOf(std::int32_t direction)
{
    switch (direction)
    {
    case InputController::kLeft:
        return &InputEvents::onLaneLeft;
    case InputController::kRight:
        return &InputEvents::onLaneRight;
    case InputController::kUp:
        return &InputEvents::onSwipeUp;
    case InputController::kDown:
        return &InputEvents::onSwipeDown;
    default:
        return nullptr;
    }
}
} // namespace

// Codes other than left, right and up fall through to the down handler, so callers validate the
// direction with ListOf first.
InputController::LaneCallback** InputController::HandlerSlot(std::int32_t direction)
{
    return direction == kLeft    ? &leftHandler
           : direction == kRight ? &rightHandler
           : direction == kUp    ? &upHandler
                                 : &downHandler;
}

// A null callback only enables the direction and leaves its handler alone, which is how
// EnableAllDirections uses it.
void InputController::SetDirectionHandler(std::int32_t direction, LaneCallback* callback)
{
    LaneCallback** list = ListOf(direction);
    if (list == nullptr)
        return;
    if (callback != nullptr)
    {
        *HandlerSlot(direction) = callback;
        InputEvents::Add(*list, callback);
    }
    // Keeps a direction in the list at most once, so the single Remove in DisableDirection is
    // enough to turn it off.
    if (!enabledDirections->Contains(direction))
        enabledDirections->Add(direction);
}

// Takes out only the callback this controller remembered; others in the same list stay. The
// handler is forgotten as well, so enabling the direction later with a null callback does not
// bring it back.
void InputController::DisableDirection(std::int32_t direction)
{
    LaneCallback** list = ListOf(direction);
    if (list == nullptr)
        return;
    LaneCallback** handler = HandlerSlot(direction);
    if (*handler != nullptr)
        InputEvents::Remove(*list, *handler);
    *handler = nullptr;
    enabledDirections->Remove(direction);
}

void InputController::EnableAllDirections_Impl()
{
    for (std::int32_t direction : kAllDirections)
        SetDirectionHandler(direction, nullptr);
}

void InputController::DisableAllDirections_Impl()
{
    for (std::int32_t direction : kAllDirections)
        DisableDirection(direction);
}

bool InputController::IsEnabled(std::int32_t direction)
{
    return ScriptNullCheck(enabledDirections)->Contains(direction);
}

void InputController::SetControlScheme(bool on)
{
    laneSwipesInMenuOnly = !on;
    verticalThreshold = on ? 60.0f : 30.0f;
    PlayerStore* store = ScriptNullCheck(static_cast<PlayerStore*>(PlayerStore::Instance));
    // The stored value is the inverse of the argument: true in the store means buttons, which is
    // how EnableInput_Impl reads it.
    ScriptNullCheck(store->data)->controlSetting = !on;
    store->Save();
}

void InputController::ResetComponent_Impl()
{
    lane = 1;
    touchStart = Vector3{0.0f, 0.0f, 0.0f};
    // The racer goes back to the middle lane with this reset; the shared
    // record follows, or the chaser compares the last race's lane.
    RaceContext::lane = 1;
}

// The slope alone cannot tell opposite directions apart: from (0, 0), both (30, 30) and (-30, -30)
// give 45 degrees. The caller therefore also looks at the sign of the horizontal travel. With no
// horizontal travel the division gives an infinity or NaN, but DetectSwipe ignores the angle in
// that case.
float InputController::SwipeAngle(Vector3 from, Vector3 to)
{
    return std::atan((to.y - from.y) / (to.x - from.x)) * kDegreesPerRadian;
}

bool InputController::SwipeMayMoveLane()
{
    return !laneSwipesInMenuOnly || RaceContext::inMenu;
}

void InputController::Fire(std::int32_t direction, bool bySwipe)
{
    // Holds the direction code only until a handler overwrites it with the lane: a right move from
    // lane 0 sets 2 here and 1 in MoveRight.
    lastValue = direction;
    // Cleared before the dispatch, so a finger still held down cannot fire again until the next
    // press.
    tracking = false;
    switch (direction)
    {
    case kLeft:
        if (!bySwipe || SwipeMayMoveLane())
            MoveLeft();
        break;
    case kRight:
        if (!bySwipe || SwipeMayMoveLane())
            MoveRight();
        break;
    case kUp:
        SwipeUp();
        break;
    default:
        SwipeDown();
        break;
    }
}

void InputController::DetectSwipe()
{
    if (Input::GetMouseButtonDown(0))
    {
        touchStart = Input::get_mousePosition();
        tracking = true;
    }
    // Tested on each poll while the finger is down, so a swipe fires as soon as it has travelled
    // far enough, not on release.
    if (Input::GetMouseButton(0) && tracking)
    {
        const Vector3 current = Input::get_mousePosition();
        const float angle = SwipeAngle(touchStart, current);
        const float dx = touchStart.x - current.x;
        const bool sideways = angle > -45.0f && angle < 45.0f;
        // From (100, 100) to (75, 110), dx is 25 and the angle about -22 degrees, so this is a
        // left move. Ending at (75, 60) gives about 58 degrees, which on this side means down.
        if (dx > horizontalThreshold)
        {
            // Moved left.
            Fire(sideways ? kLeft : angle >= 45.0f ? kDown : kUp, true);
        }
        else if (dx < -horizontalThreshold)
        {
            // Moved right; steeper than 89 degrees is neither sideways nor up.
            if (sideways)
                Fire(kRight, true);
            else if (angle >= 45.0f && angle < 89.0f)
                Fire(kUp, true);
            else if (angle <= -45.0f)
                Fire(kDown, true);
        }
        else
        {
            // Reached when the horizontal travel is within its threshold, so only the vertical
            // distance decides. A negative dy means the finger moved up.
            const float dy = touchStart.y - current.y;
            if (std::fabs(dy) > verticalThreshold)
                Fire(dy < 0.0f ? kUp : kDown, true);
        }
    }
    if (Input::GetMouseButtonUp(0))
        tracking = false;
}

void InputController::DetectKeys()
{
    // A new key press arms the detector and Fire disarms it, so holding a key moves one lane only.
    // With several keys held, the first match in the order A, D, W, S wins.
    if (Input::get_anyKeyDown())
        tracking = true;
    else if (!tracking)
        return;
    if (Input::GetKey(kKeyA))
        Fire(kLeft, false);
    else if (Input::GetKey(kKeyD))
        Fire(kRight, false);
    else if (Input::GetKey(kKeyW))
        Fire(kUp, false);
    else if (Input::GetKey(kKeyS))
        Fire(kDown, false);
}

void InputController::SwipeUp()
{
    if (!IsEnabled(kUp) || InputEvents::onSwipeUp == nullptr)
        return;
    lastValue = lane;
    InputEvents::onSwipeUp->Invoke(lane);
}

void InputController::SwipeDown()
{
    if (!IsEnabled(kDown) || InputEvents::onSwipeDown == nullptr)
        return;
    lastValue = lane;
    InputEvents::onSwipeDown->Invoke(lane);
}

void InputController::MoveLeft()
{
    if (InputEvents::onLaneLeft == nullptr || !IsEnabled(kLeft))
        return;
    // Sent before the edge test, so a listener such as the item carousel is told of a left input
    // even in lane 0. It is not sent when onLaneLeft is empty.
    if (InputEvents::onBeforeLaneLeft != nullptr)
        InputEvents::onBeforeLaneLeft->Invoke();
    if (lane > 0)
    {
        lane -= 1;
        lastValue = lane;
        // Shared before the callbacks run, so that they already read the new lane from
        // RaceContext.
        RaceContext::lane = lane;
        // A notice may have emptied the list.
        if (InputEvents::onLaneLeft != nullptr)
            InputEvents::onLaneLeft->Invoke(lastValue);
    }
    else if (InputEvents::onEdge != nullptr)
    {
        // When the call comes through Fire, lastValue is kLeft here, so the left edge reports 0.
        InputEvents::onEdge->Invoke(lastValue);
    }
}

void InputController::MoveRight()
{
    if (InputEvents::onLaneRight == nullptr || !IsEnabled(kRight))
        return;
    if (InputEvents::onBeforeLaneRight != nullptr)
        InputEvents::onBeforeLaneRight->Invoke();
    if (lane < 2)
    {
        lane += 1;
        lastValue = lane;
        RaceContext::lane = lane;
        if (InputEvents::onLaneRight != nullptr)
            InputEvents::onLaneRight->Invoke(lastValue);
    }
    else if (InputEvents::onEdge != nullptr)
    {
        // The right edge reports the fixed value 5, which sets it apart from the left edge's 0.
        InputEvents::onEdge->Invoke(5);
    }
}

namespace
{
ORVIX_SCRIPT_CLASS(LanePollRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    builder.Override<&LanePollRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(InputController, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Interface<ISceneComponent>();
    ORVIX_FIELDS(lastValue, laneSwipesInMenuOnly, laneButtonA, laneButtonB, lane, tracking,
                 touchStart, leftHandler, rightHandler, upHandler, downHandler, enabledDirections,
                 horizontalThreshold, verticalThreshold);
    ORVIX_PRIVATE_FIELDS(polling);
    ORVIX_CONSTRUCTOR();
    ORVIX_VIRTUALS(EnableInput, DisableInput, EnableAllDirections, DisableAllDirections,
                   ResetComponent);
    ORVIX_METHODS(Awake, Update, ResumePolling, SetDirectionHandler, DisableDirection,
                  SetControlScheme, Begin, PollRoutine, DetectSwipe, DetectKeys, SwipeAngle,
                  SwipeUp, SwipeDown, MoveLeft, MoveRight, IsEnabled, OnRewardedVideoClosed, Fire);
}
} // namespace
} // namespace Kelvandor
