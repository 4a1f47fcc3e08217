/*
 * Encrypts texts to Base64 and decrypts them under one pass phrase and vector kept in static
 * fields. Configure has to run first; Encrypt and Decrypt then each build their own cipher through
 * NewCipher, so calls share the configured pair but no cipher state.
 */
#include "Scripts/Game/Utility/Tools/StringCipher.h"

#include "Platform/ScriptRuntime/BaseLibrary/Cryptography.h"
#include "Platform/ScriptRuntime/BaseLibrary/Encoding.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#include <cstring>

namespace Crypto = System::Security::Cryptography;

// Null until Configure succeeds. This field alone is tested for that, here and in NewCipher.
System::String* Kelvandor::StringCipher::s_PassPhrase = nullptr;
ScriptArray<std::uint8_t>* Kelvandor::StringCipher::s_InitVector = nullptr;

namespace
{
// The vector must be as long as one Triple DES block, 64 bits.
constexpr std::int32_t kVectorBytes = 8;

bool SameBytes(ScriptArray<std::uint8_t>* a, ScriptArray<std::uint8_t>* b)
{
    // Lengths are compared first so that memcmp never reads past the shorter array.
    return a->Length() == b->Length() &&
           std::memcmp(a->Data(), b->Data(), static_cast<std::size_t>(a->Length())) == 0;
}

// A fresh cipher under the configured pair, for one call.
Crypto::TripleDES* NewCipher()
{
    using Kelvandor::StringCipher;
    if (StringCipher::s_PassPhrase == nullptr)
        ScriptRaise<Crypto::CryptographicException>(
            "the string cipher has no pass phrase configured");
    Crypto::TripleDES* des = Crypto::TripleDES::Create();
    // The MD5 digest is 16 bytes whatever the phrase's length, which fits a two-key Triple DES
    // key.
    des->set_Key(Crypto::MD5::Create()->ComputeHash(
        System::Text::Encoding::get_ASCII()->GetBytes(StringCipher::s_PassPhrase)));
    des->set_IV(StringCipher::s_InitVector);
    return des;
}
} // namespace

void Kelvandor::StringCipher::Configure(System::String* passPhrase,
                                        ScriptArray<std::uint8_t>* initVector)
{
    if (System::String::IsNullOrEmpty(passPhrase))
        ScriptRaise<System::ArgumentException>("The pass phrase is empty.");
    if (initVector == nullptr || initVector->Length() != kVectorBytes)
        ScriptRaise<System::ArgumentException>("The vector is not 8 bytes long.");
    if (s_PassPhrase != nullptr)
    {
        if (!System::String::Equals(s_PassPhrase, passPhrase) ||
            !SameBytes(s_InitVector, initVector))
            ScriptRaise<System::InvalidOperationException>(
                "The string cipher is configured already with another pass phrase or vector.");
        return;
    }
    // A private copy, so later changes to the caller's array cannot alter the vector in use.
    auto* vector = ScriptArrayNew<std::uint8_t>(kVectorBytes);
    std::memcpy(vector->Data(), initVector->Data(), kVectorBytes);
    s_InitVector = vector;
    // Set last, because a non-null phrase signals that the vector is ready too.
    s_PassPhrase = passPhrase;
}

System::String* Kelvandor::StringCipher::Encrypt(System::String* text)
{
    if (System::String::IsNullOrEmpty(text))
        return System::String::get_Empty();
    ScriptArray<std::uint8_t>* bytes = System::Text::Encoding::get_ASCII()->GetBytes(text);
    // Padding always adds 1 to 8 bytes: 5 characters become 8 bytes and 12 Base64 characters, 8
    // characters become 16 bytes and 24.
    ScriptArray<std::uint8_t>* out =
        NewCipher()->CreateEncryptor()->TransformFinalBlock(bytes, 0, bytes->Length());
    return System::Convert::ToBase64String(out);
}

System::String* Kelvandor::StringCipher::Decrypt(System::String* text)
{
    if (System::String::IsNullOrEmpty(text))
        return System::String::get_Empty();
    // Undoes Encrypt's steps in reverse order: Base64, cipher, then ASCII.
    ScriptArray<std::uint8_t>* data = System::Convert::FromBase64String(text);
    ScriptArray<std::uint8_t>* plain =
        NewCipher()->CreateDecryptor()->TransformFinalBlock(data, 0, data->Length());
    return System::Text::Encoding::get_ASCII()->GetString(plain);
}

namespace
{
ORVIX_SCRIPT_CLASS(Kelvandor::StringCipher, "Kelvandor.dll", "Kelvandor")
{
    ORVIX_STATIC_FIELDS(s_PassPhrase, s_InitVector);
    ORVIX_METHODS(Configure, Encrypt, Decrypt);
}
} // namespace
