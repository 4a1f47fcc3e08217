// The framework layer on the system's Vulkan driver (lavapipe): pixels are
// read back from real images.
#include "Platform/Metal/Metal.h"
#include "tests/Support/MetalReadBack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

namespace
{
std::shared_ptr<mtl::Device> Device()
{
    static std::shared_ptr<mtl::Device> device = mtl::Device::CreateSystemDefaultDevice();
    return device;
}

class MetalLayerTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        device = Device();
        ASSERT_NE(device, nullptr);
        device->clearCommandLog();
        device->clearValidationLog();
        device->holdCompletionHandlers(false);
        queue = device->newCommandQueue();
    }
    void TearDown() override
    {
        device->holdCompletionHandlers(false);
        device->releaseHeldCompletionHandlers();
    }

    std::shared_ptr<mtl::Texture>
    MakeTexture(std::uint32_t width, std::uint32_t height, std::uint32_t samples = 1,
                std::uint32_t levels = 1, mtl::PixelFormat format = mtl::PixelFormat::RGBA8Unorm)
    {
        mtl::TextureDescriptor descriptor;
        descriptor.textureType =
            samples > 1 ? mtl::TextureType::Type2DMultisample : mtl::TextureType::Type2D;
        descriptor.pixelFormat = format;
        descriptor.width = width;
        descriptor.height = height;
        descriptor.sampleCount = samples;
        descriptor.mipmapLevelCount = levels;
        return device->newTextureWithDescriptor(descriptor);
    }

    std::vector<std::uint32_t> ReadBack(const std::shared_ptr<mtl::Texture>& texture,
                                        std::uint32_t level = 0)
    {
        return ReadBackRGBA8(*device, *queue, texture, level);
    }

    std::shared_ptr<mtl::RenderPassColorAttachmentDescriptor>
    ClearAttachment(const std::shared_ptr<mtl::Texture>& texture, mtl::ClearColor color)
    {
        auto attachment = mtl::New<mtl::RenderPassColorAttachmentDescriptor>(
            mtl::ClassNamed("MTLRenderPassColorAttachmentDescriptor"));
        attachment->texture = texture;
        attachment->loadAction = mtl::LoadAction::Clear;
        attachment->storeAction = mtl::StoreAction::Store;
        attachment->clearColor = color;
        return attachment;
    }

    std::shared_ptr<mtl::Device> device;
    std::shared_ptr<mtl::CommandQueue> queue;
};

TEST_F(MetalLayerTest, EveryDescriptorClassIsFoundByNameAndMakesItsOwnType)
{
    const char* names[] = {"MTLDepthStencilDescriptor",
                           "MTLStencilDescriptor",
                           "MTLRenderPipelineDescriptor",
                           "MTLRenderPipelineColorAttachmentDescriptor",
                           "MTLRenderPassDescriptor",
                           "MTLRenderPassAttachmentDescriptor",
                           "MTLRenderPassColorAttachmentDescriptor",
                           "MTLRenderPassDepthAttachmentDescriptor",
                           "MTLRenderPassStencilAttachmentDescriptor",
                           "MTLSamplerDescriptor",
                           "MTLVertexDescriptor",
                           "MTLVertexAttributeDescriptor",
                           "MTLVertexBufferLayoutDescriptor",
                           "MTLTextureDescriptor"};
    for (const char* name : names)
    {
        const mtl::Class* cls = mtl::ClassNamed(name);
        ASSERT_NE(cls, nullptr) << name;
        EXPECT_STREQ(cls->name(), name);
        EXPECT_NE(cls->alloc_init(), nullptr) << name;
    }
    EXPECT_EQ(mtl::ClassNamed("MTLNoSuchDescriptor"), nullptr);
    EXPECT_NE(mtl::New<mtl::RenderPassDescriptor>(mtl::ClassNamed("MTLRenderPassDescriptor")),
              nullptr);
    EXPECT_EQ(mtl::New<mtl::RenderPassDescriptor>(mtl::ClassNamed("MTLTextureDescriptor")),
              nullptr);
}

TEST_F(MetalLayerTest, ClearLoadActionReadsBackInTheClearColourSingleAndResolved)
{
    struct Case
    {
        std::uint32_t samples;
        mtl::ClearColor color;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {1, {1.0, 0.0, 0.0, 1.0}, 0xFF0000FFu},
        {4, {0.0, 1.0, 0.0, 1.0}, 0xFF00FF00u},
    };
    for (const Case& c : cases)
    {
        auto target = MakeTexture(4, 4, c.samples);
        ASSERT_NE(target, nullptr);
        auto resolve = c.samples > 1 ? MakeTexture(4, 4) : nullptr;
        mtl::RenderPassDescriptor pass;
        pass.colorAttachments[0] = ClearAttachment(target, c.color);
        if (resolve != nullptr)
        {
            pass.colorAttachments[0]->storeAction = mtl::StoreAction::MultisampleResolve;
            pass.colorAttachments[0]->resolveTexture = resolve;
        }
        auto commandBuffer = queue->commandBuffer();
        auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(pass);
        ASSERT_NE(encoder, nullptr);
        encoder->endEncoding();
        commandBuffer->commit();
        commandBuffer->waitUntilCompleted();
        for (std::uint32_t texel : ReadBack(resolve != nullptr ? resolve : target))
            ASSERT_EQ(texel, c.expected) << c.samples << " samples";
    }
    EXPECT_TRUE(device->validationLog().empty());
}

TEST_F(MetalLayerTest, GeneratedMipLevelsTakeTheColourOfLevelZero)
{
    auto target = MakeTexture(4, 4, 1, 3);
    mtl::RenderPassDescriptor pass;
    pass.colorAttachments[0] = ClearAttachment(target, {0.0, 0.0, 1.0, 1.0});
    auto commandBuffer = queue->commandBuffer();
    commandBuffer->renderCommandEncoderWithDescriptor(pass)->endEncoding();
    auto blit = commandBuffer->blitCommandEncoder();
    blit->generateMipmapsForTexture(target);
    blit->endEncoding();
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
    EXPECT_EQ(ReadBack(target, 2), std::vector<std::uint32_t>{0xFFFF0000u});
    EXPECT_TRUE(device->validationLog().empty());
}

TEST_F(MetalLayerTest, CommandLogKeepsTypedRecordsInCallOrder)
{
    auto target = MakeTexture(8, 8);
    mtl::RenderPassDescriptor pass;
    pass.colorAttachments[1] = ClearAttachment(target, {0.0, 0.0, 0.0, 1.0});
    pass.colorAttachments[1]->loadAction = mtl::LoadAction::Load;
    pass.colorAttachments[1]->storeAction = mtl::StoreAction::DontCare;
    auto commandBuffer = queue->commandBuffer();
    auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(pass);
    encoder->setViewport({1.0, 2.0, 3.0, 4.0, 0.0, 1.0});
    encoder->setScissorRect({0, 1, 8, 7});
    encoder->endEncoding();
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();

    const auto log = device->commandLog();
    ASSERT_EQ(log.size(), 5u);
    const auto* begin = std::get_if<mtl::BeginRenderPassRecord>(&log[0]);
    ASSERT_NE(begin, nullptr);
    EXPECT_EQ(begin->commandBuffer, commandBuffer->objectID());
    EXPECT_EQ(begin->colorMask, 0b10u);
    EXPECT_EQ(begin->color[1].texture, target->objectID());
    EXPECT_EQ(begin->color[1].loadAction, mtl::LoadAction::Load);
    EXPECT_EQ(begin->color[1].storeAction, mtl::StoreAction::DontCare);
    EXPECT_FALSE(begin->hasDepth);
    EXPECT_EQ(std::get<mtl::SetViewportRecord>(log[1]).viewport,
              (mtl::Viewport{1.0, 2.0, 3.0, 4.0, 0.0, 1.0}));
    EXPECT_EQ(std::get<mtl::SetScissorRecord>(log[2]).rect, (mtl::ScissorRect{0, 1, 8, 7}));
    EXPECT_TRUE(std::get<mtl::EndEncodingRecord>(log[3]).render);
    EXPECT_EQ(std::get<mtl::CommitRecord>(log[4]).commandBuffer, commandBuffer->objectID());
    EXPECT_TRUE(device->validationLog().empty());
}

TEST_F(MetalLayerTest, InvalidUseIsReportedAndNotExecuted)
{
    struct Case
    {
        const char* what;
        std::function<void(MetalLayerTest&)> misuse;
        const char* message;
    };
    const Case cases[] = {
        {"scissor outside the pass",
         [](MetalLayerTest& t)
         {
             mtl::RenderPassDescriptor pass;
             pass.colorAttachments[0] = t.ClearAttachment(t.MakeTexture(4, 4), {});
             auto commandBuffer = t.queue->commandBuffer();
             auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(pass);
             encoder->setScissorRect({2, 0, 3, 4});
             encoder->endEncoding();
         },
         "setScissorRect"},
        {"use after endEncoding",
         [](MetalLayerTest& t)
         {
             mtl::RenderPassDescriptor pass;
             pass.colorAttachments[0] = t.ClearAttachment(t.MakeTexture(4, 4), {});
             auto commandBuffer = t.queue->commandBuffer();
             auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(pass);
             encoder->endEncoding();
             encoder->setViewport({0.0, 0.0, 4.0, 4.0, 0.0, 1.0});
         },
         "use after endEncoding"},
        {"draw without a pipeline",
         [](MetalLayerTest& t)
         {
             mtl::RenderPassDescriptor pass;
             pass.colorAttachments[0] = t.ClearAttachment(t.MakeTexture(4, 4), {});
             auto commandBuffer = t.queue->commandBuffer();
             auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(pass);
             encoder->drawPrimitives(3, 0, 3);
             encoder->endEncoding();
         },
         "no render pipeline state"},
        {"second encoder while one is open",
         [](MetalLayerTest& t)
         {
             auto commandBuffer = t.queue->commandBuffer();
             auto blit = commandBuffer->blitCommandEncoder();
             EXPECT_EQ(commandBuffer->blitCommandEncoder(), nullptr);
             blit->endEncoding();
         },
         "previous encoder has not ended"},
        {"invalid pixel format",
         [](MetalLayerTest& t)
         { EXPECT_EQ(t.MakeTexture(4, 4, 1, 1, mtl::PixelFormat::Invalid), nullptr); },
         "invalid pixel format"},
        {"attachment level beyond the texture",
         [](MetalLayerTest& t)
         {
             mtl::RenderPassDescriptor pass;
             pass.colorAttachments[0] = t.ClearAttachment(t.MakeTexture(4, 4), {});
             pass.colorAttachments[0]->level = 1;
             EXPECT_EQ(t.queue->commandBuffer()->renderCommandEncoderWithDescriptor(pass), nullptr);
         },
         "level 1 beyond"},
        {"copy region beyond the texture",
         [](MetalLayerTest& t)
         {
             auto commandBuffer = t.queue->commandBuffer();
             auto blit = commandBuffer->blitCommandEncoder();
             blit->copyFromTexture(t.MakeTexture(4, 4), 0, 0, 1, 0, 4, 4,
                                   t.device->newBufferWithLength(64, 0), 0, 16);
             blit->endEncoding();
         },
         "region outside the texture"},
        {"copy rows too short",
         [](MetalLayerTest& t)
         {
             auto commandBuffer = t.queue->commandBuffer();
             auto blit = commandBuffer->blitCommandEncoder();
             blit->copyFromTexture(t.MakeTexture(4, 4), 0, 0, 0, 0, 4, 4,
                                   t.device->newBufferWithLength(64, 0), 0, 12);
             blit->endEncoding();
         },
         "bytes per row 12"},
    };
    for (const Case& c : cases)
    {
        device->clearValidationLog();
        device->clearCommandLog();
        c.misuse(*this);
        const auto log = device->validationLog();
        ASSERT_EQ(log.size(), 1u) << c.what;
        EXPECT_NE(log[0].find(c.message), std::string::npos) << c.what << ": " << log[0];
        for (const auto& record : device->commandLog())
        {
            EXPECT_FALSE(std::holds_alternative<mtl::CopyTextureToBufferRecord>(record)) << c.what;
            EXPECT_FALSE(std::holds_alternative<mtl::SetScissorRecord>(record)) << c.what;
            EXPECT_FALSE(std::holds_alternative<mtl::SetViewportRecord>(record)) << c.what;
        }
    }
}

TEST_F(MetalLayerTest, HeldCompletionHandlersRunOnTheLayerThreadOnlyWhenReleased)
{
    std::atomic<int> completed{0};
    std::atomic<bool> onCallerThread{false};
    const auto caller = std::this_thread::get_id();
    device->holdCompletionHandlers(true);
    std::vector<std::shared_ptr<mtl::CommandBuffer>> buffers;
    for (int i = 0; i < 3; ++i)
    {
        auto commandBuffer = queue->commandBuffer();
        commandBuffer->addCompletedHandler(
            [&, i](mtl::CommandBuffer&)
            {
                completed = i + 1;
                if (std::this_thread::get_id() == caller)
                    onCallerThread = true;
            });
        commandBuffer->commit();
        buffers.push_back(commandBuffer);
    }
    for (auto& commandBuffer : buffers)
        commandBuffer->waitUntilCompleted();
    EXPECT_EQ(buffers.back()->status(), mtl::CommandBufferStatus::Completed);
    EXPECT_EQ(completed.load(), 0);
    EXPECT_EQ(device->heldCompletionCount(), 3u);
    device->releaseHeldCompletionHandlers();
    EXPECT_EQ(completed.load(), 3);
    EXPECT_FALSE(onCallerThread.load());
    EXPECT_EQ(device->heldCompletionCount(), 0u);
}
} // namespace
