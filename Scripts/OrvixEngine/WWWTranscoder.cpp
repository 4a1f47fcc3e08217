/*
 * Escapes byte arrays for URL-encoded forms and for Q-encoded header words. Encode does the work;
 * URLEncode and QPEncode differ in the escape byte, space substitute, forbidden set and digit case
 * they hand to it. Their text versions convert to bytes first and read the escaped bytes back as
 * ASCII. The settings live in static fields that StaticCtor fills, so it has to run before any
 * encoding.
 */
#include "Scripts/OrvixEngine/WWWTranscoder.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#include <cstring>
#include <vector>

using OrvixEngine::WWWTranscoder;
using System::String;
using System::Text::Encoding;

namespace
{
// ASCII is enough to read encoded output back: with the settings from StaticCtor, Encode emits
// just bytes from 0x20 to 0x7E, one character each.
Encoding* TranscoderDefaultEncoding()
{
    return Encoding::get_ASCII();
}
} // namespace

void WWWTranscoder::StaticCtor()
{
    Encoding* ascii = TranscoderDefaultEncoding();
    ucHexChars = ascii->GetBytes(ORVIX_STR("0123456789ABCDEF"));
    lcHexChars = ascii->GetBytes(ORVIX_STR("0123456789abcdef"));
    urlEscapeChar = std::uint8_t{'%'};
    urlSpace = std::uint8_t{'+'};
    // The escape byte, the space substitute and the form separators among
    // them, so that an encoded text decodes unambiguously.
    urlForbidden = ascii->GetBytes(ORVIX_STR("@&;:<>=?\"'/\\!#%+$,{}|^[]`"));
    // The escape byte is itself in qpForbidden, so a literal "=" comes out as "=3D" and can't be
    // taken for the start of an escape.
    qpEscapeChar = std::uint8_t{'='};
    qpSpace = std::uint8_t{'_'};
    // "?" ends an encoded word, "_" stands for a space.
    qpForbidden = ascii->GetBytes(ORVIX_STR("&;=?\"'%+_"));
}

// For b = 0xC3 the high nibble 12 picks the first digit and the low nibble 3 the second: "C3" with
// the upper-case table.
WWWTranscoder::Bytes* WWWTranscoder::Byte2Hex(std::uint8_t b, Bytes* hexChars)
{
    Bytes* digits = ScriptArrayNew<std::uint8_t>(2);
    digits->AtUnchecked(0) = ScriptNullCheck(hexChars)->At(b >> 4);
    digits->AtUnchecked(1) = hexChars->At(b & 15);
    return digits;
}

String* WWWTranscoder::URLEncode(String* toEncode, Encoding* e)
{
    // Escaping works on the encoded bytes, not on characters: "é" gives "%c3%a9" in UTF-8 but
    // "%e9" in Latin-1.
    Bytes* encoded = Encode(ScriptNullCheck(e)->GetBytes(toEncode), urlEscapeChar, urlSpace,
                            urlForbidden, false);
    return TranscoderDefaultEncoding()->GetString(encoded);
}

WWWTranscoder::Bytes* WWWTranscoder::URLEncode(Bytes* toEncode)
{
    return Encode(toEncode, urlEscapeChar, urlSpace, urlForbidden, false);
}

String* WWWTranscoder::QPEncode(String* toEncode, Encoding* e)
{
    Bytes* encoded =
        Encode(ScriptNullCheck(e)->GetBytes(toEncode), qpEscapeChar, qpSpace, qpForbidden, true);
    return TranscoderDefaultEncoding()->GetString(encoded);
}

WWWTranscoder::Bytes* WWWTranscoder::Encode(Bytes* input, std::uint8_t escapeChar,
                                            std::uint8_t space, Bytes* forbidden, bool uppercase)
{
    const std::int32_t length = ScriptNullCheck(input)->Length();
    Bytes* hexChars = uppercase ? ucHexChars : lcHexChars;
    ScriptNullCheck(hexChars);
    // The output stream starts at twice the input.
    std::vector<std::uint8_t> out;
    // A starting capacity, not a limit: an input where each byte is escaped needs three times its
    // length, and the vector grows for it.
    out.reserve(2 * static_cast<std::size_t>(length));
    for (std::int32_t i = 0; i < length; ++i)
    {
        const std::uint8_t b = input->AtUnchecked(i);
        // Tested before the forbidden set, so a space always becomes the substitute, even if a
        // caller lists it as forbidden. The range tests come before the lookup, so a null
        // forbidden array raises only once a printable byte other than a space is met.
        if (b == 0x20)
            out.push_back(space);
        else if (b < 0x20 || b > 0x7E || ByteArrayContains(forbidden, b))
        {
            // Byte2Hex's two digits, read from the table in place.
            out.push_back(escapeChar);
            out.push_back(hexChars->At(b >> 4));
            out.push_back(hexChars->At(b & 15));
        }
        else
            out.push_back(b);
    }
    Bytes* result = ScriptArrayNew<std::uint8_t>(static_cast<std::int64_t>(out.size()));
    if (!out.empty())
        std::memcpy(result->Data(), out.data(), out.size());
    return result;
}

// A linear scan for each printable byte, which suits sets as short as the two above; an empty
// array contains nothing.
bool WWWTranscoder::ByteArrayContains(Bytes* array, std::uint8_t b)
{
    const std::int32_t length = ScriptNullCheck(array)->Length();
    for (std::int32_t i = 0; i < length; ++i)
    {
        if (array->AtUnchecked(i) == b)
            return true;
    }
    return false;
}

bool WWWTranscoder::SevenBitClean(String* s, Encoding* e)
{
    return SevenBitClean(ScriptNullCheck(e)->GetBytes(s));
}

// Tabs and line breaks count as unclean too, as they lie below 0x20. FormHeaderName relies on this
// to keep raw line breaks out of part headers.
bool WWWTranscoder::SevenBitClean(Bytes* input)
{
    const std::int32_t length = ScriptNullCheck(input)->Length();
    for (std::int32_t i = 0; i < length; ++i)
    {
        const std::uint8_t b = input->AtUnchecked(i);
        if (b < 0x20 || b > 0x7E)
            return false;
    }
    return true;
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::WWWTranscoder, "OrvixEngine.dll", "OrvixEngine")
{
    using T = OrvixEngine::WWWTranscoder;
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(ucHexChars, lcHexChars, urlEscapeChar, urlSpace, urlForbidden, qpEscapeChar,
                        qpSpace, qpForbidden);
    ORVIX_METHODS(Byte2Hex);
    // URLEncode and SevenBitClean are overloaded, so casts choose the version to register; the
    // other methods can be listed by name.
    builder.Method<static_cast<String* (*)(String*, Encoding*)>(&T::URLEncode)>("URLEncode");
    builder.Method<static_cast<T::Bytes* (*)(T::Bytes*)>(&T::URLEncode)>("URLEncode");
    ORVIX_METHODS(QPEncode, Encode, ByteArrayContains);
    builder.Method<static_cast<bool (*)(String*, Encoding*)>(&T::SevenBitClean)>("SevenBitClean");
    builder.Method<static_cast<bool (*)(T::Bytes*)>(&T::SevenBitClean)>("SevenBitClean");
}
} // namespace
