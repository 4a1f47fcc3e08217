// libFuzzer target of the song importer's readers of the song packages'
// files: the input is written as a song.ini and read, then as an Ogg Vorbis
// file and decoded. A file that cannot be read is refused with its reason;
// what reads is consistent (a colour of three bytes, whole frames of audio).
// Built only with ORVIX_FUZZ (clang).
#include "Tools/SongImporter/SongImporter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
std::string WriteInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = "/tmp/orvix-song-files-fuzz-" + std::to_string(getpid());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = WriteInput(data, size);
    SongInfo info{};
    std::string error;
    if (!ReadSongInfo(path, info, error) && error.empty())
        std::abort(); // a refusal says why
    DecodedAudio audio;
    error.clear();
    if (DecodeOggFile(path, audio, error))
    {
        if (audio.channels <= 0 || audio.rate <= 0 ||
            audio.samples.size() % static_cast<std::size_t>(audio.channels) != 0)
            std::abort();
    }
    else if (error.empty())
    {
        std::abort();
    }
    return 0;
}
