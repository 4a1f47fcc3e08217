// libFuzzer target over the web-stream reader: the input is a whole
// download (after one byte that picks the size of the pieces it arrives in),
// fed to a WebStream until finished and read on its thread into "mem:/".
// Every input must end with the stream failed or finished, with its files
// inside its folder, and the release must leave no folder behind. Built only
// with ORVIX_FUZZ (clang).
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Services/DownloadCache/WebStream.h"
#include "tests/Support/EngineStartup.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
bool StartWebStreamReaderFuzzing()
{
    StartEngineBaseForTests();
    CreateFileSystem();
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool s_Started = StartWebStreamReaderFuzzing();
    (void)s_Started;
    if (size == 0)
        return 0;
    const std::size_t piece = std::size_t(data[0]) * 97 + 1;
    ++data;
    --size;
    WebStream* stream = new WebStream(nullptr, 0, 0, 0);
    stream->AddRef();
    std::size_t at = 0;
    do
    {
        const std::size_t count = std::min(piece, size - at);
        stream->Feed(data + at, count, at + count == size);
        at += count;
    } while (at < size);
    stream->WaitAndIntegrate();
    if (!stream->HasFailed() && !stream->IsFinished())
        std::abort();
    std::string folder;
    if (FileStream* files = stream->GetFileStream())
    {
        folder = files->GetStorageFolder();
        const std::string prefix = folder + "/";
        for (const FileEntry& entry : files->GetFiles())
        {
            if (!entry.path.empty() && entry.path.compare(0, prefix.size(), prefix) != 0)
                std::abort();
        }
    }
    stream->Release();
    if (!folder.empty() && IsDirectoryCreated(folder.c_str()))
        std::abort();
    return 0;
}
