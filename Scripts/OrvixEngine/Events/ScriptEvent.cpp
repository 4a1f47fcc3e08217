// The event base: its life cycle (saved calls rebuilt after loading), the
// method search of saved calls and the invocation.
#include "Scripts/OrvixEngine/Events/ScriptEvent.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/ISerializationCallbackReceiver.h"

using OrvixEngine::Events::ListenerArgumentMode;
using OrvixEngine::Events::ListenerCallBase;
using OrvixEngine::Events::SavedListenerCall;
using OrvixEngine::Events::ScriptEventBase;
using System::Reflection::BindingFlags;
using System::Reflection::MethodInfo;

namespace
{
// A name of the event's concrete class.
System::String* EventTypeName(System::Object* event)
{
    return ScriptClassGetSystemType(event->GetClass())->get_Name();
}

// Instance methods, public and not.
constexpr BindingFlags kEventMethodLookup =
    BindingFlags::Instance | BindingFlags::Public | BindingFlags::NonPublic;
} // namespace

// A fresh call list has no saved calls in it, so setting the flag directly is enough here. After
// this point the flag must be raised through MarkSavedCallsDirty, which also empties the saved
// part of the list.
void ScriptEventBase::Ctor()
{
    m_CallList = ScriptNew<ListenerCallList>();
    m_SavedGroup = ScriptNew<SavedListenerGroup>();
    m_TypeName = EventTypeName(this);
    m_CallsDirty = true;
}

void ScriptEventBase::OnAfterDeserialize_Impl()
{
    MarkSavedCallsDirty();
    // The type name is a serialized field, so loading may have put a stored name in it. It is set
    // again from the class the object really has.
    m_TypeName = EventTypeName(this);
}

System::String* ScriptEventBase::ToString_Impl()
{
    // The base text is fetched by a qualified, non-virtual call. The virtual ToString would lead
    // straight back here and never end.
    return System::String::Concat(System::Object::ToString_Impl(), " ",
                                  ScriptClassGetSystemType(GetClass())->get_FullName());
}

void ScriptEventBase::AddCall(ListenerCallBase* call)
{
    m_CallList->AddListener(call);
}

void ScriptEventBase::RemoveListener(System::Object* target, MethodInfo* function)
{
    m_CallList->RemoveListener(target, function);
}

void ScriptEventBase::RemoveAllListeners()
{
    m_CallList->Clear();
}

void ScriptEventBase::Invoke(ScriptArray<System::Object*>* args)
{
    // This has to come before the list runs, or the first pass after loading would miss the saved
    // listeners. The dirty flag is already down when listeners are called, so a listener that
    // invokes the same event again does not build the saved calls twice.
    RebuildSavedCalls();
    m_CallList->Invoke(args);
}

MethodInfo* ScriptEventBase::FindMethod(SavedListenerCall* call)
{
    // The argument type is resolved whatever the mode is, though only ObjectArgument uses it
    // below. A null call raises here, before any of its fields are read.
    System::Type* argumentType = ResolveObjectArgumentType(ScriptNullCheck(call)->m_Arguments);
    return FindMethod(call->m_MethodName, call->m_Target, call->m_Mode, argumentType);
}

// Turns the mode into the parameter list the method must have, then leaves the search to
// FindValidMethod. FromEvent goes through the virtual FindEventMethod instead, because only the
// derived event knows its own parameter types.
MethodInfo* ScriptEventBase::FindMethod(System::String* name, System::Object* listener,
                                        ListenerArgumentMode mode, System::Type* argumentType)
{
    switch (mode)
    {
    case ListenerArgumentMode::FromEvent:
        return FindEventMethod(name, listener);
    case ListenerArgumentMode::NoArgument:
        return FindValidMethod(listener, name, EventParameterTypes<>());
    case ListenerArgumentMode::ObjectArgument:
    {
        // This parameter type is known only at run time, so the array is filled by hand rather
        // than by EventParameterTypes. A caller that passes no type gets a search for a method
        // taking engine Object.
        auto* types = ScriptArrayNew<System::Type*>(1);
        types->AtUnchecked(0) =
            argumentType != nullptr ? argumentType : ScriptTypeObjectOf<OrvixEngine::Object>();
        return FindValidMethod(listener, name, types);
    }
    case ListenerArgumentMode::IntArgument:
        return FindValidMethod(listener, name, EventParameterTypes<std::int32_t>());
    case ListenerArgumentMode::FloatArgument:
        return FindValidMethod(listener, name, EventParameterTypes<float>());
    case ListenerArgumentMode::StringArgument:
        return FindValidMethod(listener, name, EventParameterTypes<System::String*>());
    case ListenerArgumentMode::BoolArgument:
        return FindValidMethod(listener, name, EventParameterTypes<bool>());
    }
    // The mode comes from stored data and may be a number outside the enum, such as 7. Such a
    // value matches no case and yields null, as a method that was not found does.
    return nullptr;
}

MethodInfo* ScriptEventBase::FindValidMethod(System::Object* target, System::String* name,
                                             ScriptArray<System::Type*>* types)
{
    System::Type* root = ScriptTypeObjectOf<System::Object>();
    // The walk up the bases is needed because reflection does not return a base class's private
    // methods when asked on a derived class. A match that is turned down below also lets the
    // search go on with the next base.
    for (System::Type* type = ScriptClassGetSystemType(ScriptNullCheck(target)->GetClass());
         type != nullptr && type != root; type = type->get_BaseType())
    {
        MethodInfo* found = type->GetMethod(name, kEventMethodLookup, nullptr, types);
        if (found == nullptr)
            continue;
        // The binder may hand back a method whose parameters only take the
        // requested types (a base class, or a boxed value): a value type must
        // stay a value type, or the callback could not be bound to it.
        const ScriptMethod* method = found->GetMethod();
        // For a requested int and a found method taking System.Object, the flags are true and
        // false, so the method is refused. For a requested class and a parameter of its base class
        // both are false, so it is accepted. An empty type list skips the loop and accepts the
        // match. Indexing the parameters by the length of the type list relies on GetMethod
        // matching only methods with that many parameters.
        bool accepted = true;
        for (std::int32_t i = 0; accepted && i < types->Length(); ++i)
            accepted = types->AtUnchecked(i)->get_IsValueType() ==
                       method->parameters[i]->klass->isValueType;
        if (accepted)
            return found;
    }
    return nullptr;
}

void ScriptEventBase::RebuildSavedCalls()
{
    if (!m_CallsDirty)
        return;
    // The build appends to the list, so it must run once for each time the flag is raised. Later
    // invocations stop at the test above.
    m_SavedGroup->BuildRuntimeCalls(m_CallList, this);
    m_CallsDirty = false;
}

void ScriptEventBase::MarkSavedCallsDirty()
{
    // The old saved calls must go before the next build, which does not empty the list itself.
    // Without this, an event with 3 saved calls would call 6 after being loaded a second time.
    m_CallList->ClearSaved();
    m_CallsDirty = true;
}

namespace
{
constexpr const char* kEventImage = "OrvixEngine.dll";
constexpr const char* kEventNamespace = "OrvixEngine.Events";

ORVIX_SCRIPT_CLASS(ScriptEventBase, kEventImage, kEventNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSerializable);
    builder.Interface<OrvixEngine::ISerializationCallbackReceiver>();
    builder.Field("m_CallList", &ScriptEventBase::m_CallList, kScriptFieldPrivate);
    // The second attribute lets data stored under the earlier field name still load into this
    // field. Without it, components saved under that name would lose their listeners.
    builder.Field("m_SavedGroup", &ScriptEventBase::m_SavedGroup, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>()
        .Attribute<OrvixEngine::FormerlySerializedAsAttribute>(+[]() -> System::Object* {
            return ScriptNew<OrvixEngine::FormerlySerializedAsAttribute>(
                ORVIX_STR("m_PersistentListeners"));
        });
    builder.Field("m_TypeName", &ScriptEventBase::m_TypeName, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_CallsDirty", &ScriptEventBase::m_CallsDirty, kScriptFieldPrivate);
    builder.Constructor<&ScriptEventBase::Ctor>(kScriptMethodFamily);
    ORVIX_VIRTUALS(OnBeforeSerialize, OnAfterDeserialize);
    ORVIX_ABSTRACTS(FindEventMethod, CreateCall);
    ORVIX_OVERRIDES(ToString);
    ORVIX_METHODS(AddCall, RemoveAllListeners, FindValidMethod, RebuildSavedCalls,
                  MarkSavedCallsDirty);
    builder.Method<static_cast<void (ScriptEventBase::*)(System::Object*, MethodInfo*)>(
        &ScriptEventBase::RemoveListener)>("RemoveListener");
    builder.Method<static_cast<void (ScriptEventBase::*)(ScriptArray<System::Object*>*)>(
        &ScriptEventBase::Invoke)>("Invoke");
    // Both FindMethod overloads are registered under one name, so each needs a cast to pick its
    // address.
    builder.Method<static_cast<MethodInfo* (ScriptEventBase::*)(SavedListenerCall*)>(
        &ScriptEventBase::FindMethod)>("FindMethod");
    builder.Method<static_cast<MethodInfo* (ScriptEventBase::*)(
        System::String*, System::Object*, ListenerArgumentMode, System::Type*)>(
        &ScriptEventBase::FindMethod)>("FindMethod");
}
} // namespace
