// System.Text.Encoding (UTF8, ASCII) and Convert's Base64 members.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace System::Text
{
struct Encoding : Object
{
    std::int32_t m_CodePage; // 65001 UTF-8, 20127 ASCII

    static Encoding* get_UTF8();
    static Encoding* get_ASCII();

    // Null raises ArgumentNullException. ASCII writes '?' for other
    // characters; UTF-8 decoding turns malformed bytes into U+FFFD.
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
