// Native bodies of OrvixEngine.Event (30): the managed event's first field
// holds its InputEventRecord. Bodies on a record are guarded: a null event,
// or one without a record, raises NullReferenceException "GetRef" and
// changes nothing. Init, InitPtr, set_commandName, Internal_SetNativeEvent
// and GetEventCount are not guarded; Cleanup is null-safe. Main thread.
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/IMGUI/GUIEventManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptSerialization/Values/WrappedEngineValue.inl"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Services/Input/InputEventRecord.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstdint>
#include <cstring>

namespace
{
// Gives scripts access to input events: a managed event holds a pointer to a native record, and
// most bodies fetch that record through this guard and then read or write one field. A record is
// attached by Init, InitCopy or InitPtr, and has to be there before the guarded bodies are called.
// Type queries go on to the GUI event code, and popping and counting go to the shared input queue.
// The macro and the table at the end register every body under its managed name.
InputEventRecord& RecordOf(ScriptingObjectPtr self)
{
    auto* record = static_cast<InputEventRecord*>(GetWrappedEngineValue(self));
    if (record == nullptr)
        RaiseNullException("GetRef");
    return *record;
}

void EventInitBody(ScriptingObjectPtr self)
{
    // Attaches a new record to the event. The returned pointer is not needed here, unlike in
    // InitCopy, which goes on to fill the record.
    CreateWrappedEngineValue<InputEventRecord>(self);
}

void EventCleanupBody(ScriptingObjectPtr self)
{
    // The null test comes first because the destroy helper works on the managed object itself.
    if (self != nullptr)
        DestroyWrappedEngineValue<InputEventRecord>(self);
}

void EventInitCopyBody(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    // Read before the copy is created, so a null source, or one without a record, raises while the
    // receiver is still unchanged.
    const InputEventRecord& source = RecordOf(other);
    // Creation may yield null; the copy is then skipped.
    if (InputEventRecord* copy = CreateWrappedEngineValue<InputEventRecord>(self))
        *copy = source;
}

// The record stays the caller's.
void EventInitPtrBody(ScriptingObjectPtr self, void* record)
{
    // Stores the pointer's own bytes in the field of the managed object that holds its record. The
    // record previously named there is not destroyed, and a null argument leaves the event without
    // one, so guarded bodies then raise.
    if (self != nullptr)
        std::memcpy(reinterpret_cast<char*>(self) + kEngineValuePointerOffset, &record,
                    sizeof(record));
}

std::int32_t EventGetRawTypeBody(ScriptingObjectPtr self)
{
    // The stored value as it is, without the filtering that get_type applies.
    return static_cast<std::int32_t>(RecordOf(self).type);
}

// The receiver's own type, filtered as the current event's would be.
std::int32_t EventGetTypeBody(ScriptingObjectPtr self)
{
    return GetEventType(RecordOf(self));
}

void EventSetTypeBody(ScriptingObjectPtr self, std::int32_t type)
{
    // Stored without a range check, so get_rawType returns exactly this number afterwards.
    RecordOf(self).type = type;
}

std::int32_t EventGetTypeForControlBody(ScriptingObjectPtr self, std::int32_t controlID)
{
    // The answer depends on the control asking, so one event can give different types for
    // different control IDs.
    return GetTypeForControl(RecordOf(self), controlID);
}

void EventSetMousePositionBody(ScriptingObjectPtr self, const Vector2f* position)
{
    // The vector arrives by address and its value is copied into the record; the script's variable
    // is not kept.
    RecordOf(self).mousePosition = *position;
}

void EventGetMousePositionBody(ScriptingObjectPtr self, Vector2f* position)
{
    *position = RecordOf(self).mousePosition;
}

void EventSetMouseDeltaBody(ScriptingObjectPtr self, const Vector2f* delta)
{
    // The field is called delta in the record, though scripts know it as the mouse delta.
    RecordOf(self).delta = *delta;
}

void EventGetMouseDeltaBody(ScriptingObjectPtr self, Vector2f* delta)
{
    *delta = RecordOf(self).delta;
}

// The plain fields share one getter and one setter body each.
template <class T, T InputEventRecord::*Field> T EventGetFieldBody(ScriptingObjectPtr self)
{
    // Field is a template argument, so each instance reads one fixed member: get_button uses the
    // instance for InputEventRecord::button. T must match the member's declared type exactly, or
    // the instance does not compile.
    return RecordOf(self).*Field;
}
template <class T, T InputEventRecord::*Field>
void EventSetFieldBody(ScriptingObjectPtr self, T value)
{
    // The value is stored as given, with no clamping; the same rule on T applies as for the
    // getter.
    RecordOf(self).*Field = value;
}

ScriptingStringPtr EventGetCommandNameBody(ScriptingObjectPtr self)
{
    // The record may have no command name; scripts then get an empty string, not null.
    const char* name = RecordOf(self).GetCommandName();
    return ScriptingStringNew(name != nullptr ? name : "");
}

// Scripts cannot name commands.
void EventSetCommandNameBody(ScriptingObjectPtr, ICallString) {}

void EventInternalSetNativeEventBody(void* record)
{
    // Takes a bare record pointer and not a managed event, so the guard does not apply and null is
    // passed on as it is.
    Internal_SetNativeEvent(static_cast<InputEventRecord*>(record));
}

void EventUseBody(ScriptingObjectPtr self)
{
    // Only the type changes: position, button, key and the other fields can still be read
    // afterwards. The former type is not kept.
    RecordOf(self).type = kEventUsed;
}

ScriptingBool EventPopEventBody(ScriptingObjectPtr event)
{
    // The queue works on the event's own record, so the event must already have one; otherwise the
    // guard raises before the queue's PopEvent runs. The queue's answer goes back to the script.
    return GetInputEventQueue().PopEvent(RecordOf(event));
}

std::int32_t EventGetEventCountBody()
{
    // Narrowed to the 32-bit integer that the managed side receives.
    return static_cast<std::int32_t>(GetInputEventQueue().GetEventCount());
}

// Builds the function name and the lookup string from one member name, so that Use gives
// Register_OrvixEngine_Event_Use and "OrvixEngine.Event::Use". A body whose template arguments
// contain a comma must be wrapped in parentheses, as the field accessors below are; otherwise the
// preprocessor splits it and sees three macro arguments instead of two.
#define ORVIX_EVENT_BINDING(member, body)                                                          \
    void Register_OrvixEngine_Event_##member()                                                     \
    {                                                                                              \
        AddInternalCall("OrvixEngine.Event::" #member, reinterpret_cast<const void*>(&body));      \
    }
// The value type in an accessor's line is also the type that crosses to the managed side:
// character and keyCode travel as 16 bits, button and modifiers as 32, pressure as a float. Each
// member named here also needs its entry in kEventBindings.
ORVIX_EVENT_BINDING(Init, EventInitBody)
ORVIX_EVENT_BINDING(Cleanup, EventCleanupBody)
ORVIX_EVENT_BINDING(InitCopy, EventInitCopyBody)
ORVIX_EVENT_BINDING(InitPtr, EventInitPtrBody)
ORVIX_EVENT_BINDING(get_rawType, EventGetRawTypeBody)
ORVIX_EVENT_BINDING(get_type, EventGetTypeBody)
ORVIX_EVENT_BINDING(set_type, EventSetTypeBody)
ORVIX_EVENT_BINDING(GetTypeForControl, EventGetTypeForControlBody)
ORVIX_EVENT_BINDING(INTERNAL_CALL_Internal_SetMousePosition, EventSetMousePositionBody)
ORVIX_EVENT_BINDING(Internal_GetMousePosition, EventGetMousePositionBody)
ORVIX_EVENT_BINDING(INTERNAL_CALL_Internal_SetMouseDelta, EventSetMouseDeltaBody)
ORVIX_EVENT_BINDING(Internal_GetMouseDelta, EventGetMouseDeltaBody)
ORVIX_EVENT_BINDING(get_button, (EventGetFieldBody<std::int32_t, &InputEventRecord::button>))
ORVIX_EVENT_BINDING(set_button, (EventSetFieldBody<std::int32_t, &InputEventRecord::button>))
ORVIX_EVENT_BINDING(get_modifiers, (EventGetFieldBody<std::int32_t, &InputEventRecord::modifiers>))
ORVIX_EVENT_BINDING(set_modifiers, (EventSetFieldBody<std::int32_t, &InputEventRecord::modifiers>))
ORVIX_EVENT_BINDING(get_pressure, (EventGetFieldBody<float, &InputEventRecord::pressure>))
ORVIX_EVENT_BINDING(set_pressure, (EventSetFieldBody<float, &InputEventRecord::pressure>))
ORVIX_EVENT_BINDING(get_clickCount,
                    (EventGetFieldBody<std::int32_t, &InputEventRecord::clickCount>))
ORVIX_EVENT_BINDING(set_clickCount,
                    (EventSetFieldBody<std::int32_t, &InputEventRecord::clickCount>))
ORVIX_EVENT_BINDING(get_character, (EventGetFieldBody<std::uint16_t, &InputEventRecord::character>))
ORVIX_EVENT_BINDING(set_character, (EventSetFieldBody<std::uint16_t, &InputEventRecord::character>))
ORVIX_EVENT_BINDING(get_commandName, EventGetCommandNameBody)
ORVIX_EVENT_BINDING(set_commandName, EventSetCommandNameBody)
ORVIX_EVENT_BINDING(get_keyCode, (EventGetFieldBody<std::uint16_t, &InputEventRecord::keyCode>))
ORVIX_EVENT_BINDING(set_keyCode, (EventSetFieldBody<std::uint16_t, &InputEventRecord::keyCode>))
ORVIX_EVENT_BINDING(Internal_SetNativeEvent, EventInternalSetNativeEventBody)
ORVIX_EVENT_BINDING(Use, EventUseBody)
ORVIX_EVENT_BINDING(PopEvent, EventPopEventBody)
ORVIX_EVENT_BINDING(GetEventCount, EventGetEventCountBody)
#undef ORVIX_EVENT_BINDING

const ScriptBindingRegistrationFunction kEventBindings[] = {
    &Register_OrvixEngine_Event_Init,
    &Register_OrvixEngine_Event_Cleanup,
    &Register_OrvixEngine_Event_InitCopy,
    &Register_OrvixEngine_Event_InitPtr,
    &Register_OrvixEngine_Event_get_rawType,
    &Register_OrvixEngine_Event_get_type,
    &Register_OrvixEngine_Event_set_type,
    &Register_OrvixEngine_Event_GetTypeForControl,
    &Register_OrvixEngine_Event_INTERNAL_CALL_Internal_SetMousePosition,
    &Register_OrvixEngine_Event_Internal_GetMousePosition,
    &Register_OrvixEngine_Event_INTERNAL_CALL_Internal_SetMouseDelta,
    &Register_OrvixEngine_Event_Internal_GetMouseDelta,
    &Register_OrvixEngine_Event_get_button,
    &Register_OrvixEngine_Event_set_button,
    &Register_OrvixEngine_Event_get_modifiers,
    &Register_OrvixEngine_Event_set_modifiers,
    &Register_OrvixEngine_Event_get_pressure,
    &Register_OrvixEngine_Event_set_pressure,
    &Register_OrvixEngine_Event_get_clickCount,
    &Register_OrvixEngine_Event_set_clickCount,
    &Register_OrvixEngine_Event_get_character,
    &Register_OrvixEngine_Event_set_character,
    &Register_OrvixEngine_Event_get_commandName,
    &Register_OrvixEngine_Event_set_commandName,
    &Register_OrvixEngine_Event_get_keyCode,
    &Register_OrvixEngine_Event_set_keyCode,
    &Register_OrvixEngine_Event_Internal_SetNativeEvent,
    &Register_OrvixEngine_Event_Use,
    &Register_OrvixEngine_Event_PopEvent,
    &Register_OrvixEngine_Event_GetEventCount,
};
// Constructed during static initialisation from the table above, which holds only function
// addresses and needs no earlier setup.
const ScriptBindingRegistrationList s_EventBindings(kEventBindings);
} // namespace
