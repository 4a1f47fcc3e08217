/*
 * Refreshes pointer records from mouse and touch input and turns them into hover, press, release,
 * click, drag and drop events. A read finds or makes the record, writes position and delta, then
 * raycasts; the later steps use that stored hit instead of casting again, so the read has to come
 * first. PressPointer leaves the press target, the drag target and a pending click on the record.
 * ProcessDragging may withdraw the click, and ReleasePointer uses what is left to choose between
 * click and drop before it clears the press.
 */
#include "Scripts/OrvixEngine.UI/InputModules/PointerInputModuleBase.h"

#include "Platform/ScriptRuntime/BaseLibrary/StringBuilder.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/EventSystem/EventSystem.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine.UI/Events/EventRouting.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Time.h"

namespace OrvixEngine::UI
{
namespace
{
using OrvixEngine::GameObject;

// Presses of one target closer together than this count as a streak.
constexpr float kPressStreakSeconds = 0.3f;
} // namespace

Vector2 PointerInputModuleBase::ReadMousePosition()
{
    const Vector3 position = Input::get_mousePosition();
    return Vector2{position.x, position.y};
}

void PointerInputModuleBase::Ctor()
{
    InputModuleBase::Ctor();
    pointerRecords = ScriptNew<PointerRecordMap>();
    mouseSnapshot = ScriptNew<MouseSnapshot>();
}

bool PointerInputModuleBase::FindOrCreatePointerRecord(std::int32_t pointerNumber,
                                                       PointerEventInfo*& record, bool create)
{
    if (pointerRecords->TryGetValue(pointerNumber, record))
        return false;
    if (!create)
    {
        record = nullptr;
        return false;
    }
    record = ScriptNew<PointerEventInfo>(ownerEventSystem);
    // The record carries its own dictionary key, because ForgetPointerRecord removes by the number
    // stored here. A record whose number changed later would no longer be found by it.
    record->set_pointerNumber(pointerNumber);
    pointerRecords->Add(pointerNumber, record);
    return true;
}

void PointerInputModuleBase::ForgetPointerRecord(PointerEventInfo* record)
{
    pointerRecords->Remove(ScriptNullCheck(record)->get_pointerNumber());
}

PointerEventInfo* PointerInputModuleBase::LastPointerRecord(std::int32_t pointerNumber)
{
    PointerEventInfo* record = nullptr;
    FindOrCreatePointerRecord(pointerNumber, record, false);
    return record;
}

void PointerInputModuleBase::RaycastPointer(PointerEventInfo* record)
{
    // The list is shared by all pointers of the module. The first valid entry is stored on the
    // record before the list is cleared, so the next pointer's hits do not mix with this one's.
    ScriptNullCheck(ownerEventSystem)->CollectRaycastEntries(record, raycastCache);
    record->set_pointerCurrentRaycast(FirstValidEntry(raycastCache));
    raycastCache->Clear();
}

PointerEventInfo* PointerInputModuleBase::TouchPointerRecord(Touch touch, bool& pressed,
                                                             bool& released)
{
    PointerEventInfo* record = nullptr;
    const bool made = FindOrCreatePointerRecord(touch.get_fingerId(), record, true);
    record->ClearConsumed();
    const TouchPhase phase = touch.get_phase();
    // A record made by this call counts as a press whatever the phase, so a touch first seen in a
    // later phase still gets its press step before any release.
    pressed = made || phase == TouchPhase::Began;
    released = phase == TouchPhase::Canceled || phase == TouchPhase::Ended;
    if (made)
        record->set_position(touch.get_position());
    // The delta needs the position of the previous read, so it is computed before the new position
    // is stored: from (100, 50) to (110, 50) gives (10, 0). On a press it is zero, since a finger
    // id used again may land far from where the record last was.
    record->set_delta(pressed ? Vector2::get_zero()
                              : touch.get_position() - record->get_position());
    record->set_position(touch.get_position());
    record->set_button(PointerButton::Left);
    RaycastPointer(record);
    return record;
}

// Press target, drag target and pending click are not copied, so the right and middle buttons each
// keep their own press and drag while they share the left record's place and hit.
void PointerInputModuleBase::CopyPointerState(PointerEventInfo* from, PointerEventInfo* to)
{
    ScriptNullCheck(to)->set_position(ScriptNullCheck(from)->get_position());
    to->set_delta(from->get_delta());
    to->set_scrollAmount(from->get_scrollAmount());
    to->set_pointerCurrentRaycast(from->get_pointerCurrentRaycast());
    to->set_hoverTarget(from->get_hoverTarget());
}

ButtonFrameState PointerInputModuleBase::FrameStateOfMouseButton(std::int32_t button)
{
    const bool down = Input::GetMouseButtonDown(button);
    const bool up = Input::GetMouseButtonUp(button);
    // Both edges can fall into one frame. The pair is tested first, as either single test would
    // drop the other edge.
    if (down && up)
        return ButtonFrameState::PressedAndReleased;
    if (down)
        return ButtonFrameState::Pressed;
    return up ? ButtonFrameState::Released : ButtonFrameState::NotChanged;
}

bool PointerInputModuleBase::ShouldBeginDrag(Vector2 pressPoint, Vector2 currentPoint,
                                             float threshold, bool applyThreshold)
{
    // Squared lengths are compared, which needs no square root. With a threshold of 10, a travel
    // of (6, 8) gives 36 + 64 = 100, which meets 100 and begins the drag.
    return !applyThreshold ||
           (pressPoint - currentPoint).get_sqrMagnitude() >= threshold * threshold;
}

MouseSnapshot* PointerInputModuleBase::ReadMouse_Impl()
{
    // The call goes through the virtual overload, so a module that overrides only the numbered one
    // changes this one as well.
    return ReadMouse(0);
}

MouseSnapshot* PointerInputModuleBase::ReadMouseOf_Impl(std::int32_t)
{
    PointerEventInfo* left = nullptr;
    const bool made = FindOrCreatePointerRecord(MouseLeftId, left, true);
    left->ClearConsumed();
    // Without this, the first delta would be measured from the new record's initial position and
    // look like a jump of the mouse.
    if (made)
        left->set_position(ReadMousePosition());
    const Vector2 position = ReadMousePosition();
    left->set_delta(position - left->get_position());
    left->set_position(position);
    left->set_scrollAmount(Input::get_mouseScrollDelta());
    left->set_button(PointerButton::Left);
    RaycastPointer(left);

    // The copies come after the left record's raycast; made earlier, they would carry the hit of
    // the previous read. Only the button differs afterwards.
    PointerEventInfo* right = nullptr;
    FindOrCreatePointerRecord(MouseRightId, right, true);
    CopyPointerState(left, right);
    right->set_button(PointerButton::Right);
    PointerEventInfo* middle = nullptr;
    FindOrCreatePointerRecord(MouseMiddleId, middle, true);
    CopyPointerState(left, middle);
    middle->set_button(PointerButton::Middle);

    // The same snapshot object is filled and returned by each read, so a caller that keeps it will
    // see it change at the next one.
    mouseSnapshot->SetButton(0, FrameStateOfMouseButton(0), left);
    mouseSnapshot->SetButton(1, FrameStateOfMouseButton(1), right);
    mouseSnapshot->SetButton(2, FrameStateOfMouseButton(2), middle);
    return mouseSnapshot;
}

void PointerInputModuleBase::ProcessHover_Impl(PointerEventInfo* record)
{
    UpdateHover(record, ScriptNullCheck(record)->get_pointerCurrentRaycast().target);
}

void PointerInputModuleBase::ProcessDragging_Impl(PointerEventInfo* record)
{
    if (!ScriptNullCheck(record)->IsMoving())
        return;
    GameObject* dragTarget = record->get_dragTarget();
    // The travel is measured from the press point and not from this frame's delta, so slow
    // movement adds up: with a threshold of 10, three frames of 4 units in one direction reach 12
    // and begin the drag on the third. The dragging flag keeps the start event from being sent
    // again during the same drag.
    if (!IsNullObject(dragTarget) && !record->get_isDragging() &&
        ShouldBeginDrag(record->get_pressPoint(), record->get_position(),
                        static_cast<float>(ScriptNullCheck(ownerEventSystem)->get_dragThreshold()),
                        record->get_applyDragThreshold()))
    {
        EventRouting::Send(dragTarget, record, EventRouting::get_dragStartedInvoker());
        record->set_isDragging(true);
    }
    // A receiver may have changed the drag target.
    dragTarget = record->get_dragTarget();
    if (!record->get_isDragging() || IsNullObject(dragTarget))
        return;
    // When the drag belongs to another object than the press, for example a list dragged by a
    // button inside it, the pressed object gets its release now and the click is withdrawn. When
    // both are the same object the press stays, and a click can still follow at the release.
    if (OrvixEngine::Object::op_Inequality(record->get_pressTarget(), dragTarget))
    {
        EventRouting::Send(record->get_pressTarget(), record,
                           EventRouting::get_pointerReleasedInvoker());
        record->set_clickPending(false);
        record->set_pressTarget(nullptr);
        record->set_rawPressTarget(nullptr);
    }
    // This is also reached in the frame that started the drag, so the first drag event follows the
    // start event directly.
    EventRouting::Send(dragTarget, record, EventRouting::get_draggedInvoker());
}

bool PointerInputModuleBase::IsPointerOverEventTarget_Impl(std::int32_t pointerNumber)
{
    // The answer comes from the stored hover target, without a new raycast. A pointer number that
    // has no record gives false.
    PointerEventInfo* record = LastPointerRecord(pointerNumber);
    return record != nullptr && !IsNullObject(record->get_hoverTarget());
}

void PointerInputModuleBase::DropSelection()
{
    BaseEventInfo* base = MakeBaseEventInfo();
    // Hover has to end while the records still exist, since they are what remembers the hovered
    // objects. Clearing waits until the loop is done, as the dictionary must not change while it
    // is walked.
    for (auto pair : *pointerRecords)
        UpdateHover(pair.Value, nullptr);
    pointerRecords->Clear();
    ScriptNullCheck(ownerEventSystem)->SetSelectedObject(nullptr, base);
}

void PointerInputModuleBase::DeselectIfPressedElsewhere(GameObject* pressed, BaseEventInfo* record)
{
    // The nearest receiver is compared, so pressing a child of the selected object keeps the
    // selection. This method only clears; it never selects the pressed object.
    GameObject* selectable = EventRouting::FindReceiver<ISelectedReceiver>(pressed);
    EventSystem* system = ScriptNullCheck(ownerEventSystem);
    if (OrvixEngine::Object::op_Inequality(selectable, system->get_selectedObject()))
        system->SetSelectedObject(nullptr, record);
}

System::String* PointerInputModuleBase::ToString_Impl()
{
    auto* text = ScriptNew<System::Text::StringBuilder>();
    text->AppendLine(
        System::String::Concat("Input module: ", ScriptClassGetSystemType(GetClass())));
    for (auto pair : *pointerRecords)
    {
        if (pair.Value == nullptr)
            continue;
        text->AppendLine(System::String::Concat("Pointer ", pair.Key, ":"));
        text->AppendLine(pair.Value->ToString());
    }
    return text->ToString();
}

void PointerInputModuleBase::PressPointer(PointerEventInfo* record, bool isTouch)
{
    GameObject* hit = record->get_pointerCurrentRaycast().target;
    record->set_clickPending(true);
    record->set_delta(Vector2::get_zero());
    record->set_isDragging(false);
    record->set_applyDragThreshold(true);
    record->set_pressPoint(record->get_position());
    record->set_pointerPressRaycast(record->get_pointerCurrentRaycast());
    // The old selection is cleared before the press event goes out, so a receiver that selects
    // something in answer to the press does not have it undone here.
    DeselectIfPressedElsewhere(hit, record);
    // A touch that has just landed may not have hovered the hit yet, so its hover is moved there
    // before the press event is sent.
    if (isTouch && OrvixEngine::Object::op_Inequality(record->get_hoverTarget(), hit))
    {
        UpdateHover(record, hit);
        record->set_hoverTarget(hit);
    }

    GameObject* pressed =
        EventRouting::SendUpHierarchy(hit, record, EventRouting::get_pointerPressedInvoker());
    // If no object took the press event, the click receiver becomes the press target.
    // ReleasePointer compares against the same lookup, so an object that listens only for clicks
    // can still be clicked.
    if (IsNullObject(pressed))
        pressed = EventRouting::FindReceiver<IPointerClickedReceiver>(hit);
    // Unscaled time keeps the streak independent of the game's time scale. The gap is measured
    // from the last press, not the first: presses of one target at 1.0, 1.2 and 1.4 seconds count
    // 1, 2, 3, and one at 1.9 starts again at 1.
    const float now = Time::get_unscaledTime();
    if (OrvixEngine::Object::op_Equality(pressed, record->get_previousPressTarget()))
    {
        const bool inStreak = now - record->get_lastPressTime() < kPressStreakSeconds;
        record->set_pressStreak(inStreak ? record->get_pressStreak() + 1 : 1);
    }
    else
    {
        record->set_pressStreak(1);
    }
    record->set_pressTarget(pressed);
    record->set_rawPressTarget(hit);
    record->set_lastPressTime(now);

    // The drag target is looked up apart from the press target and can be a different object. Its
    // candidate event goes out at the press, before any movement, and after the threshold flag was
    // set, so a receiver that turns the flag off is respected by ProcessDragging.
    record->set_dragTarget(EventRouting::FindReceiver<IDraggedReceiver>(hit));
    if (!IsNullObject(record->get_dragTarget()))
        EventRouting::Send(record->get_dragTarget(), record,
                           EventRouting::get_dragCandidateInvoker());
}

void PointerInputModuleBase::ReleasePointer(PointerEventInfo* record, bool isTouch)
{
    GameObject* hit = record->get_pointerCurrentRaycast().target;
    EventRouting::Send(record->get_pressTarget(), record,
                       EventRouting::get_pointerReleasedInvoker());
    GameObject* clickReceiver = EventRouting::FindReceiver<IPointerClickedReceiver>(hit);
    const bool dragging = !IsNullObject(record->get_dragTarget()) && record->get_isDragging();
    // A click needs the press target to be the click receiver under the pointer now, and the click
    // to be still pending. A drop is sent only when there was no click, so a drag that ends on its
    // own press target with the click pending counts as a click.
    if (OrvixEngine::Object::op_Equality(record->get_pressTarget(), clickReceiver) &&
        record->get_clickPending())
        EventRouting::Send(record->get_pressTarget(), record,
                           EventRouting::get_pointerClickedInvoker());
    else if (dragging)
        EventRouting::SendUpHierarchy(hit, record, EventRouting::get_droppedInvoker());
    record->set_clickPending(false);
    record->set_pressTarget(nullptr);
    record->set_rawPressTarget(nullptr);
    // The end of the drag is sent after the drop, with the drag target and dragging flag still on
    // the record for the receiver to read. They are cleared only afterwards.
    if (!IsNullObject(record->get_dragTarget()) && record->get_isDragging())
        EventRouting::Send(record->get_dragTarget(), record, EventRouting::get_dragEndedInvoker());
    record->set_isDragging(false);
    record->set_dragTarget(nullptr);

    if (!isTouch)
    {
        // The mouse stays over the screen after a release, so its hover is brought to the current
        // hit, by way of null, if the two differ.
        if (OrvixEngine::Object::op_Inequality(hit, record->get_hoverTarget()))
        {
            UpdateHover(record, nullptr);
            UpdateHover(record, hit);
        }
        return;
    }
    // A lifted finger hovers nothing, so the exit is sent from the last hover target upwards and
    // the target is forgotten.
    EventRouting::SendUpHierarchy(record->get_hoverTarget(), record,
                                  EventRouting::get_pointerExitedInvoker());
    record->set_hoverTarget(nullptr);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::UI::PointerInputModuleBase, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<InputModuleBase>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
    ORVIX_PRIVATE_FIELDS(pointerRecords, mouseSnapshot);
    builder.Constructor<&PointerInputModuleBase::Ctor>(kScriptMethodFamily);
    // Both overloads share one script name. Each is given the slot variable that its own ReadMouse
    // wrapper dispatches through, and this pairing has to match the header.
    builder.VirtualMethod<&PointerInputModuleBase::ReadMouse_Impl>(
        "ReadMouse", &PointerInputModuleBase::s_SlotReadMouse);
    builder.VirtualMethod<&PointerInputModuleBase::ReadMouseOf_Impl>(
        "ReadMouse", &PointerInputModuleBase::s_SlotReadMouseOf);
    ORVIX_VIRTUALS(ProcessHover, ProcessDragging);
    ORVIX_OVERRIDES(IsPointerOverEventTarget, ToString);
    ORVIX_METHODS(FindOrCreatePointerRecord, ForgetPointerRecord, LastPointerRecord,
                  TouchPointerRecord, CopyPointerState, FrameStateOfMouseButton, ShouldBeginDrag,
                  DropSelection, DeselectIfPressedElsewhere);
}
} // namespace
} // namespace OrvixEngine::UI
