// OrvixEngine.UI.EventTrigger: a script component that receives all
// seventeen UI event kinds and hands each to the stored bindings of its
// kind's TriggerEventId, so scene data can attach callbacks to any event
// without code. TriggerEventId is the number stored with each binding; it is
// not the routing-table index. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine.UI/Events/EventReceivers.h"
#include "Scripts/OrvixEngine/Events/ScriptEvent.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine::UI
{
// The stored id of each kind. A new binding holds PointerClicked.
enum class TriggerEventId : std::int32_t
{
    PointerEntered = 0,
    PointerExited = 1,
    PointerPressed = 2,
    PointerReleased = 3,
    PointerClicked = 4,
    Dragged = 5,
    Dropped = 6,
    Scrolled = 7,
    SelectionUpdate = 8,
    Selected = 9,
    Deselected = 10,
    Moved = 11,
    DragCandidate = 12,
    DragStarted = 13,
    DragEnded = 14,
    Submitted = 15,
    Cancelled = 16,
};

struct EventTrigger : OrvixEngine::MonoBehaviour
{
    // The callbacks of one binding, called with the event's record.
    struct BindingEvent : Events::ScriptEvent<BaseEventInfo*>
    {
        void Ctor() { Events::ScriptEvent<BaseEventInfo*>::Ctor(); }
    };

    // One stored (id, callbacks) pair.
    struct Binding : System::Object
    {
        TriggerEventId eventId;
        BindingEvent* callback;

        void Ctor();
    };

    using BindingList = System::Collections::Generic::List<Binding*>;

    BindingList* bindings;

    void Ctor() {}

    // Made empty on first read when the stored data had none.
    BindingList* get_triggers();
    void set_triggers(BindingList* value);
    // The former name of triggers, kept for old callers.
    BindingList* get_delegates() { return get_triggers(); }
    void set_delegates(BindingList* value) { set_triggers(value); }

    // The receiver operations, in their declared order; each passes its
    // kind's id to Execute. Overridable.
    ORVIX_VIRTUAL(OnPointerEntered) void OnPointerEntered_Impl(PointerEventInfo* record);
    ORVIX_VIRTUAL(OnPointerExited) void OnPointerExited_Impl(PointerEventInfo* record);
    ORVIX_VIRTUAL(OnDragged) void OnDragged_Impl(PointerEventInfo* record);
    ORVIX_VIRTUAL(OnDropped) void OnDropped_Impl(PointerEventInfo* record);
    ORVIX_VIRTUAL(OnPointerPressed) void OnPointerPressed_Impl(PointerEventInfo* record);
    ORVIX_VIRTUAL(OnPointerReleased) void OnPointerReleased_Impl(PointerEventInfo* record);
    ORVIX_VIRTUAL(OnPointerClicked) void OnPointerClicked_Impl(PointerEventInfo* record);
    ORVIX_VIRTUAL(OnSelected) void OnSelected_Impl(BaseEventInfo* record);
    ORVIX_VIRTUAL(OnDeselected) void OnDeselected_Impl(BaseEventInfo* record);
    ORVIX_VIRTUAL(OnScrolled) void OnScrolled_Impl(PointerEventInfo* record);
    ORVIX_VIRTUAL(OnMoved) void OnMoved_Impl(AxisEventInfo* record);
    ORVIX_VIRTUAL(OnSelectionUpdate) void OnSelectionUpdate_Impl(BaseEventInfo* record);
    ORVIX_VIRTUAL(OnDragCandidate) void OnDragCandidate_Impl(PointerEventInfo* record);
    ORVIX_VIRTUAL(OnDragStarted) void OnDragStarted_Impl(PointerEventInfo* record);
    ORVIX_VIRTUAL(OnDragEnded) void OnDragEnded_Impl(PointerEventInfo* record);
    ORVIX_VIRTUAL(OnSubmitted) void OnSubmitted_Impl(BaseEventInfo* record);
    ORVIX_VIRTUAL(OnCancelled) void OnCancelled_Impl(BaseEventInfo* record);

private:
    // Calls the callbacks of every binding with that id, in list order. The
    // count is read once and the list again at every index, so a callback
    // that removes bindings makes a later index raise the list's range error.
    void Execute(TriggerEventId id, BaseEventInfo* record);
};
} // namespace OrvixEngine::UI
