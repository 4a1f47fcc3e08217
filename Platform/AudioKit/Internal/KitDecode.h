// Decoding: RIFF WAV read by the kit itself, Ogg Vorbis through
// libvorbisfile. A FrameDecoder gives interleaved float frames from its
// position on; the opener, the mixer (compressed samples) or the stream
// thread uses it, one thread at a time.
#pragma once

#include "Platform/AudioKit/Internal/KitFile.h"
#include "Platform/AudioKit/Internal/KitMemory.h"

#include <cstdint>

namespace AudioKit
{
class FrameDecoder
{
public:
    virtual ~FrameDecoder() = default;
    // Up to `frames` frames; fewer only at the end of the data.
    // kResultFormat on data that cannot be decoded.
    virtual Result Read(float* out, std::int64_t frames, std::int64_t* got) = 0;
    virtual Result Seek(std::int64_t frame) = 0;

    int channels = 0;
    int rate = 0;
    std::int64_t frames = 0;
};

enum class WavEncoding : std::uint8_t
{
    kInteger,
    kFloat,
};

struct WavLayout
{
    WavEncoding encoding = WavEncoding::kInteger;
    int bits = 0;
    int channels = 0;
    int rate = 0;
    int blockAlign = 0;
    std::uint64_t dataOffset = 0;
    std::uint64_t dataBytes = 0;
    std::int64_t frames = 0;
};

// Walks the RIFF chunks: kResultFormat for anything that is not a PCM or
// float WAV this kit plays, or whose data chunk claims more bytes than the
// reader holds.
Result ParseWav(ByteReader& reader, int maxChannels, WavLayout* layout);
// `frames` frames of the layout's bytes to floats.
void ConvertWavFrames(const unsigned char* bytes, const WavLayout& layout, std::int64_t frames, float* out);
// Decodes the data chunk; takes the reader.
Result CreateWavDecoder(ByteReader* reader, const WavLayout& layout, FrameDecoder** decoder);

struct OggLink
{
    std::uint64_t begin;
    std::uint64_t end;
};

// The logical streams of an Ogg file, as byte ranges of the reader; each is
// a whole Vorbis stream (headers to its last page). kResultFormat when the
// content is not Vorbis, has more channels than allowed, or a stream is
// truncated (its last page is cut or is not the stream's end).
Result ScanOgg(ByteReader& reader, int maxChannels, KitArray<OggLink>* links);
// Decodes one logical stream (the whole reader); takes the reader.
Result CreateVorbisDecoder(ByteReader* reader, int maxChannels, FrameDecoder** decoder);
} // namespace AudioKit
