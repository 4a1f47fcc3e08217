#include "Platform/ScriptRuntime/BaseLibrary/Encoding.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#include <cstring>
#include <string>

using System::String;
using System::Text::Encoding;

namespace
{
constexpr std::int32_t kUTF8 = 65001;
constexpr std::int32_t kASCII = 20127;

// Static storage: scanned by the collector.
Encoding* s_UTF8 = nullptr;
Encoding* s_ASCII = nullptr;

Encoding* MakeEncoding(Encoding*& slot, std::int32_t codePage)
{
    if (slot == nullptr)
    {
        auto* encoding = ScriptAllocate<Encoding>();
        encoding->m_CodePage = codePage;
        slot = encoding;
    }
    return slot;
}

ScriptArray<std::uint8_t>* BytesOf(const std::string& text)
{
    auto* bytes = ScriptArrayNew<std::uint8_t>(static_cast<std::int64_t>(text.size()));
    if (!text.empty())
        std::memcpy(bytes->Data(), text.data(), text.size());
    return bytes;
}

std::string Encode(const Encoding* encoding, String* text)
{
    if (text == nullptr)
        ScriptRaiseArgumentNull("s");
    if (encoding->m_CodePage == kUTF8)
        return ScriptStringToUTF8(text);
    std::string out;
    out.reserve(static_cast<std::size_t>(text->GetLength()));
    for (std::int32_t i = 0; i < text->GetLength(); ++i)
    {
        const char16_t c = text->GetChars()[i];
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
}
} // namespace

Encoding* Encoding::get_UTF8()
{
    return MakeEncoding(s_UTF8, kUTF8);
}

Encoding* Encoding::get_ASCII()
{
    return MakeEncoding(s_ASCII, kASCII);
}

ScriptArray<std::uint8_t>* Encoding::GetBytes(String* text)
{
    return BytesOf(Encode(this, text));
}

std::int32_t Encoding::GetByteCount(String* text)
{
    return static_cast<std::int32_t>(Encode(this, text).size());
}

String* Encoding::GetString(ScriptArray<std::uint8_t>* bytes)
{
    if (bytes == nullptr)
        ScriptRaiseArgumentNull("bytes");
    return GetString(bytes, 0, bytes->Length());
}

String* Encoding::GetString(ScriptArray<std::uint8_t>* bytes, std::int32_t index,
                            std::int32_t count)
{
    if (bytes == nullptr)
        ScriptRaiseArgumentNull("bytes");
    if (index < 0 || count < 0 || count > bytes->Length() - index)
        ScriptRaiseArgumentOutOfRange("index");
    const char* data = reinterpret_cast<const char*>(bytes->Data()) + index;
    if (m_CodePage == kUTF8)
        return ScriptStringNewUTF8(data, static_cast<std::size_t>(count));
    String* text = ScriptStringAllocate(count);
    for (std::int32_t i = 0; i < count; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        text->GetChars()[i] = c < 0x80 ? c : u'?';
    }
    return text;
}

// Base64 ---------------------------------------------------------------------------

namespace
{
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return -1;
}

[[noreturn]] void RaiseBadBase64()
{
    ScriptRaise<System::FormatException>(
        "The input is not a valid Base-64 string as it contains a non-base 64 character, more "
        "than two padding characters, or an illegal character among the padding characters.");
}
} // namespace

String* System::Convert::ToBase64String(ScriptArray<std::uint8_t>* bytes)
{
    if (bytes == nullptr)
        ScriptRaiseArgumentNull("inArray");
    const std::int32_t length = bytes->Length();
    ScriptTextBuffer text;
    for (std::int32_t i = 0; i < length; i += 3)
    {
        const std::uint32_t b0 = bytes->AtUnchecked(i);
        const std::uint32_t b1 = i + 1 < length ? bytes->AtUnchecked(i + 1) : 0;
        const std::uint32_t b2 = i + 2 < length ? bytes->AtUnchecked(i + 2) : 0;
        const std::uint32_t triple = (b0 << 16) | (b1 << 8) | b2;
        text.Append(static_cast<char16_t>(kBase64[(triple >> 18) & 63]));
        text.Append(static_cast<char16_t>(kBase64[(triple >> 12) & 63]));
        text.Append(i + 1 < length ? static_cast<char16_t>(kBase64[(triple >> 6) & 63]) : u'=');
        text.Append(i + 2 < length ? static_cast<char16_t>(kBase64[triple & 63]) : u'=');
    }
    return text.ToManagedString();
}

ScriptArray<std::uint8_t>* System::Convert::FromBase64String(String* text)
{
    if (text == nullptr)
        ScriptRaiseArgumentNull("s");
    std::u16string units;
    for (std::int32_t i = 0; i < text->GetLength(); ++i)
    {
        const char16_t c = text->GetChars()[i];
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            units.push_back(c);
    }
    if (units.size() % 4 != 0)
        RaiseBadBase64();
    std::size_t padding = 0;
    while (padding < 2 && padding < units.size() && units[units.size() - 1 - padding] == u'=')
        ++padding;
    std::string bytes;
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (std::size_t i = 0; i < units.size() - padding; ++i)
    {
        const int value = Base64Value(units[i]);
        if (value < 0)
            RaiseBadBase64();
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8)
        {
            bits -= 8;
            bytes.push_back(static_cast<char>((accumulator >> bits) & 0xFF));
        }
    }
    return BytesOf(bytes);
}

namespace
{
ORVIX_SCRIPT_CLASS(System::Text::Encoding, "mscorlib.dll", "System.Text")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    builder.Field("codePage", &Encoding::m_CodePage, kScriptFieldPrivate);
    ORVIX_METHODS(get_UTF8, get_ASCII, GetBytes, GetByteCount);
    builder.Method<static_cast<String* (Encoding::*)(ScriptArray<std::uint8_t>*)>(
        &Encoding::GetString)>("GetString");
}
} // namespace
