/*
 * Routes UI events to callbacks stored as data. Each receiver handler passes a fixed
 * TriggerEventId and its event record to Execute, which walks the binding list and invokes the
 * callbacks stored under that id. The list is the only state the handlers share, and it is created
 * on first read, so dispatch works on a component that has no bindings yet. The registration
 * blocks at the end describe the enum, the two nested types and the component to the script
 * runtime, including which receiver interfaces it implements and which fields are stored.
 */
#include "Scripts/OrvixEngine.UI/Events/EventTrigger.h"

#include "Platform/ScriptRuntime/BaseLibrary/ObsoleteAttribute.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/EventSystem/BaseEventInfo.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine/Attributes.h"

namespace OrvixEngine::UI
{
void EventTrigger::Binding::Ctor()
{
    // The id has to be set explicitly, because the zero value of the enum is PointerEntered.
    eventId = TriggerEventId::PointerClicked;
    callback = ScriptNew<BindingEvent>();
}

EventTrigger::BindingList* EventTrigger::get_triggers()
{
    // Assigning null through set_triggers is therefore allowed: the next read replaces it with an
    // empty list.
    if (bindings == nullptr)
        bindings = ScriptNew<BindingList>();
    return bindings;
}

void EventTrigger::set_triggers(BindingList* value)
{
    bindings = value;
}

// With bindings (PointerClicked, A), (Dragged, B), (PointerClicked, C), a click runs A and then C.
// Several bindings may share one id, and a binding without a callback is skipped.
void EventTrigger::Execute(TriggerEventId id, BaseEventInfo* record)
{
    // Bindings appended by a callback lie past this count, so they first run at the next event. If
    // a callback assigns a whole new list, the remaining indexes read from that new list.
    const std::int32_t count = get_triggers()->get_Count();
    for (std::int32_t i = 0; i < count; ++i)
    {
        Binding* binding = ScriptNullCheck(get_triggers()->get_Item(i));
        if (binding->eventId == id && binding->callback != nullptr)
            binding->callback->Invoke(record);
    }
}

// This and the handlers below differ only in the id they pass. The id does not follow from a
// handler's position: OnDragged comes third but passes 5.
void EventTrigger::OnPointerEntered_Impl(PointerEventInfo* record)
{
    Execute(TriggerEventId::PointerEntered, record);
}

void EventTrigger::OnPointerExited_Impl(PointerEventInfo* record)
{
    Execute(TriggerEventId::PointerExited, record);
}

void EventTrigger::OnDragged_Impl(PointerEventInfo* record)
{
    Execute(TriggerEventId::Dragged, record);
}

void EventTrigger::OnDropped_Impl(PointerEventInfo* record)
{
    Execute(TriggerEventId::Dropped, record);
}

void EventTrigger::OnPointerPressed_Impl(PointerEventInfo* record)
{
    Execute(TriggerEventId::PointerPressed, record);
}

void EventTrigger::OnPointerReleased_Impl(PointerEventInfo* record)
{
    Execute(TriggerEventId::PointerReleased, record);
}

void EventTrigger::OnPointerClicked_Impl(PointerEventInfo* record)
{
    Execute(TriggerEventId::PointerClicked, record);
}

void EventTrigger::OnSelected_Impl(BaseEventInfo* record)
{
    Execute(TriggerEventId::Selected, record);
}

void EventTrigger::OnDeselected_Impl(BaseEventInfo* record)
{
    Execute(TriggerEventId::Deselected, record);
}

void EventTrigger::OnScrolled_Impl(PointerEventInfo* record)
{
    Execute(TriggerEventId::Scrolled, record);
}

void EventTrigger::OnMoved_Impl(AxisEventInfo* record)
{
    Execute(TriggerEventId::Moved, record);
}

void EventTrigger::OnSelectionUpdate_Impl(BaseEventInfo* record)
{
    Execute(TriggerEventId::SelectionUpdate, record);
}

void EventTrigger::OnDragCandidate_Impl(PointerEventInfo* record)
{
    Execute(TriggerEventId::DragCandidate, record);
}

void EventTrigger::OnDragStarted_Impl(PointerEventInfo* record)
{
    Execute(TriggerEventId::DragStarted, record);
}

void EventTrigger::OnDragEnded_Impl(PointerEventInfo* record)
{
    Execute(TriggerEventId::DragEnded, record);
}

void EventTrigger::OnSubmitted_Impl(BaseEventInfo* record)
{
    Execute(TriggerEventId::Submitted, record);
}

void EventTrigger::OnCancelled_Impl(BaseEventInfo* record)
{
    Execute(TriggerEventId::Cancelled, record);
}

constexpr const char* kTriggerImage = "OrvixEngine.UI.dll";

// One factory serves both delegates accessors. The message-only form of the attribute makes script
// callers get a warning rather than an error.
System::Object* DelegatesDeprecation()
{
    return ScriptNew<System::ObsoleteAttribute>(
        ORVIX_STR("Please use triggers instead (OrvixUpgradable) -> triggers"));
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::TriggerEventId, kTriggerImage, "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic);
    // Listed in numeric order, 0 to 16. Bindings store these numbers, so renumbering a value would
    // attach existing data to a different event.
    ORVIX_ENUM_VALUES(PointerEntered, PointerExited, PointerPressed, PointerReleased,
                      PointerClicked, Dragged, Dropped, Scrolled, SelectionUpdate, Selected,
                      Deselected, Moved, DragCandidate, DragStarted, DragEnded, Submitted,
                      Cancelled);
}

ORVIX_SCRIPT_CLASS_NAMED(OrvixEngine::UI::EventTrigger::BindingEvent, kTriggerImage,
                         "OrvixEngine.UI", "EventTrigger/BindingEvent")
{
    builder.Parent<Events::ScriptEvent<BaseEventInfo*>>();
    // Binding and its event type are both serializable because they are the contents of the
    // serialized bindings field.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    builder.DeclaredIn<EventTrigger>();
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS_NAMED(OrvixEngine::UI::EventTrigger::Binding, kTriggerImage, "OrvixEngine.UI",
                         "EventTrigger/Binding")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    builder.DeclaredIn<EventTrigger>();
    ORVIX_FIELDS(eventId, callback);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::EventTrigger, kTriggerImage, "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(+[]() -> System::Object* {
        return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("Event/Event Trigger"));
    });
// Expands once per entry of the event-kind list, so the kind PointerClicked adds
// IPointerClickedReceiver. The other two macro parameters are unused here but must be present to
// match the list's three arguments.
#define ORVIX_UI_TRIGGER_RECEIVES(Kind, kind, Record) builder.Interface<I##Kind##Receiver>();
    ORVIX_UI_EVENT_KINDS(ORVIX_UI_TRIGGER_RECEIVES)
#undef ORVIX_UI_TRIGGER_RECEIVES
    builder.Field("bindings", &EventTrigger::bindings, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>()
        .Attribute<OrvixEngine::FormerlySerializedAsAttribute>(+[]() -> System::Object* {
            // Lets data saved when the field was called delegates load into bindings.
            return ScriptNew<OrvixEngine::FormerlySerializedAsAttribute>(ORVIX_STR("delegates"));
        });
    // Family access means protected: scripts can construct this type only from itself or a
    // subclass.
    builder.Constructor<&EventTrigger::Ctor>(kScriptMethodFamily);
    ORVIX_METHODS(get_triggers, set_triggers);
    builder.Method<&EventTrigger::get_delegates>("get_delegates")
        .Attribute<System::ObsoleteAttribute>(&DelegatesDeprecation);
    builder.Method<&EventTrigger::set_delegates>("set_delegates")
        .Attribute<System::ObsoleteAttribute>(&DelegatesDeprecation);
    ORVIX_VIRTUALS(OnPointerEntered, OnPointerExited, OnDragged, OnDropped, OnPointerPressed,
                   OnPointerReleased, OnPointerClicked, OnSelected, OnDeselected, OnScrolled,
                   OnMoved, OnSelectionUpdate, OnDragCandidate, OnDragStarted, OnDragEnded,
                   OnSubmitted, OnCancelled);
}
} // namespace OrvixEngine::UI
