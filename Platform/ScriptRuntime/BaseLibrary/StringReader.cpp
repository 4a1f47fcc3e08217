/*
 * Reads through a string from front to back, by line or all the rest at once. Both reads share one
 * position, which only moves forward, so they can be mixed: ReadToEnd returns what ReadLine has
 * not yet consumed.
 */
#include "Platform/ScriptRuntime/BaseLibrary/StringReader.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

using System::String;
using System::IO::StringReader;

void StringReader::Ctor(String* text)
{
    if (text == nullptr)
        ScriptRaiseArgumentNull("s");
    m_Text = text;
    m_Position = 0;
}

String* StringReader::ReadLine()
{
    const std::int32_t length = m_Text->GetLength();
    // Null marks the end, while a blank line gives an empty string. Text ending in a terminator
    // yields no extra blank line: "a\n" gives "a", then null.
    if (m_Position >= length)
        return nullptr;
    const char16_t* chars = m_Text->GetChars();
    std::int32_t end = m_Position;
    while (end < length && chars[end] != u'\n' && chars[end] != u'\r')
        ++end;
    String* line = ScriptStringNewUTF16(chars + m_Position, end - m_Position);
    m_Position = end;
    if (m_Position < length)
    {
        const char16_t terminator = chars[m_Position++];
        // A pair counts as one terminator. In "a\r\nb" the position goes from 1 past both units to
        // 3, so the next line is "b" and not an empty one.
        if (terminator == u'\r' && m_Position < length && chars[m_Position] == u'\n')
            ++m_Position;
    }
    return line;
}

String* StringReader::ReadToEnd()
{
    const std::int32_t length = m_Text->GetLength();
    String* rest = ScriptStringNewUTF16(m_Text->GetChars() + m_Position, length - m_Position);
    m_Position = length;
    return rest;
}

namespace
{
ORVIX_SCRIPT_CLASS(System::IO::StringReader, "mscorlib.dll", "System.IO")
{
    builder.Flags(kScriptTypeAttrPublic);
    builder.Field("s", &StringReader::m_Text, kScriptFieldPrivate);
    builder.Field("pos", &StringReader::m_Position, kScriptFieldPrivate);
    ORVIX_CONSTRUCTOR(String*);
    ORVIX_METHODS(ReadLine, ReadToEnd);
}
} // namespace
