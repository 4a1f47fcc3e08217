// The serialized "VertexData" record: the channel mask, the vertex count,
// the channel records and the raw block. Streams are never stored; a reader
// rebuilds them from the channel records by the layout rule. Stored data comes
// from downloaded files, so a reader checks the records and the block size
// against the rebuilt layout and leaves the record empty when they disagree.
#include "Runtime/Meshes/VertexData/VertexData.h"

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Transfer/TransferKinds.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>

// Moves a VertexData to and from a transfer, with one Transfer template serving all six kinds. The
// mask and vertex count go first in common code; writing kinds then emit the members directly,
// while reading kinds go through ReadStored. That method brings older channel arrays into the
// current eight-record form, derives the stream masks, rebuilds the layout and only then takes the
// bytes. The order of fields is the same on both sides and has to stay so.
template <> struct SerializeTraits<ChannelInfo>
{
    static const char* GetTypeString() { return "ChannelInfo"; }
    template <class TransferFunction> static void Transfer(ChannelInfo& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.stream, "stream");
        transfer.Transfer(data.offset, "offset");
        transfer.Transfer(data.format, "format");
        transfer.Transfer(data.dimension, "dimension");
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
};

namespace
{
// An empty array selects the mask-only form, where m_CurrentChannels alone says which channels
// exist.
constexpr int kOldestChannelCount = 0;
constexpr int kSixChannelCount = 6;

void ReportVertexDataError(const char* message)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0);
}

// The stream is bounded because it indexes the four stream masks. Dimension 0 passes here, since
// the caller has already skipped such records as absent channels.
bool IsValidRecord(const ChannelInfo& info)
{
    return info.stream < kMaxVertexStreams && GetVertexFormatSize(info.format) != 0 && info.dimension <= 4;
}
} // namespace

template <class TransferFunction> void VertexData::Transfer(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
        return;
    else
    {
        transfer.Transfer(m_CurrentChannels, "m_CurrentChannels", kMetaFlagNotEditable);
        transfer.Transfer(m_VertexCount, "m_VertexCount", kMetaFlagNotEditable);
        if constexpr (TransferFunction::IsReading())
            ReadStored(transfer);
        else
        {
            dynamic_array<ChannelInfo> channels(kMemTempAlloc);
            channels.assign(m_Channels, m_Channels + kShaderChannelCount);
            transfer.Transfer(channels, "m_Channels", kMetaFlagNotEditable);
            // FreeData leaves m_DataSize as it was, so the size written has to depend on the block
            // itself: no block means zero bytes.
            std::uint32_t size = m_Data != nullptr ? m_DataSize : 0;
            transfer.TransferTypelessDataSize("m_DataSize", size, kMetaFlagNotEditable);
            transfer.TransferTypelessData(size, m_Data);
        }
    }
}

// Needs m_CurrentChannels and m_VertexCount already read. It ends with a filled block, with a
// layout but no block when a ConvertingReader finds no size field, or with an empty record.
template <class Reader> void VertexData::ReadStored(Reader& transfer)
{
    dynamic_array<ChannelInfo> stored(kMemTempAlloc);
    transfer.Transfer(stored, "m_Channels", kMetaFlagNotEditable);
    bool valid = true;
    switch (stored.size())
    {
    // A mask of 0x23 becomes 0x03 | 0x80 = 0x83. Clearing the records keeps present at zero below,
    // which selects the default formats in a single stream.
    case kOldestChannelCount:
        // Bit 5 once meant tangents.
        m_CurrentChannels = (m_CurrentChannels & 0x1F) | (((m_CurrentChannels >> 5) & 1) << 7);
        std::fill(std::begin(m_Channels), std::end(m_Channels), ChannelInfo());
        break;
    case kSixChannelCount:
        // The sixth stored record is the tangent, so it moves from index 5 to its present place
        // and the two texture coordinates in between are blanked.
        for (int c = 0; c < 5; ++c)
            m_Channels[c] = stored[c];
        m_Channels[kShaderChannelTexCoord2] = ChannelInfo();
        m_Channels[kShaderChannelTexCoord3] = ChannelInfo();
        m_Channels[kShaderChannelTangent] = stored[5];
        if (m_Channels[kShaderChannelColor].format == kVertexFormatColor)
            m_Channels[kShaderChannelColor].dimension = 4;
        break;
    case kShaderChannelCount:
        std::memcpy(m_Channels, stored.data(), sizeof(m_Channels));
        break;
    default:
        ReportVertexDataError("Unknown shader channel count");
        m_CurrentChannels = 0;
        break;
    }

    VertexStreamMasks masks = {{0, 0, 0, 0}};
    std::uint32_t present = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& info = m_Channels[c];
        if (info.dimension == 0)
            continue;
        if (!IsValidRecord(info))
            valid = false;
        else
        {
            // Records for channel 0 in stream 0 and channel 3 in stream 1 give masks {0x01, 0x08}
            // and present 0x09.
            masks.masks[info.stream] |= 1u << c;
            present |= 1u << c;
        }
    }
    // BuildLayout does not touch the data, so the old block has to go before a new layout
    // describes it.
    FreeData();
    // Removing ~present makes the final mask equal to the records found, whatever mask was stored.
    if (present != 0)
        BuildLayout(m_VertexCount, present, ~present, masks, GetChannelFormats());
    else
        BuildLayout(m_VertexCount, m_CurrentChannels, ~m_CurrentChannels, kDefaultStreamMasks,
                    GetDefaultVertexChannelFormats());

    std::uint32_t size = 0;
    if constexpr (std::is_same_v<Reader, ConvertingReader>)
    {
        std::int32_t storedSize = 0;
        const bool hasField = transfer.ConvertingReadBeginArray("m_DataSize", "TypelessData", storedSize);
        if (hasField)
            transfer.ConvertingReadEndArray();
        if (!hasField)
            return;
        size = static_cast<std::uint32_t>(storedSize);
    }
    else
        transfer.TransferTypelessDataSize("m_DataSize", size, kMetaFlagNotEditable);

    // Channel access trusts the layout: a block shorter than it, or records
    // that cannot be laid out, would let readers run past the block.
    if (!valid || size < m_DataSize)
    {
        ReportVertexDataError(valid ? "Vertex data is smaller than its channel layout needs"
                                    : "Vertex data has an invalid channel record");
        transfer.TransferTypelessData(size, nullptr);
        // With records and mask cleared, laying out zero vertices resets the streams too, and the
        // block was already freed above.
        std::fill(std::begin(m_Channels), std::end(m_Channels), ChannelInfo());
        m_CurrentChannels = 0;
        BuildLayout(0, 0, kAllShaderChannelsMask, kDefaultStreamMasks, GetDefaultVertexChannelFormats());
        return;
    }
    AllocateData(size);
    transfer.TransferTypelessData(size, m_Data);
}

// The template bodies live in this source file, so each transfer kind used elsewhere needs its
// instantiation here to link.
template void VertexData::Transfer(BinaryWriter&);
template void VertexData::Transfer(BinaryReader&);
template void VertexData::Transfer(PPtrRemapper&);
template void VertexData::Transfer(TypeTreeGenerator&);
template void VertexData::Transfer(SwappedBinaryReader&);
template void VertexData::Transfer(ConvertingReader&);
