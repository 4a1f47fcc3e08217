// System.Text.StringBuilder: a growable UTF-16 buffer in a managed char
// array. Append takes any script value as String.Concat does; AppendFormat
// the composite formats of String.Format. Culture-invariant.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace System::Text
{
struct StringBuilder : Object
{
    ScriptArray<char16_t>* m_ChunkChars;
    std::int32_t m_Length;

    void Ctor() { Ctor(16); }
    void Ctor(std::int32_t capacity);
    void Ctor(String* value);

    std::int32_t get_Length() { return m_Length; }
    // Shortens, or pads with '\0' units.
    void set_Length(std::int32_t length);
    std::int32_t get_Capacity() { return m_ChunkChars->Length(); }
    char16_t get_Chars(std::int32_t index);
    void set_Chars(std::int32_t index, char16_t value);

    StringBuilder* Append(String* value);
    StringBuilder* Append(char16_t value, std::int32_t repeatCount = 1);
    template <class T> StringBuilder* Append(const T& value)
    {
        ScriptTextBuffer& text = Scratch();
        ScriptAppendValue(text, value);
        return AppendUnits(text.Text().data(), static_cast<std::int32_t>(text.Length()));
    }
    StringBuilder* AppendLine() { return Append(u'\n'); }
    template <class T> StringBuilder* AppendLine(const T& value)
    {
        Append(value);
        return Append(u'\n');
    }
    template <class... A> StringBuilder* AppendFormat(ScriptTextView format, A&&... args)
    {
        return Append(String::Format(format, std::forward<A>(args)...));
    }
    StringBuilder* Insert(std::int32_t index, String* value);
    StringBuilder* Remove(std::int32_t startIndex, std::int32_t length);
    StringBuilder* Replace(String* oldValue, String* newValue);
    StringBuilder* Clear();
    StringBuilder* AppendUnits(const char16_t* units, std::int32_t count);

    String* ToString_Impl();

private:
    // The calling thread's scratch text for formatting values (native
    // memory holding only characters).
    static ScriptTextBuffer& Scratch();
    void EnsureCapacity(std::int32_t needed);
};
} // namespace System::Text
