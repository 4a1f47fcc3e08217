// The serialisable events that UI controls and the game's screens expose:
// `ScriptEventBase` holds the saved calls that arrive with the owning
// component's stored data and the runtime listeners code adds, and calls
// them in that order; `ScriptEvent<>` has no argument, `ScriptEvent<T0>` ..
// `ScriptEvent<T0,T1,T2,T3>` pass one to four. Every closed event the code
// names registers itself. Main thread only.
//
//   auto* clicked = ScriptNew<Events::ScriptEvent<>>();
//   clicked->AddListener(ScriptDelegateNew<Events::ScriptCallback<>, &Screen::OnClick>(screen));
//   clicked->Invoke();
#pragma once

#include "Scripts/OrvixEngine/Events/ListenerCalls.h"
#include "Scripts/OrvixEngine/Events/SavedListeners.h"
#include "Scripts/OrvixEngine/Object.h"

#include <cstdint>
#include <type_traits>

namespace OrvixEngine
{
namespace Events
{
struct ScriptEventBase : System::Object
{
    ListenerCallList* m_CallList;
    SavedListenerGroup* m_SavedGroup;
    System::String* m_TypeName;
    bool m_CallsDirty;

    void Ctor();

    ORVIX_VIRTUAL(OnBeforeSerialize) void OnBeforeSerialize_Impl() {}
    // The saved calls are built again on the next invocation.
    ORVIX_VIRTUAL(OnAfterDeserialize) void OnAfterDeserialize_Impl();
    // The method a saved call of mode FromEvent names: the event's own
    // parameter types.
    ORVIX_ABSTRACT(FindEventMethod, System::Reflection::MethodInfo*(System::String*, System::Object*))
    // A runtime call of the event's own arity for the method.
    ORVIX_ABSTRACT(CreateCall, ListenerCallBase*(System::Object*, System::Reflection::MethodInfo*))

    // "<default text> <class name>".
    System::String* ToString_Impl();

    void AddCall(ListenerCallBase* call);
    // Every runtime call of that target and method; saved calls stay.
    void RemoveListener(System::Object* target, System::Reflection::MethodInfo* function);
    // Every runtime call; saved calls stay.
    void RemoveAllListeners();
    // Saved calls (built once after loading), then runtime calls. A
    // listener's exception leaves at once; the later listeners of the pass
    // are not called.
    void Invoke(ScriptArray<System::Object*>* args);

    System::Reflection::MethodInfo* FindMethod(SavedListenerCall* call);
    System::Reflection::MethodInfo* FindMethod(System::String* name, System::Object* listener,
                                               ListenerArgumentMode mode,
                                               System::Type* argumentType);
    // An instance method (public or not) of that name taking exactly these
    // types, searched on the target's class and then each base below
    // System.Object; a method whose parameters merely take the types counts
    // only when each is a value type exactly where the requested one is.
    // A null target raises NullReferenceException.
    static System::Reflection::MethodInfo* FindValidMethod(System::Object* target,
                                                           System::String* name,
                                                           ScriptArray<System::Type*>* types);

    void RebuildSavedCalls();
    void MarkSavedCallsDirty();
};

// The managed types of the parameter list T..., in order.
template <class... T> ScriptArray<System::Type*>* EventParameterTypes()
{
    auto* types = ScriptArrayNew<System::Type*>(static_cast<std::int32_t>(sizeof...(T)));
    [[maybe_unused]] std::int32_t index = 0;
    ((types->AtUnchecked(index++) = ScriptClassGetSystemType(ScriptStorageClassOf<T>())), ...);
    return types;
}

// An event of sizeof...(T) arguments: one field of its own, the argument
// array every invocation reuses (a listener that keeps it sees it change).
template <class... T> struct ScriptEvent : ScriptEventBase
{
    using Callback = ScriptCallback<T...>;
    using Call = RuntimeListenerCall<T...>;

    ScriptArray<System::Object*>* m_InvokeArray;

    void Ctor()
    {
        m_InvokeArray = ScriptArrayNew<System::Object*>(static_cast<std::int32_t>(sizeof...(T)));
        ScriptEventBase::Ctor();
    }

    void AddListener(Callback* callback) { AddCall(CreateCall(callback)); }
    // A null callback raises NullReferenceException.
    void RemoveListener(Callback* callback)
    {
        ScriptNullCheck(callback);
        ScriptEventBase::RemoveListener(callback->get_Target(), callback->get_Method());
    }
    // Value-type arguments are boxed into the reused array.
    void Invoke(T... args)
    {
        [[maybe_unused]] std::int32_t index = 0;
        ((m_InvokeArray->AtUnchecked(index++) = BoxArgument(args)), ...);
        ScriptEventBase::Invoke(m_InvokeArray);
    }

    System::Reflection::MethodInfo* FindEventMethod_Impl(System::String* name,
                                                         System::Object* target)
    {
        return FindValidMethod(target, name, EventParameterTypes<T...>());
    }
    ListenerCallBase* CreateCall_Impl(System::Object* target,
                                      System::Reflection::MethodInfo* function)
    {
        return ScriptNew<Call>(target, function);
    }
    static ListenerCallBase* CreateCall(Callback* callback) { return ScriptNew<Call>(callback); }

    template <class A> static System::Object* BoxArgument(A value)
    {
        if constexpr (kScriptIsReference<A>)
            return value;
        else
            return ScriptBoxValue(value);
    }

    static constexpr const char* kNames[5] = {"ScriptEvent", "ScriptEvent`1", "ScriptEvent`2",
                                              "ScriptEvent`3", "ScriptEvent`4"};
    static void Register(ScriptClassBuilder<ScriptEvent>& builder)
    {
        builder.template Parent<ScriptEventBase>();
        builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
        if constexpr (sizeof...(T) > 0)
            builder.template GenericArguments<T...>();
        builder.Field("m_InvokeArray", &ScriptEvent::m_InvokeArray, kScriptFieldPrivate);
        builder.template Constructor<&ScriptEvent::Ctor>();
        builder.template Method<&ScriptEvent::AddListener>("AddListener");
        builder.template Method<static_cast<void (ScriptEvent::*)(Callback*)>(
            &ScriptEvent::RemoveListener)>("RemoveListener");
        builder.template Method<static_cast<void (ScriptEvent::*)(T...)>(&ScriptEvent::Invoke)>(
            "Invoke");
        builder.template Override<&ScriptEvent::FindEventMethod_Impl>("FindEventMethod");
        builder.template Override<&ScriptEvent::CreateCall_Impl>("CreateCall");
    }
    static inline const void* const s_ScriptRegistration = RegisterEventsClass<ScriptEvent>(
        EventsGenericName(kNames, sizeof...(T)), &ScriptEvent::Register);
};

// A call with a stored argument: the listener always receives the value it
// was made with, whatever the event passes.
template <class T> struct CachedArgumentCall : RuntimeListenerCall<T>
{
    ScriptArray<System::Object*>* m_Arg1;

    void Ctor(OrvixEngine::Object* target, System::Reflection::MethodInfo* function, T argument)
    {
        m_Arg1 = ScriptArrayNew<System::Object*>(1);
        RuntimeListenerCall<T>::Ctor(static_cast<System::Object*>(target), function);
        m_Arg1->AtUnchecked(0) = ScriptEvent<T>::BoxArgument(argument);
    }
    void Invoke_Impl(ScriptArray<System::Object*>*)
    {
        RuntimeListenerCall<T>::Invoke_Impl(m_Arg1);
    }

    static void Register(ScriptClassBuilder<CachedArgumentCall>& builder)
    {
        builder.template Parent<RuntimeListenerCall<T>>();
        builder.template GenericArguments<T>();
        builder.Field("m_Arg1", &CachedArgumentCall::m_Arg1, kScriptFieldPrivate);
        builder.template Constructor<&CachedArgumentCall::Ctor>();
        builder.template Override<&CachedArgumentCall::Invoke_Impl>("Invoke");
    }
    static inline const void* const s_ScriptRegistration = RegisterEventsClass<CachedArgumentCall>(
        "CachedArgumentCall`1", &CachedArgumentCall::Register);
};
} // namespace Events
} // namespace OrvixEngine
