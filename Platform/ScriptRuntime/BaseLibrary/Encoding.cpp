/*
 * Converts script strings to byte arrays and back in a chosen charset, and turns byte arrays into
 * Base64 text and back. An encoding is a code page plus a charset name: UTF-8 and ASCII are
 * handled directly, and a code page of 0 sends the work through iconv with UTF-8 as the
 * intermediate form. GetBytes and GetByteCount share one encoding path, while both forms of
 * GetString end in the ranged one. Each iconv conversion opens its own converter, so an encoding
 * object holds no conversion state between calls.
 */
#include "Platform/ScriptRuntime/BaseLibrary/Encoding.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <string>

using System::String;
using System::Text::Encoding;

namespace
{
// These two code pages select the built-in paths in Encode and GetString; any other value means
// iconv.
constexpr std::int32_t kUTF8 = 65001;
constexpr std::int32_t kASCII = 20127;

// Static storage: scanned by the collector.
Encoding* s_UTF8 = nullptr;
Encoding* s_ASCII = nullptr;

// Creates the shared encoding on the first request and returns the same object afterwards. The
// slot is filled last, once the fields are set.
Encoding* MakeEncoding(Encoding*& slot, std::int32_t codePage, const char* webName)
{
    if (slot == nullptr)
    {
        auto* encoding = ScriptAllocate<Encoding>();
        encoding->m_CodePage = codePage;
        encoding->m_WebName = ScriptStringNew(webName);
        slot = encoding;
    }
    return slot;
}

// A converter of the C library; closed when the owner goes, also when a
// raise unwinds.
struct IconvCloser
{
    void operator()(void* converter) const { iconv_close(static_cast<iconv_t>(converter)); }
};
// Null stands for a converter that could not be opened; unique_ptr does not call its deleter then.
typedef std::unique_ptr<void, IconvCloser> IconvOwner;

IconvOwner OpenIconv(const std::string& to, const std::string& from)
{
    const iconv_t converter = iconv_open(to.c_str(), from.c_str());
    // iconv_open reports failure as -1, not null. Turning it into an empty owner lets callers test
    // against nullptr and keeps -1 from reaching iconv_close.
    if (converter == reinterpret_cast<iconv_t>(-1))
        return IconvOwner();
    return IconvOwner(static_cast<void*>(converter));
}

// Bytes of a UTF-8 sequence that starts with lead (1 for a stray byte).
std::size_t UTF8SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0 && lead < 0xF8)
        return 4;
    // Leads of 0xF8 and above also get here and count as 1, as do continuation bytes further down:
    // 0xE2 gives 3, 0x80 gives 1.
    if (lead >= 0xE0)
        return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// Runs the converter over all of input. A sequence it cannot convert (bytes
// malformed in the source charset, or a character the target lacks) becomes
// replacement and is skipped: one byte of a foreign charset, one whole
// character of UTF-8.
std::string ConvertWithIconv(void* converter, const char* input, std::size_t length,
                             const char* replacement, bool inputIsUTF8)
{
    auto* handle = static_cast<iconv_t>(converter);
    std::string out;
    // A first guess at the output size, 31 bytes for 10 of input; the loop enlarges it when it
    // proves too small.
    out.resize(length + length / 2 + 16);
    std::size_t used = 0;
    char* in = const_cast<char*>(input);
    std::size_t inLeft = length;
    for (;;)
    {
        // Recomputed on each pass, because resizing the string may move its buffer.
        char* outAt = out.data() + used;
        std::size_t outLeft = out.size() - used;
        const std::size_t result = inLeft > 0 ? iconv(handle, &in, &inLeft, &outAt, &outLeft)
                                              : iconv(handle, nullptr, nullptr, &outAt, &outLeft);
        used = out.size() - outLeft;
        if (result != static_cast<std::size_t>(-1))
        {
            if (inLeft == 0)
                break;
            continue;
        }
        // The output is full. iconv has already advanced in and inLeft past what it converted, and
        // used counts what it wrote, so the next pass resumes there with more room.
        if (errno == E2BIG)
        {
            out.resize(out.size() * 2 + 16);
            continue;
        }
        // EILSEQ or EINVAL (a sequence cut off by the end): replace and skip.
        const std::size_t skip =
            inputIsUTF8 ? UTF8SequenceLength(static_cast<unsigned char>(*in)) : 1;
        // Limited to what is left: a three-byte lead as the last byte of the input skips 1, not 3,
        // and inLeft cannot wrap below zero.
        const std::size_t skipped = skip < inLeft ? skip : inLeft;
        in += skipped;
        inLeft -= skipped;
        // Cuts off the unused tail first, so that the replacement follows directly on the
        // converted text.
        out.resize(used);
        out += replacement;
        used = out.size();
        out.resize(used + inLeft + 16);
    }
    out.resize(used);
    return out;
}

// The web name doubles as the name iconv knows the charset by.
std::string NativeCharsetName(const Encoding* encoding)
{
    return ScriptStringToUTF8(encoding->m_WebName);
}

ScriptArray<std::uint8_t>* BytesOf(const std::string& text)
{
    auto* bytes = ScriptArrayNew<std::uint8_t>(static_cast<std::int64_t>(text.size()));
    if (!text.empty())
        std::memcpy(bytes->Data(), text.data(), text.size());
    return bytes;
}

// Common path of GetBytes and GetByteCount. Characters the target lacks become "?" and do not
// raise.
std::string Encode(const Encoding* encoding, String* text)
{
    if (text == nullptr)
        ScriptRaiseArgumentNull("s");
    if (encoding->m_CodePage == kUTF8)
        return ScriptStringToUTF8(text);
    if (encoding->m_CodePage != kASCII)
    {
        const std::string utf8 = ScriptStringToUTF8(text);
        IconvOwner converter = OpenIconv(NativeCharsetName(encoding), "UTF-8");
        if (converter == nullptr)
            ScriptRaiseArgument("The encoding's charset is no longer available.");
        return ConvertWithIconv(converter.get(), utf8.data(), utf8.size(), "?", true);
    }
    // ASCII works on UTF-16 units, so a character stored as a surrogate pair yields two question
    // marks, whereas the iconv path above writes one per character.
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
    return MakeEncoding(s_UTF8, kUTF8, "utf-8");
}

Encoding* Encoding::get_ASCII()
{
    return MakeEncoding(s_ASCII, kASCII, "us-ascii");
}

Encoding* Encoding::GetEncoding(String* name)
{
    if (name == nullptr)
        ScriptRaiseArgumentNull("name");
    // The name is matched without regard to case. Only A to Z are folded, by hand, so the result
    // does not depend on the C locale.
    std::string lower = ScriptStringToUTF8(name);
    for (char& c : lower)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower == "utf-8" || lower == "utf8")
        return get_UTF8();
    if (lower == "us-ascii" || lower == "ascii")
        return get_ASCII();
    // "/" would pass converter options ("//TRANSLIT") instead of naming a charset.
    const bool plainName = !lower.empty() && lower.find('/') == std::string::npos &&
                           lower.find('\0') == std::string::npos;
    // Both directions are opened as a trial, since encoding and decoding need one each; the
    // temporary converters close again at once. The name test comes first, so a rejected name
    // never reaches iconv. An embedded NUL is refused because c_str() would end the name there.
    if (!plainName || OpenIconv("UTF-8", lower) == nullptr || OpenIconv(lower, "UTF-8") == nullptr)
        ScriptRaiseArgument(
            ("'" + ScriptStringToUTF8(name) + "' is not a supported encoding name.").c_str());
    // Unlike UTF-8 and ASCII, these are not cached: asking twice for the same charset gives two
    // objects.
    auto* encoding = ScriptAllocate<Encoding>();
    encoding->m_CodePage = 0;
    encoding->m_WebName = ScriptStringNew(lower.c_str());
    return encoding;
}

ScriptArray<std::uint8_t>* Encoding::GetBytes(String* text)
{
    return BytesOf(Encode(this, text));
}

// Performs the whole conversion just to measure it, so calling this before GetBytes does the work
// twice.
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
    // Written as a subtraction because index + count could overflow. With 10 bytes and index 4, a
    // count of 7 exceeds the 6 left and raises.
    if (index < 0 || count < 0 || count > bytes->Length() - index)
        ScriptRaiseArgumentOutOfRange("index");
    const char* data = reinterpret_cast<const char*>(bytes->Data()) + index;
    if (m_CodePage == kUTF8)
        return ScriptStringNewUTF8(data, static_cast<std::size_t>(count));
    if (m_CodePage != kASCII)
    {
        IconvOwner converter = OpenIconv("UTF-8", NativeCharsetName(this));
        if (converter == nullptr)
            ScriptRaiseArgument("The encoding's charset is no longer available.");
        // The replacement is copied into the output unchanged, so it has to be UTF-8 like the
        // rest. The input is foreign here, so a bad sequence is skipped one byte at a time.
        const std::string utf8 = ConvertWithIconv(
            converter.get(), data, static_cast<std::size_t>(count), "\xEF\xBF\xBD", false);
        return ScriptStringNewUTF8(utf8.data(), utf8.size());
    }
    // One byte gives exactly one UTF-16 unit, so the string can be allocated at its final length;
    // bytes from 0x80 up become "?".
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

// Inverse of kBase64: the 6-bit value of a character, or -1 for anything outside the alphabet, "="
// included.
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
    // Takes three bytes at a time as four 6-bit groups. Missing bytes count as 0 and their
    // characters become "=": the single byte 0x4D gives groups 19 and 16, hence "TQ==". An empty
    // array gives empty text.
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
    // White space is dropped first, so line breaks in the text do not upset the length check.
    // Empty input passes that check and decodes to an empty array.
    std::u16string units;
    for (std::int32_t i = 0; i < text->GetLength(); ++i)
    {
        const char16_t c = text->GetChars()[i];
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            units.push_back(c);
    }
    if (units.size() % 4 != 0)
        RaiseBadBase64();
    // At most two trailing "=" are set aside. A third one, or one in the middle, stays in the
    // range decoded below and raises there, because Base64Value rejects it.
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
        // Collects 6 bits per character and emits a byte once 8 are there. For "TQ==", 19 and then
        // 16 make 1232 with 12 bits; shifting right by 4 gives 77, which is 0x4D, and the 4 bits
        // left over are dropped. Old bits shifting out at the top do no harm, as only the low ones
        // are read.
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
    builder.Field("webName", &Encoding::m_WebName, kScriptFieldPrivate);
    ORVIX_METHODS(get_UTF8, get_ASCII, GetEncoding, get_WebName, GetBytes, GetByteCount);
    // GetString is overloaded; the cast picks the form that takes the whole array.
    builder.Method<static_cast<String* (Encoding::*)(ScriptArray<std::uint8_t>*)>(
        &Encoding::GetString)>("GetString");
}
} // namespace
