// RIFF WAV: the chunk walk and the sample conversions (8-bit unsigned,
// 16, 24 and 32-bit signed integers, 32-bit float; little-endian).
#include "Platform/AudioKit/Internal/KitDecode.h"

#include <algorithm>
#include <cstring>

namespace AudioKit
{
namespace
{
// Turns WAV bytes into interleaved float samples in two stages. ParseWav walks the chunks and
// accepts a WavLayout only when encoding, channel count, rate and block size agree.
// CreateWavDecoder then joins that layout to the reader in a WavDecoder, whose Read fetches pieces
// of the data chunk and passes them through ConvertWavFrames. Neither the decoder nor the
// converter checks the layout again, so it must come from a successful ParseWav.
std::uint32_t WavReadU32(const unsigned char* p)
{
    // Bytes are widened to unsigned before the shift: a top byte of 0x80 shifted by 24 would not
    // fit a signed int. Going byte by byte also works at any alignment.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t WavReadU16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

constexpr int kWavFormatPCM = 1;
constexpr int kWavFormatFloat = 3;
constexpr int kWavFormatExtensible = 0xFFFE;
constexpr int kWavMaxRate = 384000;

// Owns the reader and keeps the position as a frame index, which Read advances and Seek sets
// without touching the bytes.
class WavDecoder final : public FrameDecoder
{
public:
    WavDecoder(ByteReader* reader, const WavLayout& layout) : m_Reader(reader), m_Layout(layout)
    {
        channels = layout.channels;
        rate = layout.rate;
        frames = layout.frames;
    }
    ~WavDecoder() override { KitDelete(m_Reader); }

    // A short count with kResultOK means the end of the data. On a read error *got and m_Frame
    // still agree on the frames already converted.
    Result Read(float* out, std::int64_t wanted, std::int64_t* got) override
    {
        *got = 0;
        constexpr std::int64_t kPieceFrames = 1024;
        // Allocated on the first Read and reused: 16-bit stereo has 4-byte frames, so it takes
        // 4096 bytes.
        if (m_Bytes.Size() == 0 && !m_Bytes.Allocate(kPieceFrames * m_Layout.blockAlign, kMemoryTypeStreamDecode))
            return kResultMemory;
        while (*got < wanted && m_Frame < frames)
        {
            // With 3000 frames wanted and 2500 left, the pieces are 1024, 1024 and 452.
            const std::int64_t piece = std::min({kPieceFrames, wanted - *got, frames - m_Frame});
            const std::size_t bytes = static_cast<std::size_t>(piece * m_Layout.blockAlign);
            const Result result = m_Reader->ReadAt(m_Layout.dataOffset + m_Frame * m_Layout.blockAlign,
                                                   m_Bytes.As<void>(), bytes);
            if (result != kResultOK)
                return result;
            ConvertWavFrames(m_Bytes.As<unsigned char>(), m_Layout, piece, out + *got * channels);
            *got += piece;
            m_Frame += piece;
        }
        return kResultOK;
    }

    Result Seek(std::int64_t frame) override
    {
        // The end itself is a valid target; the next Read then returns no frames.
        if (frame < 0 || frame > frames)
            return kResultInvalidParam;
        m_Frame = frame;
        return kResultOK;
    }

private:
    ByteReader* m_Reader;
    WavLayout m_Layout;
    KitBlock m_Bytes;
    std::int64_t m_Frame = 0;
};
} // namespace

// The layout is filled in as chunks are met, so after a failure its contents are partial and must
// not be used.
Result ParseWav(ByteReader& reader, int maxChannels, WavLayout* layout)
{
    unsigned char header[12];
    if (reader.ReadAt(0, header, sizeof(header)) != kResultOK || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return kResultFormat;
    bool haveFormat = false;
    bool haveData = false;
    int formatTag = 0;
    std::uint64_t position = 12;
    // The two chunks may come in either order, and the walk stops once both are found. If one is
    // missing, the bounds check below ends it with kResultFormat.
    while (!(haveFormat && haveData))
    {
        unsigned char chunk[8];
        if (position + 8 > reader.Size() || reader.ReadAt(position, chunk, sizeof(chunk)) != kResultOK)
            return kResultFormat;
        // Held in 64 bits so that body + size cannot wrap, even for a size of 0xFFFFFFFF.
        const std::uint64_t size = WavReadU32(chunk + 4);
        const std::uint64_t body = position + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            unsigned char format[40] = {};
            if (size < 16 || body + size > reader.Size() ||
                reader.ReadAt(body, format, static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof(format)))) != kResultOK)
                return kResultFormat;
            formatTag = WavReadU16(format);
            layout->channels = WavReadU16(format + 2);
            // Clamped so the cast cannot turn negative; the rate limit below then refuses it.
            layout->rate = static_cast<int>(std::min<std::uint32_t>(WavReadU32(format + 4), 0x7FFFFFFF));
            layout->blockAlign = WavReadU16(format + 12);
            layout->bits = WavReadU16(format + 14);
            if (formatTag == kWavFormatExtensible)
            {
                if (size < 40)
                    return kResultFormat;
                formatTag = WavReadU16(format + 24); // the sub-format's first two bytes
            }
            haveFormat = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            // A data chunk that claims more than the file holds is a truncated file.
            if (body + size > reader.Size())
                return kResultFormat;
            layout->dataOffset = body;
            layout->dataBytes = size;
            haveData = true;
        }
        // Chunks are padded to an even length: a 5-byte body at 20 puts the next chunk at 26.
        position = body + size + (size & 1);
    }
    if (formatTag == kWavFormatPCM && (layout->bits == 8 || layout->bits == 16 || layout->bits == 24 || layout->bits == 32))
        layout->encoding = WavEncoding::kInteger;
    else if (formatTag == kWavFormatFloat && layout->bits == 32)
        layout->encoding = WavEncoding::kFloat;
    else
        return kResultFormat;
    // The block size must match exactly, as 6 does for 24-bit stereo. This also keeps the division
    // below away from zero.
    if (layout->channels < 1 || layout->channels > maxChannels || layout->rate < 1 ||
        layout->rate > kWavMaxRate || layout->blockAlign != layout->channels * layout->bits / 8)
        return kResultFormat;
    // Rounds down, dropping an incomplete last frame: 4099 bytes of 4-byte frames give 1024.
    layout->frames = static_cast<std::int64_t>(layout->dataBytes / static_cast<std::uint64_t>(layout->blockAlign));
    return kResultOK;
}

void ConvertWavFrames(const unsigned char* bytes, const WavLayout& layout, std::int64_t frames, float* out)
{
    const std::int64_t count = frames * layout.channels;
    if (layout.encoding == WavEncoding::kFloat)
    {
        std::memcpy(out, bytes, static_cast<std::size_t>(count) * sizeof(float));
        return;
    }
    switch (layout.bits)
    {
        case 8:
            // Silence is 128: 0 becomes -1, 128 becomes 0 and 255 becomes 0.9921875.
            for (std::int64_t i = 0; i < count; ++i)
                out[i] = (static_cast<int>(bytes[i]) - 128) * (1.0f / 128.0f);
            break;
        case 16:
            for (std::int64_t i = 0; i < count; ++i)
                out[i] = static_cast<std::int16_t>(WavReadU16(bytes + 2 * i)) * (1.0f / 32768.0f);
            break;
        case 24:
            for (std::int64_t i = 0; i < count; ++i)
            {
                const unsigned char* p = bytes + 3 * i;
                // The three bytes go into the top of the word so that their sign bit lands in bit
                // 31; the shift back down then extends it. FF FF FF becomes -256, then -1.
                const std::int32_t value = static_cast<std::int32_t>(
                    static_cast<std::uint32_t>(p[0]) << 8 | static_cast<std::uint32_t>(p[1]) << 16 |
                    static_cast<std::uint32_t>(p[2]) << 24);
                out[i] = static_cast<float>(value >> 8) * (1.0f / 8388608.0f);
            }
            break;
        default:
            // ParseWav leaves only 32 bits for this case. A double holds the integer exactly, so
            // rounding happens just in the final cast.
            for (std::int64_t i = 0; i < count; ++i)
                out[i] = static_cast<float>(static_cast<double>(static_cast<std::int32_t>(WavReadU32(bytes + 4 * i))) *
                                            (1.0 / 2147483648.0));
            break;
    }
}

// Takes ownership of the reader even on failure, when it is deleted here; the caller must not
// delete it again.
Result CreateWavDecoder(ByteReader* reader, const WavLayout& layout, FrameDecoder** decoder)
{
    *decoder = KitNew<WavDecoder>(reader, layout);
    if (!*decoder)
    {
        KitDelete(reader);
        return kResultMemory;
    }
    return kResultOK;
}
} // namespace AudioKit
