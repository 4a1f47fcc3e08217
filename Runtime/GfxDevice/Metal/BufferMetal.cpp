// Vertex and index buffers in framework buffers, vertex declarations and the
// vertex descriptor of a pipeline.
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"

#include <cstring>

namespace
{
// Vertex-buffer argument of the default attribute (four 1.0 floats); streams
// 0..3 sit at 1..4 and the stage constants at 0.
constexpr int kDefaultAttributeBufferIndex = 5;
// Vertex input n is target 12 + n of the channel assignments, so the 16 inputs occupy bits 12 to
// 27 of the target map.
constexpr int kFirstVertexInputTarget = 12;
constexpr int kVertexInputCount = 16;
} // namespace

// Swaps only the current copy for a fresh buffer of the same size. The old contents are not
// carried over, so the caller has to fill the new one. Without an owner or a size nothing changes.
template <typename Base> void BufferMetalImpl<Base>::Orphan()
{
    if (owner != nullptr && this->m_SizeBytes != 0)
        buffers[current] = owner->newBufferWithLength(this->m_SizeBytes, 0);
}

// Orphan is defined in this source file, so both buffer kinds are instantiated here for callers
// elsewhere to link against.
template class BufferMetalImpl<VertexBuffer>;
template class BufferMetalImpl<IndexBuffer>;

VertexDeclaration*
VertexDeclarationCacheMetal::CreateVertexDeclaration(const VertexChannelLayout& layout)
{
    return new VertexDeclarationMetal(layout);
}

void VertexDeclarationCacheMetal::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    // The downcast is valid because CreateVertexDeclaration makes its objects as
    // VertexDeclarationMetal.
    delete static_cast<VertexDeclarationMetal*>(declaration);
}

// Maps a channel's format and its 1 to 4 components to the framework's attribute format.
// Combinations without an entry give Invalid, such as a single half or a single signed byte.
mtl::VertexFormat MetalVertexFormat(int format, int dimension)
{
    using mtl::VertexFormat;
    if (dimension < 1 || dimension > 4)
        return VertexFormat::Invalid;
    switch (format)
    {
    case kVertexFormatFloat:
    {
        constexpr VertexFormat kFloat[] = {VertexFormat::Float, VertexFormat::Float2,
                                           VertexFormat::Float3, VertexFormat::Float4};
        return kFloat[dimension - 1];
    }
    case kVertexFormatFloat16:
    {
        constexpr VertexFormat kHalf[] = {VertexFormat::Invalid, VertexFormat::Half2,
                                          VertexFormat::Half3, VertexFormat::Half4};
        return kHalf[dimension - 1];
    }
    // A colour is four packed bytes whatever dimension the channel states, so the dimension is
    // only range-checked above.
    case kVertexFormatColor:
        return VertexFormat::UChar4Normalized;
    case kVertexFormatByte:
    {
        // Signed normalised bytes; the framework has no one-component form.
        constexpr VertexFormat kSigned[] = {VertexFormat::Invalid, VertexFormat::Char2Normalized,
                                            VertexFormat::Char3Normalized,
                                            VertexFormat::Char4Normalized};
        return kSigned[dimension - 1];
    }
    default:
        return VertexFormat::Invalid;
    }
}

namespace
{
// The declaration's channel that feeds the vertex input, null when the input
// is not read; unbound is set when it is read but has no channel.
const ChannelInfo* InputChannel(const VertexDeclaration& declaration,
                                const ChannelAssigns& channels, int input, bool& unbound)
{
    // Three outcomes are possible: a channel, null with unbound false (the input is not read), or
    // null with unbound true (the input is read but the mesh has no data for it). Callers must
    // look at both results to tell the last two apart.
    const int target = kFirstVertexInputTarget + input;
    unbound = false;
    if ((channels.GetTargetMap() & (1u << target)) == 0)
        return nullptr;
    const int source = channels.GetSourceForTarget(target);
    // The source index is range-checked before it is used on the layout's channel array; an
    // out-of-range source counts as unbound.
    if (source >= 0 && source < kShaderChannelCount &&
        declaration.GetLayout().channels[source].IsValid())
        return &declaration.GetLayout().channels[source];
    unbound = true;
    return nullptr;
}
} // namespace

// Uses the same InputChannel test as BuildMetalVertexDescriptor, so the answer is true exactly
// when that descriptor refers to the default attribute's buffer. DrawBuffers relies on this match
// to bind the buffer.
bool MetalNeedsDefaultAttribute(const VertexDeclaration& declaration,
                                const ChannelAssigns& channels)
{
    for (int input = 0; input < kVertexInputCount; ++input)
    {
        bool unbound = false;
        InputChannel(declaration, channels, input, unbound);
        if (unbound)
            return true;
    }
    return false;
}

std::shared_ptr<mtl::VertexDescriptor>
BuildMetalVertexDescriptor(const VertexDeclaration& declaration, const ChannelAssigns& channels,
                           const std::uint32_t strides[4])
{
    auto descriptor = mtl::New<mtl::VertexDescriptor>(mtl::ClassNamed("MTLVertexDescriptor"));
    const mtl::Class* attributeClass = mtl::ClassNamed("MTLVertexAttributeDescriptor");
    const mtl::Class* layoutClass = mtl::ClassNamed("MTLVertexBufferLayoutDescriptor");
    ChannelInfo defaultChannel;
    defaultChannel.stream = 4;
    defaultChannel.offset = 0;
    defaultChannel.format = kVertexFormatFloat;
    defaultChannel.dimension = 4;
    bool streamUsed[5] = {};
    for (int input = 0; input < kVertexInputCount; ++input)
    {
        bool unbound = false;
        const ChannelInfo* bound = InputChannel(declaration, channels, input, unbound);
        if (bound == nullptr && !unbound)
            continue;
        const ChannelInfo channel = bound != nullptr ? *bound : defaultChannel;
        auto attribute = mtl::New<mtl::VertexAttributeDescriptor>(attributeClass);
        attribute->format = MetalVertexFormat(channel.format, channel.dimension);
        attribute->offset = channel.offset;
        // Buffer 0 holds the stage constants, so stream n is read from buffer n + 1. DrawBuffers
        // binds the streams with the same shift.
        attribute->bufferIndex = channel.stream + 1u;
        descriptor->attributes[input] = attribute;
        if (channel.stream < 5)
            streamUsed[channel.stream] = true;
    }
    for (int stream = 0; stream < 4; ++stream)
    {
        // Only streams that feed at least one attribute and have a stride get a layout.
        if (strides[stream] == 0 || !streamUsed[stream])
            continue;
        auto layout = mtl::New<mtl::VertexBufferLayoutDescriptor>(layoutClass);
        layout->stride = strides[stream];
        layout->stepFunction = mtl::VertexStepFunction::PerVertex;
        layout->stepRate = 1;
        descriptor->layouts[stream + 1] = layout;
    }
    if (streamUsed[4])
    {
        auto layout = mtl::New<mtl::VertexBufferLayoutDescriptor>(layoutClass);
        // One element of four floats is 4 * 4 = 16 bytes. The constant step function makes every
        // vertex read that same element, and the framework requires a step rate of 0 with it.
        layout->stride = 16;
        layout->stepFunction = mtl::VertexStepFunction::Constant;
        layout->stepRate = 0;
        descriptor->layouts[kDefaultAttributeBufferIndex] = layout;
    }
    return descriptor;
}

// Buffers

template <typename Base>
void GfxDeviceMetal::UpdateBuffer(BufferMetalImpl<Base>& buffer, int usage, int mode,
                                  std::size_t size, const void* data)
{
    // Storage is reused only when a dynamic or stream buffer keeps its usage and size. Any other
    // usage, static included, gets new framework buffers on each update, so draws already encoded
    // keep the old contents.
    const bool forceNew = usage != buffer.usage ||
                          (usage != kGfxBufferUsageDynamic && usage != kGfxBufferUsageStream);
    const bool dynamic = usage != kGfxBufferUsageStatic;
    // Non-static buffers hold three copies, through which BeginWrite rotates. The data goes into
    // all three, so the current copy has it whichever index that is.
    const int count = dynamic ? 3 : 1;
    for (int i = 0; i < count; ++i)
    {
        std::shared_ptr<mtl::Buffer>& slot = buffer.buffers[i];
        if (slot != nullptr && slot->length() == size && !forceNew)
        {
            if (data != nullptr)
                std::memcpy(slot->contents(), data, size);
        }
        else
        {
            slot = data != nullptr ? m_Device->newBufferWithBytes(data, size, 0)
                                   : m_Device->newBufferWithLength(size, 0);
        }
        buffer.SetSize(slot != nullptr ? slot->length() : 0);
    }
    // Leaving a dynamic usage can find current at 1 or 2. The spare copies are released and the
    // index returns to 0, the only slot filled for a static buffer.
    if (!dynamic)
    {
        buffer.buffers[1].reset();
        buffer.buffers[2].reset();
        buffer.current = 0;
    }
    buffer.dynamic = dynamic;
    buffer.usage = usage;
    buffer.mode = static_cast<std::uint32_t>(mode);
}

// Gives the CPU address for a write into the current copy. A dynamic buffer moves to its next copy
// at the first write of a frame, for example from 2 to (2 + 1) % 3 = 0; later writes in that frame
// stay on the same copy. The new copy holds what was last put into it, not the contents of the
// copy just left, so a partial write does not carry the rest over.
template <typename Base>
void* GfxDeviceMetal::BeginWrite(BufferMetalImpl<Base>& buffer, std::size_t offset)
{
    const std::int32_t frame = static_cast<std::int32_t>(GetMetalFrameCounter());
    if (buffer.dynamic && buffer.lastWrittenFrame != frame)
    {
        buffer.lastWrittenFrame = frame;
        buffer.current = (buffer.current + 1) % 3;
    }
    const std::shared_ptr<mtl::Buffer>& current = buffer.CurrentBuffer();
    // An offset equal to the length passes and yields a pointer just past the end, where nothing
    // may be written. Null means there is no storage or the offset lies beyond it.
    if (current == nullptr || offset > current->length())
        return nullptr;
    return static_cast<std::uint8_t*>(current->contents()) + offset;
}

IndexBuffer* GfxDeviceMetal::CreateIndexBuffer()
{
    auto* buffer = new BufferMetalImpl<IndexBuffer>();
    // The owner is what Orphan allocates from. This method allocates no storage itself;
    // UpdateIndexBuffer does that.
    buffer->owner = m_Device;
    LinkIndexBuffer(*buffer);
    return buffer;
}

void GfxDeviceMetal::UpdateIndexBuffer(IndexBuffer* buffer, int usage, int mode,
                                       std::size_t sizeBytes, const void* data, std::uint32_t)
{
    UpdateBuffer(*static_cast<BufferMetalImpl<IndexBuffer>*>(buffer), usage, mode, sizeBytes, data);
    // Without data the call only allocates, so it is not an upload. With data the size counts
    // once, even if three copies were filled.
    if (data != nullptr)
    {
        ++m_BufferStats.indexUploads;
        m_BufferStats.indexUploadBytes += static_cast<std::int64_t>(sizeBytes);
    }
}

void* GfxDeviceMetal::BeginIndexBufferWrite(IndexBuffer* buffer, std::size_t offset, std::size_t)
{
    ++m_BufferStats.indexUploads;
    // The whole buffer's size is counted, whatever offset and length the caller asks for.
    m_BufferStats.indexUploadBytes += static_cast<std::int64_t>(buffer->GetSizeBytes());
    return BeginWrite(*static_cast<BufferMetalImpl<IndexBuffer>*>(buffer), offset);
}

void GfxDeviceMetal::DeleteIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Unlinking comes before the delete because it still needs the live object.
    UnlinkIndexBuffer(*buffer);
    delete static_cast<BufferMetalImpl<IndexBuffer>*>(buffer);
}

VertexBuffer* GfxDeviceMetal::CreateVertexBuffer()
{
    auto* buffer = new BufferMetalImpl<VertexBuffer>();
    buffer->owner = m_Device;
    LinkVertexBuffer(*buffer);
    return buffer;
}

void GfxDeviceMetal::UpdateVertexBuffer(VertexBuffer* buffer, int usage, int mode,
                                        std::size_t sizeBytes, const void* data, std::uint32_t)
{
    UpdateBuffer(*static_cast<BufferMetalImpl<VertexBuffer>*>(buffer), usage, mode, sizeBytes,
                 data);
    if (data != nullptr)
    {
        ++m_BufferStats.vertexUploads;
        m_BufferStats.vertexUploadBytes += static_cast<std::int64_t>(sizeBytes);
    }
}

void* GfxDeviceMetal::BeginVertexBufferWrite(VertexBuffer* buffer, std::size_t offset, std::size_t)
{
    ++m_BufferStats.vertexUploads;
    m_BufferStats.vertexUploadBytes += static_cast<std::int64_t>(buffer->GetSizeBytes());
    return BeginWrite(*static_cast<BufferMetalImpl<VertexBuffer>*>(buffer), offset);
}

void GfxDeviceMetal::DeleteVertexBuffer(VertexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnlinkVertexBuffer(*buffer);
    delete static_cast<BufferMetalImpl<VertexBuffer>*>(buffer);
}

void GfxDeviceMetal::SetVertexBufferName(VertexBuffer* buffer, const char* name)
{
    // Only the current copy is labelled, so the other copies of a dynamic buffer keep their
    // labels. A name given before any storage exists is dropped.
    auto& current = static_cast<BufferMetalImpl<VertexBuffer>*>(buffer)->CurrentBuffer();
    if (current != nullptr && name != nullptr)
        current->setLabel(name);
}

void GfxDeviceMetal::SetIndexBufferName(IndexBuffer* buffer, const char* name)
{
    auto& current = static_cast<BufferMetalImpl<IndexBuffer>*>(buffer)->CurrentBuffer();
    if (current != nullptr && name != nullptr)
        current->setLabel(name);
}

VertexDeclaration* GfxDeviceMetal::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    return m_VertexDeclarations.GetVertexDeclaration(layout);
}
