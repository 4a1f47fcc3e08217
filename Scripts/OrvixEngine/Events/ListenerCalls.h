// The callable listeners of the serialisable events: the callback delegates
// (`ScriptCallback<>` has no parameter, `ScriptCallback<T0>` ..
// `ScriptCallback<T0,T1,T2,T3>` one to four), the base every call derives
// from, the runtime call that adapts an event's argument array to a callback,
// and the list of calls an event invokes. Events are used on the main
// thread only; nothing here locks.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/BaseLibrary/Reflection.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Events/ArgumentTypeCheck.h"

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

namespace OrvixEngine
{
namespace Events
{
inline constexpr const char* kEventsImage = "OrvixEngine.dll";
inline constexpr const char* kEventsNamespace = "OrvixEngine.Events";

// The managed name of a family member of N type parameters ("Name" for
// none, "Name`N" otherwise); `names` lists all five.
constexpr const char* EventsGenericName(const char* const (&names)[5], std::size_t count)
{
    return names[count];
}

// Registers a generic instance of the events' namespace (the templates'
// static member `s_ScriptRegistration` calls it).
template <class C>
const void* RegisterEventsClass(const char* name, void (*build)(ScriptClassBuilder<C>&))
{
    static const ScriptClassRegistration<C> s_Registration(kEventsImage, kEventsNamespace, name,
                                                           build);
    return &s_Registration;
}

// delegate void ScriptCallback(T0 arg0, ...): a value may be a chain, called
// in the order of combining.
template <class... T> struct ScriptCallback : ScriptDelegate<void(T...)>
{
    static constexpr const char* kNames[5] = {"ScriptCallback", "ScriptCallback`1",
                                              "ScriptCallback`2", "ScriptCallback`3",
                                              "ScriptCallback`4"};
    static void Register(ScriptClassBuilder<ScriptCallback>& builder)
    {
        if constexpr (sizeof...(T) > 0)
            builder.template GenericArguments<T...>();
    }
    static inline const void* const s_ScriptRegistration = RegisterEventsClass<ScriptCallback>(
        EventsGenericName(kNames, sizeof...(T)), &ScriptCallback::Register);
};

// A callable listener of an event.
struct ListenerCallBase : System::Object
{
    // Checks nothing.
    void Ctor() {}
    // A null target raises ArgumentNullException naming the target; a null
    // method with a target raises it naming the method.
    void Ctor(System::Object* target, System::Reflection::MethodInfo* function);

    ORVIX_ABSTRACT(Invoke, void(ScriptArray<System::Object*>*))
    // Whether this call stands for that target and method.
    ORVIX_ABSTRACT(Matches, bool(System::Object*, System::Reflection::MethodInfo*))

    // Null and instances of T pass; anything else raises ArgumentException.
    template <class T> static void CheckArgumentType(System::Object* argument)
    {
        Events::CheckArgumentType<T>(argument);
    }
    // Whether the callback may still run: a static method always, a method
    // of an engine object only while that object is alive, any other target
    // always. A null callback raises NullReferenceException.
    static bool AllowInvoke(System::Delegate* callback);
};

// Whether the delegate's (last) entry is that target and that method.
bool CallbackMatches(System::Delegate* callback, System::Object* target,
                     System::Reflection::MethodInfo* function);
// ArgumentException for an argument array of the wrong length.
[[noreturn]] void RaiseWrongArgumentCount();
// The callback of a call with a stored reference argument that shares the
// System.Object instance: binds a one-parameter method of any reference
// parameter type (the stored value was checked against that type).
System::Delegate* BindSharedReferenceCallback(ScriptClass* delegateClass, System::Object* target,
                                              System::Reflection::MethodInfo* function);
// ArgumentException unless the argument fits the callback method's own
// parameter (for the shared System.Object instance).
void CheckSharedReferenceArgument(System::Delegate* callback, System::Object* argument);

// Element i of an event's argument array as the callback's parameter type:
// a reference by a checked cast, a value type by unboxing (the boxed type
// must be exactly T; null raises NullReferenceException).
template <class T> T ListenerArgumentAs(System::Object* argument)
{
    if constexpr (kScriptIsReference<T>)
        return ScriptCast<std::remove_pointer_t<T>>(argument);
    else
        return ScriptUnbox<T>(argument);
}

// The runtime call of an event of sizeof...(T) arguments: one field, the
// callback (possibly a chain, possibly null).
template <class... T> struct RuntimeListenerCall : ListenerCallBase
{
    using Callback = ScriptCallback<T...>;
    static constexpr std::int32_t kArity = static_cast<std::int32_t>(sizeof...(T));

    Callback* m_Delegate;

    // The base checks, then a callback bound to the method on the target (a
    // method that does not fit raises ArgumentException).
    void Ctor(System::Object* target, System::Reflection::MethodInfo* function)
    {
        ListenerCallBase::Ctor(target, function);
        m_Delegate = BindCallback(target, function);
    }
    // Stored as given; nothing is checked.
    void Ctor(Callback* callback)
    {
        ListenerCallBase::Ctor();
        m_Delegate = callback;
    }

    void Invoke_Impl(ScriptArray<System::Object*>* args)
    {
        if constexpr (kArity == 0)
        {
            (void)args;
            if (AllowInvoke(m_Delegate))
                m_Delegate->Invoke();
        }
        else
        {
            if (ScriptNullCheck(args)->Length() != kArity)
                RaiseWrongArgumentCount();
            CheckAll(args, std::make_index_sequence<sizeof...(T)>());
            if (!AllowInvoke(m_Delegate))
                return;
            if constexpr (kSharesReferences)
                CheckSharedReferenceArgument(m_Delegate, args->AtUnchecked(0));
            CallWith(args, std::make_index_sequence<sizeof...(T)>());
        }
    }

    bool Matches_Impl(System::Object* target, System::Reflection::MethodInfo* function)
    {
        return CallbackMatches(m_Delegate, target, function);
    }

    // The one instance that serves every reference type for calls made by
    // name from stored data.
    static constexpr bool kSharesReferences =
        std::is_same_v<std::tuple<T...>, std::tuple<System::Object*>>;

    static Callback* BindCallback(System::Object* target, System::Reflection::MethodInfo* function)
    {
        if constexpr (kSharesReferences)
            return static_cast<Callback*>(
                BindSharedReferenceCallback(ScriptClassOf<Callback>(), target, function));
        else
            return static_cast<Callback*>(System::Delegate::CreateDelegate(
                ScriptTypeObjectOf<Callback>(), target, function));
    }

    template <std::size_t... I>
    static void CheckAll(ScriptArray<System::Object*>* args, std::index_sequence<I...>)
    {
        (CheckArgumentType<std::remove_pointer_t<T>>(args->AtUnchecked(static_cast<std::int32_t>(I))),
         ...);
    }

    template <std::size_t... I>
    void CallWith(ScriptArray<System::Object*>* args, std::index_sequence<I...>)
    {
        m_Delegate->Invoke(
            ListenerArgumentAs<T>(args->AtUnchecked(static_cast<std::int32_t>(I)))...);
    }

    static constexpr const char* kNames[5] = {"RuntimeListenerCall", "RuntimeListenerCall`1",
                                              "RuntimeListenerCall`2", "RuntimeListenerCall`3",
                                              "RuntimeListenerCall`4"};
    static void Register(ScriptClassBuilder<RuntimeListenerCall>& builder)
    {
        builder.template Parent<ListenerCallBase>();
        if constexpr (sizeof...(T) > 0)
            builder.template GenericArguments<T...>();
        builder.Field("m_Delegate", &RuntimeListenerCall::m_Delegate, kScriptFieldPrivate);
        builder.template Constructor<static_cast<void (RuntimeListenerCall::*)(
            System::Object*, System::Reflection::MethodInfo*)>(&RuntimeListenerCall::Ctor)>();
        builder.template Constructor<static_cast<void (RuntimeListenerCall::*)(Callback*)>(
            &RuntimeListenerCall::Ctor)>();
        builder.template Override<&RuntimeListenerCall::Invoke_Impl>("Invoke");
        builder.template Override<&RuntimeListenerCall::Matches_Impl>("Matches");
    }
    static inline const void* const s_ScriptRegistration = RegisterEventsClass<RuntimeListenerCall>(
        EventsGenericName(kNames, sizeof...(T)), &RuntimeListenerCall::Register);
};

// The calls of one event: saved calls (built from stored data), runtime
// calls (added by code) and the snapshot an invocation walks.
struct ListenerCallList : System::Object
{
    using CallList = System::Collections::Generic::List<ListenerCallBase*>;

    CallList* m_SavedCalls;
    CallList* m_RuntimeCalls;
    CallList* m_ExecutingCalls;
    bool m_NeedsUpdate;

    void Ctor();
    void AddSavedCall(ListenerCallBase* call);
    void AddListener(ListenerCallBase* call);
    // Every runtime call that matches goes (all its occurrences); saved calls
    // stay. Marks the snapshot for rebuilding even when nothing matched.
    void RemoveListener(System::Object* target, System::Reflection::MethodInfo* function);
    // Empties the runtime calls.
    void Clear();
    void ClearSaved();
    // Rebuilds the snapshot when anything changed (saved calls, then runtime
    // calls), then calls each call of the snapshot with the array. The count
    // is read again before every step, so a nested invocation that rebuilt
    // the snapshot is continued from the current index. Nothing is caught.
    void Invoke(ScriptArray<System::Object*>* args);
};
} // namespace Events
} // namespace OrvixEngine
