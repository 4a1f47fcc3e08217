// System.Text.Encoding (UTF8, ASCII, and any other charset the C library's
// converter knows, by name) and Convert's Base64 members.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace System::Text
{
struct Encoding : Object
{
    std::int32_t m_CodePage; // 65001 UTF-8, 20127 ASCII, 0 another charset
    // The charset name in lower case ("utf-8", "us-ascii", "iso-8859-1").
    String* m_WebName;

    static Encoding* get_UTF8();
    static Encoding* get_ASCII();
    // The encoding of a charset name, letter case ignored: the UTF-8 and
    // ASCII encodings under their usual names, else any charset the C
    // library's converter knows. Null raises ArgumentNullException, a name it
    // does not know ArgumentException.
    static Encoding* GetEncoding(String* name);

    String* get_WebName() { return m_WebName; }

    // Null raises ArgumentNullException. ASCII writes '?' for other
    // characters, as do other charsets for characters they lack; decoding
    // turns malformed bytes into U+FFFD (ASCII: '?').
    ScriptArray<std::uint8_t>* GetBytes(String* text);
    std::int32_t GetByteCount(String* text);
    String* GetString(ScriptArray<std::uint8_t>* bytes);
    String* GetString(ScriptArray<std::uint8_t>* bytes, std::int32_t index, std::int32_t count);
};
} // namespace System::Text

namespace System
{
struct Convert
{
    static String* ToBase64String(ScriptArray<std::uint8_t>* bytes);
    // White space is skipped; anything else that is not Base64 raises
    // FormatException.
    static ScriptArray<std::uint8_t>* FromBase64String(String* text);
};
} // namespace System
