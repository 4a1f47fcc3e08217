// libFuzzer target over the readers of downloaded and cached bytes: the
// info-file parsers, and a stored body through an in-memory file stream in
// two pieces (directory parsing, the name and range checks, file writing).
// Every written file must lie inside the stream's folder. Built only with
// ORVIX_FUZZ (clang).
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Services/DownloadCache/CacheInfoFiles.h"
#include "Runtime/Services/DownloadCache/UncompressedFileStream.h"
#include "tests/Support/EngineStartup.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{
bool StartDownloadCacheFuzzing()
{
    StartEngineBaseForTests();
    CreateFileSystem();
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool s_Started = StartDownloadCacheFuzzing();
    (void)s_Started;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::int64_t lastUsed = 0;
    std::vector<std::string> names;
    if (ParseEntryInfo(text, &lastUsed, &names))
    {
        for (const std::string& name : names)
        {
            if (!IsSafeEntryName(name))
                std::abort();
        }
    }
    std::uint64_t expiration = 0;
    std::uint64_t oldest = 0;
    ParseCacheInfo(text, expiration, oldest);

    UncompressedFileStream stream;
    stream.SetExpectedSize(size);
    const std::size_t split = size / 3;
    stream.Process(data, split);
    stream.Process(data + split, size - split);
    stream.Finish();
    const std::string prefix = stream.GetStorageFolder() + "/";
    for (const FileEntry& entry : stream.GetFiles())
    {
        if (!entry.path.empty() && entry.path.compare(0, prefix.size(), prefix) != 0)
            std::abort();
    }
    return 0;
}
