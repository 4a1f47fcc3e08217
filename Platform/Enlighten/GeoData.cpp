/*
 * Reads and writes the kit's data blocks as little-endian streams. Each read function checks the
 * header, allocates the block, reads counts and sizes before the arrays they govern, checks the
 * values, and ends in Finish, which returns a complete block or releases a partial one.
 * BlockReader and BlockWriter remember a failure, so the code can run on and test for it at the
 * end. Each write function must keep the field order of its reader. Blocks and their arrays come
 * from GeoAlloc and belong to the caller, who hands them to the matching release function.
 */
#include "Platform/Enlighten/GeoData.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

namespace Enlighten
{
// The formats are little-endian and arrays are read straight into memory.
static_assert(std::endian::native == std::endian::little,
              "the kit's data readers need a little-endian host");

namespace
{
// The header test wants exactly this number, so a change to a stream's layout needs a new one, and
// older data is then refused.
constexpr std::uint32_t kGeoDataVersion = 1;

// Packs the first character into the lowest byte, so the four letters stand in reading order in
// the stream: "OIWS" gives 0x5357494F. The array type admits only literals of four characters plus
// the terminator.
constexpr std::uint32_t Magic(const char (&text)[5])
{
    return std::uint32_t(std::uint8_t(text[0])) | std::uint32_t(std::uint8_t(text[1])) << 8 |
           std::uint32_t(std::uint8_t(text[2])) << 16 | std::uint32_t(std::uint8_t(text[3])) << 24;
}
constexpr std::uint32_t kInputWorkspaceMagic = Magic("OIWS");
constexpr std::uint32_t kVisibilityMagic = Magic("OVIS");
constexpr std::uint32_t kRadiosityCoreMagic = Magic("ORCO");
constexpr std::uint32_t kTextureAlbedoMagic = Magic("OTAW");
constexpr std::uint32_t kProbeSetCoreMagic = Magic("OPSC");

// Bytes read per step while an array grows, so memory follows the stream.
constexpr std::size_t kArrayStepBytes = 64 * 1024;

class BlockReader
{
public:
    explicit BlockReader(Geo::IGeoStream& stream) : m_Stream(stream) {}

    GeoReadError Error() const { return m_Error; }
    bool Failed() const { return m_Error != kGeoReadOK; }
    // Keeps the first error; what fails after it is a consequence and must not hide the cause.
    void Fail(GeoReadError error)
    {
        if (m_Error == kGeoReadOK)
            m_Error = error;
    }

    bool Bytes(void* destination, std::size_t count)
    {
        // Once failed, the stream is not touched again, so reads can be chained without a test
        // after each. A count of 0 succeeds without a stream call.
        if (Failed())
            return false;
        if (count != 0 && m_Stream.ReadElements(destination, 1, count) != count)
        {
            Fail(kGeoReadTruncated);
            return false;
        }
        return true;
    }
    std::uint32_t Word()
    {
        std::uint8_t bytes[4] = {};
        Bytes(bytes, 4);
        return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
               std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
    }
    Geo::GeoGuid Guid()
    {
        std::uint8_t bytes[16] = {};
        Bytes(bytes, 16);
        return Geo::GeoGuid::FromBytes(bytes);
    }
    void Header(std::uint32_t magic)
    {
        // If the stream ends inside the magic, the mismatch found here does not replace
        // kGeoReadTruncated, which Word has already recorded.
        if (Word() != magic)
            Fail(kGeoReadMagic);
        else if (Word() != kGeoDataVersion)
            Fail(kGeoReadVersion);
    }
    std::uint32_t Count(std::uint32_t limit)
    {
        std::uint32_t count = Word();
        if (count > limit)
            Fail(kGeoReadInconsistent);
        // Zero on failure keeps a bad count from reaching an array read or a loop bound.
        return Failed() ? 0 : count;
    }

    // Count elements of T, grown step by step as their bytes arrive.
    template <class T> T* Array(std::uint32_t count)
    {
        // Null stands for an empty array as well as for a failure, so callers tell the two apart
        // through the reader's error.
        if (Failed() || count == 0)
            return nullptr;
        const std::size_t total = std::size_t(count) * sizeof(T);
        std::size_t capacity = 0;
        std::size_t filled = 0;
        std::uint8_t* buffer = nullptr;
        // Memory grows only after the earlier steps have been filled. A huge count over a short
        // stream thus fails as truncated after a small allocation, instead of reserving the whole
        // array first.
        while (filled < total)
        {
            const std::size_t step =
                total - filled < kArrayStepBytes ? total - filled : kArrayStepBytes;
            if (filled + step > capacity)
            {
                // Capacity doubles but stops at the total. For 200 KiB it goes 64, 128, then 200
                // KiB, since the doubled 256 exceeds the total.
                std::size_t grown = capacity * 2 > filled + step ? capacity * 2 : filled + step;
                if (grown > total)
                    grown = total;
                auto* larger = static_cast<std::uint8_t*>(Geo::GeoAlloc(grown));
                // buffer still holds the earlier block here; leaving the loop lets the failure
                // path below free it.
                if (larger == nullptr)
                {
                    Fail(kGeoReadMemory);
                    break;
                }
                if (filled != 0)
                    std::memcpy(larger, buffer, filled);
                Geo::GeoFree(buffer);
                buffer = larger;
                capacity = grown;
            }
            if (!Bytes(buffer + filled, step))
                break;
            filled += step;
        }
        if (Failed())
        {
            Geo::GeoFree(buffer);
            return nullptr;
        }
        // The stream's bytes become the elements as they are, so T must have exactly the stream's
        // layout; checking the values is left to the caller.
        return reinterpret_cast<T*>(buffer);
    }

private:
    Geo::IGeoStream& m_Stream;
    GeoReadError m_Error = kGeoReadOK;
};

class BlockWriter
{
public:
    explicit BlockWriter(Geo::IGeoStream& stream) : m_Stream(stream) {}
    bool Good() const { return m_Good; }
    void Bytes(const void* source, std::size_t count)
    {
        // After one short write nothing more is written, and Good stays false for the rest of the
        // writer's life.
        if (m_Good && count != 0 && m_Stream.WriteElements(source, 1, count) != count)
            m_Good = false;
    }
    void Word(std::uint32_t value)
    {
        const std::uint8_t bytes[4] = {std::uint8_t(value), std::uint8_t(value >> 8),
                                       std::uint8_t(value >> 16), std::uint8_t(value >> 24)};
        Bytes(bytes, 4);
    }
    void Guid(const Geo::GeoGuid& guid)
    {
        std::uint8_t bytes[16];
        guid.ToBytes(bytes);
        Bytes(bytes, 16);
    }
    void Header(std::uint32_t magic)
    {
        Word(magic);
        Word(kGeoDataVersion);
    }

private:
    Geo::IGeoStream& m_Stream;
    bool m_Good = true;
};

// The block's array pointer must come out of T() as null: a read that fails before the array is
// reached still ends in a release function that frees that pointer.
template <class T> T* NewBlock(BlockReader& reader)
{
    void* memory = Geo::GeoAlloc(sizeof(T));
    if (memory == nullptr)
    {
        reader.Fail(kGeoReadMemory);
        return nullptr;
    }
    return new (memory) T();
}

// The destructor is called by hand because the memory came from GeoAlloc; a plain delete would
// give it to the wrong heap. The block's array must be freed before this call.
template <class T> void DeleteBlock(T* block)
{
    if (block == nullptr)
        return;
    block->~T();
    Geo::GeoFree(block);
}

// Hands back the block when the reader did not fail, else releases it.
template <class T>
T* Finish(BlockReader& reader, T* block, void (*release)(T*), GeoReadError* outError)
{
    // block is null when the header or the allocation failed, which the release functions accept.
    // outError is written on success too, as kGeoReadOK.
    if (reader.Failed())
    {
        release(block);
        block = nullptr;
    }
    if (outError != nullptr)
        *outError = reader.Error();
    return block;
}

bool IsUnit(float value)
{
    return std::isfinite(value) && value >= 0.0f && value <= 1.0f;
}

bool IsValidPoint(const InputPoint& point, bool checkUv)
{
    for (float value : point.position)
        if (!std::isfinite(value))
            return false;
    float lengthSquared = 0.0f;
    for (float value : point.normal)
    {
        if (!std::isfinite(value))
            return false;
        lengthSquared += value * value;
    }
    // The tolerance applies to the squared length, so the length may be off by about 0.1 percent:
    // 1.0005 squares to about 1.001 and passes, 1.002 squares to about 1.004 and fails.
    if (std::fabs(lengthSquared - 1.0f) > 2e-3f)
        return false;
    // Probes leave the uv unused and written as zero.
    if (!checkUv)
        return point.uv[0] == 0.0f && point.uv[1] == 0.0f;
    return IsUnit(point.uv[0]) && IsUnit(point.uv[1]);
}

InputPoint* ReadPoints(BlockReader& reader, std::uint32_t count, bool checkUv)
{
    InputPoint* points = reader.Array<InputPoint>(count);
    for (std::uint32_t i = 0; points != nullptr && i < count; ++i)
        if (!IsValidPoint(points[i], checkUv))
        {
            // The array is still returned after a bad point, so the caller stores it in the block
            // and Finish frees it with the block.
            reader.Fail(kGeoReadInconsistent);
            break;
        }
    return points;
}

void WritePoints(BlockWriter& writer, const InputPoint* points, std::uint32_t count)
{
    // Points are written as they lie in memory, so the member order and size of InputPoint are
    // part of the stream format.
    writer.Bytes(points, std::size_t(count) * sizeof(InputPoint));
}

bool IsValidSize(std::uint32_t width, std::uint32_t height)
{
    return width != 0 && height != 0 && width <= kMaxGeoTextureSide && height <= kMaxGeoTextureSide;
}
} // namespace

const char* GeoReadErrorText(GeoReadError error)
{
    switch (error)
    {
    case kGeoReadOK:
        return "no error";
    case kGeoReadTruncated:
        return "the data ends early";
    case kGeoReadMagic:
        return "not data of this kind";
    case kGeoReadVersion:
        return "an unknown data version";
    case kGeoReadInconsistent:
        return "inconsistent data";
    case kGeoReadMemory:
        return "out of memory";
    }
    return "unknown error";
}

InputWorkspace* ReadInputWorkspace(Geo::IGeoStream& stream, GeoReadError* outError)
{
    BlockReader reader(stream);
    reader.Header(kInputWorkspaceMagic);
    InputWorkspace* block = reader.Failed() ? nullptr : NewBlock<InputWorkspace>(reader);
    if (block != nullptr)
    {
        block->systemId = reader.Guid();
        block->pointCount = reader.Count(kMaxGeoElements);
        block->points = ReadPoints(reader, block->pointCount, true);
    }
    return Finish(reader, block, &ReleaseInputWorkspace, outError);
}

ClusteredVisibility* ReadClusteredVisibility(Geo::IGeoStream& stream, GeoReadError* outError)
{
    BlockReader reader(stream);
    reader.Header(kVisibilityMagic);
    ClusteredVisibility* block = reader.Failed() ? nullptr : NewBlock<ClusteredVisibility>(reader);
    if (block != nullptr)
    {
        block->pointCount = reader.Count(kMaxGeoElements);
        block->skyVisibility = reader.Array<float>(block->pointCount);
        for (std::uint32_t i = 0; block->skyVisibility != nullptr && i < block->pointCount; ++i)
            if (!IsUnit(block->skyVisibility[i]))
            {
                reader.Fail(kGeoReadInconsistent);
                break;
            }
    }
    return Finish(reader, block, &ReleaseClusteredVisibility, outError);
}

RadiosityCore* ReadRadiosityCore(Geo::IGeoStream& stream, GeoReadError* outError)
{
    BlockReader reader(stream);
    // The id comes before the magic in this format, so it is read first and held in a local until
    // the header has passed and there is a block to put it in.
    const Geo::GeoGuid systemId = reader.Guid();
    reader.Header(kRadiosityCoreMagic);
    RadiosityCore* block = reader.Failed() ? nullptr : NewBlock<RadiosityCore>(reader);
    if (block != nullptr)
    {
        block->systemId = systemId;
        block->outputWidth = reader.Word();
        block->outputHeight = reader.Word();
        block->albedoWidth = reader.Word();
        block->albedoHeight = reader.Word();
        // Sizes are checked before their product becomes an element count, so a zero or oversized
        // side never reaches the allocation.
        if (!reader.Failed() && (!IsValidSize(block->outputWidth, block->outputHeight) ||
                                 !IsValidSize(block->albedoWidth, block->albedoHeight)))
            reader.Fail(kGeoReadInconsistent);
        if (!reader.Failed())
            block->texelPoints =
                reader.Array<std::uint32_t>(block->outputWidth * block->outputHeight);
        // The core does not know its input workspace, so an index is held only to the general
        // limit here; CpuSystem::IsConsistent compares it with the real point count.
        for (std::uint32_t i = 0;
             block->texelPoints != nullptr && i < block->outputWidth * block->outputHeight; ++i)
            if (block->texelPoints[i] != kNoInputPoint && block->texelPoints[i] >= kMaxGeoElements)
            {
                reader.Fail(kGeoReadInconsistent);
                break;
            }
    }
    return Finish(reader, block, &ReleaseRadiosityCore, outError);
}

TextureAlbedoWorkspace* ReadTextureAlbedoWorkspace(Geo::IGeoStream& stream, GeoReadError* outError)
{
    BlockReader reader(stream);
    reader.Header(kTextureAlbedoMagic);
    TextureAlbedoWorkspace* block =
        reader.Failed() ? nullptr : NewBlock<TextureAlbedoWorkspace>(reader);
    if (block != nullptr)
    {
        block->width = reader.Word();
        block->height = reader.Word();
        block->instanceCount = reader.Count(kMaxGeoElements);
        if (!reader.Failed() && !IsValidSize(block->width, block->height))
            reader.Fail(kGeoReadInconsistent);
        if (!reader.Failed())
            block->texelInstances = reader.Array<std::uint32_t>(block->width * block->height);
        // A texel names an instance below instanceCount or kNoInstance; with no instances,
        // kNoInstance is the only value accepted.
        for (std::uint32_t i = 0;
             block->texelInstances != nullptr && i < block->width * block->height; ++i)
            if (block->texelInstances[i] != kNoInstance &&
                block->texelInstances[i] >= block->instanceCount)
            {
                reader.Fail(kGeoReadInconsistent);
                break;
            }
    }
    return Finish(reader, block, &ReleaseTextureAlbedoWorkspace, outError);
}

ProbeSetCore* ReadProbeSetCore(Geo::IGeoStream& stream, GeoReadError* outError)
{
    BlockReader reader(stream);
    const Geo::GeoGuid probeSetId = reader.Guid();
    reader.Header(kProbeSetCoreMagic);
    ProbeSetCore* block = reader.Failed() ? nullptr : NewBlock<ProbeSetCore>(reader);
    if (block != nullptr)
    {
        block->probeSetId = probeSetId;
        block->probeCount = reader.Count(kMaxGeoElements);
        block->probes = ReadPoints(reader, block->probeCount, false);
    }
    return Finish(reader, block, &ReleaseProbeSetCore, outError);
}

bool WriteInputWorkspace(Geo::IGeoStream& stream, const InputWorkspace& block)
{
    BlockWriter writer(stream);
    writer.Header(kInputWorkspaceMagic);
    writer.Guid(block.systemId);
    writer.Word(block.pointCount);
    WritePoints(writer, block.points, block.pointCount);
    return writer.Good();
}

bool WriteClusteredVisibility(Geo::IGeoStream& stream, const ClusteredVisibility& block)
{
    BlockWriter writer(stream);
    writer.Header(kVisibilityMagic);
    writer.Word(block.pointCount);
    writer.Bytes(block.skyVisibility, std::size_t(block.pointCount) * sizeof(float));
    return writer.Good();
}

bool WriteRadiosityCore(Geo::IGeoStream& stream, const RadiosityCore& block)
{
    BlockWriter writer(stream);
    // The id goes ahead of the header, as ReadRadiosityCore expects.
    writer.Guid(block.systemId);
    writer.Header(kRadiosityCoreMagic);
    writer.Word(block.outputWidth);
    writer.Word(block.outputHeight);
    writer.Word(block.albedoWidth);
    writer.Word(block.albedoHeight);
    // Widened first so that the byte count is formed in size_t and not in 32 bits.
    writer.Bytes(block.texelPoints,
                 std::size_t(block.outputWidth) * block.outputHeight * sizeof(std::uint32_t));
    return writer.Good();
}

bool WriteTextureAlbedoWorkspace(Geo::IGeoStream& stream, const TextureAlbedoWorkspace& block)
{
    BlockWriter writer(stream);
    writer.Header(kTextureAlbedoMagic);
    writer.Word(block.width);
    writer.Word(block.height);
    writer.Word(block.instanceCount);
    writer.Bytes(block.texelInstances,
                 std::size_t(block.width) * block.height * sizeof(std::uint32_t));
    return writer.Good();
}

bool WriteProbeSetCore(Geo::IGeoStream& stream, const ProbeSetCore& block)
{
    BlockWriter writer(stream);
    // As with the radiosity core, the id leads and the header follows.
    writer.Guid(block.probeSetId);
    writer.Header(kProbeSetCoreMagic);
    writer.Word(block.probeCount);
    WritePoints(writer, block.probes, block.probeCount);
    return writer.Good();
}

void ReleaseInputWorkspace(InputWorkspace* block)
{
    // The array goes first, because its pointer lives in the block that DeleteBlock then frees.
    if (block != nullptr)
        Geo::GeoFree(block->points);
    DeleteBlock(block);
}

void ReleaseClusteredVisibility(ClusteredVisibility* block)
{
    if (block != nullptr)
        Geo::GeoFree(block->skyVisibility);
    DeleteBlock(block);
}

void ReleaseRadiosityCore(RadiosityCore* block)
{
    if (block != nullptr)
        Geo::GeoFree(block->texelPoints);
    DeleteBlock(block);
}

void ReleaseTextureAlbedoWorkspace(TextureAlbedoWorkspace* block)
{
    if (block != nullptr)
        Geo::GeoFree(block->texelInstances);
    DeleteBlock(block);
}

void ReleaseProbeSetCore(ProbeSetCore* block)
{
    if (block != nullptr)
        Geo::GeoFree(block->probes);
    DeleteBlock(block);
}
} // namespace Enlighten
