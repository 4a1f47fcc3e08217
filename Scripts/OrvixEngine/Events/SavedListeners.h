// The saved listener calls of the serialisable events: what a component's
// stored data says an event calls (a target object, a method name, how the
// method is called, a stored argument and the call state), and the group of
// them an event keeps. Filled by the script-field serializer; built into
// callable listeners on the event's first invocation after loading.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/BaseLibrary/Reflection.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace OrvixEngine
{
struct Object;

namespace Events
{
struct ListenerCallBase;
struct ListenerCallList;
struct ScriptEventBase;

// How a saved call finds and calls its method.
enum class ListenerArgumentMode : std::int32_t
{
    FromEvent = 0,
    NoArgument = 1,
    ObjectArgument = 2,
    IntArgument = 3,
    FloatArgument = 4,
    StringArgument = 5,
    BoolArgument = 6,
};

// The stored argument of one saved call. The object argument's type name is
// an assembly-qualified name, tidied of its version, culture and key parts
// before it is stored and after it is read.
struct ListenerArguments : System::Object
{
    OrvixEngine::Object* m_ObjectArgument;
    System::String* m_ObjectArgumentTypeName;
    std::int32_t m_IntArgument;
    float m_FloatArgument;
    System::String* m_StringArgument;
    bool m_BoolArgument;

    OrvixEngine::Object* get_objectArgument() { return m_ObjectArgument; }
    System::String* get_objectArgumentTypeName() { return m_ObjectArgumentTypeName; }
    std::int32_t get_intArgument() { return m_IntArgument; }
    float get_floatArgument() { return m_FloatArgument; }
    System::String* get_stringArgument() { return m_StringArgument; }
    bool get_boolArgument() { return m_BoolArgument; }

    void OnBeforeSerialize() { TidyTypeName(); }
    void OnAfterDeserialize() { TidyTypeName(); }
    void TidyTypeName();
};

// One saved call, 2 for its state when made in code (0 is off; stored data
// may hold 1, which behaves as 2).
struct SavedListenerCall : System::Object
{
    OrvixEngine::Object* m_Target;
    System::String* m_MethodName;
    ListenerArgumentMode m_Mode;
    ListenerArguments* m_Arguments;
    std::int32_t m_CallState;

    void Ctor();
    OrvixEngine::Object* get_target() { return m_Target; }
    System::String* get_methodName() { return m_MethodName; }
    ListenerArgumentMode get_mode() { return m_Mode; }
    ListenerArguments* get_arguments() { return m_Arguments; }

    // A live target and a method name that is neither null nor empty.
    bool IsValid();
    // The callable listener for the owning event; null when the call is off,
    // its method is not found or its mode is unknown.
    ListenerCallBase* CreateRuntimeCall(ScriptEventBase* owner);
    // A call with the stored object as its argument, closed over the type
    // the arguments name; the object is passed as null when it is not an
    // instance of that type.
    static ListenerCallBase* CreateObjectArgumentCall(OrvixEngine::Object* target,
                                                      System::Reflection::MethodInfo* function,
                                                      ListenerArguments* arguments);
};

// The saved calls of one event, in stored order.
struct SavedListenerGroup : System::Object
{
    System::Collections::Generic::List<SavedListenerCall*>* m_Calls;

    void Ctor();
    // Builds each usable call into the list's saved calls (the list is not
    // emptied first).
    void BuildRuntimeCalls(ListenerCallList* calls, ScriptEventBase* owner);
};

// The type an object-argument call's method takes: the type the arguments
// name (a name without an assembly part is looked up in the scripting API's
// assembly first), else engine Object.
System::Type* ResolveObjectArgumentType(ListenerArguments* arguments);
} // namespace Events
} // namespace OrvixEngine
