// Texts to Base64 cipher texts and back: Triple DES (chained blocks, PKCS #7
// padding) keyed by the MD5 digest of a pass phrase, both it and the
// vector set once per process by whoever owns them (no value is built in).
// Equal texts give equal cipher texts under one pair: this hides a text from
// a casual reader, it does not protect it. Any thread once configured.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace Kelvandor
{
struct StringCipher : System::Object
{
    static System::String* s_PassPhrase;
    static ScriptArray<std::uint8_t>* s_InitVector;

    // A non-empty pass phrase and an 8-byte vector, else ArgumentException.
    // Once set, the same pair again does nothing and another pair raises
    // InvalidOperationException: texts written under one pair read back only
    // with it.
    static void Configure(System::String* passPhrase, ScriptArray<std::uint8_t>* initVector);
    // The empty text for null or empty, without the cipher. Characters past
    // 7-bit ASCII do not survive. Before Configure: CryptographicException.
    static System::String* Encrypt(System::String* text);
    // The empty text for null or empty. Not Base64: FormatException; damaged
    // or written under another pair: CryptographicException.
    static System::String* Decrypt(System::String* text);
};
} // namespace Kelvandor
