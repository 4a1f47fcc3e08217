// The vertex channel vocabulary shared by every draw path: component formats and their sizes, the
// single-stream default layout, the draw record a mesh hands to the device, and VertexData, the
// block of up to eight channels in up to four streams that a mesh keeps its vertices in.
// Plain data: a record is used by one thread at a time (meshes share it read-only once published).
#pragma once

#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"

#include <cstddef>
#include <cstdint>

class IndexBuffer;

constexpr std::uint32_t kTexCoordChannelsMask = 0x78;
constexpr std::uint32_t kAllShaderChannelsMask = 0xFF;

// Format and dimension of each channel when nothing else is asked for.
struct VertexChannelFormats
{
    std::uint8_t format[kShaderChannelCount];
    std::uint8_t dimension[kShaderChannelCount];
};
const VertexChannelFormats& GetDefaultVertexChannelFormats();

// Writes the masked channels as {stream 0, running offset, format, dimension}
// in channel order, leaving the other records as they are; returns the stride.
std::uint32_t BuildVertexChannelInfo(std::uint32_t channelMask, const VertexChannelFormats& formats,
                                     ChannelInfo out[kShaderChannelCount]);
// The same over maskA | maskB: channels of A take formatsA, the others formatsB.
std::uint32_t BuildVertexChannelInfoMerged(std::uint32_t maskA, const VertexChannelFormats& formatsA,
                                           std::uint32_t maskB, const VertexChannelFormats& formatsB,
                                           ChannelInfo out[kShaderChannelCount]);
// Stride of one interleaved stream of the masked channels; offsets (when not
// null) receives each masked channel's offset at its channel index.
std::uint32_t ComputeVertexStride(std::uint32_t channelMask, const VertexChannelFormats& formats,
                                  std::uint32_t* offsets);

constexpr int kMaxMeshBufferStreams = 4;

// What a renderer hands to the device for one mesh draw.
struct MeshBuffers
{
    IndexBuffer* indexBuffer = nullptr;
    std::int32_t vertexStreamCount = 0;
    VertexStreamSource vertexStreams[kMaxMeshBufferStreams];
    VertexDeclaration* vertexDecl = nullptr;
};

constexpr int kMaxVertexStreams = 4;

struct StreamInfo
{
    std::uint32_t channelMask = 0;
    // Byte offset of the stream's first vertex in the data block.
    std::uint32_t offset = 0;
    std::uint8_t stride = 0;
};

// Channel masks per stream: everything in stream 0, or positions, normals and
// tangents apart from colours and texture coordinates (skinned meshes).
struct VertexStreamMasks
{
    std::uint32_t masks[kMaxVertexStreams];
};
constexpr VertexStreamMasks kDefaultStreamMasks = {{0xFF, 0, 0, 0}};
constexpr VertexStreamMasks kSkinnedStreamMasks = {{0x83, 0x7C, 0, 0}};

// Address of a channel's element and the stride to the next vertex.
struct VertexChannelPointer
{
    void* pointer = nullptr;
    std::uint32_t stride = 0;
};

class VertexData
{
public:
    VertexData() = default;
    // A copy of the masked channels of source with its streams and formats.
    VertexData(const VertexData& source, std::uint32_t channelMask);
    ~VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    // Lays out (current & ~removeMask) | addMask for vertexCount vertices
    // without touching the data: added channels take formats, kept channels
    // keep theirs; streams start on 16-byte boundaries.
    void BuildLayout(std::uint32_t vertexCount, std::uint32_t addMask, std::uint32_t removeMask,
                     const VertexStreamMasks& streamMasks, const VertexChannelFormats& formats);
    // BuildLayout, then moves the data into the new layout, converting kept
    // channels; new vertices and channels are zero.
    void Resize(std::uint32_t vertexCount, std::uint32_t addMask, std::uint32_t removeMask,
                const VertexStreamMasks& streamMasks, const VertexChannelFormats& formats);
    // Makes this a copy of source restricted to channelMask.
    void CopyFrom(const VertexData& source, std::uint32_t channelMask);
    void Swap(VertexData& other);

    // Frees the block and allocates a zeroed one of dataSize bytes (+16).
    void AllocateData(std::uint32_t dataSize);
    // Frees the block; the layout, vertex count and data size stay.
    void FreeData();

    // The channel's first element when it has exactly this format and at
    // least this dimension. Null with stride 1 when there is no data or no
    // such channel; null with stride 0 for a format mismatch.
    VertexChannelPointer GetChannelPointer(int channel, int format, int minimumDimension) const;
    // The element after the last vertex, under the same rule.
    VertexChannelPointer GetChannelEndPointer(int channel, int format, int minimumDimension) const;
    VertexChannelFormats GetChannelFormats() const;
    VertexStreamMasks GetStreamMasks() const;

    // Describes a caller's tightly packed array of one channel (not owned).
    void InitExternalView(void* data, std::uint32_t vertexCount, int channel, int format, int dimension);
    // Default values over a vertex range: 0xFF bytes for colours, 0 for the rest.
    void FillNewVertices(std::uint32_t firstVertex, std::uint32_t vertexCount, std::uint32_t channelMask);
    // Reverses the bytes of every Float and Float16 component.
    void SwapEndian();

    // The "VertexData" record; instantiated for the six transfer kinds.
    static const char* GetTypeString() { return "VertexData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    const ChannelInfo* GetChannels() const { return m_Channels; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    const StreamInfo* GetStreams() const { return m_Streams; }
    std::uint64_t GetVertexSize() const { return m_VertexSize; }
    std::uint8_t* GetDataPtr() const { return m_Data; }
    std::uint32_t GetChannelMask() const { return m_CurrentChannels; }
    std::uint32_t GetVertexCount() const { return m_VertexCount; }
    std::uint32_t GetDataSize() const { return m_DataSize; }
    bool HasChannel(int channel) const { return m_Channels[channel].dimension != 0; }
    std::uint32_t GetChannelSize(int channel) const;

private:
    template <class Reader> void ReadStored(Reader& transfer);

    ChannelInfo m_Channels[kShaderChannelCount] = {};
    StreamInfo m_Streams[kMaxVertexStreams] = {};
    std::uint64_t m_VertexSize = 0;
    std::uint8_t* m_Data = nullptr;
    std::uint32_t m_CurrentChannels = 0;
    std::uint32_t m_VertexCount = 0;
    std::uint32_t m_DataSize = 0;
    // False for an external view: the block belongs to the caller.
    bool m_OwnsData = true;
};

// Copies or converts the masked channels of the first vertexCount vertices
// between two layouts. A format pair without a rule reports "Unsupported
// conversion of vertex formats" once for the channel and leaves it as it was.
void ConvertVertexChannels(std::uint32_t vertexCount, std::uint32_t channelMask, const StreamInfo* sourceStreams,
                           const ChannelInfo* sourceChannels, const std::uint8_t* sourceData,
                           const StreamInfo* destinationStreams, const ChannelInfo* destinationChannels,
                           std::uint8_t* destinationData);
void ConvertVertexChannels(std::uint32_t vertexCount, std::uint32_t channelMask, const VertexData& source,
                           VertexData& destination);
