// libFuzzer target over the data builder's reader of scene and bundle
// descriptions: the input, as text, is built as a description into a folder
// of this process. A description that does not build must say why; one that
// builds writes its files. Files it names are looked for in an empty folder,
// so a reference is refused, never read from elsewhere. Built only with
// ORVIX_FUZZ (clang).
#include "Tools/DataBuilder/PlayerDataBuilder.h"

#include "Runtime/Base/Log/LogAssert.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
void IgnoreLog(const char*, std::string&, std::string&, int, std::string&, int&, int, std::int32_t)
{
}

std::filesystem::path Scratch()
{
    return std::filesystem::temp_directory_path() /
           ("orvix-description-fuzz-" + std::to_string(getpid()));
}

bool Start()
{
    StartPlayerDataBuilderEngine();
    SetLogMessageHook(IgnoreLog);
    std::filesystem::create_directories(Scratch() / "files");
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool s_Started = Start();
    (void)s_Started;
    const std::filesystem::path output = Scratch() / "out";
    std::error_code ignored;
    std::filesystem::remove_all(output, ignored);
    std::string error;
    const bool built = BuildPlayerData(std::string(reinterpret_cast<const char*>(data), size),
                                       output.string(), error, (Scratch() / "files").string());
    ReleaseUnreachableScriptValues();
    if (!built && error.empty())
        std::abort(); // a refusal names its reason
    return 0;
}
