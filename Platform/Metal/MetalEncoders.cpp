// Command buffers and their render and blit encoders: each call is checked,
// logged and recorded into the command buffer's Vulkan commands.
#include "Platform/Metal/MetalContext.h"

#include <algorithm>

namespace mtl
{
namespace
{
// Maps a load action to Vulkan's. A value other than Load or Clear ends up as DONT_CARE, so the
// old contents of the attachment are then undefined when the pass starts.
VkAttachmentLoadOp ToVk(LoadAction action)
{
    switch (action)
    {
    case LoadAction::Load:
        return VK_ATTACHMENT_LOAD_OP_LOAD;
    case LoadAction::Clear:
        return VK_ATTACHMENT_LOAD_OP_CLEAR;
    default:
        return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    }
}

// MultisampleResolve also gives DONT_CARE: the averaged result is written through the separate
// resolve view of the attachment, and the multisampled contents themselves need not survive the
// pass.
VkAttachmentStoreOp ToVk(StoreAction action)
{
    return action == StoreAction::Store ? VK_ATTACHMENT_STORE_OP_STORE
                                        : VK_ATTACHMENT_STORE_OP_DONT_CARE;
}

// Turns an attachment into the plain values kept in the log. Textures are noted by object ID, with
// 0 for an absent one, so a record holds no reference to a texture.
AttachmentRecord Describe(const RenderPassAttachmentDescriptor& attachment)
{
    AttachmentRecord record;
    record.texture = attachment.texture != nullptr ? attachment.texture->objectID() : 0;
    record.resolveTexture =
        attachment.resolveTexture != nullptr ? attachment.resolveTexture->objectID() : 0;
    record.level = attachment.level;
    record.slice = attachment.slice;
    record.loadAction = attachment.loadAction;
    record.storeAction = attachment.storeAction;
    return record;
}

// The framework's viewport has y growing down the target and clip-space y
// growing up: a Vulkan viewport of negative height gives both.
void SetVkViewport(VkCommandBuffer commandBuffer, const Viewport& viewport)
{
    // The viewport starts at its bottom edge and goes upwards. With originY 0 and height 100 it
    // gets y 100 and height -100, so clip-space y +1 lands at 100 - 100 = row 0 and y -1 lands at
    // row 100.
    const VkViewport vk{static_cast<float>(viewport.originX),
                        static_cast<float>(viewport.originY + viewport.height),
                        static_cast<float>(viewport.width),
                        -static_cast<float>(viewport.height),
                        static_cast<float>(viewport.znear),
                        static_cast<float>(viewport.zfar)};
    vkCmdSetViewport(commandBuffer, 0, 1, &vk);
}

// The reason the framework would reject the attachment, empty when it is valid.
std::string CheckAttachment(const RenderPassAttachmentDescriptor& attachment, const char* what)
{
    // The attachment must have a texture: callers skip attachments without one before they come
    // here, as it is dereferenced unchecked.
    const Texture& texture = *attachment.texture;
    if (attachment.level >= texture.mipmapLevelCount())
        return std::string(what) + " level " + std::to_string(attachment.level) +
               " beyond the texture's levels";
    if (attachment.slice >= texture.sliceCount())
        return std::string(what) + " slice " + std::to_string(attachment.slice) +
               " beyond the texture's slices";
    // The resolve checks run in this order because the last one dereferences the resolve texture,
    // which the first one has shown to exist.
    const bool resolve = attachment.storeAction == StoreAction::MultisampleResolve;
    if (resolve && attachment.resolveTexture == nullptr)
        return std::string(what) + " resolves without a resolve texture";
    if (resolve && texture.sampleCount() == 1)
        return std::string(what) + " resolves a single-sample texture";
    if (resolve && (attachment.resolveTexture->sampleCount() != 1 ||
                    attachment.resolveTexture->pixelFormat() != texture.pixelFormat()))
        return std::string(what) + " resolve texture must be single-sample and of the same format";
    return {};
}
} // namespace

// Makes a command buffer with its context and ID but no Vulkan object yet; Recording allocates
// that on first use. It must be owned by a shared_ptr, since commit calls shared_from_this.
std::shared_ptr<CommandBuffer> CommandQueue::commandBuffer()
{
    auto buffer = std::make_shared<CommandBuffer>();
    buffer->m_Context = m_Context;
    buffer->m_ID = m_Context->NewID();
    return buffer;
}

// Frees the Vulkan command buffer if one was allocated and the status is still NotEnqueued. After
// a commit the GPU may be using it, so that case is left alone here.
CommandBuffer::~CommandBuffer()
{
    // Never committed: its Vulkan commands are dropped unexecuted.
    if (m_CommandBuffer != 0 && m_Status == CommandBufferStatus::NotEnqueued)
    {
        // Freeing changes the command pool, which Vulkan does not synchronise itself, so the lock
        // shared with allocation and submission is needed.
        std::lock_guard<std::mutex> lock(m_Context->vulkanMutex);
        VkCommandBuffer commandBuffer = FromHandle<VkCommandBuffer>(m_CommandBuffer);
        vkFreeCommandBuffers(m_Context->device, m_Context->pool, 1, &commandBuffer);
    }
}

// Returns the Vulkan command buffer as a handle, allocating and beginning it on the first call and
// returning the same one afterwards. On a failed allocation it returns 0 and leaves
// m_CommandBuffer at 0, so a later call tries again.
std::uint64_t CommandBuffer::Recording()
{
    if (m_CommandBuffer != 0)
        return m_CommandBuffer;
    std::lock_guard<std::mutex> lock(m_Context->vulkanMutex);
    VkCommandBufferAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.commandPool = m_Context->pool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    if (vkAllocateCommandBuffers(m_Context->device, &allocate, &commandBuffer) != VK_SUCCESS)
        return 0;
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    // The commands are submitted once, by commit, which refuses a second call; this flag tells the
    // driver so.
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(commandBuffer, &begin);
    // Stored after the begin call, so a nonzero m_CommandBuffer means that recording has been
    // started.
    m_CommandBuffer = ToHandle(commandBuffer);
    return m_CommandBuffer;
}

// The gate that both kinds of encoder pass through. It allows one open encoder at a time and none
// after commit, and makes sure that there is a Vulkan command buffer to record into. The flag it
// sets is cleared by the encoder's endEncoding.
bool CommandBuffer::OpenEncoder(const char* call)
{
    if (status() != CommandBufferStatus::NotEnqueued)
    {
        m_Context->Invalid(call, "the command buffer is already committed");
        return false;
    }
    if (m_EncoderOpen)
    {
        m_Context->Invalid(call, "the previous encoder has not ended");
        return false;
    }
    // A failed allocation is reported to the caller by false alone, without a validation record,
    // and leaves no encoder open.
    if (Recording() == 0)
        return false;
    m_EncoderOpen = true;
    return true;
}

// Works in two phases: first the whole pass is checked while the log record is filled, then the
// encoder is opened and the Vulkan rendering begun. A pass refused by the checks returns null with
// a validation record and leaves the command buffer as it was, so the caller may open another
// encoder.
std::shared_ptr<RenderCommandEncoder>
CommandBuffer::renderCommandEncoderWithDescriptor(const RenderPassDescriptor& pass)
{
    const char* call = "renderCommandEncoderWithDescriptor";
    BeginRenderPassRecord record;
    record.commandBuffer = m_ID;
    std::uint32_t width = 0, height = 0;
    bool sized = false;
    // The first attachment sets the size of the pass and later ones must equal it. The size is
    // that of the chosen mip level: a 1024 x 512 texture at level 2 gives 256 x 128, and a side
    // that would shift down to 0 counts as 1.
    auto checkSize = [&](const RenderPassAttachmentDescriptor& attachment)
    {
        const std::uint32_t w = std::max(1u, attachment.texture->width() >> attachment.level);
        const std::uint32_t h = std::max(1u, attachment.texture->height() >> attachment.level);
        if (sized && (w != width || h != height))
            return false;
        width = w, height = h, sized = true;
        return true;
    };
    for (int i = 0; i < kMaxColorAttachments; ++i)
    {
        const auto& attachment = pass.colorAttachments[i];
        if (attachment == nullptr || attachment->texture == nullptr)
            continue;
        const std::string problem = CheckAttachment(*attachment, "colour attachment");
        // The order matters: checkSize shifts by the level, so it runs when CheckAttachment has
        // already found the level to exist. An empty problem inside the branch therefore means
        // that the sizes differ.
        if (!problem.empty() || !checkSize(*attachment))
        {
            m_Context->Invalid(call, problem.empty() ? std::string("attachments differ in size")
                                                     : problem);
            return nullptr;
        }
        record.color[i] = Describe(*attachment);
        record.clearColor[i] = attachment->clearColor;
        // One bit per used colour slot: attachments at 0 and 2 give a mask of 5. The encoder
        // set-up below relies on it to know which descriptors have a texture.
        record.colorMask |= 1u << i;
    }
    // Depth and stencil share the checks of the colour attachments. The casts bring both pointers
    // to their common base type, which the braced list needs to have one element type.
    for (const RenderPassAttachmentDescriptor* attachment :
         {static_cast<const RenderPassAttachmentDescriptor*>(pass.depthAttachment.get()),
          static_cast<const RenderPassAttachmentDescriptor*>(pass.stencilAttachment.get())})
    {
        if (attachment == nullptr || attachment->texture == nullptr)
            continue;
        std::string problem = CheckAttachment(*attachment, "depth or stencil attachment");
        if (problem.empty() && attachment->storeAction == StoreAction::MultisampleResolve)
            problem = "depth and stencil resolve are not supported";
        if (!problem.empty() || !checkSize(*attachment))
        {
            m_Context->Invalid(call, problem.empty() ? std::string("attachments differ in size")
                                                     : problem);
            return nullptr;
        }
    }
    const bool hasDepth =
        pass.depthAttachment != nullptr && pass.depthAttachment->texture != nullptr;
    const bool hasStencil =
        pass.stencilAttachment != nullptr && pass.stencilAttachment->texture != nullptr;
    if (hasDepth && !IsDepthFormat(pass.depthAttachment->texture->pixelFormat()))
    {
        m_Context->Invalid(call, "the depth attachment's texture has no depth format");
        return nullptr;
    }
    if (hasStencil && !IsStencilFormat(pass.stencilAttachment->texture->pixelFormat()))
    {
        m_Context->Invalid(call, "the stencil attachment's texture has no stencil format");
        return nullptr;
    }
    // With both present they must name the same texture object; equal size and format are not
    // enough.
    if (hasDepth && hasStencil && pass.depthAttachment->texture != pass.stencilAttachment->texture)
    {
        m_Context->Invalid(call,
                           "separate depth and stencil textures are not supported here: use one "
                           "depth-stencil texture for both");
        return nullptr;
    }
    // No attachment went through checkSize, so there is no width and height to render with. Past
    // this point at least one attachment has a texture.
    if (!sized)
    {
        m_Context->Invalid(call, "the pass has no attachment");
        return nullptr;
    }
    // Comes after the checks on purpose: it marks an encoder as open, and a return of null after
    // it would leave nobody able to end that encoder.
    if (!OpenEncoder(call))
        return nullptr;

    // Slots keep their index, as shader outputs are matched to them by position. Unused slots keep
    // a null view, which Vulkan takes as an attachment whose writes are discarded.
    VkRenderingAttachmentInfo colors[kMaxColorAttachments]{};
    std::uint32_t colorCount = 0;
    for (int i = 0; i < kMaxColorAttachments; ++i)
    {
        VkRenderingAttachmentInfo& info = colors[i];
        info.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
        info.imageView = VK_NULL_HANDLE;
        const auto& attachment = pass.colorAttachments[i];
        if (attachment == nullptr || attachment->texture == nullptr)
            continue;
        // The count reaches to the highest used slot, gaps included: attachments at 0 and 2 give
        // 3, with slot 1 as a null view.
        colorCount = static_cast<std::uint32_t>(i) + 1;
        // The command buffer keeps a reference to what its commands use, so that a caller may drop
        // the texture after encoding without pulling it from under the GPU.
        m_Resources.push_back(attachment->texture);
        info.imageView = FromHandle<VkImageView>(
            attachment->texture->AttachmentView(attachment->level, attachment->slice));
        info.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
        info.loadOp = ToVk(attachment->loadAction);
        info.storeOp = ToVk(attachment->storeAction);
        const ClearColor& c = attachment->clearColor;
        info.clearValue.color = {{static_cast<float>(c.red), static_cast<float>(c.green),
                                  static_cast<float>(c.blue), static_cast<float>(c.alpha)}};
        // CheckAttachment has made sure of a single-sample resolve texture of the same format. It
        // is resolved into at the level and slice of the source attachment, with the samples
        // averaged.
        if (attachment->storeAction == StoreAction::MultisampleResolve)
        {
            m_Resources.push_back(attachment->resolveTexture);
            info.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
            info.resolveImageView = FromHandle<VkImageView>(
                attachment->resolveTexture->AttachmentView(attachment->level, attachment->slice));
            info.resolveImageLayout = VK_IMAGE_LAYOUT_GENERAL;
        }
    }
    VkRenderingAttachmentInfo depth{};
    depth.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    VkRenderingAttachmentInfo stencil{};
    stencil.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    // The part that depth and stencil have in common. The clear value is set by the caller,
    // because the two use different members of the clear union.
    auto fill =
        [&](VkRenderingAttachmentInfo& info, const RenderPassAttachmentDescriptor& attachment)
    {
        m_Resources.push_back(attachment.texture);
        info.imageView = FromHandle<VkImageView>(
            attachment.texture->AttachmentView(attachment.level, attachment.slice));
        info.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
        info.loadOp = ToVk(attachment.loadAction);
        info.storeOp = ToVk(attachment.storeAction);
    };
    if (hasDepth)
    {
        fill(depth, *pass.depthAttachment);
        depth.clearValue.depthStencil.depth = static_cast<float>(pass.depthAttachment->clearDepth);
        record.hasDepth = true;
        record.depth = Describe(*pass.depthAttachment);
        record.clearDepth = pass.depthAttachment->clearDepth;
    }
    if (hasStencil)
    {
        fill(stencil, *pass.stencilAttachment);
        stencil.clearValue.depthStencil.stencil = pass.stencilAttachment->clearStencil;
        record.hasStencil = true;
        record.stencil = Describe(*pass.stencilAttachment);
        record.clearStencil = pass.stencilAttachment->clearStencil;
    }
    VkRenderingInfo rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
    rendering.renderArea = {{0, 0}, {width, height}};
    // One layer is enough, because the slice of an attachment is already picked by the view made
    // for it.
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = colorCount;
    rendering.pColorAttachments = colors;
    // A null pointer tells Vulkan that the pass has no such attachment. When both are given, they
    // come from the same texture, as checked above.
    rendering.pDepthAttachment = hasDepth ? &depth : nullptr;
    rendering.pStencilAttachment = hasStencil ? &stencil : nullptr;
    VkCommandBuffer commandBuffer = FromHandle<VkCommandBuffer>(m_CommandBuffer);
    // Must stand before vkCmdBeginRendering: it orders the pass after earlier work on its images,
    // and a general barrier of this kind is not allowed inside dynamic rendering.
    FullBarrier(commandBuffer);
    vkCmdBeginRendering(commandBuffer, &rendering);
    // The framework's defaults: the whole pass as viewport and scissor.
    SetVkViewport(commandBuffer, Viewport{0.0, 0.0, double(width), double(height), 0.0, 1.0});
    const VkRect2D scissor{{0, 0}, {width, height}};
    vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
    m_Context->Log(record);

    auto encoder = std::make_shared<RenderCommandEncoder>();
    encoder->m_Context = m_Context;
    // Taken from this, so the encoder does not own the command buffer: the caller has to keep the
    // command buffer alive while it uses the encoder.
    encoder->m_CommandBuffer = this;
    encoder->m_Width = width;
    encoder->m_Height = height;
    // The formats, and the sample count below, are kept for PrepareDraw, which compares them with
    // those of the pipeline. Slots without an attachment keep the default format of the encoder.
    for (int i = 0; i < kMaxColorAttachments; ++i)
        if (record.colorMask & (1u << i))
            encoder->m_ColorFormats[i] = pass.colorAttachments[i]->texture->pixelFormat();
    // The sample count is read from the first colour attachment, or else from depth, or else from
    // stencil. The check for an empty pass guarantees that one of them is found, so the pointer is
    // not null when it is read.
    const Texture* sampled = nullptr;
    for (int i = 0; i < kMaxColorAttachments && sampled == nullptr; ++i)
        if (record.colorMask & (1u << i))
            sampled = pass.colorAttachments[i]->texture.get();
    if (hasDepth)
    {
        encoder->m_DepthFormat = pass.depthAttachment->texture->pixelFormat();
        sampled = sampled != nullptr ? sampled : pass.depthAttachment->texture.get();
    }
    if (hasStencil)
    {
        encoder->m_StencilFormat = pass.stencilAttachment->texture->pixelFormat();
        sampled = sampled != nullptr ? sampled : pass.stencilAttachment->texture.get();
    }
    encoder->m_SampleCount = sampled->sampleCount();
    return encoder;
}

// Blits need no begin command in Vulkan, so opening the encoder is a matter of the flag alone; the
// barriers are recorded by the single blit calls.
std::shared_ptr<BlitCommandEncoder> CommandBuffer::blitCommandEncoder()
{
    if (!OpenEncoder("blitCommandEncoder"))
        return nullptr;
    auto encoder = std::make_shared<BlitCommandEncoder>();
    encoder->m_Context = m_Context;
    encoder->m_CommandBuffer = this;
    return encoder;
}

// Handlers are accepted up to commit. After that the completion thread may already be running
// them, so a late one is refused with a validation record instead of being added.
void CommandBuffer::addCompletedHandler(std::function<void(CommandBuffer&)> handler)
{
    if (status() != CommandBufferStatus::NotEnqueued)
    {
        m_Context->Invalid("addCompletedHandler: the command buffer is already committed");
        return;
    }
    m_Handlers.push_back(std::move(handler));
}

// Ends the recording, submits it with a fence of its own and hands the command buffer to the
// completion thread. A refused commit leaves the status unchanged, so it can be repeated once the
// open encoder has ended.
void CommandBuffer::commit()
{
    if (status() != CommandBufferStatus::NotEnqueued)
    {
        m_Context->Invalid("commit: the command buffer is already committed");
        return;
    }
    if (m_EncoderOpen)
    {
        m_Context->Invalid("commit: an encoder has not ended");
        return;
    }
    // A command buffer without encoders gets its Vulkan object here, so that even an empty commit
    // is submitted and completes in order with the others.
    if (Recording() == 0)
        return;
    m_Context->Log(CommitRecord{m_ID});
    VkCommandBuffer commandBuffer = FromHandle<VkCommandBuffer>(m_CommandBuffer);
    {
        // Covers both the pool, which ending a command buffer touches, and the queue. It is
        // released before completionMutex is taken, so the two locks are not nested here.
        std::lock_guard<std::mutex> lock(m_Context->vulkanMutex);
        vkEndCommandBuffer(commandBuffer);
        VkFenceCreateInfo fenceInfo{};
        fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        VkFence fence = VK_NULL_HANDLE;
        vkCreateFence(m_Context->device, &fenceInfo, nullptr, &fence);
        // The fence must be stored before Submitted is called, as the completion thread waits on
        // it to learn that the GPU has finished.
        m_Fence = ToHandle(fence);
        VkSubmitInfo submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &commandBuffer;
        vkQueueSubmit(m_Context->queue, 1, &submit, fence);
    }
    {
        std::lock_guard<std::mutex> lock(m_Context->completionMutex);
        // Set before Submitted hands the buffer over. The other way round, the completion thread
        // could mark it Completed first and this line would set it back, leaving
        // waitUntilCompleted asleep.
        m_Status = CommandBufferStatus::Committed;
    }
    // Passes a shared reference, so the command buffer stays alive while it is in flight even if
    // the caller drops its own.
    m_Context->Submitted(shared_from_this());
}

// Blocks until the status is Completed. A buffer that was not committed would never get there, so
// that case is reported and returns at once.
void CommandBuffer::waitUntilCompleted()
{
    std::unique_lock<std::mutex> lock(m_Context->completionMutex);
    // Reads m_Status directly instead of calling status(), which would lock the same non-recursive
    // mutex again and hang.
    if (m_Status == CommandBufferStatus::NotEnqueued)
    {
        lock.unlock();
        m_Context->Invalid("waitUntilCompleted: the command buffer was never committed");
        return;
    }
    // The condition is tested before sleeping and after each wake-up, so a buffer that is already
    // complete returns at once, and a wake-up meant for another buffer does no harm.
    m_Context->completionDone.wait(lock,
                                   [this] { return m_Status == CommandBufferStatus::Completed; });
}

// Reads under completionMutex, because the status also changes on behalf of the completion thread.
// Code that already holds that mutex must not call this.
CommandBufferStatus CommandBuffer::status() const
{
    std::lock_guard<std::mutex> lock(m_Context->completionMutex);
    return m_Status;
}

// Render encoder

RenderCommandEncoder::~RenderCommandEncoder()
{
    // Reports the missing endEncoding but does not make up for it: the command buffer still counts
    // an encoder as open and refuses both a new encoder and commit.
    if (!m_Ended && m_CommandBuffer != nullptr)
        m_Context->Invalid("render encoder released without endEncoding");
}

// Tested first by the public calls of this encoder. After endEncoding the Vulkan rendering is
// closed, so a draw or a state change recorded then would land outside the pass.
bool RenderCommandEncoder::Usable(const char* call)
{
    if (!m_Ended)
        return true;
    m_Context->Invalid(call, "the encoder has ended (use after endEncoding)");
    return false;
}

void RenderCommandEncoder::setViewport(const Viewport& viewport)
{
    if (!Usable("setViewport"))
        return;
    if (viewport.width <= 0.0 || viewport.height <= 0.0 || viewport.znear < 0.0 ||
        viewport.zfar > 1.0)
    {
        m_Context->Invalid("setViewport: empty size or depth range outside 0..1");
        return;
    }
    // In an encoder, m_CommandBuffer points to the owning CommandBuffer, whose own member of the
    // same name is the Vulkan handle; hence the doubled name.
    SetVkViewport(FromHandle<VkCommandBuffer>(m_CommandBuffer->m_CommandBuffer), viewport);
    m_Context->Log(SetViewportRecord{viewport});
}

void RenderCommandEncoder::setScissorRect(const ScissorRect& rect)
{
    if (!Usable("setScissorRect"))
        return;
    // The rectangle may touch the edge of the pass but not cross it: in a pass 256 wide, x 200
    // with width 56 is accepted and width 57 is refused.
    if (rect.x + rect.width > m_Width || rect.y + rect.height > m_Height)
    {
        m_Context->Invalid("setScissorRect: (" + std::to_string(rect.x) + ", " +
                           std::to_string(rect.y) + ", " + std::to_string(rect.width) + ", " +
                           std::to_string(rect.height) + ") must lie within the render pass (" +
                           std::to_string(m_Width) + " x " + std::to_string(m_Height) + ")");
        return;
    }
    VkRect2D vk{{static_cast<std::int32_t>(rect.x), static_cast<std::int32_t>(rect.y)},
                {static_cast<std::uint32_t>(rect.width), static_cast<std::uint32_t>(rect.height)}};
    vkCmdSetScissor(FromHandle<VkCommandBuffer>(m_CommandBuffer->m_CommandBuffer), 0, 1, &vk);
    m_Context->Log(SetScissorRecord{rect});
}

void RenderCommandEncoder::setRenderPipelineState(
    const std::shared_ptr<RenderPipelineState>& pipeline)
{
    if (!Usable("setRenderPipelineState"))
        return;
    if (pipeline == nullptr)
    {
        m_Context->Invalid("setRenderPipelineState: no pipeline");
        return;
    }
    // Kept for PrepareDraw, which checks the pipeline against the pass. A pipeline that does not
    // fit is accepted here and reported at the first draw.
    m_Pipeline = pipeline;
    m_CommandBuffer->m_Resources.push_back(pipeline);
    vkCmdBindPipeline(FromHandle<VkCommandBuffer>(m_CommandBuffer->m_CommandBuffer),
                      VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->m_Objects->pipeline);
    m_Context->Log(SetRenderPipelineStateRecord{pipeline->objectID()});
}

// Notes the buffer for a slot without recording a Vulkan command. The binding waits for the draw,
// because it is the pipeline that decides whether slot 0 is a vertex stream or a constant buffer.
// A null buffer clears the slot.
void RenderCommandEncoder::setVertexBuffer(const std::shared_ptr<Buffer>& buffer,
                                           std::size_t offset, std::uint32_t index)
{
    if (!Usable("setVertexBuffer"))
        return;
    if (index >= static_cast<std::uint32_t>(kMaxBufferArguments) ||
        (buffer != nullptr && offset > buffer->length()))
    {
        m_Context->Invalid("setVertexBuffer: index " + std::to_string(index) + " or offset " +
                           std::to_string(offset) + " out of range");
        return;
    }
    m_Buffers[index] = {buffer, offset};
    if (buffer != nullptr)
    {
        // The mask mirrors which slots of m_Buffers hold a buffer. Draws test the mask and then
        // dereference the slot, so the two must change together.
        m_BoundBufferMask |= 1u << index;
        m_CommandBuffer->m_Resources.push_back(buffer);
    }
    else
        m_BoundBufferMask &= ~(1u << index);
    m_Context->Log(
        SetVertexBufferRecord{buffer != nullptr ? buffer->objectID() : 0, offset, index});
}

// Checks that a draw can go ahead and then records the state gathered by the setters: vertex
// streams, raster, depth and stencil state, and descriptors. It sets this state anew for each
// draw, so nothing depends on the previous one. On false the reason is in the validation log and
// the caller must not draw.
bool RenderCommandEncoder::PrepareDraw(const char* call, PrimitiveType primitiveType)
{
    if (!Usable(call))
        return false;
    if (m_Pipeline == nullptr)
    {
        m_Context->Invalid(call, "no render pipeline state is set");
        return false;
    }
    const RenderPipelineState& pipeline = *m_Pipeline;
    // Vulkan requires the formats and sample count a pipeline was built for to agree with the
    // rendering in progress. Unused colour slots are part of the comparison too.
    if (pipeline.m_ColorFormats != m_ColorFormats || pipeline.m_DepthFormat != m_DepthFormat ||
        pipeline.m_StencilFormat != m_StencilFormat || pipeline.m_SampleCount != m_SampleCount)
    {
        m_Context->Invalid(
            call, "the pipeline's attachment formats or sample count differ from the pass");
        return false;
    }
    // Bits that the pipeline reads but that have no buffer. With 0b101 read and 0b001 bound, 0b100
    // is left and the loop below stops at index 2; it ends because the mask is not zero.
    const std::uint32_t missing = pipeline.m_VertexBufferMask & ~m_BoundBufferMask;
    if (missing != 0)
    {
        int index = 0;
        while ((missing & (1u << index)) == 0)
            ++index;
        m_Context->Invalid(call, "no vertex buffer at index " + std::to_string(index) +
                                     ", which the pipeline reads");
        return false;
    }
    if (primitiveType != PrimitiveType::Triangle && primitiveType != PrimitiveType::TriangleStrip)
    {
        m_Context->Invalid(call, "primitive type " +
                                     std::to_string(static_cast<std::uint32_t>(primitiveType)) +
                                     " is not drawn by this layer (triangles only)");
        return false;
    }
    if (m_Raster.fillMode != 0)
    {
        m_Context->Invalid(call, "triangle fill mode lines is not drawn by this layer");
        return false;
    }
    VkCommandBuffer commandBuffer = FromHandle<VkCommandBuffer>(m_CommandBuffer->m_CommandBuffer);
    // Binds just the slots the pipeline reads, with the buffer index as Vulkan binding number. The
    // check for missing buffers above makes the dereference valid.
    for (std::uint32_t index = 0; index < static_cast<std::uint32_t>(kMaxBufferArguments); ++index)
    {
        if ((pipeline.m_VertexBufferMask & (1u << index)) == 0)
            continue;
        const VkBuffer buffer = FromHandle<VkBuffer>(m_Buffers[index].first->m_Buffer);
        const VkDeviceSize offset = m_Buffers[index].second;
        vkCmdBindVertexBuffers(commandBuffer, index, 1, &buffer, &offset);
    }
    vkCmdSetPrimitiveTopology(commandBuffer, primitiveType == PrimitiveType::Triangle
                                                 ? VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST
                                                 : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP);
    // Vulkan judges the winding in framebuffer coordinates, as the framework
    // judges it on the target (the flipped viewport keeps row 0 at the top).
    vkCmdSetCullMode(commandBuffer, m_Raster.cullMode == 1   ? VK_CULL_MODE_FRONT_BIT
                                    : m_Raster.cullMode == 2 ? VK_CULL_MODE_BACK_BIT
                                                             : VK_CULL_MODE_NONE);
    vkCmdSetFrontFace(commandBuffer, m_Raster.winding == 0 ? VK_FRONT_FACE_CLOCKWISE
                                                           : VK_FRONT_FACE_COUNTER_CLOCKWISE);
    // The bias counts as on when the constant or the slope part is nonzero; a clamp alone adds
    // nothing.
    const bool bias = m_Raster.depthBias != 0.0f || m_Raster.slopeScale != 0.0f;
    vkCmdSetDepthBiasEnable(commandBuffer, bias ? VK_TRUE : VK_FALSE);
    // Vulkan takes the clamp before the slope factor, whereas setDepthBias has it last.
    vkCmdSetDepthBias(commandBuffer, m_Raster.depthBias, m_Raster.clamp, m_Raster.slopeScale);
    const DepthStencilState* state = m_DepthStencil.get();
    // Without a state the comparison is 7, VK_COMPARE_OP_ALWAYS, and nothing is written. The cast
    // below needs the layer's compare numbers to equal Vulkan's.
    const std::uint32_t compare = state != nullptr ? state->depthCompareFunction() : 7u;
    const bool write = state != nullptr && state->depthWriteEnabled();
    // Vulkan writes depth only while the depth test is enabled. A state that always passes but
    // writes must therefore enable the test; one that always passes and does not write can leave
    // it off.
    vkCmdSetDepthTestEnable(commandBuffer, compare != 7u || write ? VK_TRUE : VK_FALSE);
    vkCmdSetDepthWriteEnable(commandBuffer, write ? VK_TRUE : VK_FALSE);
    vkCmdSetDepthCompareOp(commandBuffer, static_cast<VkCompareOp>(compare));
    const StencilDescriptor* front = state != nullptr ? state->frontFaceStencil() : nullptr;
    const StencilDescriptor* back = state != nullptr ? state->backFaceStencil() : nullptr;
    // Vulkan has one switch for both faces, so a descriptor for either turns the test on and the
    // other face is made neutral in the loop below.
    vkCmdSetStencilTestEnable(commandBuffer, front != nullptr || back != nullptr ? VK_TRUE : VK_FALSE);
    // Vulkan's front face is the framework's front face: both follow the winding set above.
    const StencilDescriptor none;
    for (const auto& [face, stencil] :
         {std::pair{VK_STENCIL_FACE_FRONT_BIT, front}, std::pair{VK_STENCIL_FACE_BACK_BIT, back}})
    {
        // A face without a descriptor passes and keeps the stencil.
        const StencilDescriptor& use = stencil != nullptr ? *stencil : none;
        // Vulkan wants the operations in the order stencil fail, pass, depth fail, so the
        // depth-failure operation comes third. The values are cast unchanged and must keep
        // Vulkan's numbering.
        vkCmdSetStencilOp(commandBuffer, face, static_cast<VkStencilOp>(use.stencilFailureOperation),
                          static_cast<VkStencilOp>(use.depthStencilPassOperation),
                          static_cast<VkStencilOp>(use.depthFailureOperation),
                          static_cast<VkCompareOp>(use.stencilCompareFunction));
        vkCmdSetStencilCompareMask(commandBuffer, face, use.readMask);
        // A write mask of 0 makes sure that a face without a descriptor leaves the stencil as it
        // is.
        vkCmdSetStencilWriteMask(commandBuffer, face, stencil != nullptr ? use.writeMask : 0u);
        vkCmdSetStencilReference(commandBuffer, face, m_StencilReference);
    }
    // The fragment textures, each with the sampler of its index.
    VkDescriptorImageInfo images[4]{};
    // Room for the four fragment textures and the two constant buffers appended after them.
    VkWriteDescriptorSet writes[6]{};
    std::uint32_t writeCount = 0;
    for (std::uint32_t index = 0; index < m_FragmentTextures.size(); ++index)
    {
        Texture* texture = m_FragmentTextures[index].get();
        // Empty slots and multisampled textures get no descriptor. Writes are packed by writeCount
        // while the binding keeps the slot number: textures in slots 0 and 3 become writes 0 and 1
        // with bindings 0 and 3.
        if (texture == nullptr || texture->sampleCount() != 1)
            continue;
        const SamplerState* sampler = m_FragmentSamplers[index].get();
        images[writeCount].sampler =
            sampler != nullptr ? FromHandle<VkSampler>(sampler->m_Sampler) : m_Context->defaultSampler;
        images[writeCount].imageView = FromHandle<VkImageView>(texture->SampledView());
        images[writeCount].imageLayout = VK_IMAGE_LAYOUT_GENERAL;
        VkWriteDescriptorSet& update = writes[writeCount];
        update.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        update.dstBinding = index;
        update.descriptorCount = 1;
        update.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        update.pImageInfo = &images[writeCount];
        ++writeCount;
    }
    // Constant buffers: vertex buffer 0 when it is no stream, fragment buffer 0.
    VkDescriptorBufferInfo uniforms[2]{};
    VkWriteDescriptorSet uniformWrites[2]{};
    std::uint32_t uniformCount = 0;
    // Slot 0 is passed as constants if it holds a buffer and the pipeline does not read it as a
    // vertex stream. The slot thus serves one purpose per draw.
    const bool vertexConstants = (pipeline.m_VertexBufferMask & 1u) == 0 &&
                                 (m_BoundBufferMask & 1u) != 0;
    for (const auto& [binding, bound] :
         {std::pair{8u, vertexConstants ? &m_Buffers[0] : nullptr},
          std::pair{9u, m_FragmentBuffer.first != nullptr ? &m_FragmentBuffer : nullptr}})
    {
        if (bound == nullptr)
            continue;
        const Buffer& buffer = *bound->first;
        const std::size_t offset = bound->second;
        // Vulkan demands offsets in multiples of the device's alignment. With an alignment of 256,
        // offset 512 is accepted and 300 refused. An offset at the very end is refused too, as it
        // would leave an empty range.
        if (offset % m_Context->uniformAlignment != 0 || offset >= buffer.length())
        {
            m_Context->Invalid(call, "constant buffer offset " + std::to_string(offset) +
                                         " is not aligned to " +
                                         std::to_string(m_Context->uniformAlignment) +
                                         " or outside the buffer");
            // State recorded so far remains in the command buffer, which is harmless: the next
            // draw that gets through sets it again.
            return false;
        }
        // The range runs to the end of the buffer but is capped at 65536 bytes. A buffer of 70000
        // bytes at offset 256 has 69744 left and is bound with 65536. The offset check above keeps
        // the subtraction from wrapping.
        uniforms[uniformCount] = {FromHandle<VkBuffer>(buffer.m_Buffer), offset,
                                  std::min<VkDeviceSize>(buffer.length() - offset, 65536)};
        VkWriteDescriptorSet& update = uniformWrites[uniformCount];
        update.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        update.dstBinding = binding;
        update.descriptorCount = 1;
        update.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        update.pBufferInfo = &uniforms[uniformCount];
        ++uniformCount;
    }
    for (std::uint32_t i = 0; i < uniformCount; ++i)
        writes[writeCount++] = uniformWrites[i];
    // Skipped without writes, because Vulkan does not allow a push of zero descriptors. The image
    // and buffer infos are locals of this function, which is enough as the push reads them during
    // the call.
    if (writeCount != 0)
        m_Context->pushDescriptorSet(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS,
                                     pipeline.m_Objects->layout, 0, writeCount, writes);
    return true;
}

// Draws one instance. A draw refused by PrepareDraw is not logged as a draw, so the command log
// holds the draws that were recorded.
void RenderCommandEncoder::drawPrimitives(PrimitiveType primitiveType, std::uint32_t vertexStart,
                                          std::uint32_t vertexCount)
{
    if (!PrepareDraw("drawPrimitives", primitiveType))
        return;
    vkCmdDraw(FromHandle<VkCommandBuffer>(m_CommandBuffer->m_CommandBuffer), vertexCount, 1,
              vertexStart, 0);
    m_Context->Log(DrawPrimitivesRecord{primitiveType, vertexStart, vertexCount});
}

void RenderCommandEncoder::drawIndexedPrimitives(PrimitiveType primitiveType,
                                                 std::uint32_t indexCount, std::uint32_t indexType,
                                                 const std::shared_ptr<Buffer>& indexBuffer,
                                                 std::size_t indexBufferOffset)
{
    const char* call = "drawIndexedPrimitives";
    if (!Usable(call))
        return;
    // Index type 0 is the 16-bit one, so offsets must be even and the range takes two bytes per
    // index: offset 6 with 3 indices needs a buffer of at least 12 bytes. Tested before
    // PrepareDraw, so that a bad index range records nothing.
    if (indexType != 0 || indexBuffer == nullptr || indexBufferOffset % 2 != 0 ||
        indexBufferOffset + std::size_t(indexCount) * 2 > indexBuffer->length())
    {
        m_Context->Invalid(call, "needs 16-bit indices inside the index buffer");
        return;
    }
    if (!PrepareDraw(call, primitiveType))
        return;
    VkCommandBuffer commandBuffer = FromHandle<VkCommandBuffer>(m_CommandBuffer->m_CommandBuffer);
    m_CommandBuffer->m_Resources.push_back(indexBuffer);
    vkCmdBindIndexBuffer(commandBuffer, FromHandle<VkBuffer>(indexBuffer->m_Buffer),
                         indexBufferOffset, VK_INDEX_TYPE_UINT16);
    // The first index is 0 because the offset is already part of the index buffer binding.
    vkCmdDrawIndexed(commandBuffer, indexCount, 1, 0, 0, 0);
    m_Context->Log(DrawIndexedPrimitivesRecord{primitiveType, indexCount, indexBuffer->objectID(),
                                               indexBufferOffset});
}

void RenderCommandEncoder::setDepthStencilState(const std::shared_ptr<DepthStencilState>& state)
{
    if (!Usable("setDepthStencilState"))
        return;
    // Null is allowed and returns to the defaults that PrepareDraw uses: depth always passes,
    // nothing is written and the stencil test is off.
    m_DepthStencil = state;
    if (state != nullptr)
        m_CommandBuffer->m_Resources.push_back(state);
    // State and reference value are set by two calls but logged together, so either call writes a
    // record with the current pair.
    m_Context->Log(SetDepthStencilStateRecord{state != nullptr ? state->objectID() : 0,
                                              m_StencilReference});
}

void RenderCommandEncoder::setStencilReferenceValue(std::uint32_t value)
{
    if (!Usable("setStencilReferenceValue"))
        return;
    // Survives a change of the depth-stencil state and is applied to both faces at the next draw.
    m_StencilReference = value;
    m_Context->Log(SetDepthStencilStateRecord{m_DepthStencil != nullptr ? m_DepthStencil->objectID()
                                                                        : 0,
                                              value});
}

// Logs the whole raster state after a change to one part, so that a single record tells what the
// next draw uses, without going back through earlier ones.
void RenderCommandEncoder::LogRaster()
{
    m_Context->Log(m_Raster);
}

void RenderCommandEncoder::setCullMode(std::uint32_t mode)
{
    if (!Usable("setCullMode"))
        return;
    // 0 culls nothing, 1 front faces and 2 back faces, as PrepareDraw reads them. Larger values
    // are refused, since they would otherwise be taken as no culling.
    if (mode > 2)
    {
        m_Context->Invalid("setCullMode: unknown cull mode " + std::to_string(mode));
        return;
    }
    m_Raster.cullMode = mode;
    LogRaster();
}

void RenderCommandEncoder::setFrontFacingWinding(std::uint32_t winding)
{
    if (!Usable("setFrontFacingWinding"))
        return;
    // Reduced to 0 for clockwise or 1 for counter-clockwise front faces, so a nonzero value other
    // than 1 is not an error.
    m_Raster.winding = winding != 0 ? 1u : 0u;
    LogRaster();
}

void RenderCommandEncoder::setDepthBias(float depthBias, float slopeScale, float clamp)
{
    if (!Usable("setDepthBias"))
        return;
    m_Raster.depthBias = depthBias;
    m_Raster.slopeScale = slopeScale;
    m_Raster.clamp = clamp;
    LogRaster();
}

void RenderCommandEncoder::setTriangleFillMode(std::uint32_t mode)
{
    if (!Usable("setTriangleFillMode"))
        return;
    // A nonzero mode is stored and logged without complaint, but PrepareDraw then refuses draws
    // until the mode is set back to 0.
    m_Raster.fillMode = mode != 0 ? 1u : 0u;
    LogRaster();
}

// Closes the Vulkan rendering and lets the command buffer open its next encoder or be committed. A
// second call is stopped by Usable, so the rendering is not ended twice.
void RenderCommandEncoder::endEncoding()
{
    if (!Usable("endEncoding"))
        return;
    vkCmdEndRendering(FromHandle<VkCommandBuffer>(m_CommandBuffer->m_CommandBuffer));
    m_Ended = true;
    m_CommandBuffer->m_EncoderOpen = false;
    // The flag tells the log which kind of encoder ended: true for render, false for blit.
    m_Context->Log(EndEncodingRecord{true});
}

// Blit encoder

BlitCommandEncoder::~BlitCommandEncoder()
{
    if (!m_Ended && m_CommandBuffer != nullptr)
        m_Context->Invalid("blit encoder released without endEncoding");
}

bool BlitCommandEncoder::Usable(const char* call)
{
    if (!m_Ended)
        return true;
    m_Context->Invalid(call, "the encoder has ended (use after endEncoding)");
    return false;
}

// Fills level 1 and up by scaling each level down from the one before it, so level 0 must hold its
// contents beforehand. A texture with one level records no blit but is still logged.
void BlitCommandEncoder::generateMipmapsForTexture(const std::shared_ptr<Texture>& texture)
{
    if (!Usable("generateMipmapsForTexture"))
        return;
    if (texture == nullptr || texture->sampleCount() != 1 ||
        IsDepthFormat(texture->pixelFormat()) || IsStencilFormat(texture->pixelFormat()))
    {
        m_Context->Invalid("generateMipmapsForTexture: needs a single-sample colour texture");
        return;
    }
    VkCommandBuffer commandBuffer = FromHandle<VkCommandBuffer>(m_CommandBuffer->m_CommandBuffer);
    VkImage image = FromHandle<VkImage>(texture->m_Image);
    m_CommandBuffer->m_Resources.push_back(texture);
    for (std::uint32_t level = 1; level < texture->mipmapLevelCount(); ++level)
    {
        // Needed in each round: the level read now was written by the blit of the round before.
        // The first barrier orders the chain after earlier work on the texture.
        FullBarrier(commandBuffer);
        // Size of a level, with sides kept at 1 or more: a 256 x 64 texture has 2 x 1 at level 7,
        // where the height would otherwise shift down to 0.
        const auto size = [&](std::uint32_t l)
        {
            return VkOffset3D{static_cast<std::int32_t>(std::max(1u, texture->width() >> l)),
                              static_cast<std::int32_t>(std::max(1u, texture->height() >> l)), 1};
        };
        VkImageBlit blit{};
        // Covers the slices together, so one blit per level does. The first corner of both regions
        // stays at zero from the initialisation.
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level - 1, 0, texture->sliceCount()};
        blit.srcOffsets[1] = size(level - 1);
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, texture->sliceCount()};
        blit.dstOffsets[1] = size(level);
        vkCmdBlitImage(commandBuffer, image, VK_IMAGE_LAYOUT_GENERAL, image,
                       VK_IMAGE_LAYOUT_GENERAL, 1, &blit, VK_FILTER_LINEAR);
    }
    m_Context->Log(GenerateMipmapsRecord{texture->objectID()});
}

// Records a copy of one region of a texture level into a buffer, with rows bytesPerRow apart. The
// data is there once the command buffer has completed, so a CPU reader has to commit and wait
// first.
void BlitCommandEncoder::copyFromTexture(const std::shared_ptr<Texture>& texture,
                                         std::uint32_t slice, std::uint32_t level, std::uint32_t x,
                                         std::uint32_t y, std::uint32_t width, std::uint32_t height,
                                         const std::shared_ptr<Buffer>& buffer, std::size_t offset,
                                         std::size_t bytesPerRow)
{
    const char* call = "copyFromTexture";
    if (!Usable(call))
        return;
    if (texture == nullptr || buffer == nullptr)
    {
        m_Context->Invalid(call, "needs a texture and a buffer");
        return;
    }
    const std::size_t texel = BytesPerPixel(texture->pixelFormat());
    const std::uint32_t levelWidth = std::max(1u, texture->width() >> level);
    const std::uint32_t levelHeight = std::max(1u, texture->height() >> level);
    // Zero width or height is refused here, which the size computation below relies on: height - 1
    // would wrap for 0.
    if (texture->sampleCount() != 1 || level >= texture->mipmapLevelCount() ||
        slice >= texture->sliceCount() || width == 0 || height == 0 || x + width > levelWidth ||
        y + height > levelHeight)
    {
        m_Context->Invalid(call, "region outside the texture or a multisampled source");
        return;
    }
    // Vulkan takes the row length in texels, so the byte count must divide evenly: 256 bytes at 4
    // bytes per texel become 64 texels.
    if (bytesPerRow < width * texel || bytesPerRow % texel != 0)
    {
        m_Context->Invalid(call, "bytes per row " + std::to_string(bytesPerRow) +
                                     " must be a multiple of the texel size and hold the row");
        return;
    }
    // The last row needs just its own texels and not a full stride. For 10 x 4 texels of 4 bytes
    // with 256 bytes per row that is 256 * 3 + 40 = 808 bytes after the offset.
    if (offset + bytesPerRow * (height - 1) + width * texel > buffer->length())
    {
        m_Context->Invalid(call, "the region does not fit into the buffer");
        return;
    }
    VkCommandBuffer commandBuffer = FromHandle<VkCommandBuffer>(m_CommandBuffer->m_CommandBuffer);
    m_CommandBuffer->m_Resources.push_back(texture);
    m_CommandBuffer->m_Resources.push_back(buffer);
    FullBarrier(commandBuffer);
    // A copy to a buffer may name a single aspect. The depth test comes first, so a format that
    // has both depth and stencil yields its depth.
    VkImageAspectFlags aspect = IsDepthFormat(texture->pixelFormat()) ? VK_IMAGE_ASPECT_DEPTH_BIT
                                : IsStencilFormat(texture->pixelFormat())
                                    ? VK_IMAGE_ASPECT_STENCIL_BIT
                                    : VK_IMAGE_ASPECT_COLOR_BIT;
    VkBufferImageCopy region{};
    region.bufferOffset = offset;
    region.bufferRowLength = static_cast<std::uint32_t>(bytesPerRow / texel);
    region.imageSubresource = {aspect, level, slice, 1};
    region.imageOffset = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 0};
    region.imageExtent = {width, height, 1};
    vkCmdCopyImageToBuffer(commandBuffer, FromHandle<VkImage>(texture->m_Image),
                           VK_IMAGE_LAYOUT_GENERAL, FromHandle<VkBuffer>(buffer->m_Buffer), 1,
                           &region);
    // The copy becomes visible to the CPU once the command buffer completes.
    VkMemoryBarrier host{};
    host.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    host.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    // The fence tells the CPU that the copy is done, but this barrier is what makes the written
    // bytes available to host reads.
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT,
                         0, 1, &host, 0, nullptr, 0, nullptr);
    m_Context->Log(CopyTextureToBufferRecord{texture->objectID(), buffer->objectID(), slice, level,
                                             x, y, width, height});
}

// Records nothing in Vulkan, as blits run outside a rendering; it closes the encoder and frees the
// command buffer for the next one or for commit.
void BlitCommandEncoder::endEncoding()
{
    if (!Usable("endEncoding"))
        return;
    m_Ended = true;
    m_CommandBuffer->m_EncoderOpen = false;
    m_Context->Log(EndEncodingRecord{false});
}
} // namespace mtl
