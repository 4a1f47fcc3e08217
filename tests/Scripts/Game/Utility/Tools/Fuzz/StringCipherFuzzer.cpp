// libFuzzer target over the string cipher's reading side: the input, as
// text, is decrypted under a fixed pair. Text that is not Base64 must raise
// FormatException, data that does not decrypt CryptographicException, and
// nothing else may escape; text that decrypts must encrypt again and come
// back the same. Built only with ORVIX_FUZZ (clang).
#include "Scripts/Game/Utility/Tools/StringCipher.h"

#include "Platform/ScriptRuntime/BaseLibrary/Cryptography.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
void IgnoreLog(const char*, std::string&, std::string&, int, std::string&, int&, int, std::int32_t)
{
}

bool Start()
{
    StartBehaviourTestEngine();
    SetLogMessageHook(IgnoreLog);
    auto* vector = ScriptArrayNew<std::uint8_t>(8);
    for (int i = 0; i < 8; ++i)
        vector->At(i) = static_cast<std::uint8_t>(i + 1);
    Kelvandor::StringCipher::Configure(ScriptStringNew("fuzzing pass phrase"), vector);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Kelvandor::StringCipher;
    static const bool s_Started = Start();
    (void)s_Started;
    System::String* text = ScriptStringNewUTF8(reinterpret_cast<const char*>(data), size);
    System::String* plain = nullptr;
    try
    {
        plain = StringCipher::Decrypt(text);
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        if (ScriptCatch<System::FormatException>(wrapper) == nullptr &&
            ScriptCatch<System::Security::Cryptography::CryptographicException>(wrapper) == nullptr)
            std::abort(); // anything but the two refusals is a finding
        return 0;
    }
    // What decrypted (7-bit text) encrypts again and reads back the same.
    try
    {
        if (!System::String::Equals(StringCipher::Decrypt(StringCipher::Encrypt(plain)), plain))
            std::abort();
    }
    catch (const ZolvacExceptionWrapper&)
    {
        std::abort();
    }
    return 0;
}
