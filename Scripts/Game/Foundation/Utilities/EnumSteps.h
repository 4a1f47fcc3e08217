// Stepping through an enumeration's values in the order the runtime lists
// them: first, last, neighbours that stop at the ends or at a floor or
// ceiling value. Positions are found with the enumeration's own equality.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enum.h"

#include <cstdint>

namespace Kelvandor
{
struct EnumSteps : System::Object
{
    template <class E> static ScriptArray<E>* All() { return ScriptEnumGetValues<E>(); }

    // An enumeration without values reads position 0 (or -1) and raises
    // IndexOutOfRangeException.
    template <class E> static E First() { return All<E>()->At(0); }
    template <class E> static E Last()
    {
        ScriptArray<E>* values = All<E>();
        return values->At(values->Length() - 1);
    }

    // The first value stays first; a value not in the list reads position -2
    // and raises IndexOutOfRangeException.
    template <class E> static E Previous(E value)
    {
        ScriptArray<E>* values = All<E>();
        const std::int32_t i = PositionOf(values, value);
        return i != 0 ? values->At(i - 1) : values->At(0);
    }

    // The last value stays last; a value not in the list gives the first.
    template <class E> static E Next(E value)
    {
        ScriptArray<E>* values = All<E>();
        const std::int32_t i = PositionOf(values, value);
        return i != values->Length() - 1 ? values->At(i + 1) : values->At(values->Length() - 1);
    }

    // Steps back unless that passes `floor`; at or below it gives `floor`.
    template <class E> static E Previous(E value, E floor)
    {
        ScriptArray<E>* values = All<E>();
        const std::int32_t i = PositionOf(values, value);
        const std::int32_t f = PositionOf(values, floor);
        return f < i ? values->At(i - 1) : values->At(f);
    }

    // Steps on unless that passes `ceiling`; at or above it gives `ceiling`.
    template <class E> static E Next(E value, E ceiling)
    {
        ScriptArray<E>* values = All<E>();
        const std::int32_t i = PositionOf(values, value);
        const std::int32_t c = PositionOf(values, ceiling);
        return c > i ? values->At(i + 1) : values->At(c);
    }

private:
    // -1 when absent.
    template <class E> static std::int32_t PositionOf(ScriptArray<E>* values, E value)
    {
        for (std::int32_t i = 0; i < values->Length(); ++i)
            if (values->AtUnchecked(i) == value)
                return i;
        return -1;
    }
};
} // namespace Kelvandor
