// What the runtime derives from a C++ function that implements a managed
// method: its direct entry (thunk), its reflection invoker, its signature and
// its parameter types. Used by class registrations and delegates; included
// only by .cpp files of managed code.
// The invoker is one per signature and calls the method through its direct
// entry: an invoker per method compiled each method's body a second time,
// inlined into it, a fifth of the script libraries' build time.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstddef>
#include <type_traits>
#include <utility>

// An argument slot of a reflection call: the address of a value-type value,
// the reference itself for reference types.
template <class S> S ScriptArgumentFromSlot(void* slot)
{
    if constexpr (std::is_lvalue_reference_v<S>)
        return *static_cast<std::remove_reference_t<S>*>(slot);
    else if constexpr (kScriptIsReference<S>)
        return static_cast<S>(static_cast<System::Object*>(slot));
    else
        return *static_cast<S*>(slot);
}

// A result as reflection returns it: references as they are, values boxed.
template <class R> System::Object* ScriptBoxResult(const R& value)
{
    using U = std::remove_cvref_t<R>;
    if constexpr (kScriptIsReference<U>)
        return const_cast<System::Object*>(static_cast<const System::Object*>(value));
    else
        return ScriptBox(ScriptClassOf<U>(), &value);
}

// The receiver of an instance method: a reference class gets the object, a
// value type the value inside its box.
template <class C> C* ScriptReceiverFromObject(System::Object* self)
{
    if constexpr (std::is_base_of_v<System::Object, C>)
        return static_cast<C*>(self);
    else
        return reinterpret_cast<C*>(reinterpret_cast<char*>(self) + kScriptObjectHeaderSize);
}

// Calls a method's direct entry, R (*)(System::Object* self, A...), with the
// arguments of a reflection call.
template <class R, class... A> struct ScriptEntryCall
{
    static System::Object* Call(const ScriptMethod* method, System::Object* self, void** args)
    {
        return Call(reinterpret_cast<R (*)(System::Object*, A...)>(method->thunk), self, args,
                    std::index_sequence_for<A...>{});
    }

private:
    template <std::size_t... I>
    static System::Object* Call(R (*entry)(System::Object*, A...), System::Object* self,
                                void** args, std::index_sequence<I...>)
    {
        if constexpr (std::is_void_v<R>)
        {
            entry(self, ScriptArgumentFromSlot<A>(args[I])...);
            return nullptr;
        }
        else
        {
            return ScriptBoxResult<R>(entry(self, ScriptArgumentFromSlot<A>(args[I])...));
        }
    }
};

// A static method reached by name runs its class's static constructor first,
// as a call from script code does through its statics.
template <class R, class... A> struct ScriptStaticInvoker
{
    static System::Object* Invoke(const ScriptMethod* method, void*, void** args)
    {
        if (method->klass != nullptr)
            ScriptRunClassConstructor(method->klass);
        ScriptFrameScope frame(method);
        return ScriptEntryCall<R, A...>::Call(method, nullptr, args);
    }
};

// Reflection targets of value-type methods are the raw value; the direct
// entry takes the box, whose value starts after the object header.
template <bool kValueReceiver, class R, class... A> struct ScriptInstanceInvoker
{
    static System::Object* Invoke(const ScriptMethod* method, void* target, void** args)
    {
        ScriptFrameScope frame(method);
        System::Object* self;
        if constexpr (kValueReceiver)
            self = reinterpret_cast<System::Object*>(static_cast<char*>(target) -
                                                     kScriptObjectHeaderSize);
        else
            self = static_cast<System::Object*>(target);
        return ScriptEntryCall<R, A...>::Call(method, self, args);
    }
};

template <class... A> const ScriptType* const* ScriptParameterTypes()
{
    static const ScriptType* const s_Types[sizeof...(A) + 1] = {ScriptTypeOf<A>()..., nullptr};
    return s_Types;
}

template <auto Fn, class F = decltype(Fn)> struct ScriptMethodTraits;

// Static methods: R Function(A...).
template <auto Fn, class R, class... A> struct ScriptMethodTraits<Fn, R (*)(A...)>
{
    using Return = R;
    using Signature = R(A...);
    static constexpr bool kIsStatic = true;
    static constexpr int kParameterCount = sizeof...(A);

    static R Thunk(System::Object*, A... args) { return Fn(std::forward<A>(args)...); }

    static constexpr ScriptInvoker Invoke = &ScriptStaticInvoker<R, A...>::Invoke;

    static const ScriptType* const* ParameterTypes() { return ScriptParameterTypes<A...>(); }
};

// Instance methods: R C::Method(A...) [const].
template <auto Fn, class C, class R, class... A> struct ScriptMemberMethodTraits
{
    using Class = C;
    using Return = R;
    using Signature = R(A...);
    static constexpr bool kIsStatic = false;
    static constexpr int kParameterCount = sizeof...(A);

    static R Thunk(System::Object* self, A... args)
    {
        return (ScriptReceiverFromObject<C>(self)->*Fn)(std::forward<A>(args)...);
    }

    static constexpr ScriptInvoker Invoke =
        &ScriptInstanceInvoker<!std::is_base_of_v<System::Object, C>, R, A...>::Invoke;

    static const ScriptType* const* ParameterTypes() { return ScriptParameterTypes<A...>(); }
};

template <auto Fn, class C, class R, class... A>
struct ScriptMethodTraits<Fn, R (C::*)(A...)> : ScriptMemberMethodTraits<Fn, C, R, A...>
{
};
template <auto Fn, class C, class R, class... A>
struct ScriptMethodTraits<Fn, R (C::*)(A...) const> : ScriptMemberMethodTraits<Fn, C, R, A...>
{
};

// The entry of an abstract slot: reached only when a class left it
// unimplemented.
template <class Sig> struct ScriptAbstractThunk;
template <class R, class... A> struct ScriptAbstractThunk<R(A...)>
{
    static R Thunk(System::Object*, A...) { ScriptRaiseMissingMethod("abstract method"); }
    static System::Object* Invoke(const ScriptMethod* method, void*, void**)
    {
        ScriptRaiseMissingMethod(method->name);
    }
    static const ScriptType* const* ParameterTypes() { return ScriptParameterTypes<A...>(); }
};
