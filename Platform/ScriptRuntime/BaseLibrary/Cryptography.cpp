/*
 * Gives scripts an MD5 digest and Triple DES encryption, both computed by libcrypto's EVP
 * functions, and registers the script classes. A TripleDES object only holds settings: its setters
 * check the key and vector, and CreateEncryptor or CreateDecryptor copies both into an
 * ICryptoTransform, whose TransformFinalBlock does the cipher work. Because of those copies a
 * transform keeps the settings it was made with, so the key and vector must be set before it is
 * created. Failures reach the script as exceptions.
 */
#include "Platform/ScriptRuntime/BaseLibrary/Cryptography.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>
#include <vector>

namespace Crypto = System::Security::Cryptography;

namespace
{
// The Triple DES block size: it fixes the vector's length, the multiple that encrypted data must
// have, and the room allowed for padding.
constexpr std::int32_t kBlockBytes = 8;

// Key and vector arrays pass through here on the way in and out, so a script that later writes to
// its own array cannot alter bytes that were already length-checked. The argument must not be
// null.
ScriptArray<std::uint8_t>* CopyOf(ScriptArray<std::uint8_t>* bytes)
{
    auto* copy = ScriptArrayNew<std::uint8_t>(bytes->Length());
    if (bytes->Length() > 0)
        std::memcpy(copy->Data(), bytes->Data(), static_cast<std::size_t>(bytes->Length()));
    return copy;
}

ScriptArray<std::uint8_t>* RandomBytes(std::int32_t count)
{
    auto* bytes = ScriptArrayNew<std::uint8_t>(count);
    // RAND_bytes returns 1 only on success; after any other result the bytes must not be used as a
    // key or vector.
    if (RAND_bytes(bytes->Data(), count) != 1)
        ScriptRaise<Crypto::CryptographicException>("The system's random source failed.");
    return bytes;
}

struct CipherContextDeleter
{
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
} // namespace

Crypto::MD5* Crypto::MD5::Create()
{
    return ScriptNew<MD5>();
}

// Hashes the whole buffer in one step and keeps no state, so one object can serve many calls. The
// 16-byte result has a length that TripleDES::set_Key accepts as a two-key key.
ScriptArray<std::uint8_t>* Crypto::MD5::ComputeHash(ScriptArray<std::uint8_t>* buffer)
{
    if (buffer == nullptr)
        ScriptRaiseArgumentNull("buffer");
    auto* digest = ScriptArrayNew<std::uint8_t>(16);
    unsigned int length = 0;
    if (EVP_Digest(buffer->Data(), static_cast<std::size_t>(buffer->Length()), digest->Data(),
                   &length, EVP_md5(), nullptr) != 1 ||
        length != 16)
        ScriptRaise<CryptographicException>("The MD5 digest failed.");
    return digest;
}

// Each call builds a new context from the stored key and vector, so calls are independent: the
// chain does not carry on from one call to the next, and a message must be passed whole.
ScriptArray<std::uint8_t>*
Crypto::ICryptoTransform::TransformFinalBlock(ScriptArray<std::uint8_t>* inputBuffer,
                                              std::int32_t inputOffset, std::int32_t inputCount)
{
    if (inputBuffer == nullptr)
        ScriptRaiseArgumentNull("inputBuffer");
    // Subtracting the count avoids the overflow that offset + count could cause. With length 10,
    // offset 8 and count 4, 8 > 6 is refused, while offset 10 with count 0 is allowed.
    if (inputOffset < 0 || inputCount < 0 || inputOffset > inputBuffer->Length() - inputCount)
        ScriptRaise<ArgumentException>("Offset and count do not lie within the input buffer.");
    // Only decryption needs whole blocks; encryption pads input of any length.
    if (!m_Encrypt && inputCount % kBlockBytes != 0)
        ScriptRaise<CryptographicException>("Length of the data to decrypt is invalid.");
    // With 16 bytes the first key is used again as the third; 24 bytes supply three separate keys.
    const EVP_CIPHER* cipher = m_Key->Length() == 16 ? EVP_des_ede_cbc() : EVP_des_ede3_cbc();
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
    // Padding adds 1 to 8 bytes: 5 bytes of input become 8, and 8 become 16, which is exactly the
    // count plus one block.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(inputCount) + kBlockBytes);
    int written = 0;
    int last = 0;
    // The && chain keeps the required order of init, update, final and stops at the first failure,
    // so the final step relies on a valid written count. PKCS #7 padding is the EVP default and is
    // not set here.
    const bool ok = context != nullptr &&
                    EVP_CipherInit_ex(context.get(), cipher, nullptr, m_Key->Data(), m_IV->Data(),
                                      m_Encrypt ? 1 : 0) == 1 &&
                    EVP_CipherUpdate(context.get(), out.data(), &written,
                                     inputBuffer->Data() + inputOffset, inputCount) == 1 &&
                    EVP_CipherFinal_ex(context.get(), out.data() + written, &last) == 1;
    if (!ok)
        ScriptRaise<CryptographicException>(m_Encrypt
                                                ? "The data could not be encrypted."
                                                : "Padding is invalid and cannot be removed.");
    // Decryption holds back the last block until its padding is checked: 16 bytes that carry 13 of
    // data give 8 from the update and 5 from the final step.
    const std::int32_t length = written + last;
    auto* result = ScriptArrayNew<std::uint8_t>(length);
    if (length > 0)
        std::memcpy(result->Data(), out.data(), static_cast<std::size_t>(length));
    return result;
}

// The object is usable at once, but its key and vector are random, so whoever is to decrypt the
// data later needs them read out or set explicitly.
Crypto::TripleDES* Crypto::TripleDES::Create()
{
    auto* des = ScriptNew<TripleDES>();
    des->m_Key = RandomBytes(24);
    des->m_IV = RandomBytes(kBlockBytes);
    des->m_Mode = static_cast<std::int32_t>(CipherMode::CBC);
    des->m_Padding = static_cast<std::int32_t>(PaddingMode::PKCS7);
    return des;
}

// Writing into the returned array does not change the cipher; only set_Key does.
ScriptArray<std::uint8_t>* Crypto::TripleDES::get_Key()
{
    return CopyOf(m_Key);
}

void Crypto::TripleDES::set_Key(ScriptArray<std::uint8_t>* value)
{
    if (value == nullptr)
        ScriptRaiseArgumentNull("value");
    if (value->Length() != 16 && value->Length() != 24)
        ScriptRaise<CryptographicException>(
            "Specified key is not a valid size for this algorithm.");
    m_Key = CopyOf(value);
}

ScriptArray<std::uint8_t>* Crypto::TripleDES::get_IV()
{
    return CopyOf(m_IV);
}

void Crypto::TripleDES::set_IV(ScriptArray<std::uint8_t>* value)
{
    if (value == nullptr)
        ScriptRaiseArgumentNull("value");
    if (value->Length() != kBlockBytes)
        ScriptRaise<CryptographicException>("Specified initialization vector (IV) does not match "
                                            "the block size for this algorithm.");
    m_IV = CopyOf(value);
}

// Counted in bits, so 64 is the 8-byte block. Nothing is stored, since the size is fixed.
void Crypto::TripleDES::set_BlockSize(std::int32_t value)
{
    if (value != 64)
        ScriptRaise<CryptographicException>(
            "Specified block size is not valid for this algorithm.");
}

// The transform never reads m_Mode: TransformFinalBlock picks a CBC cipher itself. Accepting
// another mode would need changes there as well as here.
void Crypto::TripleDES::set_Mode(CipherMode value)
{
    if (value != CipherMode::CBC)
        ScriptRaise<CryptographicException>("Only the chained-block mode is available here.");
    m_Mode = static_cast<std::int32_t>(value);
}

void Crypto::TripleDES::set_Padding(PaddingMode value)
{
    if (value != PaddingMode::PKCS7)
        ScriptRaise<CryptographicException>("Only PKCS #7 padding is available here.");
    m_Padding = static_cast<std::int32_t>(value);
}

Crypto::ICryptoTransform* Crypto::TripleDES::CreateEncryptor()
{
    auto* transform = ScriptNew<ICryptoTransform>();
    transform->m_Key = CopyOf(m_Key);
    transform->m_IV = CopyOf(m_IV);
    transform->m_Encrypt = true;
    return transform;
}

// Builds on CreateEncryptor so that both directions copy the same settings; only the flag differs.
Crypto::ICryptoTransform* Crypto::TripleDES::CreateDecryptor()
{
    ICryptoTransform* transform = CreateEncryptor();
    transform->m_Encrypt = false;
    return transform;
}

namespace
{
constexpr const char* kNamespace = "System.Security.Cryptography";

const ScriptClassRegistration<Crypto::CryptographicException>
    s_CryptographicException(kCorlibImageName, kNamespace, "CryptographicException",
                             [](ScriptClassBuilder<Crypto::CryptographicException>& builder)
                             {
                                 // The parent lets a script handler for SystemException catch this
                                 // type too.
                                 builder.Parent<System::SystemException>();
                                 builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
                             });

ORVIX_SCRIPT_CLASS(Crypto::MD5, kCorlibImageName, kNamespace)
{
    builder.Flags(kScriptTypeAttrPublic);
    builder.Method<&Crypto::MD5::Create>("Create");
    builder.Method<&Crypto::MD5::ComputeHash>("ComputeHash");
}

ORVIX_SCRIPT_CLASS(Crypto::ICryptoTransform, kCorlibImageName, kNamespace)
{
    builder.Flags(kScriptTypeAttrPublic);
    // The script-side field names differ from the C++ members, so each pair is spelled out.
    builder.Field("key", &Crypto::ICryptoTransform::m_Key, kScriptFieldPrivate);
    builder.Field("iv", &Crypto::ICryptoTransform::m_IV, kScriptFieldPrivate);
    builder.Field("encrypt", &Crypto::ICryptoTransform::m_Encrypt, kScriptFieldPrivate);
    builder.Method<&Crypto::ICryptoTransform::TransformFinalBlock>("TransformFinalBlock");
}

ORVIX_SCRIPT_CLASS(Crypto::TripleDES, kCorlibImageName, kNamespace)
{
    using Crypto::TripleDES;
    builder.Flags(kScriptTypeAttrPublic);
    // Family visibility corresponds to protected: script subclasses can reach these fields
    // directly.
    builder.Field("KeyValue", &TripleDES::m_Key, kScriptFieldFamily);
    builder.Field("IVValue", &TripleDES::m_IV, kScriptFieldFamily);
    builder.Field("ModeValue", &TripleDES::m_Mode, kScriptFieldFamily);
    builder.Field("PaddingValue", &TripleDES::m_Padding, kScriptFieldFamily);
    builder.Method<&TripleDES::Create>("Create");
    ORVIX_METHODS(get_Key, set_Key, get_IV, set_IV, get_BlockSize, set_BlockSize, CreateEncryptor,
                  CreateDecryptor);
}
} // namespace
