// Delegates: a target, a method and an invocation list. A delegate type is a
// managed class deriving from ScriptDelegate<R(A...)>; invoking it calls
// every entry of its invocation list in order and returns the last result.
// Combine and Remove make new delegates; delegates are never changed.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/ScriptMethodTraits.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace System
{
struct Type;
struct IAsyncResult;
struct AsyncCallback;
namespace Reflection
{
struct MethodInfo;
}

struct Delegate : Object
{
    // Null for static methods.
    Object* m_Target;
    // Metadata of the method; null when it was bound without registration.
    const ScriptMethod* m_Method;
    // The method's direct entry, R (*)(System::Object* target, A...).
    void* m_Thunk;

    Object* get_Target() { return m_Target; }
    // The bound method (a virtual one as the target's class overrides it);
    // null for a method bound without registration (a closure's body).
    Reflection::MethodInfo* get_Method();
    // `Delegate.CreateDelegate(type, target, method)`: ScriptDelegateNew's
    // checks (signature, instance method without target, target of another
    // class) raise ArgumentException.
    static Delegate* CreateDelegate(Type* type, Object* target, Reflection::MethodInfo* method);
    // `d.DynamicInvoke(args)`: Invoke with the arguments taken from the array
    // as the delegate's parameters read them, `(T)args[i]`: fewer arguments
    // than parameters raise IndexOutOfRangeException, more
    // TargetParameterCountException, an argument of another class
    // InvalidCastException (null gives a value parameter its default). The
    // result boxed, null for void; what the call raises comes through as is.
    Object* DynamicInvoke(ScriptArray<Object*>* args);
    // Same type, target and method.
    bool Equals_Impl(Object* other);
    std::int32_t GetHashCode_Impl();
};

struct MulticastDelegate : Delegate
{
    // Null while the delegate is its own single entry.
    ScriptArray<Delegate*>* m_InvocationList;
};
} // namespace System

template <class Sig> struct ScriptDelegate;

System::Object* ScriptClosureNew(std::size_t captureBytes);
void* ScriptClosureCaptures(System::Object* closure);

template <class Sig, class L> struct ScriptLambdaThunk;
template <class R, class... A, class L> struct ScriptLambdaThunk<R(A...), L>
{
    static R Thunk(System::Object* closure, A... args);
};

// Asynchronous calls (BaseLibrary/AsyncResult.h): Begin runs `run(call)` on a
// worker thread, where `call` is a closure holding the arguments and, first,
// the result; End waits for it, rethrows what it raised and returns `call`.
System::IAsyncResult* ScriptAsyncCallBegin(System::Delegate* target, System::Object* call,
                                           void (*run)(System::Object* call),
                                           System::AsyncCallback* callback, System::Object* state);
System::Object* ScriptAsyncCallEnd(System::Delegate* target, System::IAsyncResult* result);

template <class R> struct ScriptAsyncCallResult
{
    R value;
};
template <> struct ScriptAsyncCallResult<void>
{
};

// The closure of one asynchronous call: the result first, so EndInvoke finds
// it without knowing the call's type.
template <class R, class Call> struct ScriptAsyncCallFrame
{
    ScriptAsyncCallResult<R> result;
    Call call;

    static void Run(System::Object* closure)
    {
        auto* frame = static_cast<ScriptAsyncCallFrame*>(ScriptClosureCaptures(closure));
        if constexpr (std::is_void_v<R>)
            frame->call();
        else
            frame->result.value = frame->call();
    }
};

template <class R, class... A> struct ScriptDelegate<R(A...)> : System::MulticastDelegate
{
    using Signature = R(A...);

    // `d.BeginInvoke(args, callback, state)`: a worker thread invokes the
    // delegate with the arguments; the callback (may be null) runs on that
    // thread once the call ended.
    System::IAsyncResult* BeginInvoke(A... args, System::AsyncCallback* callback,
                                      System::Object* state)
    {
        auto call = [self = this, ... values = args]() -> R { return self->Invoke(values...); };
        using Frame = ScriptAsyncCallFrame<R, decltype(call)>;
        static_assert(std::is_trivially_copyable_v<Frame> &&
                          std::is_trivially_destructible_v<Frame>,
                      "arguments are script values (references, numbers, value types)");
        System::Object* closure = ScriptClosureNew(sizeof(Frame));
        ::new (ScriptClosureCaptures(closure)) Frame{{}, call};
        return ScriptAsyncCallBegin(this, closure, &Frame::Run, callback, state);
    }
    // `d.EndInvoke(result)`: waits for the call BeginInvoke of this delegate
    // started, raises what it raised, returns what it returned.
    R EndInvoke(System::IAsyncResult* result)
    {
        System::Object* closure = ScriptAsyncCallEnd(this, result);
        if constexpr (!std::is_void_v<R>)
            return static_cast<ScriptAsyncCallResult<R>*>(ScriptClosureCaptures(closure))->value;
    }

    R Invoke(A... args)
    {
        if (m_InvocationList == nullptr)
            return CallEntry(this, args...);
        ScriptArray<Delegate*>* list = m_InvocationList;
        const std::int32_t last = list->Length() - 1;
        for (std::int32_t i = 0; i < last; ++i)
            CallEntry(list->AtUnchecked(i), args...);
        return CallEntry(list->AtUnchecked(last), args...);
    }

private:
    static R CallEntry(Delegate* entry, A... args)
    {
        typedef R (*Thunk)(System::Object*, A...);
        return reinterpret_cast<Thunk>(entry->m_Thunk)(entry->m_Target, args...);
    }
};

// A delegate of the delegate class bound to a registered method: a virtual
// method is bound to the target's override. Raises ArgumentException when the
// method does not fit the delegate's Invoke or an instance method gets no
// target. A method fits when its signature is Invoke's, or when it differs
// only in reference-type parameters that are bases (or interfaces) of
// Invoke's: such a method takes every argument the delegate passes.
System::Delegate* ScriptDelegateNew(ScriptClass* delegateClass, System::Object* target,
                                    const ScriptMethod* method);
// The same from a direct entry (a method of the Invoke signature); the
// metadata is found when the method is registered.
System::Delegate* ScriptDelegateNewFromThunk(ScriptClass* delegateClass, System::Object* target,
                                             void* thunk, bool isStatic);

[[noreturn]] void ScriptRaiseDelegateTargetMismatch(const System::Object* target,
                                                    const ScriptClass* methodClass);

// `new D(target.Method)` in C++: Fn's signature must be the delegate's.
// A target that is not an instance of the method's class raises
// ArgumentException (the method would run on an object of another layout).
template <class D, auto Fn> D* ScriptDelegateNew(System::Object* target)
{
    using Traits = ScriptMethodTraits<Fn>;
    static_assert(std::is_same_v<typename Traits::Signature, typename D::Signature>,
                  "the method's signature is the delegate's");
    if constexpr (!Traits::kIsStatic)
    {
        if constexpr (std::is_base_of_v<System::Object, typename Traits::Class>)
        {
            if (target != nullptr &&
                !ScriptIsInstanceOf(target, ScriptClassOf<typename Traits::Class>())) [[unlikely]]
                ScriptRaiseDelegateTargetMismatch(target, ScriptClassOf<typename Traits::Class>());
        }
    }
    return static_cast<D*>(ScriptDelegateNewFromThunk(
        ScriptClassOf<D>(), target, reinterpret_cast<void*>(&Traits::Thunk), Traits::kIsStatic));
}

// `a + b`: a's entries then b's; null operands give the other one. Delegates
// of different types raise ArgumentException.
System::Delegate* ScriptDelegateCombine(System::Delegate* a, System::Delegate* b);
// `source - value`: removes the last run of value's entries from source;
// null when nothing is left, source itself when value's run is absent.
System::Delegate* ScriptDelegateRemove(System::Delegate* source, System::Delegate* value);

template <class D> D* ScriptDelegateCombine(D* a, D* b)
{
    return static_cast<D*>(ScriptDelegateCombine(static_cast<System::Delegate*>(a),
                                                 static_cast<System::Delegate*>(b)));
}
template <class D> D* ScriptDelegateRemove(D* source, D* value)
{
    return static_cast<D*>(ScriptDelegateRemove(static_cast<System::Delegate*>(source),
                                                static_cast<System::Delegate*>(value)));
}

template <class R, class... A, class L>
R ScriptLambdaThunk<R(A...), L>::Thunk(System::Object* closure, A... args)
{
    return (*static_cast<L*>(ScriptClosureCaptures(closure)))(args...);
}

// `field += handler` and `field -= handler` of an event.
template <class D> void ScriptEventAdd(D*& field, D* handler)
{
    field = ScriptDelegateCombine(field, handler);
}
template <class D> void ScriptEventRemove(D*& field, D* handler)
{
    field = ScriptDelegateRemove(field, handler);
}

// Closures: `(x) => total += x` as a C++ lambda. The lambda (its captures:
// managed references, numbers, value types; nothing that needs a
// destructor) is copied into a managed object the collector scans, which is
// the delegate's target.
//
//   auto* add = ScriptLambda<IntCallback>([counter](std::int32_t x) { return counter->Add(x); });

template <class D, class L> D* ScriptLambda(const L& lambda)
{
    static_assert(std::is_trivially_copyable_v<L> && std::is_trivially_destructible_v<L>,
                  "captures are script values (references, numbers, value types)");
    System::Object* closure = ScriptClosureNew(sizeof(L));
    ::new (ScriptClosureCaptures(closure)) L(lambda);
    using Traits = ScriptLambdaThunk<typename D::Signature, L>;
    return static_cast<D*>(ScriptDelegateNewFromThunk(
        ScriptClassOf<D>(), closure, reinterpret_cast<void*>(&Traits::Thunk), false));
}
