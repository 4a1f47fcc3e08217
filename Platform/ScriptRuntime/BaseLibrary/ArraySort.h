// System.Collections.IComparer and Array.Sort(array, comparer): sorts a
// one-dimensional array in place by an ordering object that compares two
// elements as objects (value types boxed).
//
//   ScriptArraySort(hits, sorter);   // Array.Sort(hits, sorter)
//
// The sort is a binary insertion sort over boxes kept in a managed array, so
// every element stays reachable by the collector while the comparer runs
// (it may allocate); it is stable, and an inconsistent comparer can reorder
// badly but never reads outside the array. What the comparer raises passes
// through unchanged and leaves the array as it was.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace System::Collections
{
struct IComparer : Object
{
    // Negative when a sorts before b, 0 when equal, positive after.
    ORVIX_INTERFACE_METHOD(Compare, std::int32_t(Object*, Object*))
};
} // namespace System::Collections

// The order of the boxes by the comparer (binary insertion, stable).
void ScriptSortBoxes(ScriptArray<System::Object*>* boxes, System::Collections::IComparer* comparer);

// A null array or comparer raises ArgumentNullException ("array",
// "comparer"): this library has no default element ordering to fall back on.
template <class E>
void ScriptArraySort(ScriptArray<E>* array, System::Collections::IComparer* comparer)
{
    if (array == nullptr)
        ScriptRaiseArgumentNull("array");
    if (comparer == nullptr)
        ScriptRaiseArgumentNull("comparer");
    const std::int32_t count = array->Length();
    auto* boxes = ScriptArrayNew<System::Object*>(count);
    for (std::int32_t i = 0; i < count; ++i)
        boxes->AtUnchecked(i) = ScriptBoxValue<E>(array->AtUnchecked(i));
    ScriptSortBoxes(boxes, comparer);
    for (std::int32_t i = 0; i < count; ++i)
    {
        if constexpr (kScriptIsReference<E>)
            array->AtUnchecked(i) = static_cast<E>(boxes->AtUnchecked(i));
        else
            array->AtUnchecked(i) = ScriptUnbox<E>(boxes->AtUnchecked(i));
    }
}
