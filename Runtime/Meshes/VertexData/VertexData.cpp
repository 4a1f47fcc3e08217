/*
 * Lays out, allocates, converts and copies vertex data kept as interleaved streams in a single
 * block. BuildLayout turns a set of channels and the stream masks into offsets, strides and a
 * total size without touching the block. Resize and CopyFrom call it, then allocate zeroed memory
 * and let ConvertVertexChannels carry over the channels both layouts share. The channel and stream
 * tables must always describe the current block, so Resize saves the old tables before they are
 * rebuilt. m_OwnsData tells whether the block is freed here or belongs to a caller, as it does
 * after InitExternalView.
 */
#include "Runtime/Meshes/VertexData/VertexData.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace
{
// Every block is 32-byte aligned with 16 zero bytes past its data size, so
// vector loads of the last vertex stay inside it.
constexpr std::size_t kDataAlignment = 32;
constexpr std::size_t kDataPadding = 16;

// Other code relies on the zeroing: channels and vertices that nothing is copied into read as
// zero. A data size of 0 still gives a block of 16 bytes.
std::uint8_t* AllocateBlock(std::uint32_t dataSize)
{
    const std::size_t size = static_cast<std::size_t>(dataSize) + kDataPadding;
    auto* block = static_cast<std::uint8_t*>(MemoryAllocate(size, kMemVertexData, kDataAlignment, "", __LINE__));
    std::memset(block, 0, size);
    return block;
}

// Size of one vertex's element, for example 12 for three floats; a channel of dimension 0 takes no
// bytes.
std::uint32_t ChannelBytes(const ChannelInfo& channel)
{
    return static_cast<std::uint32_t>(GetVertexFormatSize(channel.format)) * channel.dimension;
}

// Widens a half by moving its fields. Normal values gain 112 in the exponent, the difference
// between the biases 127 and 15, and the fraction moves up 13 bits: 0x3C00 has exponent 15, which
// becomes 127 and gives 1.0. Exponent 31 stays all ones, so infinities and NaNs survive.
float HalfToFloat(std::uint16_t half)
{
    const std::uint32_t sign = (half & 0x8000u) << 16;
    const std::uint32_t exponent = (half >> 10) & 0x1F;
    const std::uint32_t fraction = half & 0x3FF;
    std::uint32_t bits;
    if (exponent == 0)
    {
        // Zero keeps its sign, so 0x8000 becomes -0.0.
        if (fraction == 0)
            bits = sign;
        else
        {
            // Subnormal: fraction * 2^-24, exact in a float.
            const float magnitude = static_cast<float>(fraction) * 5.9604644775390625e-8f;
            std::memcpy(&bits, &magnitude, 4);
            bits |= sign;
        }
    }
    else if (exponent == 31)
        bits = sign | 0x7F800000u | (fraction << 13);
    else
        bits = sign | ((exponent + 112) << 23) | (fraction << 13);
    float result;
    std::memcpy(&result, &bits, 4);
    return result;
}

// The float the component holds, for the formats that convert to Float.
float ReadComponent(const std::uint8_t* source, int format, int index)
{
    // The default branch takes whatever format is left as Byte, so callers check CanConvert first.
    switch (format)
    {
    case kVertexFormatFloat16:
    {
        std::uint16_t half;
        std::memcpy(&half, source + index * 2, 2);
        return HalfToFloat(half);
    }
    case kVertexFormatColor:
        return source[index] / 255.0f;
    default: // kVertexFormatByte
        return static_cast<std::int8_t>(source[index]) * (1.0f / 127.0f);
    }
}

// One side has to be Float. Halves can be read but not written, and Color to Byte is refused.
// Equal formats also give false, because ConvertVertexChannels copies those before asking.
bool CanConvert(int sourceFormat, int destinationFormat)
{
    if (destinationFormat == kVertexFormatFloat)
        return sourceFormat == kVertexFormatFloat16 || sourceFormat == kVertexFormatColor ||
               sourceFormat == kVertexFormatByte;
    if (sourceFormat == kVertexFormatFloat)
        return destinationFormat == kVertexFormatColor || destinationFormat == kVertexFormatByte;
    return false;
}

void ConvertComponents(const std::uint8_t* source, const ChannelInfo& from, std::uint8_t* destination,
                       const ChannelInfo& to)
{
    // Only the components both sides have are converted and the destination's extra ones become
    // zero: two floats into a four-component Color give two converted bytes and two zero bytes.
    const int common = std::min(from.dimension, to.dimension);
    if (to.format == kVertexFormatFloat)
    {
        for (int i = 0; i < common; ++i)
        {
            const float value = ReadComponent(source, from.format, i);
            std::memcpy(destination + i * 4, &value, 4);
        }
        std::memset(destination + common * 4, 0, static_cast<std::size_t>(to.dimension - common) * 4);
        return;
    }
    for (int i = 0; i < common; ++i)
    {
        float value;
        std::memcpy(&value, source + i * 4, 4);
        if (to.format == kVertexFormatColor)
        {
            // NaN reads as 0.
            value = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
            // Adding a half rounds to nearest: 0.5 gives 128, and 1.0 gives 255.5, which truncates
            // to 255.
            destination[i] = static_cast<std::uint8_t>(value * 255.0f + 0.5f);
        }
        else
        {
            // Limits the result to -127..127; a NaN fails the comparison and ends at -1.
            value = value > -1.0f ? std::min(value, 1.0f) : -1.0f;
            // floor is needed for negative values, as a cast alone truncates towards zero: -0.3
            // gives -38.1 + 0.5 = -37.6, which floors to -38 where the cast would leave -37.
            destination[i] = static_cast<std::uint8_t>(static_cast<std::int8_t>(std::floor(value * 127.0f + 0.5f)));
        }
    }
    // Color and Byte use one byte per component, so the component count is also the byte count.
    std::memset(destination + common, 0, static_cast<std::size_t>(to.dimension - common));
}

template <std::size_t kSize>
void CopyFixed(const std::uint8_t* source, std::uint32_t sourceStride, std::uint8_t* destination,
               std::uint32_t destinationStride, std::uint32_t count)
{
    // The pointers advance by the strides, not by kSize, so the bytes of neighbouring channels are
    // left alone.
    for (std::uint32_t v = 0; v < count; ++v, source += sourceStride, destination += destinationStride)
        std::memcpy(destination, source, kSize);
}

// The common element sizes copy as fixed-size words; the result is the same.
void CopyElements(const std::uint8_t* source, std::uint32_t sourceStride, std::uint8_t* destination,
                  std::uint32_t destinationStride, std::uint32_t count, std::uint32_t size)
{
    switch (size)
    {
    case 4:
        return CopyFixed<4>(source, sourceStride, destination, destinationStride, count);
    case 8:
        return CopyFixed<8>(source, sourceStride, destination, destinationStride, count);
    case 12:
        return CopyFixed<12>(source, sourceStride, destination, destinationStride, count);
    case 16:
        return CopyFixed<16>(source, sourceStride, destination, destinationStride, count);
    default:
        for (std::uint32_t v = 0; v < count; ++v, source += sourceStride, destination += destinationStride)
            std::memcpy(destination, source, size);
    }
}

void SwapBytes(std::uint8_t* bytes, int size)
{
    std::reverse(bytes, bytes + size);
}
} // namespace

const VertexChannelFormats& GetDefaultVertexChannelFormats()
{
    // The first row holds formats and the second component counts, both indexed by channel. All
    // eight together take 12 + 12 + 4 + 4 * 8 + 16 = 76 bytes.
    static constexpr VertexChannelFormats kDefaults = {
        {kVertexFormatFloat, kVertexFormatFloat, kVertexFormatColor, kVertexFormatFloat, kVertexFormatFloat,
         kVertexFormatFloat, kVertexFormatFloat, kVertexFormatFloat},
        {3, 3, 4, 2, 2, 2, 2, 4}};
    return kDefaults;
}

// Packs the channels of both masks without gaps in channel order and returns the stride. A channel
// in both masks takes its format from formatsA. Entries of absent channels are not written, so the
// caller has to initialise out. With the default formats, channels 0 and 2 land at offsets 0 and
// 12 with a stride of 16.
std::uint32_t BuildVertexChannelInfoMerged(std::uint32_t maskA, const VertexChannelFormats& formatsA,
                                           std::uint32_t maskB, const VertexChannelFormats& formatsB,
                                           ChannelInfo out[kShaderChannelCount])
{
    std::uint32_t offset = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        const std::uint32_t bit = 1u << channel;
        if (((maskA | maskB) & bit) == 0)
            continue;
        const VertexChannelFormats& formats = (maskA & bit) != 0 ? formatsA : formatsB;
        ChannelInfo& info = out[channel];
        info.stream = 0;
        // Stored in one byte, so every channel must start within the first 256 bytes of the
        // vertex.
        info.offset = static_cast<std::uint8_t>(offset);
        info.format = formats.format[channel];
        info.dimension = formats.dimension[channel];
        offset += ChannelBytes(info);
    }
    return offset;
}

std::uint32_t BuildVertexChannelInfo(std::uint32_t channelMask, const VertexChannelFormats& formats,
                                     ChannelInfo out[kShaderChannelCount])
{
    // The second mask is empty, so the formats passed with it are not read.
    return BuildVertexChannelInfoMerged(channelMask, formats, 0, formats, out);
}

// Offsets are written only for channels in the mask; the other entries keep what the caller put
// there.
std::uint32_t ComputeVertexStride(std::uint32_t channelMask, const VertexChannelFormats& formats,
                                  std::uint32_t* offsets)
{
    ChannelInfo channels[kShaderChannelCount] = {};
    const std::uint32_t stride = BuildVertexChannelInfo(channelMask, formats, channels);
    if (offsets != nullptr)
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
            if ((channelMask & (1u << channel)) != 0)
                offsets[channel] = channels[channel].offset;
    return stride;
}

VertexData::VertexData(const VertexData& source, std::uint32_t channelMask)
{
    CopyFrom(source, channelMask);
}

VertexData::~VertexData()
{
    FreeData();
}

std::uint32_t VertexData::GetChannelSize(int channel) const
{
    return ChannelBytes(m_Channels[channel]);
}

// Rebuilds the tables and sizes but leaves m_Data alone, so the caller must replace or free the
// block afterwards. A channel named in both addMask and removeMask is present. The stream masks
// must not share a channel, since each channel has a single entry and a later stream would
// overwrite it.
void VertexData::BuildLayout(std::uint32_t vertexCount, std::uint32_t addMask, std::uint32_t removeMask,
                             const VertexStreamMasks& streamMasks, const VertexChannelFormats& formats)
{
    const std::uint32_t newSet = (m_CurrentChannels & ~removeMask) | addMask;
    // Collected again from the streams below, so a wanted channel that no stream mask lists drops
    // out.
    m_CurrentChannels = 0;
    m_VertexCount = vertexCount;
    m_VertexSize = 0;
    // Kept in 64 bits so that an oversized layout shows up in the check below instead of wrapping.
    std::uint64_t running = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        StreamInfo& stream = m_Streams[s];
        stream = StreamInfo();
        const std::uint32_t mask = streamMasks.masks[s] & newSet & kAllShaderChannelsMask;
        if (mask == 0)
            continue;
        m_CurrentChannels |= mask;
        std::uint32_t stride = 0;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            const std::uint32_t bit = 1u << c;
            if ((mask & bit) == 0)
                continue;
            ChannelInfo& channel = m_Channels[c];
            channel.stream = static_cast<std::uint8_t>(s);
            channel.offset = static_cast<std::uint8_t>(stride);
            // Only added channels take the given format; those kept from before retain their own.
            if ((addMask & bit) != 0)
            {
                channel.format = formats.format[c];
                channel.dimension = formats.dimension[c];
            }
            stride += ChannelBytes(channel);
        }
        // Each stream starts on a 16-byte boundary: after 5 vertices of stride 12, which end at
        // 60, the next stream starts at 64.
        running = (running + 15) & ~std::uint64_t(15);
        stream.channelMask = mask;
        stream.offset = static_cast<std::uint32_t>(running);
        stream.stride = static_cast<std::uint8_t>(stride);
        running += static_cast<std::uint64_t>(stride) * vertexCount;
        m_VertexSize += stride;
    }
    // Absent channels must be reset: a dimension of 0 is how GetChannelPointer and
    // ConvertVertexChannels recognise them, and leftovers would spoil the layout comparisons.
    for (int c = 0; c < kShaderChannelCount; ++c)
        if ((m_CurrentChannels & (1u << c)) == 0)
            m_Channels[c] = ChannelInfo();
    // Counts from outside data can ask for more than 4 GiB; such a layout
    // holds no vertex rather than wrapping its offsets.
    if (running > std::numeric_limits<std::uint32_t>::max() - kDataPadding)
    {
        ReportLogMessage("Vertex data layout exceeds 4 GiB", 0, __FILE__, __LINE__, kLogModeError, 0);
        // The second call has no vertices, so its running size is 0 and it cannot come back here.
        // It keeps the channels and strides while setting the vertex count and data size to 0.
        BuildLayout(0, 0, 0, streamMasks, formats);
        return;
    }
    m_DataSize = static_cast<std::uint32_t>(running);
}

// Changes the vertex count and channels while keeping the values of vertices and channels found in
// both layouts. The block is grown or shrunk in place when no offset moves; otherwise a new one is
// filled channel by channel.
void VertexData::Resize(std::uint32_t vertexCount, std::uint32_t addMask, std::uint32_t removeMask,
                        const VertexStreamMasks& streamMasks, const VertexChannelFormats& formats)
{
    ChannelInfo oldChannels[kShaderChannelCount];
    StreamInfo oldStreams[kMaxVertexStreams];
    // BuildLayout overwrites these tables, yet the old block can only be read through them.
    std::memcpy(oldChannels, m_Channels, sizeof(oldChannels));
    std::memcpy(oldStreams, m_Streams, sizeof(oldStreams));
    const std::uint32_t oldCurrent = m_CurrentChannels;
    const std::uint32_t oldCount = m_VertexCount;
    const std::uint32_t oldSize = m_DataSize;
    std::uint8_t* const oldData = m_Data;
    const bool ownedOld = m_OwnsData;

    BuildLayout(vertexCount, addMask, removeMask, streamMasks, formats);

    // Also reached when the layout was too large, so such a request drops the old data. m_Data
    // still points at the old block here, which FreeData frees if it is owned.
    if (m_VertexCount == 0)
    {
        FreeData();
        return;
    }
    // With a single stream the offset is 0 for any vertex count, so a plain change of count passes
    // this test. With several streams a new count usually moves the later ones, and the data has
    // to be copied.
    const bool sameLayout = std::memcmp(oldChannels, m_Channels, sizeof(oldChannels)) == 0 &&
                            std::equal(oldStreams, oldStreams + kMaxVertexStreams, m_Streams,
                                       [](const StreamInfo& a, const StreamInfo& b) {
                                           return a.channelMask == b.channelMask && a.offset == b.offset &&
                                                  a.stride == b.stride;
                                       });
    // A caller's block must not be reallocated, so an external view always moves to a new block
    // below.
    if (oldData != nullptr && ownedOld && sameLayout)
    {
        m_Data = static_cast<std::uint8_t*>(MemoryReallocate(oldData, std::size_t(m_DataSize) + kDataPadding,
                                                             kDataAlignment, kMemVertexData, 0, "", __LINE__));
        // Growing clears from the old end, and shrinking clears the padding, which still holds old
        // vertices: going from 10 to 4 vertices of stride 12 zeroes 16 bytes from offset 48.
        const std::uint32_t zeroFrom = std::min(oldSize, m_DataSize);
        std::memset(m_Data + zeroFrom, 0, m_DataSize + kDataPadding - zeroFrom);
        return;
    }

    // Allocated while the old block still exists, because the conversion reads from it.
    m_Data = AllocateBlock(m_DataSize);
    m_OwnsData = true;
    if (oldData != nullptr)
    {
        ConvertVertexChannels(std::min(oldCount, m_VertexCount), oldCurrent & m_CurrentChannels, oldStreams,
                              oldChannels, oldData, m_Streams, m_Channels, m_Data);
        // An external block stays with its caller.
        if (ownedOld)
            MemoryFree(oldData, kMemVertexData);
    }
}

void VertexData::CopyFrom(const VertexData& source, std::uint32_t channelMask)
{
    // Without this, a self-copy would free the data it is about to read.
    if (&source == this)
        return;
    FreeData();
    std::fill(std::begin(m_Channels), std::end(m_Channels), ChannelInfo());
    // Starting from no channels and passing all wanted ones as added makes every format come from
    // the source.
    m_CurrentChannels = 0;
    VertexStreamMasks masks = source.GetStreamMasks();
    BuildLayout(source.m_VertexCount, source.m_CurrentChannels & channelMask, 0, masks, source.GetChannelFormats());
    // A source without a block passes on its layout only.
    if (source.m_Data == nullptr)
        return;
    m_Data = AllocateBlock(m_DataSize);
    m_OwnsData = true;
    // Leaving out a channel resets its entry, so equal tables and sizes mean the bytes sit in the
    // same places and one copy does it. Otherwise the streams are repacked channel by channel.
    if (m_DataSize == source.m_DataSize &&
        std::memcmp(m_Channels, source.m_Channels, sizeof(m_Channels)) == 0)
        std::memcpy(m_Data, source.m_Data, m_DataSize);
    else
        ConvertVertexChannels(m_VertexCount, m_CurrentChannels, source, *this);
}

void VertexData::Swap(VertexData& other)
{
    std::swap(m_Channels, other.m_Channels);
    std::swap(m_Streams, other.m_Streams);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_Data, other.m_Data);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
    // Has to move together with m_Data, or one side would free a block it does not own.
    std::swap(m_OwnsData, other.m_OwnsData);
}

// Replaces the block without touching channels, streams or vertex count; the caller must pass a
// size that fits the layout in use.
void VertexData::AllocateData(std::uint32_t dataSize)
{
    FreeData();
    m_DataSize = dataSize;
    m_Data = AllocateBlock(dataSize);
    m_OwnsData = true;
}

// Frees only the block: the layout and m_DataSize stay. Ownership goes back to true, so a former
// external view is not mistaken for one later.
void VertexData::FreeData()
{
    if (m_Data != nullptr && m_OwnsData)
        MemoryFree(m_Data, kMemVertexData);
    m_Data = nullptr;
    m_OwnsData = true;
}

// Gives the first element and the stride to step by. An absent channel or a missing block gives
// null with stride 1; a bad index, another format or too few components give a default pointer.
// More components than asked for are accepted.
VertexChannelPointer VertexData::GetChannelPointer(int channel, int format, int minimumDimension) const
{
    if (channel < 0 || channel >= kShaderChannelCount)
        return {};
    const ChannelInfo& info = m_Channels[channel];
    if (m_Data == nullptr || info.dimension == 0)
        return {nullptr, 1};
    if (info.format != format || info.dimension < minimumDimension)
        return {};
    const StreamInfo& stream = m_Streams[info.stream];
    return {m_Data + stream.offset + info.offset, stream.stride};
}

// Points one stride past the last vertex's element, as a loop bound to compare against and not to
// read: 4 vertices of stride 24 give begin + 96. Null results pass through unchanged.
VertexChannelPointer VertexData::GetChannelEndPointer(int channel, int format, int minimumDimension) const
{
    VertexChannelPointer begin = GetChannelPointer(channel, format, minimumDimension);
    if (begin.pointer != nullptr)
        begin.pointer = static_cast<std::uint8_t*>(begin.pointer) + std::size_t(m_VertexCount) * begin.stride;
    return begin;
}

VertexChannelFormats VertexData::GetChannelFormats() const
{
    VertexChannelFormats formats;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        formats.format[c] = m_Channels[c].format;
        formats.dimension[c] = m_Channels[c].dimension;
    }
    return formats;
}

VertexStreamMasks VertexData::GetStreamMasks() const
{
    VertexStreamMasks masks;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        masks.masks[s] = m_Streams[s].channelMask;
    return masks;
}

// Describes the caller's memory as one tightly packed channel in stream 0: 100 vertices of three
// floats give stride 12 and size 1200. The caller keeps ownership and must keep the memory alive
// while the view is in use. The channel index is not checked.
void VertexData::InitExternalView(void* data, std::uint32_t vertexCount, int channel, int format, int dimension)
{
    FreeData();
    std::fill(std::begin(m_Channels), std::end(m_Channels), ChannelInfo());
    for (StreamInfo& stream : m_Streams)
        stream = StreamInfo();
    ChannelInfo& info = m_Channels[channel];
    info.format = static_cast<std::uint8_t>(format);
    info.dimension = static_cast<std::uint8_t>(dimension);
    const std::uint32_t size = ChannelBytes(info);
    m_Streams[0].channelMask = 1u << channel;
    m_Streams[0].stride = static_cast<std::uint8_t>(size);
    m_VertexSize = size;
    m_CurrentChannels = 1u << channel;
    m_VertexCount = vertexCount;
    m_DataSize = vertexCount * size;
    m_Data = static_cast<std::uint8_t*>(data);
    // Set after FreeData, which turns ownership back on.
    m_OwnsData = false;
}

// Gives vertices their starting values in the named channels that exist. The range is cut at the
// vertex count: first 8 and count 5 in a mesh of 10 fills vertices 8 and 9.
void VertexData::FillNewVertices(std::uint32_t firstVertex, std::uint32_t vertexCount, std::uint32_t channelMask)
{
    if (m_Data == nullptr)
        return;
    const std::uint32_t end = std::min(firstVertex + vertexCount, m_VertexCount);
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channelMask & m_CurrentChannels & (1u << c)) == 0)
            continue;
        const ChannelInfo& info = m_Channels[c];
        const StreamInfo& stream = m_Streams[info.stream];
        // The fill works on bytes, so colours become all ones, which is opaque white in the Color
        // format, and other channels become zero.
        const int value = c == kShaderChannelColor ? 0xFF : 0;
        for (std::uint32_t v = firstVertex; v < end; ++v)
            std::memset(m_Data + stream.offset + std::size_t(v) * stream.stride + info.offset, value, ChannelBytes(info));
    }
}

// Reverses the bytes of each component in place, so a second call restores the data. Element
// offsets are summed in channel order, which matches how BuildLayout packs a stream.
void VertexData::SwapEndian()
{
    if (m_Data == nullptr)
        return;
    for (const StreamInfo& stream : m_Streams)
    {
        if (stream.stride == 0 || m_VertexCount == 0)
            continue;
        for (std::uint32_t v = 0; v < m_VertexCount; ++v)
        {
            std::uint8_t* vertex = m_Data + stream.offset + std::size_t(v) * stream.stride;
            std::uint32_t offset = 0;
            for (int c = 0; c < kShaderChannelCount; ++c)
            {
                if ((stream.channelMask & (1u << c)) == 0)
                    continue;
                const ChannelInfo& info = m_Channels[c];
                // Formats other than Float and Float16 get 0 and are not swapped, though their
                // size still counts towards the offset.
                const int componentSize = info.format == kVertexFormatFloat     ? 4
                                          : info.format == kVertexFormatFloat16 ? 2
                                                                                : 0;
                if (componentSize != 0)
                    for (int i = 0; i < info.dimension; ++i)
                        SwapBytes(vertex + offset + i * componentSize, componentSize);
                offset += ChannelBytes(info);
            }
        }
    }
}

// Copies or converts the masked channels one at a time between two layouts. The blocks must not
// overlap, and both must hold vertexCount vertices. Bytes of channels outside the mask are not
// written.
void ConvertVertexChannels(std::uint32_t vertexCount, std::uint32_t channelMask, const StreamInfo* sourceStreams,
                           const ChannelInfo* sourceChannels, const std::uint8_t* sourceData,
                           const StreamInfo* destinationStreams, const ChannelInfo* destinationChannels,
                           std::uint8_t* destinationData)
{
    // The second condition ends the loop after the highest set bit, and at once for an empty mask.
    for (int c = 0; c < kShaderChannelCount && (1u << c) <= channelMask; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        const ChannelInfo& from = sourceChannels[c];
        const ChannelInfo& to = destinationChannels[c];
        if (from.dimension == 0 || to.dimension == 0)
            continue;
        const StreamInfo& fromStream = sourceStreams[from.stream];
        const StreamInfo& toStream = destinationStreams[to.stream];
        const std::uint8_t* source = sourceData + fromStream.offset + from.offset;
        std::uint8_t* destination = destinationData + toStream.offset + to.offset;
        if (from.format == to.format)
        {
            const std::uint32_t sourceSize = ChannelBytes(from);
            const std::uint32_t destinationSize = ChannelBytes(to);
            // Equal formats copy the shared bytes and clear the rest: two floats into three copy 8
            // bytes and zero 4, while three into two simply drop the last.
            const std::uint32_t copied = std::min(sourceSize, destinationSize);
            CopyElements(source, fromStream.stride, destination, toStream.stride, vertexCount, copied);
            if (destinationSize > copied)
                for (std::uint32_t v = 0; v < vertexCount; ++v)
                    std::memset(destination + std::size_t(v) * toStream.stride + copied, 0, destinationSize - copied);
            continue;
        }
        if (!CanConvert(from.format, to.format))
        {
            ReportLogMessage("Unsupported conversion of vertex formats", 0, __FILE__, __LINE__, kLogModeError, 0);
            // The destination channel keeps what it held, which is zero in a freshly allocated
            // block, and the remaining channels are still handled.
            continue;
        }
        for (std::uint32_t v = 0; v < vertexCount; ++v)
        {
            ConvertComponents(source, from, destination, to);
            source += fromStream.stride;
            destination += toStream.stride;
        }
    }
}

// Both objects need their layout and block in place beforehand, as nothing is allocated here.
void ConvertVertexChannels(std::uint32_t vertexCount, std::uint32_t channelMask, const VertexData& source,
                           VertexData& destination)
{
    ConvertVertexChannels(vertexCount, channelMask, source.GetStreams(), source.GetChannels(), source.GetDataPtr(),
                          destination.GetStreams(), destination.GetChannels(), destination.GetDataPtr());
}
