// Texture contents from and to the CPU, texture-to-texture copies, samplers
// and the encoder's resource bindings.
#include "Platform/Metal/MetalContext.h"

#include <algorithm>
#include <cstring>

namespace mtl
{
namespace
{
// A buffer copy may name just one of depth and stencil. Depth is asked first, so a format that
// counts as both is copied through its depth part.
VkImageAspectFlags AspectOf(PixelFormat format)
{
    if (IsDepthFormat(format))
        return VK_IMAGE_ASPECT_DEPTH_BIT;
    if (IsStencilFormat(format))
        return VK_IMAGE_ASPECT_STENCIL_BIT;
    return VK_IMAGE_ASPECT_COLOR_BIT;
}

} // namespace

// The shared gate of the copy calls: it reports the first rule broken under the caller's name and
// returns false, and the caller then leaves without touching the image. The row length is judged
// for one row of the region, not of the whole level.
bool Texture::CheckRegion(const char* call, const Region& region, std::uint32_t level,
                          std::uint32_t slice, std::size_t bytesPerRow)
{
    const std::size_t texel = BytesPerPixel(m_Format);
    // Each level halves the size, rounded down and held at 1. A texture 10 wide is 5, 2 and 1 wide
    // at levels 1 to 3, and stays at 1 after that.
    const std::uint32_t width = std::max(1u, m_Width >> level);
    const std::uint32_t height = std::max(1u, m_Height >> level);
    const std::uint32_t depth = std::max(1u, m_Depth >> level);
    std::string why;
    // This test has to stay first, since the last one divides by the texel size.
    if (texel == 0)
        why = "the pixel format has no texel size on this layer";
    else if (m_Samples != 1)
        why = "a multisampled texture";
    else if (level >= m_Levels || slice >= sliceCount())
        why = "level " + std::to_string(level) + " or slice " + std::to_string(slice) +
              " out of range";
    else if (region.width == 0 || region.height == 0 || region.depth == 0 ||
             region.x + region.width > width || region.y + region.height > height ||
             region.z + region.depth > depth)
        why = "region outside the level";
    else if (bytesPerRow < region.width * texel || bytesPerRow % texel != 0)
        why = "bytes per row " + std::to_string(bytesPerRow) +
              " must be a multiple of the texel size and hold the row";
    // An empty reason means that every test passed. For a region 3 wide with 4-byte texels, rows
    // of 12 or 16 bytes pass, while 8 is too short and 14 is no multiple.
    if (why.empty())
        return true;
    m_Context->Invalid(call, why);
    return false;
}

// The caller's rows are packed into a staging buffer on the CPU, which the GPU then copies into
// the image. The caller's memory is read before the GPU work starts. The call is logged last, so a
// refused one leaves no record.
void Texture::replaceRegion(const Region& region, std::uint32_t level, std::uint32_t slice,
                            const void* bytes, std::size_t bytesPerRow, std::size_t bytesPerImage)
{
    const char* call = "replaceRegion";
    if (bytes == nullptr)
    {
        m_Context->Invalid(call, "no bytes");
        return;
    }
    if (!CheckRegion(call, region, level, slice, bytesPerRow))
        return;
    const std::size_t rowBytes = region.width * BytesPerPixel(m_Format);
    const std::size_t imageBytes = rowBytes * region.height;
    // With a single depth slice the image stride is multiplied by zero below, so any value will
    // do, 0 included.
    if (region.depth > 1 && bytesPerImage < bytesPerRow * region.height)
    {
        m_Context->Invalid(call, "bytes per image must hold the image");
        return;
    }
    std::shared_ptr<Buffer> staging = Context::NewBuffer(m_Context, imageBytes * region.depth);
    if (staging == nullptr)
        return;
    auto* to = static_cast<std::uint8_t*>(staging->contents());
    const auto* from = static_cast<const std::uint8_t*>(bytes);
    // The source keeps the caller's strides and the staging buffer has none. Take a region 2 wide
    // and 3 high with 4-byte texels and 16 bytes per row: row 1 is read at byte 16 and written at
    // byte 8, and one image takes 24 bytes.
    for (std::uint32_t z = 0; z < region.depth; ++z)
        for (std::uint32_t row = 0; row < region.height; ++row)
            std::memcpy(to + z * imageBytes + row * rowBytes,
                        from + z * bytesPerImage + row * bytesPerRow, rowBytes);
    m_Context->RunNow(
        [&](VkCommandBuffer commandBuffer)
        {
            // The barriers on both sides order the copy against earlier commands that use the
            // image and later ones that read it.
            FullBarrier(commandBuffer);
            // The buffer row length and image height stay 0, which Vulkan reads as tightly packed.
            // That is why the rows were packed above.
            VkBufferImageCopy copy{};
            copy.imageSubresource = {AspectOf(m_Format), level, slice, 1};
            copy.imageOffset = {static_cast<std::int32_t>(region.x),
                                static_cast<std::int32_t>(region.y),
                                static_cast<std::int32_t>(region.z)};
            copy.imageExtent = {region.width, region.height, region.depth};
            vkCmdCopyBufferToImage(commandBuffer, FromHandle<VkBuffer>(staging->m_Buffer),
                                   FromHandle<VkImage>(m_Image), VK_IMAGE_LAYOUT_GENERAL, 1, &copy);
            FullBarrier(commandBuffer);
        });
    m_Context->Log(ReplaceRegionRecord{m_ID, region, level, slice, bytesPerRow, bytesPerImage});
}

// The reverse of replaceRegion, for slice 0: the GPU copies into a packed staging buffer and the
// CPU then spreads the rows out to the caller's stride.
void Texture::getBytes(void* bytes, std::size_t bytesPerRow, const Region& region,
                       std::uint32_t level)
{
    const char* call = "getBytes";
    if (bytes == nullptr)
    {
        m_Context->Invalid(call, "no bytes");
        return;
    }
    // One depth slice is read at a time; for a deeper region the call returns and leaves the
    // caller's bytes as they were.
    if (!CheckRegion(call, region, level, 0, bytesPerRow) || region.depth != 1)
        return;
    const std::size_t rowBytes = region.width * BytesPerPixel(m_Format);
    std::shared_ptr<Buffer> staging = Context::NewBuffer(m_Context, rowBytes * region.height);
    if (staging == nullptr)
        return;
    m_Context->RunNow(
        [&](VkCommandBuffer commandBuffer)
        {
            FullBarrier(commandBuffer);
            VkBufferImageCopy copy{};
            copy.imageSubresource = {AspectOf(m_Format), level, 0, 1};
            copy.imageOffset = {static_cast<std::int32_t>(region.x),
                                static_cast<std::int32_t>(region.y), 0};
            copy.imageExtent = {region.width, region.height, 1};
            vkCmdCopyImageToBuffer(commandBuffer, FromHandle<VkImage>(m_Image),
                                   VK_IMAGE_LAYOUT_GENERAL, FromHandle<VkBuffer>(staging->m_Buffer),
                                   1, &copy);
            // Waiting for the GPU is not enough for the CPU to see its writes. This barrier makes
            // the transfer's writes visible to host reads, and without it the loop below could
            // copy stale bytes.
            VkMemoryBarrier host{};
            host.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
            host.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
            vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                 VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &host, 0, nullptr, 0, nullptr);
        });
    // The read relies on RunNow having finished the copy by the time it returns.
    const auto* from = static_cast<const std::uint8_t*>(staging->contents());
    auto* to = static_cast<std::uint8_t*>(bytes);
    // Only the texels of each row are written, so padding between the caller's rows keeps its old
    // content.
    for (std::uint32_t row = 0; row < region.height; ++row)
        std::memcpy(to + row * bytesPerRow, from + row * rowBytes, rowBytes);
}

// Copies a rectangle of the source to the top left corner of the destination, both at level 0 and
// slice 0. Unlike the CPU transfers, it is recorded into the encoder's command buffer and happens
// when that runs.
void BlitCommandEncoder::copyFromTexture(const std::shared_ptr<Texture>& source, std::uint32_t x,
                                         std::uint32_t y, std::uint32_t width, std::uint32_t height,
                                         const std::shared_ptr<Texture>& destination)
{
    const char* call = "copyFromTexture";
    if (!Usable(call))
        return;
    if (source == nullptr || destination == nullptr)
    {
        m_Context->Invalid(call, "needs a source and a destination texture");
        return;
    }
    // Equal formats give both sides the same texel size and aspect, which the single row length
    // and the shared subresource below depend on.
    if (source->pixelFormat() != destination->pixelFormat())
    {
        m_Context->Invalid(call, "source and destination pixel formats differ");
        return;
    }
    // No CPU memory is involved; this is the exact row length, given so that the row test in
    // CheckRegion passes and its other tests decide.
    const std::size_t row = width * BytesPerPixel(source->pixelFormat());
    if (!source->CheckRegion(call, {x, y, 0, width, height, 1}, 0, 0, row) ||
        !destination->CheckRegion(call, {0, 0, 0, width, height, 1}, 0, 0, row))
        return;
    VkCommandBuffer commandBuffer = FromHandle<VkCommandBuffer>(m_CommandBuffer->m_CommandBuffer);
    // The command buffer keeps both textures alive, since the caller may drop them before the GPU
    // has run the copy.
    m_CommandBuffer->m_Resources.push_back(source);
    m_CommandBuffer->m_Resources.push_back(destination);
    FullBarrier(commandBuffer);
    VkImageCopy copy{};
    copy.srcSubresource = {AspectOf(source->pixelFormat()), 0, 0, 1};
    copy.srcOffset = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 0};
    copy.dstSubresource = copy.srcSubresource;
    copy.extent = {width, height, 1};
    vkCmdCopyImage(commandBuffer, FromHandle<VkImage>(source->m_Image), VK_IMAGE_LAYOUT_GENERAL,
                   FromHandle<VkImage>(destination->m_Image), VK_IMAGE_LAYOUT_GENERAL, 1, &copy);
    FullBarrier(commandBuffer);
    m_Context->Log(CopyTextureToTextureRecord{source->objectID(), destination->objectID(), x, y,
                                              width, height});
}

// Maps the framework's numbers to a Vulkan sampler. Null means either an anisotropy out of range,
// which is reported, or a refusal by Vulkan, which is not.
std::shared_ptr<SamplerState>
Device::newSamplerStateWithDescriptor(const SamplerDescriptor& descriptor)
{
    if (descriptor.maxAnisotropy < 1 || descriptor.maxAnisotropy > 16)
    {
        m_Context->Invalid("newSamplerStateWithDescriptor: max anisotropy " +
                           std::to_string(descriptor.maxAnisotropy) + " outside 1..16");
        return nullptr;
    }
    // Nearest 0, linear 1; mips: not mipmapped 0, nearest 1, linear 2;
    // addresses: clamp to edge 0, repeat 2.
    const auto filter = [](std::uint32_t f) { return f != 0 ? VK_FILTER_LINEAR : VK_FILTER_NEAREST; };
    const auto address = [](std::uint32_t a)
    { return a == 2 ? VK_SAMPLER_ADDRESS_MODE_REPEAT : VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE; };
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.minFilter = filter(descriptor.minFilter);
    info.magFilter = filter(descriptor.magFilter);
    info.mipmapMode = descriptor.mipFilter == 2 ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                                : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    // Vulkan has no setting for sampling without mipmaps, so the level is clamped to 0 instead.
    // For both mipmapped modes it is left unlimited, and the texture's own level count is the
    // bound.
    info.maxLod = descriptor.mipFilter == 0 ? 0.0f : VK_LOD_CLAMP_NONE;
    info.addressModeU = address(descriptor.sAddressMode);
    info.addressModeV = address(descriptor.tAddressMode);
    info.addressModeW = address(descriptor.rAddressMode);
    VkSampler vkSampler = VK_NULL_HANDLE;
    if (vkCreateSampler(m_Context->device, &info, nullptr, &vkSampler) != VK_SUCCESS)
        return nullptr;
    auto sampler = std::make_shared<SamplerState>();
    sampler->m_Context = m_Context;
    sampler->m_Sampler = ToHandle(vkSampler);
    // The descriptor is copied, so the caller may change or reuse its own afterwards.
    sampler->m_Descriptor = descriptor;
    sampler->m_ID = m_Context->NewID();
    return sampler;
}

// This makes no Vulkan object. The values are checked and copied, and since the pipelines leave
// depth and stencil state dynamic, they can be applied when drawing.
std::shared_ptr<DepthStencilState>
Device::newDepthStencilStateWithDescriptor(const DepthStencilDescriptor& descriptor)
{
    // A missing stencil face is valid. Otherwise each number must lie in 0..7, as there are eight
    // compare functions and eight stencil operations.
    const auto valid = [](const StencilDescriptor* stencil)
    {
        return stencil == nullptr ||
               (stencil->stencilCompareFunction <= 7 && stencil->stencilFailureOperation <= 7 &&
                stencil->depthFailureOperation <= 7 && stencil->depthStencilPassOperation <= 7);
    };
    if (descriptor.depthCompareFunction > 7 || !valid(descriptor.frontFaceStencil.get()) ||
        !valid(descriptor.backFaceStencil.get()))
    {
        m_Context->Invalid("newDepthStencilStateWithDescriptor: unknown compare function or "
                           "stencil operation");
        return nullptr;
    }
    auto state = std::make_shared<DepthStencilState>();
    state->m_Depth.depthCompareFunction = descriptor.depthCompareFunction;
    state->m_Depth.depthWriteEnabled = descriptor.depthWriteEnabled;
    // The flag tells a face that was given from one left at its defaults, which the copied values
    // alone would not show.
    if (descriptor.frontFaceStencil != nullptr)
    {
        state->m_Front = *descriptor.frontFaceStencil;
        state->m_HasFront = true;
    }
    if (descriptor.backFaceStencil != nullptr)
    {
        state->m_Back = *descriptor.backFaceStencil;
        state->m_HasBack = true;
    }
    state->setLabel(descriptor.label());
    state->m_ID = m_Context->NewID();
    return state;
}

// Both tests let an object that was never given a sampler go without a Vulkan call. The sampler
// must no longer be in use by pending commands.
SamplerState::~SamplerState()
{
    if (m_Context != nullptr && m_Sampler != 0)
        vkDestroySampler(m_Context->device, FromHandle<VkSampler>(m_Sampler), nullptr);
}

// Resource bindings of the render encoder.

void RenderCommandEncoder::Bind(const char* call, std::uint32_t stage,
                                const std::shared_ptr<Object>& object, std::uint64_t id,
                                std::uint32_t index, bool texture)
{
    // The shared path of the four setters below, where stage 1 is vertex and 2 is fragment. The
    // checks come first, so a refused call changes no binding, holds no object and leaves no
    // record.
    if (!Usable(call))
        return;
    // There are 31 texture slots and 16 sampler slots, so index 16 is accepted for a texture and
    // refused for a sampler.
    const std::uint32_t limit = texture ? 31u : 16u;
    if (index >= limit)
    {
        m_Context->Invalid(call, "index " + std::to_string(index) + " out of range");
        return;
    }
    // The command buffer holds each bound object even after another takes its slot, because draws
    // recorded in between may still use it.
    if (object != nullptr)
        m_CommandBuffer->m_Resources.push_back(object);
    // Fragment bindings are also kept in the encoder, while vertex ones are just held and logged.
    // A null object casts to null and so clears the slot.
    if (stage == 2 && index < m_FragmentTextures.size())
    {
        if (texture)
            m_FragmentTextures[index] = std::dynamic_pointer_cast<Texture>(object);
        else
            m_FragmentSamplers[index] = std::dynamic_pointer_cast<SamplerState>(object);
    }
    if (texture)
        m_Context->Log(SetTextureRecord{stage, id, index});
    else
        m_Context->Log(SetSamplerStateRecord{stage, id, index});
}

// A null texture is allowed and is logged with id 0, as in the other three setters.
void RenderCommandEncoder::setVertexTexture(const std::shared_ptr<Texture>& texture,
                                            std::uint32_t index)
{
    Bind("setVertexTexture", 1, texture, texture != nullptr ? texture->objectID() : 0, index, true);
}

void RenderCommandEncoder::setFragmentTexture(const std::shared_ptr<Texture>& texture,
                                              std::uint32_t index)
{
    Bind("setFragmentTexture", 2, texture, texture != nullptr ? texture->objectID() : 0, index,
         true);
}

void RenderCommandEncoder::setVertexSamplerState(const std::shared_ptr<SamplerState>& sampler,
                                                 std::uint32_t index)
{
    Bind("setVertexSamplerState", 1, sampler, sampler != nullptr ? sampler->objectID() : 0, index,
         false);
}

void RenderCommandEncoder::setFragmentSamplerState(const std::shared_ptr<SamplerState>& sampler,
                                                   std::uint32_t index)
{
    Bind("setFragmentSamplerState", 2, sampler, sampler != nullptr ? sampler->objectID() : 0, index,
         false);
}

void RenderCommandEncoder::setFragmentBuffer(const std::shared_ptr<Buffer>& buffer,
                                             std::size_t offset, std::uint32_t index)
{
    if (!Usable("setFragmentBuffer"))
        return;
    // An offset equal to the length is accepted. With a null buffer the offset is not checked, as
    // there is nothing to compare it with.
    if (index >= static_cast<std::uint32_t>(kMaxBufferArguments) ||
        (buffer != nullptr && offset > buffer->length()))
    {
        m_Context->Invalid("setFragmentBuffer: index " + std::to_string(index) + " or offset " +
                           std::to_string(offset) + " out of range");
        return;
    }
    if (buffer != nullptr)
        m_CommandBuffer->m_Resources.push_back(buffer);
    // The encoder remembers the buffer at index 0; other indices are held and logged without being
    // stored here. A null buffer at index 0 clears it.
    if (index == 0)
        m_FragmentBuffer = {buffer, offset};
    m_Context->Log(
        SetFragmentBufferRecord{buffer != nullptr ? buffer->objectID() : 0, offset, index});
}
} // namespace mtl
