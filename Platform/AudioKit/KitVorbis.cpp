// Ogg Vorbis through libvorbisfile over the kit's byte readers: the scan
// that splits a file of chained streams into its links, the truncation check
// on each link's last page, and the decoder of one link.
#include "Platform/AudioKit/Internal/KitDecode.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace AudioKit
{
namespace
{
// Follows fread and returns whole items, not bytes: with items of 4 bytes, 38 bytes read count as
// 9.
std::size_t VorbisReadBytes(void* buffer, std::size_t size, std::size_t count, void* source)
{
    if (size == 0)
        return 0;
    std::size_t got = 0;
    static_cast<ByteReader*>(source)->Read(buffer, size * count, &got);
    return got / size;
}

int VorbisSeekBytes(void* source, ogg_int64_t offset, int whence)
{
    ByteReader* reader = static_cast<ByteReader*>(source);
    // SEEK_SET leaves the offset as it is. In a file of 1000 bytes, -200 from the end gives 800,
    // while -1200 gives -200 and is refused.
    std::int64_t target = offset;
    if (whence == SEEK_CUR)
        target += static_cast<std::int64_t>(reader->Tell());
    else if (whence == SEEK_END)
        target += static_cast<std::int64_t>(reader->Size());
    if (target < 0)
        return -1;
    reader->Seek(static_cast<std::uint64_t>(target));
    return 0;
}

long VorbisTellBytes(void* source)
{
    return static_cast<long>(static_cast<ByteReader*>(source)->Tell());
}

// The null entry is the close callback: ov_clear() then leaves the reader alone, and its owner
// deletes it.
const ov_callbacks kVorbisReaderCallbacks = {VorbisReadBytes, VorbisSeekBytes, nullptr, VorbisTellBytes};

// The page that ends exactly at `end` must close its logical stream;
// otherwise the stream was cut.
Result CheckOggStreamEnds(ByteReader& reader, std::uint64_t begin, std::uint64_t end)
{
    // The largest page Ogg allows: a 27-byte header, 255 lacing values and 255 segments of 255
    // bytes, 65307 in all. Reading that much from the end must include the start of the last page.
    constexpr std::uint64_t kMaxPageBytes = 27 + 255 + 255 * 255;
    const std::uint64_t from = end - std::min(end - begin, kMaxPageBytes);
    KitBlock tail;
    const std::size_t size = static_cast<std::size_t>(end - from);
    if (size < 27 || !tail.Allocate(size, kMemoryTypeNormal))
        return size < 27 ? kResultFormat : kResultMemory;
    if (reader.ReadAt(from, tail.As<void>(), size) != kResultOK)
        return kResultFormat;
    const unsigned char* bytes = tail.As<unsigned char>();
    // Goes backwards from the last place where a header still fits. The pattern can also occur
    // inside packet data, so a match counts only if its page length reaches the end exactly. Two
    // segments of 255 and 10 bytes make 27 + 2 + 265 = 294 bytes, so that page must start 294
    // bytes before the end.
    for (std::size_t at = size - 27 + 1; at-- > 0;)
    {
        if (std::memcmp(bytes + at, "OggS", 4) != 0)
            continue;
        const unsigned segments = bytes[at + 26];
        if (at + 27 + segments > size)
            continue;
        std::size_t length = 27 + segments;
        for (unsigned i = 0; i < segments; ++i)
            length += bytes[at + 27 + i];
        if (at + length != size)
            continue;
        // Bit 0x04 of the header type marks the last page of a logical stream.
        const bool endOfStream = (bytes[at + 5] & 0x04) != 0;
        return endOfStream ? kResultOK : kResultFormat;
    }
    return kResultFormat;
}

class VorbisDecoder final : public FrameDecoder
{
public:
    explicit VorbisDecoder(ByteReader* reader) : m_Reader(reader) {}
    ~VorbisDecoder() override
    {
        // The library's state goes first, while the reader it refers to still exists. It is
        // cleared only after a successful open.
        if (m_Open)
            ov_clear(&m_File);
        KitDelete(m_Reader);
    }

    Result Open(int maxChannels)
    {
        m_Reader->Seek(0);
        if (ov_open_callbacks(m_Reader, &m_File, nullptr, 0, kVorbisReaderCallbacks) != 0)
            return kResultFormat;
        // Set before the checks below, so a stream refused by them is still cleared by the
        // destructor.
        m_Open = true;
        const vorbis_info* info = ov_info(&m_File, -1);
        const ogg_int64_t total = ov_pcm_total(&m_File, -1);
        if (!info || info->channels < 1 || info->channels > maxChannels || info->rate < 1 || total < 0)
            return kResultFormat;
        channels = info->channels;
        rate = static_cast<int>(info->rate);
        frames = total;
        return kResultOK;
    }

    // Loops because the library may return fewer frames than asked. At the end of the stream it
    // returns kResultOK with a count below wanted; after an error the count still tells how many
    // frames were written.
    Result Read(float* out, std::int64_t wanted, std::int64_t* got) override
    {
        *got = 0;
        while (*got < wanted)
        {
            float** planes = nullptr;
            // The link number is not examined: frames are interleaved with the channel count from
            // Open(), so the reader must cover a single link.
            int link = 0;
            const int ask = static_cast<int>(std::min<std::int64_t>(wanted - *got, 4096));
            const long read = ov_read_float(&m_File, &planes, ask, &link);
            if (read == OV_HOLE)
                continue; // a gap in the data: decoding goes on after it
            if (read < 0)
                return kResultFormat;
            if (read == 0)
                break;
            float* target = out + *got * channels;
            // The library gives one plane per channel and the kit wants them interleaved: in
            // stereo, frame 3 of channel 1 goes to target[7].
            for (long frame = 0; frame < read; ++frame)
                for (int channel = 0; channel < channels; ++channel)
                    target[frame * channels + channel] = planes[channel][frame];
            *got += read;
        }
        return kResultOK;
    }

    Result Seek(std::int64_t frame) override
    {
        return ov_pcm_seek(&m_File, frame) == 0 ? kResultOK : kResultFormat;
    }

private:
    ByteReader* m_Reader;
    OggVorbis_File m_File{};
    bool m_Open = false;
};
} // namespace

// Appends to links, and the final loop checks each entry in the array, so pass it in empty. After
// a failure it may hold some of the links. The reader stays the caller's.
Result ScanOgg(ByteReader& reader, int maxChannels, KitArray<OggLink>* links)
{
    unsigned char magic[4];
    if (reader.ReadAt(0, magic, sizeof(magic)) != kResultOK || std::memcmp(magic, "OggS", 4) != 0)
        return kResultFormat;
    // The library reads from the current position, so it has to begin at the first byte.
    reader.Seek(0);
    OggVorbis_File file{};
    if (ov_open_callbacks(&reader, &file, nullptr, 0, kVorbisReaderCallbacks) != 0)
        return kResultFormat;
    Result result = kResultOK;
    const int count = file.links;
    for (int i = 0; i < count && result == kResultOK; ++i)
    {
        const vorbis_info* info = ov_info(&file, i);
        if (!info || info->channels < 1 || info->channels > maxChannels || ov_pcm_total(&file, i) < 0)
            result = kResultFormat;
        // A link ends where the next one begins; the library's last offset
        // is where the last page starts, so the last link ends with the file.
        else if (!links->push_back(OggLink{static_cast<std::uint64_t>(file.offsets[i]),
                                           i + 1 < count ? static_cast<std::uint64_t>(file.offsets[i + 1])
                                                         : reader.Size()}))
            result = kResultMemory;
    }
    // Reached on errors too, since the loop stops through its condition and does not return. The
    // count was copied out before because this wipes the structure.
    ov_clear(&file);
    if (count < 1)
        return kResultFormat;
    for (std::size_t i = 0; i < links->size() && result == kResultOK; ++i)
        result = CheckOggStreamEnds(reader, (*links)[i].begin, (*links)[i].end);
    return result;
}

// Takes over the reader in each case: deleted here if the decoder cannot be allocated, by the
// decoder's destructor if opening fails, and otherwise owned by the returned decoder.
Result CreateVorbisDecoder(ByteReader* reader, int maxChannels, FrameDecoder** decoder)
{
    *decoder = nullptr;
    VorbisDecoder* vorbis = KitNew<VorbisDecoder>(reader);
    if (!vorbis)
    {
        KitDelete(reader);
        return kResultMemory;
    }
    const Result result = vorbis->Open(maxChannels);
    if (result != kResultOK)
    {
        KitDelete(vorbis);
        return result;
    }
    *decoder = vorbis;
    return kResultOK;
}
} // namespace AudioKit
