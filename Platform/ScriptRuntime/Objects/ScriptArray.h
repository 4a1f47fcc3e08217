// Managed one-dimensional arrays: the header, a bounds word (null for
// one-dimensional arrays), the element count, then the elements packed at
// their natural size (references are pointers, value types inline). Arrays of
// primitives live in memory the collector does not scan. Any attached thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstddef>
#include <cstdint>

namespace System
{
namespace Collections
{
struct IEnumerator;
}

struct Array : Object
{
    void* m_Bounds;
    // The element count; read as 32 bits.
    std::uintptr_t m_MaxLength;

    std::int32_t GetLength() const { return static_cast<std::int32_t>(m_MaxLength); }
    // Element `index` of `elementSize` bytes: array + 32 + index x size. No
    // bounds check.
    void* GetElementAddress(std::int32_t index, std::size_t elementSize)
    {
        return reinterpret_cast<char*>(this) + kScriptArrayHeaderSize +
               static_cast<std::ptrdiff_t>(index) * static_cast<std::ptrdiff_t>(elementSize);
    }

    std::int32_t get_Length() { return GetLength(); }
    // foreach over an array known only as an object; elements of value
    // types are boxed.
    Collections::IEnumerator* GetEnumerator();
};
static_assert(sizeof(Array) == kScriptArrayHeaderSize, "elements start at byte 32");
} // namespace System

[[noreturn]] void ScriptRaiseIndexOutOfRange();

// `E[]`: E is the storage type of the elements (std::int32_t, Vector3,
// System::String*).
template <class E> struct ScriptArray : System::Array
{
    using ElementType = E;

    E* Data()
    {
        return reinterpret_cast<E*>(reinterpret_cast<char*>(this) + kScriptArrayHeaderSize);
    }
    const E* Data() const
    {
        return reinterpret_cast<const E*>(reinterpret_cast<const char*>(this) +
                                          kScriptArrayHeaderSize);
    }
    std::int32_t Length() const { return GetLength(); }

    // `array[index]`: raises IndexOutOfRangeException outside [0, Length).
    E& At(std::int32_t index)
    {
        if (static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(GetLength()))
            [[unlikely]]
            ScriptRaiseIndexOutOfRange();
        return Data()[index];
    }
    // For loops that checked the bounds already.
    E& AtUnchecked(std::int32_t index) { return Data()[index]; }
};

// A new array of `length` zero elements of the element class. A negative
// length raises OverflowException ("Arithmetic operation resulted in an
// overflow.").
System::Array* ScriptArrayNew(ScriptClass* elementClass, std::int64_t length);

template <class E> ScriptArray<E>* ScriptArrayNew(std::int64_t length)
{
    return static_cast<ScriptArray<E>*>(ScriptArrayNew(ScriptStorageClassOf<E>(), length));
}
