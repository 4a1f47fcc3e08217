/*
 * Implements a mutable UTF-16 text as one managed array plus a count of the units in use.
 * Operations that lengthen the text first go through EnsureCapacity, which may replace the array,
 * and then write and update the count. Units past the count are leftovers, which is why reads are
 * bounded by the count and not by the array. Editing calls return the builder itself so they can
 * be chained.
 */
#include "Platform/ScriptRuntime/BaseLibrary/StringBuilder.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#include <cstring>

using System::String;
using System::Text::StringBuilder;

namespace
{
[[noreturn]] void RaiseIndex()
{
    ScriptRaise<System::ArgumentOutOfRangeException>(
        "Index was out of range. Must be non-negative and less than the size of the collection.");
}
} // namespace

void StringBuilder::Ctor(std::int32_t capacity)
{
    if (capacity < 0)
        ScriptRaise<ArgumentOutOfRangeException>("Capacity must be positive.");
    m_ChunkChars = ScriptArrayNew<char16_t>(capacity == 0 ? 16 : capacity);
}

void StringBuilder::Ctor(String* value)
{
    // Sized up front so that the Append below fits without growing; a null value leaves an empty
    // builder with room for 16 units.
    Ctor(value != nullptr && value->GetLength() > 16 ? value->GetLength() : 16);
    Append(value);
}

ScriptTextBuffer& StringBuilder::Scratch()
{
    // One buffer serves all builders on the thread and is emptied on each call, so its text must
    // be copied out before the next call. The templated Append does so through AppendUnits.
    thread_local ScriptTextBuffer t_Scratch;
    t_Scratch.Clear();
    return t_Scratch;
}

void StringBuilder::EnsureCapacity(std::int32_t needed)
{
    if (needed <= m_ChunkChars->Length())
        return;
    // Doubling keeps repeated small appends from copying the text each time. From 16, a need of 20
    // gives 32, while a need of 50 exceeds the double and gives exactly 50.
    std::int32_t capacity = m_ChunkChars->Length() * 2;
    if (capacity < needed)
        capacity = needed;
    ScriptArray<char16_t>* grown = ScriptArrayNew<char16_t>(capacity);
    // Only the units in use are carried over. Any pointer taken from the old array's Data() is
    // stale after the swap below, so callers fetch it after this method returns.
    std::memcpy(grown->Data(), m_ChunkChars->Data(), static_cast<std::size_t>(m_Length) * 2);
    m_ChunkChars = grown;
}

StringBuilder* StringBuilder::AppendUnits(const char16_t* units, std::int32_t count)
{
    if (count <= 0)
        return this;
    // Compared by subtraction because m_Length + count could itself overflow before the test.
    if (count > 0x7FFFFFFF - m_Length)
        ScriptRaiseOutOfMemory();
    EnsureCapacity(m_Length + count);
    std::memcpy(m_ChunkChars->Data() + m_Length, units, static_cast<std::size_t>(count) * 2);
    m_Length += count;
    return this;
}

StringBuilder* StringBuilder::Append(String* value)
{
    if (value == nullptr)
        return this;
    return AppendUnits(value->GetChars(), value->GetLength());
}

StringBuilder* StringBuilder::Append(char16_t value, std::int32_t repeatCount)
{
    if (repeatCount < 0)
        ScriptRaise<ArgumentOutOfRangeException>("Count cannot be less than zero.");
    EnsureCapacity(m_Length + repeatCount);
    for (std::int32_t i = 0; i < repeatCount; ++i)
        m_ChunkChars->AtUnchecked(m_Length++) = value;
    return this;
}

void StringBuilder::set_Length(std::int32_t length)
{
    if (length < 0)
        RaiseIndex();
    EnsureCapacity(length);
    // Shortening leaves old units in the array, so growing has to overwrite them. "abc" cut to 1
    // and set back to 3 reads as 'a' and two zero units, not "abc".
    for (std::int32_t i = m_Length; i < length; ++i)
        m_ChunkChars->AtUnchecked(i) = 0;
    m_Length = length;
}

char16_t StringBuilder::get_Chars(std::int32_t index)
{
    // The unsigned cast folds both bounds into one test: -1 becomes 4294967295, which is past any
    // length. Reading raises a different exception type here than set_Chars does.
    if (static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(m_Length))
        ScriptRaiseIndexOutOfRange();
    return m_ChunkChars->AtUnchecked(index);
}

void StringBuilder::set_Chars(std::int32_t index, char16_t value)
{
    if (static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(m_Length))
        RaiseIndex();
    m_ChunkChars->AtUnchecked(index) = value;
}

StringBuilder* StringBuilder::Insert(std::int32_t index, String* value)
{
    // An index equal to the length is allowed and appends.
    if (index < 0 || index > m_Length)
        RaiseIndex();
    if (value == nullptr || value->GetLength() == 0)
        return this;
    const std::int32_t count = value->GetLength();
    EnsureCapacity(m_Length + count);
    char16_t* data = m_ChunkChars->Data();
    // The tail moves before the gap is filled, and with memmove because the ranges can overlap.
    // Inserting "cd" at 2 in "abef" moves "ef" to 4, then writes "cd" at 2.
    std::memmove(data + index + count, data + index,
                 static_cast<std::size_t>(m_Length - index) * 2);
    std::memcpy(data + index, value->GetChars(), static_cast<std::size_t>(count) * 2);
    m_Length += count;
    return this;
}

StringBuilder* StringBuilder::Remove(std::int32_t startIndex, std::int32_t length)
{
    // A start past the end is caught by the last test: with length 5, start 7 and nothing to
    // remove, 0 > -2 raises. The sign tests come first so the subtraction can't overflow.
    if (startIndex < 0 || length < 0 || length > m_Length - startIndex)
        RaiseIndex();
    char16_t* data = m_ChunkChars->Data();
    std::memmove(data + startIndex, data + startIndex + length,
                 static_cast<std::size_t>(m_Length - startIndex - length) * 2);
    m_Length -= length;
    return this;
}

StringBuilder* StringBuilder::Replace(String* oldValue, String* newValue)
{
    // The new text is complete before the count is reset, so an exception raised by the string's
    // Replace leaves the builder unchanged.
    String* replaced = ToString_Impl()->Replace(oldValue, newValue);
    m_Length = 0;
    return Append(replaced);
}

StringBuilder* StringBuilder::Clear()
{
    // The array is kept, so the capacity stays available for reuse.
    m_Length = 0;
    return this;
}

String* StringBuilder::ToString_Impl()
{
    return ScriptStringNewUTF16(m_ChunkChars->Data(), m_Length);
}

namespace
{
ORVIX_SCRIPT_CLASS(System::Text::StringBuilder, "mscorlib.dll", "System.Text")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed | kScriptTypeAttrSerializable);
    builder.Field("m_ChunkChars", &StringBuilder::m_ChunkChars, kScriptFieldPrivate);
    builder.Field("m_ChunkLength", &StringBuilder::m_Length, kScriptFieldPrivate);
    ORVIX_CONSTRUCTOR();
    ORVIX_CONSTRUCTOR(std::int32_t);
    ORVIX_CONSTRUCTOR(String*);
    ORVIX_METHODS(get_Length, set_Length, get_Capacity, get_Chars, set_Chars, Insert, Remove,
                  Replace, Clear);
    // Append is overloaded, so the cast picks the String version to register.
    builder.Method<static_cast<StringBuilder* (StringBuilder::*)(String*)>(&StringBuilder::Append)>(
        "Append");
    ORVIX_OVERRIDES(ToString);
}
} // namespace
