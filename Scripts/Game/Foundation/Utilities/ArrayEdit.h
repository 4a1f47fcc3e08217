// Growing and shrinking script arrays by copying: the array given is never
// changed, a new one is returned. A screen uses them for its item arrays.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"

#include <cstdint>

namespace Kelvandor
{
struct ArrayEdit : System::Object
{
    // A null array raises NullReferenceException.
    template <class T> static ScriptArray<T>* Append(ScriptArray<T>* items, T item)
    {
        const std::int32_t n = ScriptNullCheck(items)->Length();
        ScriptArray<T>* result = ScriptArrayNew<T>(n + 1);
        for (std::int32_t i = 0; i < n; ++i)
            result->AtUnchecked(i) = items->AtUnchecked(i);
        result->AtUnchecked(n) = item;
        return result;
    }

    // Errors in the order the copies meet them: a null array
    // NullReferenceException, an empty one OverflowException (the result's
    // negative size), an index at or past the end ArgumentException, a
    // negative index ArgumentOutOfRangeException.
    template <class T> static ScriptArray<T>* RemoveAt(ScriptArray<T>* items, std::int32_t index)
    {
        const std::int32_t n = ScriptNullCheck(items)->Length();
        ScriptArray<T>* result = ScriptArrayNew<T>(n - 1);
        if (index >= n)
            ScriptRaiseArgument("Destination array was not long enough.");
        if (index < 0)
            ScriptRaiseArgumentOutOfRange("destinationIndex");
        for (std::int32_t i = 0; i < index; ++i)
            result->AtUnchecked(i) = items->AtUnchecked(i);
        for (std::int32_t i = index + 1; i < n; ++i)
            result->AtUnchecked(i - 1) = items->AtUnchecked(i);
        return result;
    }
};
} // namespace Kelvandor
