// OrvixEngine.WWWTranscoder: the byte escaping behind URL escaping and form
// bodies: URL encoding ("%" and two digits, "+" for a space) and the
// quoted-printable Q encoding of RFC 2047 encoded words ("=" and two upper-
// case digits, "_" for a space). Static data only, set once by the static
// constructor. Any attached thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Encoding.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace OrvixEngine
{
struct WWWTranscoder : System::Object
{
    typedef ScriptArray<std::uint8_t> Bytes;

    static inline ScriptStatic<Bytes*, WWWTranscoder> ucHexChars;
    static inline ScriptStatic<Bytes*, WWWTranscoder> lcHexChars;
    static inline ScriptStatic<std::uint8_t, WWWTranscoder> urlEscapeChar;
    static inline ScriptStatic<std::uint8_t, WWWTranscoder> urlSpace;
    static inline ScriptStatic<Bytes*, WWWTranscoder> urlForbidden;
    static inline ScriptStatic<std::uint8_t, WWWTranscoder> qpEscapeChar;
    static inline ScriptStatic<std::uint8_t, WWWTranscoder> qpSpace;
    static inline ScriptStatic<Bytes*, WWWTranscoder> qpForbidden;

    static void StaticCtor();

    // The two digits of b, high nibble first, from the digit table.
    static Bytes* Byte2Hex(std::uint8_t b, Bytes* hexChars);
    // The encoding's bytes of the text, URL-encoded, read back as ASCII.
    static System::String* URLEncode(System::String* toEncode, System::Text::Encoding* e);
    static Bytes* URLEncode(Bytes* toEncode);
    static System::String* QPEncode(System::String* toEncode, System::Text::Encoding* e);
    // A space becomes space; bytes below 0x20, above 0x7E or in forbidden
    // become escapeChar and two digits (upper case when asked); others stay.
    static Bytes* Encode(Bytes* input, std::uint8_t escapeChar, std::uint8_t space,
                         Bytes* forbidden, bool uppercase);
    static bool ByteArrayContains(Bytes* array, std::uint8_t b);
    // Every byte within 0x20..0x7E (an empty input is clean).
    static bool SevenBitClean(System::String* s, System::Text::Encoding* e);
    static bool SevenBitClean(Bytes* input);
};
} // namespace OrvixEngine
