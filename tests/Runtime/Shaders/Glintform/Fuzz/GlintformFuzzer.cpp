// libFuzzer target over the shader-language front end: any bytes are parsed
// as shader text (texts can come from downloaded bundles). Each input must end
// in a parsed shader or a clean failure. Built only with ORVIX_FUZZ (clang).
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Shaders/Glintform/GlintformRecords.h"
#include "tests/Support/EngineStartup.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
bool SilenceConsole(int, const char*, va_list)
{
    return false;
}

} // namespace

// Engine start-up once, before any input: what it registers lives for the
// whole process and is no input's leak.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartEngineBaseForTests();
    SetConsolePrintHook(SilenceConsole);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An exact-size system block, so that a read past the text's end hits the
    // sanitizer's red zone.
    std::unique_ptr<char, decltype(&std::free)> text(
        static_cast<char*>(std::malloc(size != 0 ? size : 1)), &std::free);
    if (text == nullptr)
        return 0;
    if (size != 0)
        std::memcpy(text.get(), data, size);
    ShaderMessageSet messages;
    std::unique_ptr<Glintform::ParserShader> shader(ParseGlintform(text.get(), size, 11, messages));
    return 0;
}
