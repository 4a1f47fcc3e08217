// System.Security.Cryptography: the MD5 digest and Triple DES (two- or
// three-key, chained blocks, PKCS #7 padding) that scripts call, over the
// system's libcrypto, which stays private to the runtime.
//
//   auto* des = System::Security::Cryptography::TripleDES::Create();
//   des->set_Key(System::Security::Cryptography::MD5::Create()->ComputeHash(bytes));
//   des->set_IV(iv);
//   ScriptArray<std::uint8_t>* out =
//       des->CreateEncryptor()->TransformFinalBlock(plain, 0, plain->Length());
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"

#include <cstdint>

namespace System::Security::Cryptography
{
// Refused keys and vectors, data whose length or padding does not decrypt.
struct CryptographicException : SystemException
{
};

enum class CipherMode : std::int32_t
{
    CBC = 1,
    ECB = 2,
    OFB = 3,
    CFB = 4,
    CTS = 5,
};

enum class PaddingMode : std::int32_t
{
    None = 1,
    PKCS7 = 2,
    Zeros = 3,
    ANSIX923 = 4,
    ISO10126 = 5,
};

struct MD5 : Object
{
    static MD5* Create();
    // The 16-byte digest; null raises ArgumentNullException.
    ScriptArray<std::uint8_t>* ComputeHash(ScriptArray<std::uint8_t>* buffer);
};

// One direction of a cipher set up with its key and vector (copies of them).
struct ICryptoTransform : Object
{
    ScriptArray<std::uint8_t>* m_Key;
    ScriptArray<std::uint8_t>* m_IV;
    bool m_Encrypt;

    // The whole of bytes [offset, offset + count) in one call: encrypted
    // with the padding added, or decrypted with it checked and taken off.
    // Out-of-range arguments raise ArgumentException; decrypting a length
    // that is not whole blocks, or bad padding, CryptographicException.
    ScriptArray<std::uint8_t>* TransformFinalBlock(ScriptArray<std::uint8_t>* inputBuffer,
                                                   std::int32_t inputOffset,
                                                   std::int32_t inputCount);
};

struct TripleDES : Object
{
    ScriptArray<std::uint8_t>* m_Key;
    ScriptArray<std::uint8_t>* m_IV;
    // CipherMode and PaddingMode values.
    std::int32_t m_Mode;
    std::int32_t m_Padding;

    // A random key of 24 bytes and a random vector; CBC with PKCS #7.
    static TripleDES* Create();

    ScriptArray<std::uint8_t>* get_Key();
    // 16 bytes (two keys) or 24 (three); anything else raises
    // CryptographicException, null ArgumentNullException.
    void set_Key(ScriptArray<std::uint8_t>* value);
    ScriptArray<std::uint8_t>* get_IV();
    // Exactly one block of 8 bytes.
    void set_IV(ScriptArray<std::uint8_t>* value);
    std::int32_t get_BlockSize() { return 64; }
    // The only block size of the cipher; any other raises.
    void set_BlockSize(std::int32_t value);
    CipherMode get_Mode() { return static_cast<CipherMode>(m_Mode); }
    // Only CBC is available here: the others raise CryptographicException.
    void set_Mode(CipherMode value);
    PaddingMode get_Padding() { return static_cast<PaddingMode>(m_Padding); }
    // Only PKCS #7 is available here.
    void set_Padding(PaddingMode value);
    ICryptoTransform* CreateEncryptor();
    ICryptoTransform* CreateDecryptor();
};
} // namespace System::Security::Cryptography
