// Render state as the framework's state objects (pipelines, depth-stencil
// states) cached by key, the state tables, and draw encoding.
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"

#include <cstdio>
#include <cstring>

// Tables

std::uint32_t MetalCompareFunction(int function)
{
    // Disabled and always: always (7); never 0, less 1 ... greater-equal 6.
    return function >= 1 && function <= 7 ? static_cast<std::uint32_t>(function - 1) : 7u;
}

// The engine's numbers 0 to 7 match the framework's and pass through; anything else becomes 0,
// keep.
std::uint32_t MetalStencilOperation(int operation)
{
    return operation >= 0 && operation <= 7 ? static_cast<std::uint32_t>(operation) : 0u;
}

// The two numberings differ, so the table is indexed by the engine's factor: source alpha, 5,
// gives 4, and one minus source alpha, 10, gives 5. A factor outside the table becomes zero.
std::uint32_t MetalBlendFactor(int factor)
{
    // Engine: zero, one, dst colour, src colour, 1-dst colour, src alpha,
    // 1-src colour, dst alpha, 1-dst alpha, src alpha saturate, 1-src alpha.
    constexpr std::uint32_t kFactors[] = {0, 1, 6, 2, 7, 4, 3, 8, 9, 10, 5};
    return factor >= 0 && factor <= 10 ? kFactors[factor] : 0u;
}

// Values 0 to 4 are the same in both numberings; others fall back to 0, add.
std::uint32_t MetalBlendOperation(int operation)
{
    return operation >= 0 && operation <= 4 ? static_cast<std::uint32_t>(operation) : 0u;
}

// Anything other than 1 (front) or 2 (back) turns culling off.
std::uint32_t MetalCullMode(int cullMode)
{
    return cullMode == 1 || cullMode == 2 ? static_cast<std::uint32_t>(cullMode) : 0u;
}

mtl::PrimitiveType MetalPrimitiveType(int topology)
{
    switch (topology)
    {
    case kPrimitiveTriangleStrip:
        return mtl::PrimitiveType::TriangleStrip;
    case kPrimitiveLines:
        return mtl::PrimitiveType::Line;
    case kPrimitiveLineStrip:
        return mtl::PrimitiveType::LineStrip;
    case kPrimitivePoints:
        return mtl::PrimitiveType::Point;
    // Quads have no framework type and end up here with the plain triangle lists.
    default:
        return mtl::PrimitiveType::Triangle;
    }
}

// Source times one plus destination times zero, with all four channels written, equals plain
// overwriting, so blending stays off for it. A partial write mask counts as blending even with
// neutral factors, because MakeMetalColorAttachment sets the mask only on the enabled path.
bool MetalBlendingEnabled(const GfxBlendState& blend, mtl::PixelFormat format)
{
    if (format == mtl::PixelFormat::Invalid)
        return false;
    const bool neutral = blend.srcBlend == 1 && blend.srcBlendAlpha == 1 && blend.dstBlend == 0 &&
                         blend.dstBlendAlpha == 0 && blend.blendOp == 0 &&
                         blend.blendOpAlpha == 0 && blend.renderTargetWriteMask == 15;
    return !neutral;
}

// Without a blend state, or with a neutral one, only the pixel format is set and the rest keeps
// the descriptor's defaults.
std::shared_ptr<mtl::RenderPipelineColorAttachmentDescriptor>
MakeMetalColorAttachment(const GfxBlendState* blend, mtl::PixelFormat format)
{
    auto attachment = mtl::New<mtl::RenderPipelineColorAttachmentDescriptor>(
        mtl::ClassNamed("MTLRenderPipelineColorAttachmentDescriptor"));
    attachment->pixelFormat = format;
    if (blend != nullptr && MetalBlendingEnabled(*blend, format))
    {
        attachment->blendingEnabled = true;
        attachment->rgbBlendOperation = MetalBlendOperation(blend->blendOp);
        attachment->alphaBlendOperation = MetalBlendOperation(blend->blendOpAlpha);
        attachment->sourceRGBBlendFactor = MetalBlendFactor(blend->srcBlend);
        attachment->sourceAlphaBlendFactor = MetalBlendFactor(blend->srcBlendAlpha);
        attachment->destinationRGBBlendFactor = MetalBlendFactor(blend->dstBlend);
        attachment->destinationAlphaBlendFactor = MetalBlendFactor(blend->dstBlendAlpha);
        attachment->writeMask = blend->renderTargetWriteMask;
    }
    return attachment;
}

PipelineStateKey::PipelineStateKey()
{
    // Clears the padding bytes as well as the fields, so parts that are not filled in later have
    // one fixed value instead of leftover stack contents.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

namespace
{
// Primitives of n elements; quads count two triangles each.
int PrimitivesOf(int topology, int elements)
{
    // Eight quad vertices are 8 / 4 * 2 = 4 triangles; an incomplete quad at the end is dropped by
    // the division.
    return topology == kPrimitiveQuads ? elements / 4 * 2 : GetPrimitiveCount(topology, elements);
}
} // namespace

// Keys and caches

PipelineStateKey GfxDeviceMetal::MakePipelineKey(const VertexStreamSource* streams, int streamCount,
                                                 const VertexDeclaration* declaration,
                                                 const ChannelAssigns& channels) const
{
    // Collects what a pipeline is built from: programs, declaration, channels, blend state,
    // strides, and the formats and sample count of the bound surfaces. Whatever changes the
    // descriptor in GetPipelineState has to be part of this key, or a draw would get a pipeline
    // cached for another state.
    PipelineStateKey key;
    key.vertexProgram = m_Programs[kShaderVertex];
    key.fragmentProgram = m_Programs[kShaderFragment];
    key.declaration = declaration;
    key.blend = m_BlendState;
    key.channels = channels;
    for (int stream = 0; stream < 4 && stream < streamCount && streams != nullptr; ++stream)
        key.strides[stream] = static_cast<std::uint8_t>(streams[stream].stride);
    const int count = std::clamp(m_Binding.colorCount, 0, 8);
    for (int i = 0; i < count; ++i)
    {
        const RenderSurfaceMetal* color = AsMetalSurface(m_Binding.color[i]);
        // A slot without a usable texture keeps format 0, the framework's invalid format, which
        // MetalBlendingEnabled also takes as a reason to leave blending off.
        if (color != nullptr && (color->flags & kSurfaceCreateNeverUsed) == 0 &&
            color->texture != nullptr)
            key.colorFormats[i] = static_cast<std::uint64_t>(color->texture->pixelFormat());
    }
    const RenderSurfaceMetal* depth = AsMetalSurface(m_Binding.depth);
    if (depth != nullptr && (depth->flags & kSurfaceCreateNeverUsed) == 0)
    {
        if (depth->texture != nullptr)
            key.depthFormat = static_cast<std::uint64_t>(depth->texture->pixelFormat());
        // The stencil format comes from the depth surface's second texture; without one it stays 0
        // and hasStencil is 0.
        if (depth->secondTexture != nullptr)
            key.stencilFormat = static_cast<std::uint64_t>(depth->secondTexture->pixelFormat());
    }
    key.hasStencil = key.stencilFormat != 0 ? 1 : 0;
    const RenderSurfaceBase* color0 = m_Binding.color[0];
    // Colour slot 0 decides the sample count, which is at least 1.
    key.sampleCount = color0 != nullptr ? std::max(1, color0->samples) : 1;
    key.depthWrite = m_DepthState != nullptr ? m_DepthState->sourceState.depthWrite : 0;
    // DrawBuffers reads this flag to decide whether buffer 5 must be bound.
    key.needsDefaultAttribute =
        declaration != nullptr && MetalNeedsDefaultAttribute(*declaration, channels) ? 1 : 0;
    return key;
}

const std::shared_ptr<mtl::RenderPipelineState>&
GfxDeviceMetal::GetPipelineState(const PipelineStateKey& key)
{
    // Pipelines are costly to create, so each key is built once and later draws take the cached
    // object.
    auto found = m_Pipelines.find(key);
    if (found != m_Pipelines.end())
        return found->second;
    auto descriptor =
        mtl::New<mtl::RenderPipelineDescriptor>(mtl::ClassNamed("MTLRenderPipelineDescriptor"));
    descriptor->depthAttachmentPixelFormat = static_cast<mtl::PixelFormat>(key.depthFormat);
    descriptor->stencilAttachmentPixelFormat = static_cast<mtl::PixelFormat>(key.stencilFormat);
    descriptor->sampleCount = static_cast<std::uint32_t>(key.sampleCount);
    // The count comes from the current binding and not from the key, so the key must have been
    // made for the surfaces bound now, as DrawBuffers does.
    const int count = std::clamp(m_Binding.colorCount, 0, 8);
    for (int i = 0; i < count; ++i)
    {
        descriptor->colorAttachments[i] =
            MakeMetalColorAttachment(key.blend != nullptr ? &key.blend->sourceState : nullptr,
                                     static_cast<mtl::PixelFormat>(key.colorFormats[i]));
    }
    if (key.vertexProgram != nullptr)
        descriptor->vertexFunction = key.vertexProgram->GetFunction();
    if (key.fragmentProgram != nullptr)
    {
        descriptor->fragmentFunction = key.fragmentProgram->GetFunction();
        if (!key.fragmentProgram->GetLabel().empty())
            descriptor->setLabel(key.fragmentProgram->GetLabel());
    }
    if (key.declaration != nullptr)
    {
        const std::uint32_t strides[4] = {key.strides[0], key.strides[1], key.strides[2],
                                          key.strides[3]};
        descriptor->vertexDescriptor =
            BuildMetalVertexDescriptor(*key.declaration, key.channels, strides);
    }
    // The message is printed whenever the framework reports an error object, and the result is
    // stored either way. A null pipeline is therefore cached too: a failing key is neither
    // compiled nor reported again, and DrawBuffers skips its draws.
    std::shared_ptr<mtl::Error> error;
    std::shared_ptr<mtl::RenderPipelineState> state =
        m_Device->newRenderPipelineStateWithDescriptor(*descriptor, &error);
    if (error != nullptr)
        ConsolePrint("Metal: Error creating pipeline state: %s\n%s\n",
                     error->localizedDescription().c_str(),
                     error->localizedFailureReason().c_str());
    return m_Pipelines.emplace(key, std::move(state)).first->second;
}

// Returns the cached framework object for a depth state, a stencil state and the flip flag. The
// states are keyed by address, so the same values held at another address make a separate entry.
const std::shared_ptr<mtl::DepthStencilState>&
GfxDeviceMetal::GetDepthStencilState(const DeviceDepthState* depth,
                                     const DeviceStencilState* stencil, bool flip)
{
    DepthStencilKey key;
    // The whole key is cleared first so that its padding has a fixed value too.
    std::memset(static_cast<void*>(&key), 0, sizeof(key));
    key.depth = depth;
    key.stencil = stencil;
    key.flip = flip ? 1 : 0;
    auto found = m_DepthStencilStates.find(key);
    if (found != m_DepthStencilStates.end())
        return found->second;
    std::shared_ptr<mtl::StencilDescriptor> front, back;
    if (stencil != nullptr)
    {
        const GfxStencilState& source = stencil->sourceState;
        const mtl::Class* stencilClass = mtl::ClassNamed("MTLStencilDescriptor");
        // The operations are taken in the order pass, fail, depth fail, which differs from the
        // order they are assigned in below. All are plain integers, so the compiler would not
        // notice a swapped pair. Both faces share one read mask and one write mask.
        const auto face = [&](int function, int pass, int fail, int depthFail)
        {
            auto descriptor = mtl::New<mtl::StencilDescriptor>(stencilClass);
            descriptor->stencilCompareFunction = MetalCompareFunction(function);
            descriptor->stencilFailureOperation = MetalStencilOperation(fail);
            descriptor->depthFailureOperation = MetalStencilOperation(depthFail);
            descriptor->depthStencilPassOperation = MetalStencilOperation(pass);
            descriptor->readMask = source.readMask;
            descriptor->writeMask = source.writeMask;
            return descriptor;
        };
        // Function 0 leaves the face's descriptor null, which turns the stencil test off for that
        // face.
        if (source.stencilFuncFront != 0)
            front = face(source.stencilFuncFront, source.stencilPassOpFront,
                         source.stencilFailOpFront, source.stencilZFailOpFront);
        if (source.stencilFuncBack != 0)
            back = face(source.stencilFuncBack, source.stencilPassOpBack, source.stencilFailOpBack,
                        source.stencilZFailOpBack);
    }
    auto descriptor =
        mtl::New<mtl::DepthStencilDescriptor>(mtl::ClassNamed("MTLDepthStencilDescriptor"));
    if (depth != nullptr)
    {
        descriptor->depthCompareFunction = MetalCompareFunction(depth->sourceState.depthFunc);
        descriptor->depthWriteEnabled = depth->sourceState.depthWrite != 0;
    }
    // Before 8.1 the faces are swapped while the projection is inverted.
    if (!GetGfxDevicePlatform().systemVersion81OrNewer && flip)
        std::swap(front, back);
    descriptor->frontFaceStencil = front;
    descriptor->backFaceStencil = back;
    char label[32];
    // The number is the cache size before insertion, so the first state is DepthState_#0.
    std::snprintf(label, sizeof(label), "DepthState_#%i",
                  static_cast<int>(m_DepthStencilStates.size()));
    descriptor->setLabel(label);
    return m_DepthStencilStates
        .emplace(key, m_Device->newDepthStencilStateWithDescriptor(*descriptor))
        .first->second;
}

// Draws

void GfxDeviceMetal::DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams,
                                 int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                                 VertexDeclaration* declaration, const ChannelAssigns& channels)
{
    if (declaration == nullptr)
        return;
    // The pipeline is looked up before anything is encoded, so a failed one leaves the encoder and
    // the dirty flags as they were.
    const PipelineStateKey key = MakePipelineKey(streams, streamCount, declaration, channels);
    const std::shared_ptr<mtl::RenderPipelineState>& pipeline = GetPipelineState(key);
    // The framework refuses a draw without a pipeline: nothing is encoded.
    if (pipeline == nullptr)
        return;
    BindShaderBuffers();
    // Tested after BindShaderBuffers, so the reference below is to the encoder in place once that
    // call has returned.
    if (m_Encoder == nullptr)
        return;
    mtl::RenderCommandEncoder& encoder = *m_Encoder;
    // State already set on the encoder is not sent again. m_CurrentPipeline and the dirty flags
    // have to describe this encoder for that to hold.
    if (pipeline.get() != m_CurrentPipeline)
    {
        encoder.setRenderPipelineState(pipeline);
        m_CurrentPipeline = pipeline.get();
    }
    if (m_DepthStencilDirty)
    {
        m_DepthStencilDirty = false;
        encoder.setDepthStencilState(
            GetDepthStencilState(m_DepthState, m_StencilState, m_InvertProjectionMatrix));
        // The reference is unsigned in the framework, so a negative value is raised to 0 rather
        // than wrapping round.
        encoder.setStencilReferenceValue(static_cast<std::uint32_t>(std::max(0, m_StencilRef)));
    }
    // Without a raster state the flag stays set, so the state is applied by the first draw that
    // has one.
    if (m_RasterDirty && m_RasterState != nullptr)
    {
        m_RasterDirty = false;
        const GfxRasterState& raster = m_RasterState->sourceState;
        // -1 means no override; any other forced mode, 0 included, replaces the state's own.
        const int cull = m_ForceCullMode != -1 ? m_ForceCullMode : raster.cullMode;
        encoder.setCullMode(MetalCullMode(cull));
        // Each of the three flags reverses the winding when it alone changes. With all three false
        // the inner comparison is true, which differs from the false projection flag, so the
        // winding is clockwise; inverting only the projection makes it counter-clockwise. With
        // culling off it stays clockwise.
        const bool counterClockwise =
            cull != 0 && ((m_InvertFrontFace == m_UserBackfaceMode) == m_InvertProjectionMatrix);
        encoder.setFrontFacingWinding(counterClockwise ? 1u : 0u);
        // The device-wide bias is added to the state's own, so a change to either has to set
        // m_RasterDirty to take effect.
        encoder.setDepthBias(static_cast<float>(raster.depthBias) + m_GlobalDepthBias,
                             raster.slopeScaledDepthBias + m_GlobalSlopeDepthBias, 0.0f);
        encoder.setTriangleFillMode(m_Wireframe ? 1u : 0u);
    }
    if (m_TexturesDirty)
        RebindTextures();

    GfxStatsCounters& stats = m_Stats.GetCounters();
    // The current copy is looked up once, and all ranges of this call draw from it.
    const std::shared_ptr<mtl::Buffer>* indices =
        indexBuffer != nullptr
            ? &static_cast<BufferMetalImpl<IndexBuffer>*>(indexBuffer)->CurrentBuffer()
            : nullptr;
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        // The base vertex is applied by moving the stream offsets, so streams are looked at again
        // only when it changes. The first range checks them regardless, since an earlier draw may
        // have bound others.
        if ((i == 0 || range.baseVertex != ranges[i - 1].baseVertex) && streams != nullptr)
            for (int stream = 0; stream < streamCount && stream < 4; ++stream)
            {
                if (streams[stream].buffer == nullptr)
                    continue;
                const std::shared_ptr<mtl::Buffer>& buffer =
                    static_cast<BufferMetalImpl<VertexBuffer>*>(streams[stream].buffer)
                        ->CurrentBuffer();
                // A stride of 32 and a base vertex of 100 give a byte offset of 3200; a negative
                // base vertex counts as 0. The product is taken in 64 bits so that it cannot
                // overflow an int.
                const std::int64_t offset =
                    std::int64_t(streams[stream].stride) * std::max(0, range.baseVertex);
                if (buffer.get() != m_BoundStreamBuffers[stream] ||
                    offset != m_VertexBufferOffsets[stream])
                {
                    // Stream n goes to buffer n + 1, the index BuildMetalVertexDescriptor gave its
                    // attributes and layout.
                    encoder.setVertexBuffer(buffer, static_cast<std::size_t>(offset),
                                            static_cast<std::uint32_t>(stream + 1));
                    m_BoundStreamBuffers[stream] = buffer.get();
                    m_VertexBufferOffsets[stream] = offset;
                }
            }
        // Index 5 must stay equal to kDefaultAttributeBufferIndex in the vertex descriptor code.
        if (key.needsDefaultAttribute != 0)
            encoder.setVertexBuffer(m_DefaultAttributes, 0, 5);
        const mtl::PrimitiveType type = MetalPrimitiveType(range.topology);
        int elements = 0;
        if (indices != nullptr)
        {
            // Index type 0 is the framework's 16-bit index. The range's start is already a byte
            // offset, so it is passed on without scaling.
            encoder.drawIndexedPrimitives(type, range.indexCount, 0, *indices,
                                          range.firstIndexByte);
            elements = static_cast<int>(range.indexCount);
        }
        else
        {
            encoder.drawPrimitives(type, range.firstVertex, range.vertexCount);
            elements = static_cast<int>(range.vertexCount);
        }
        const int primitives = PrimitivesOf(range.topology, elements);
        stats.draw.calls += 1;
        stats.draw.tris += primitives;
        stats.draw.verts += primitives;
        stats.furtherVertexTotal += static_cast<int>(range.vertexCount);
        // A call counts as one batch however many ranges it has: three ranges add three draw calls
        // and one batch.
        if (i == 0)
            stats.draw.batches += 1;
    }
}
