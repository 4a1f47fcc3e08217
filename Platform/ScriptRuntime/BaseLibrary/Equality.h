// The default equality, hash and order of script values, as the generic
// collections use them: numbers and enumerations by value, strings
// ordinally (order: culture-invariant), references through their virtual
// Equals and GetHashCode (null equals only null), value types field by field
// through their boxes. Also ScriptInvoke: call a delegate or a C++ callable
// the same way (the collections take either for predicates and comparisons).
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

template <class T> struct ScriptEquality
{
    static bool Equal(const T& a, const T& b)
    {
        if constexpr (std::is_same_v<T, System::String*>)
            return System::String::Equals(a, b);
        else if constexpr (kScriptIsReference<T>)
            return a == b || (a != nullptr && b != nullptr && a->Equals(b));
        else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_pointer_v<T>)
            return a == b;
        else
            return ScriptBoxValue(a)->Equals(ScriptBoxValue(b));
    }

    static std::int32_t Hash(const T& value)
    {
        if constexpr (kScriptIsReference<T>)
            return value != nullptr ? value->GetHashCode() : 0;
        else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
        {
            const auto bits = static_cast<std::uint64_t>(value);
            return static_cast<std::int32_t>(bits ^ (bits >> 32));
        }
        else
            return ScriptBoxValue(value)->GetHashCode();
    }

    // Negative, zero or positive. Floating values order as the base
    // library's CompareTo does: not-a-number before every number, two of
    // them equal, so a sort stays consistent.
    static std::int32_t Compare(const T& a, const T& b)
    {
        if constexpr (std::is_same_v<T, System::String*>)
            return System::String::Compare(a, b);
        else if constexpr (std::is_floating_point_v<T>)
        {
            if (a < b)
                return -1;
            if (a > b)
                return 1;
            if (a == b)
                return 0;
            if (a != a)
                return b != b ? 0 : -1;
            return 1;
        }
        else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
            return a < b ? -1 : (b < a ? 1 : 0);
        else
        {
            static_assert(std::is_arithmetic_v<T>,
                          "this type has no default order: pass a comparison");
            return 0;
        }
    }
};

// `callable(args...)`: a delegate (null raises NullReferenceException) or a
// C++ lambda.
template <class F, class... A> decltype(auto) ScriptInvoke(F&& callable, A&&... args)
{
    using U = std::remove_cvref_t<F>;
    if constexpr (std::is_pointer_v<U> &&
                  std::is_base_of_v<System::Delegate, std::remove_pointer_t<U>>)
        return ScriptNullCheck(callable)->Invoke(std::forward<A>(args)...);
    else
        return callable(std::forward<A>(args)...);
}

[[noreturn]] void ScriptRaiseCollectionModified();

namespace System
{
// delegate bool Predicate<T>(T obj); delegate int Comparison<T>(T x, T y)
template <class T> struct Predicate : ScriptDelegate<bool(T)>
{
    static inline const void* const s_ScriptRegistration =
        ScriptRegisterGenericDelegate<Predicate, T>("Predicate`1");
};
template <class T> struct Comparison : ScriptDelegate<std::int32_t(T, T)>
{
    static inline const void* const s_ScriptRegistration =
        ScriptRegisterGenericDelegate<Comparison, T>("Comparison`1");
};
} // namespace System
