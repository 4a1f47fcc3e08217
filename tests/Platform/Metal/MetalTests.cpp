// The framework layer on the system's Vulkan driver (lavapipe): pixels are
// read back from real images.
#include "Platform/Metal/Metal.h"
#include "tests/Support/MetalReadBack.h"

#include "MetalPrograms/Triangle.frag.h"
#include "MetalPrograms/Triangle.vert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

namespace
{
// Hands out one device for the whole run. The function-local static is created on the first call
// and kept, so state on the device, such as its logs and held handlers, carries over from test to
// test until the fixture resets it. A failed creation is kept as null too, and SetUp then reports
// it.
std::shared_ptr<mtl::Device> Device()
{
    static std::shared_ptr<mtl::Device> device = mtl::Device::CreateSystemDefaultDevice();
    return device;
}

// Fixture that gives a test the shared device with emptied logs and a queue of its own, plus
// helpers for the textures, passes and pipelines the tests vary. The members have to be public:
// the misuse cases reach them through a MetalLayerTest reference, which protected access would not
// allow from inside a derived test class.
class MetalLayerTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        device = Device();
        // A fatal failure in SetUp keeps the test body from running, so the tests use the device
        // without checking it again.
        ASSERT_NE(device, nullptr);
        // Several tests compare exact log sizes, which entries left by an earlier test would
        // upset.
        device->clearCommandLog();
        device->clearValidationLog();
        device->holdCompletionHandlers(false);
        queue = device->newCommandQueue();
    }
    void TearDown() override
    {
        // Holding is switched off before the release, so the shared device goes to the next test
        // neither holding handlers nor keeping old ones back.
        device->holdCompletionHandlers(false);
        device->releaseHeldCompletionHandlers();
    }

    // The texture type follows from the sample count: 1 gives a plain 2D texture, 4 a multisampled
    // one. The result is null when the device refuses the descriptor, as it does for an invalid
    // pixel format.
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

    // Returns the texels of one level row by row as 32-bit values, red in the lowest byte and
    // alpha in the highest: opaque red reads as 0xFF0000FF. For a multisampled target the tests
    // pass its resolve texture instead. The work goes through the fixture's device and queue, so a
    // test that inspects the command log takes its copy first.
    std::vector<std::uint32_t> ReadBack(const std::shared_ptr<mtl::Texture>& texture,
                                        std::uint32_t level = 0)
    {
        return ReadBackRGBA8(*device, *queue, texture, level);
    }

    // Describes an attachment that is cleared and then stored. Callers change the returned object
    // for their case, for example to resolve into a second texture or to load instead of clearing.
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

    // Runs the calls inside a pass that clears a fresh 4 x 4 target, then ends it.
    void InPass(const std::function<void(mtl::RenderCommandEncoder&)>& calls)
    {
        mtl::RenderPassDescriptor pass;
        pass.colorAttachments[0] = ClearAttachment(MakeTexture(4, 4), {});
        // This buffer is not committed, so the calls are judged while they are being encoded and
        // nothing is submitted for execution. The calls must leave the encoder open, because it is
        // ended here.
        auto commandBuffer = queue->commandBuffer();
        auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(pass);
        calls(*encoder);
        encoder->endEncoding();
    }

    // The library of a program text, made as the device does: the source
    // follows the stage tag and its separator.
    std::shared_ptr<mtl::Library> ProgramLibrary(std::string_view text,
                                                 std::shared_ptr<mtl::Error>* error = nullptr)
    {
        // The tag metal_vs or metal_fs plus its newline is nine characters, so the source starts
        // at offset 9. A text shorter than that would make substr throw.
        return device->newLibraryWithSource(text.substr(9), error);
    }

    // The built triangle programs with positions from buffer 1.
    std::shared_ptr<mtl::RenderPipelineState> TrianglePipeline(std::uint32_t samples)
    {
        mtl::RenderPipelineDescriptor descriptor;
        descriptor.vertexFunction =
            ProgramLibrary(kMetalProgram_Triangle_vert)->newFunctionWithName("xlatMtlMain");
        descriptor.fragmentFunction =
            ProgramLibrary(kMetalProgram_Triangle_frag)->newFunctionWithName("xlatMtlMain");
        descriptor.colorAttachments[0] = mtl::New<mtl::RenderPipelineColorAttachmentDescriptor>(
            mtl::ClassNamed("MTLRenderPipelineColorAttachmentDescriptor"));
        descriptor.colorAttachments[0]->pixelFormat = mtl::PixelFormat::RGBA8Unorm;
        // This has to equal the sample count of the pass the pipeline is used in; otherwise the
        // draw is reported and not executed.
        descriptor.sampleCount = samples;
        auto vertex = mtl::New<mtl::VertexDescriptor>(mtl::ClassNamed("MTLVertexDescriptor"));
        vertex->attributes[0] = mtl::New<mtl::VertexAttributeDescriptor>(
            mtl::ClassNamed("MTLVertexAttributeDescriptor"));
        // Two floats take 8 bytes, which is the stride set below, so the buffer holds tightly
        // packed x, y pairs. Attribute 0 names buffer index 1 and layouts[1] describes that index,
        // so these change together with the index that callers give to setVertexBuffer.
        vertex->attributes[0]->format = mtl::VertexFormat::Float2;
        vertex->attributes[0]->bufferIndex = 1;
        vertex->layouts[1] = mtl::New<mtl::VertexBufferLayoutDescriptor>(
            mtl::ClassNamed("MTLVertexBufferLayoutDescriptor"));
        vertex->layouts[1]->stride = 8;
        descriptor.vertexDescriptor = vertex;
        std::shared_ptr<mtl::Error> error;
        auto pipeline = device->newRenderPipelineStateWithDescriptor(descriptor, &error);
        // The message after the macro is evaluated only when the check fails, so a null error is
        // not dereferenced on success.
        EXPECT_EQ(error, nullptr) << error->localizedFailureReason();
        return pipeline;
    }

    // The upper left half of the target, in clip space (y up).
    std::shared_ptr<mtl::Buffer> UpperLeftTriangle()
    {
        // Three x, y pairs: top left, top right, bottom left. In that order they run clockwise on
        // the target, which the culling cases depend on. Six floats make 24 bytes, three vertices
        // at the pipeline's stride of 8.
        const float corners[] = {-1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f};
        return device->newBufferWithBytes(corners, sizeof corners, 0);
    }

    // The device is the same object in each test, while the queue is made anew by SetUp.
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
        // Comparing the name as well catches a lookup that returns some other class.
        EXPECT_STREQ(cls->name(), name);
        EXPECT_NE(cls->alloc_init(), nullptr) << name;
    }
    // An unknown name gives null and not a fallback class.
    EXPECT_EQ(mtl::ClassNamed("MTLNoSuchDescriptor"), nullptr);
    EXPECT_NE(mtl::New<mtl::RenderPassDescriptor>(mtl::ClassNamed("MTLRenderPassDescriptor")),
              nullptr);
    // The class exists but makes a texture descriptor, so New has to notice that the type asked
    // for differs and return null instead of a wrongly typed object.
    EXPECT_EQ(mtl::New<mtl::RenderPassDescriptor>(mtl::ClassNamed("MTLTextureDescriptor")),
              nullptr);
}

// The passes here hold no draws, so the colour that is read back can come only from the load
// action. The second case adds the multisample path, where the cleared samples are resolved into a
// plain texture first.
TEST_F(MetalLayerTest, ClearLoadActionReadsBackInTheClearColourSingleAndResolved)
{
    struct Case
    {
        std::uint32_t samples;
        mtl::ClearColor color;
        std::uint32_t expected;
    };
    // The expected values pack the channels with red lowest: green {0, 1, 0, 1} has 255 in the
    // second byte and in the alpha byte, which gives 0xFF00FF00.
    const Case cases[] = {
        {1, {1.0, 0.0, 0.0, 1.0}, 0xFF0000FFu},
        {4, {0.0, 1.0, 0.0, 1.0}, 0xFF00FF00u},
    };
    for (const Case& c : cases)
    {
        auto target = MakeTexture(4, 4, c.samples);
        ASSERT_NE(target, nullptr);
        // A multisampled image can't be copied straight to a buffer, so the 4-sample case needs a
        // single-sample texture to read from.
        auto resolve = c.samples > 1 ? MakeTexture(4, 4) : nullptr;
        mtl::RenderPassDescriptor pass;
        pass.colorAttachments[0] = ClearAttachment(target, c.color);
        if (resolve != nullptr)
        {
            // Replaces the Store action that ClearAttachment set, since the resolve happens as the
            // pass ends.
            pass.colorAttachments[0]->storeAction = mtl::StoreAction::MultisampleResolve;
            pass.colorAttachments[0]->resolveTexture = resolve;
        }
        auto commandBuffer = queue->commandBuffer();
        auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(pass);
        ASSERT_NE(encoder, nullptr);
        encoder->endEncoding();
        commandBuffer->commit();
        // The texels are read only after the GPU has finished the pass.
        commandBuffer->waitUntilCompleted();
        for (std::uint32_t texel : ReadBack(resolve != nullptr ? resolve : target))
            ASSERT_EQ(texel, c.expected) << c.samples << " samples";
    }
    // Both cases add to the same log, so this covers the whole loop.
    EXPECT_TRUE(device->validationLog().empty());
}

TEST_F(MetalLayerTest, GeneratedMipLevelsTakeTheColourOfLevelZero)
{
    // Three levels of a 4 x 4 texture measure 4, 2 and 1, so level 2 is a single texel. This is
    // why the read-back below is compared with a vector of one element.
    auto target = MakeTexture(4, 4, 1, 3);
    mtl::RenderPassDescriptor pass;
    pass.colorAttachments[0] = ClearAttachment(target, {0.0, 0.0, 1.0, 1.0});
    auto commandBuffer = queue->commandBuffer();
    // The render encoder is ended at once, because a command buffer accepts no second encoder
    // while one is open. The clear comes before the blit in the same buffer, so level 0 has its
    // colour when the smaller levels are made from it.
    commandBuffer->renderCommandEncoderWithDescriptor(pass)->endEncoding();
    auto blit = commandBuffer->blitCommandEncoder();
    blit->generateMipmapsForTexture(target);
    blit->endEncoding();
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
    EXPECT_EQ(ReadBack(target, 2), std::vector<std::uint32_t>{0xFFFF0000u});
    EXPECT_TRUE(device->validationLog().empty());
}

// Checks the log that other tests rely on: one record per call, in order, with the arguments as
// they were given. The pass uses attachment 1 and actions other than the helper's, so that
// recorded defaults can't pass for the real values.
TEST_F(MetalLayerTest, CommandLogKeepsTypedRecordsInCallOrder)
{
    auto target = MakeTexture(8, 8);
    mtl::RenderPassDescriptor pass;
    // Slot 0 stays empty, so the colour mask has bit 1 alone set: 0b10.
    pass.colorAttachments[1] = ClearAttachment(target, {0.0, 0.0, 0.0, 1.0});
    pass.colorAttachments[1]->loadAction = mtl::LoadAction::Load;
    pass.colorAttachments[1]->storeAction = mtl::StoreAction::DontCare;
    auto commandBuffer = queue->commandBuffer();
    auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(pass);
    encoder->setViewport({1.0, 2.0, 3.0, 4.0, 0.0, 1.0});
    // Starting at y 1 with height 7, the rectangle ends at 8, exactly on the target's edge, and is
    // still accepted.
    encoder->setScissorRect({0, 1, 8, 7});
    encoder->endEncoding();
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();

    const auto log = device->commandLog();
    // Begin, viewport, scissor, end and commit make five records; waiting for completion adds
    // none.
    ASSERT_EQ(log.size(), 5u);
    // get_if gives null for another record type, so a wrong first record fails the assertion
    // below; the later std::get calls would throw instead.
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

// Each case makes one mistake and expects exactly one validation message, with the refused command
// absent from the command log. The rest of a case is kept valid so that no second message appears.
TEST_F(MetalLayerTest, InvalidUseIsReportedAndNotExecuted)
{
    struct Case
    {
        const char* what;
        // Takes the fixture as a parameter, so the table entries need no captures of their own.
        std::function<void(MetalLayerTest&)> misuse;
        const char* message;
    };
    const Case cases[] = {
        {"scissor outside the pass",
         [](MetalLayerTest& t) {
             t.InPass(
                 [](mtl::RenderCommandEncoder& encoder) {
                     // x 2 plus width 3 reaches 5, past the target's width of 4, while the height
                     // of 4 just fits.
                     encoder.setScissorRect({2, 0, 3, 4});
                 });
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
             // The viewport itself fits the 4 x 4 target, so the ended encoder is the only thing
             // wrong.
             encoder->setViewport({0.0, 0.0, 4.0, 4.0, 0.0, 1.0});
         },
         "use after endEncoding"},
        {"draw without a pipeline",
         [](MetalLayerTest& t)
         {
             t.InPass([](mtl::RenderCommandEncoder& encoder)
                      { encoder.drawPrimitives(mtl::PrimitiveType::Triangle, 0, 3); });
         },
         "no render pipeline state"},
        {"draw into a pass of another sample count",
         [](MetalLayerTest& t)
         {
             t.InPass(
                 [&t](mtl::RenderCommandEncoder& encoder)
                 {
                     // InPass makes a target with one sample, so a pipeline built for four doesn't
                     // match it. The vertex buffer is still bound, to leave no second reason for a
                     // report.
                     encoder.setRenderPipelineState(t.TrianglePipeline(4));
                     encoder.setVertexBuffer(t.UpperLeftTriangle(), 0, 1);
                     encoder.drawPrimitives(mtl::PrimitiveType::Triangle, 0, 3);
                 });
         },
         "differ from the pass"},
        {"draw without the vertex buffer the pipeline reads",
         [](MetalLayerTest& t)
         {
             t.InPass(
                 [&t](mtl::RenderCommandEncoder& encoder)
                 {
                     encoder.setRenderPipelineState(t.TrianglePipeline(1));
                     // The buffer goes to index 2, but the pipeline's layout reads index 1, which
                     // stays unbound.
                     encoder.setVertexBuffer(t.UpperLeftTriangle(), 0, 2);
                     encoder.drawPrimitives(mtl::PrimitiveType::Triangle, 0, 3);
                 });
         },
         "no vertex buffer at index 1"},
        {"second encoder while one is open",
         [](MetalLayerTest& t)
         {
             auto commandBuffer = t.queue->commandBuffer();
             auto blit = commandBuffer->blitCommandEncoder();
             // The refused call returns null and leaves the first encoder usable, so that one can
             // still be ended.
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
             // The texture has one level, so 0 is the only valid index. The whole pass is refused
             // and no encoder is returned.
             pass.colorAttachments[0]->level = 1;
             EXPECT_EQ(t.queue->commandBuffer()->renderCommandEncoderWithDescriptor(pass), nullptr);
         },
         "level 1 beyond"},
        {"copy region beyond the texture",
         [](MetalLayerTest& t)
         {
             auto commandBuffer = t.queue->commandBuffer();
             auto blit = commandBuffer->blitCommandEncoder();
             // x 1 plus width 4 reaches 5, past the texture's width of 4. The buffer is large
             // enough, as 4 rows of 16 bytes make 64, so the region is the only mistake.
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
             // A row of 4 texels at 4 bytes each needs 16 bytes, and 12 are given. The region and
             // the buffer size are valid here.
             blit->copyFromTexture(t.MakeTexture(4, 4), 0, 0, 0, 0, 4, 4,
                                   t.device->newBufferWithLength(64, 0), 0, 12);
             blit->endEncoding();
         },
         "bytes per row 12"},
    };
    for (const Case& c : cases)
    {
        // Both logs are emptied for each case, so the count of one message belongs to this misuse
        // alone.
        device->clearValidationLog();
        device->clearCommandLog();
        c.misuse(*this);
        const auto log = device->validationLog();
        ASSERT_EQ(log.size(), 1u) << c.what;
        EXPECT_NE(log[0].find(c.message), std::string::npos) << c.what << ": " << log[0];
        // Valid calls around the mistake, such as binding a pipeline, may still be recorded. The
        // loop therefore looks for the kinds of command that the cases misuse and does not expect
        // an empty log.
        for (const auto& record : device->commandLog())
        {
            EXPECT_FALSE(std::holds_alternative<mtl::CopyTextureToBufferRecord>(record)) << c.what;
            EXPECT_FALSE(std::holds_alternative<mtl::SetScissorRecord>(record)) << c.what;
            EXPECT_FALSE(std::holds_alternative<mtl::SetViewportRecord>(record)) << c.what;
            EXPECT_FALSE(std::holds_alternative<mtl::DrawPrimitivesRecord>(record)) << c.what;
        }
    }
}

// Takes the two programs made at build time through the library path and checks that the text is
// kept unchanged, that the one function is found by name and that its stage is right.
TEST_F(MetalLayerTest, LibraryFromABuiltProgramKeepsItsTextAndRunsItsFunctions)
{
    struct Case
    {
        std::string_view text;
        const char* tag;
        const char* metalEntry;
        mtl::FunctionType type;
    };
    const Case cases[] = {
        {kMetalProgram_Triangle_vert, "metal_vs\n", "vertex xlatMtlMain_out xlatMtlMain(",
         mtl::FunctionType::Vertex},
        {kMetalProgram_Triangle_frag, "metal_fs\n", "fragment xlatMtlMain_out xlatMtlMain(",
         mtl::FunctionType::Fragment},
    };
    for (const Case& c : cases)
    {
        // The build step made the tag, the Metal source and the section.
        EXPECT_EQ(c.text.substr(0, 9), c.tag);
        EXPECT_NE(c.text.find(c.metalEntry), std::string_view::npos) << c.tag;
        EXPECT_NE(c.text.find(mtl::kSpirvSectionBegin), std::string_view::npos) << c.tag;

        std::shared_ptr<mtl::Error> error;
        auto library = ProgramLibrary(c.text, &error);
        ASSERT_NE(library, nullptr) << c.tag;
        EXPECT_EQ(error, nullptr) << c.tag;
        // The library returns the complete text after the tag, so the SPIR-V section remains part
        // of the source.
        EXPECT_EQ(library->source(), c.text.substr(9));
        EXPECT_EQ(library->functionNames(), std::vector<std::string>{"xlatMtlMain"});
        auto function = library->newFunctionWithName("xlatMtlMain");
        ASSERT_NE(function, nullptr) << c.tag;
        EXPECT_EQ(function->name(), "xlatMtlMain");
        EXPECT_EQ(function->functionType(), c.type);
        // A name that the library does not list gives null.
        EXPECT_EQ(library->newFunctionWithName("main"), nullptr) << c.tag;
    }
}

// Starts from a built program and damages its SPIR-V section in a different way per case. Creating
// the library must fail with an error whose reason names the damage.
TEST_F(MetalLayerTest, TextsWithoutAUsableSpirvSectionFailAsCompileErrors)
{
    const std::string_view built = kMetalProgram_Triangle_vert.substr(9);
    // Everything before the section marker is the Metal source alone, a text that the layer can't
    // turn into a library by itself.
    const std::string source(built.substr(0, built.find(mtl::kSpirvSectionBegin)));
    const std::string section(mtl::kSpirvSectionBegin);
    const std::string end(mtl::kSpirvSectionEnd);
    struct Case
    {
        std::string text;
        const char* reason;
    };
    // A SPIR-V module opens with five words, the first being the magic number 07230203. The cases
    // in order: no section, empty text, missing end marker, a digit that is not hexadecimal, nine
    // hex digits where 32 bits hold eight, the magic number with its bytes reversed, an
    // instruction cut short, and a bare header. In 0004000f the upper half gives a length of four
    // words and the lower half the opcode for an entry point, yet the text stops after that one
    // word.
    const Case cases[] = {
        {source, "compiles no Metal source"},
        {"", "compiles no Metal source"},
        {source + section + "\n07230203 00010000\n", "not closed"},
        {source + section + "\n07230203 0001000g\n" + end, "'0001000g' is not a 32-bit"},
        {source + section + "\n123456789\n" + end, "'123456789' is not a 32-bit"},
        {source + section + "\n03022307 00010000 0 0 0\n" + end, "no SPIR-V module"},
        {source + section + "\n07230203 00010000 0 1 0 0004000f\n" + end, "truncated"},
        {source + section + "\n07230203 00010000 0 1 0\n" + end, "no entry point"},
    };
    for (const Case& c : cases)
    {
        // Declared inside the loop, so an error from the previous case can't satisfy the check.
        std::shared_ptr<mtl::Error> error;
        EXPECT_EQ(device->newLibraryWithSource(c.text, &error), nullptr) << c.reason;
        ASSERT_NE(error, nullptr) << c.reason;
        // The description is the same for these refusals; what went wrong is in the failure
        // reason.
        EXPECT_EQ(error->localizedDescription(), "Compilation failed");
        EXPECT_NE(error->localizedFailureReason().find(c.reason), std::string::npos)
            << error->localizedFailureReason();
    }
    // Two modules defining one function name.
    std::string twice(kMetalProgram_Triangle_vert.substr(9));
    // Appends the text from the section marker onward, so two complete sections follow the one
    // source and both define xlatMtlMain.
    twice += twice.substr(twice.find(section));
    std::shared_ptr<mtl::Error> error;
    EXPECT_EQ(device->newLibraryWithSource(twice, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(error->localizedFailureReason().find("defined twice"), std::string::npos);
}

// Draws the same triangle with one and with four samples and checks both the command records and
// the pixels. The pipeline, the target and the resolve texture all follow the sample count of the
// round.
TEST_F(MetalLayerTest, PipelineFromBuiltFunctionsDrawsATriangleThatReadsBack)
{
    // The triangle reads as full red and blue without green and the clear colour as full green, so
    // the two differ in each colour channel.
    constexpr std::uint32_t kTriangle = 0xFFFF00FFu, kClear = 0xFF00FF00u;
    for (const std::uint32_t samples : {1u, 4u})
    {
        // Without this the records of the first round would count towards the second, and the size
        // check below would fail.
        device->clearCommandLog();
        auto target = MakeTexture(4, 4, samples);
        auto resolve = samples > 1 ? MakeTexture(4, 4) : nullptr;
        mtl::RenderPassDescriptor pass;
        pass.colorAttachments[0] = ClearAttachment(target, {0.0, 1.0, 0.0, 1.0});
        if (resolve != nullptr)
        {
            pass.colorAttachments[0]->storeAction = mtl::StoreAction::MultisampleResolve;
            pass.colorAttachments[0]->resolveTexture = resolve;
        }
        auto pipeline = TrianglePipeline(samples);
        ASSERT_NE(pipeline, nullptr);
        auto commandBuffer = queue->commandBuffer();
        auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(pass);
        encoder->setRenderPipelineState(pipeline);
        encoder->setVertexBuffer(UpperLeftTriangle(), 0, 1);
        encoder->drawPrimitives(mtl::PrimitiveType::Triangle, 0, 3);
        encoder->endEncoding();
        commandBuffer->commit();
        commandBuffer->waitUntilCompleted();

        // Begin, pipeline, buffer, draw, end, commit.
        const auto log = device->commandLog();
        ASSERT_EQ(log.size(), 6u);
        EXPECT_EQ(std::get<mtl::SetRenderPipelineStateRecord>(log[1]).pipeline,
                  pipeline->objectID());
        EXPECT_EQ(std::get<mtl::SetVertexBufferRecord>(log[2]).index, 1u);
        const auto& draw = std::get<mtl::DrawPrimitivesRecord>(log[3]);
        EXPECT_EQ(draw.primitiveType, mtl::PrimitiveType::Triangle);
        EXPECT_EQ(draw.vertexCount, 3u);

        // Row 0 is the top: the triangle covers the upper left, away from
        // its diagonal edge.
        const auto texels = ReadBack(resolve != nullptr ? resolve : target);
        // Texels are stored row by row, four to a row, so (2, 3) is element 14. The diagonal edge
        // runs where x + y = 4 in texel units: (2, 0) ends at corner (3, 1) and is fully covered,
        // while (2, 3) starts at 5 and is fully outside. Texels such as (3, 0) are cut by the edge
        // and are left unchecked.
        const auto at = [&](int x, int y) { return texels[y * 4 + x]; };
        EXPECT_EQ(at(0, 0), kTriangle) << samples;
        EXPECT_EQ(at(2, 0), kTriangle) << samples;
        EXPECT_EQ(at(0, 2), kTriangle) << samples;
        EXPECT_EQ(at(2, 3), kClear) << samples;
        EXPECT_EQ(at(3, 3), kClear) << samples;
    }
    EXPECT_TRUE(device->validationLog().empty());
}

// Draws one triangle under several blend, cull, winding and index settings, then checks
// depth-stencil states and a fill mode that the layer reports. The validation log has to stay
// empty up to the depth-stencil part, after which its messages are counted.
TEST_F(MetalLayerTest, BlendFactorsCullingAndIndexedDrawsAreExecuted)
{
    // kAdded is the sum of the other two: red and blue from the triangle plus green from the clear
    // give white.
    constexpr std::uint32_t kTriangle = 0xFFFF00FFu, kClear = 0xFF00FF00u, kAdded = 0xFFFFFFFFu;
    auto plain = TrianglePipeline(1);
    // The same pipeline as TrianglePipeline(1) but with blending on; its parts are made directly
    // and not looked up by class name.
    mtl::RenderPipelineDescriptor descriptor;
    descriptor.vertexFunction =
        ProgramLibrary(kMetalProgram_Triangle_vert)->newFunctionWithName("xlatMtlMain");
    descriptor.fragmentFunction =
        ProgramLibrary(kMetalProgram_Triangle_frag)->newFunctionWithName("xlatMtlMain");
    descriptor.colorAttachments[0] = std::make_shared<mtl::RenderPipelineColorAttachmentDescriptor>();
    descriptor.colorAttachments[0]->pixelFormat = mtl::PixelFormat::RGBA8Unorm;
    descriptor.colorAttachments[0]->blendingEnabled = true;
    // One x source + one x destination.
    descriptor.colorAttachments[0]->destinationRGBBlendFactor = 1;
    // Alpha adds up to 1 + 1 = 2, which the RGBA8Unorm target clamps to 1.
    descriptor.colorAttachments[0]->destinationAlphaBlendFactor = 1;
    descriptor.vertexDescriptor = std::make_shared<mtl::VertexDescriptor>();
    descriptor.vertexDescriptor->attributes[0] = std::make_shared<mtl::VertexAttributeDescriptor>();
    descriptor.vertexDescriptor->attributes[0]->format = mtl::VertexFormat::Float2;
    descriptor.vertexDescriptor->attributes[0]->bufferIndex = 1;
    descriptor.vertexDescriptor->layouts[1] = std::make_shared<mtl::VertexBufferLayoutDescriptor>();
    descriptor.vertexDescriptor->layouts[1]->stride = 8;
    std::shared_ptr<mtl::Error> error;
    auto additive = device->newRenderPipelineStateWithDescriptor(descriptor, &error);
    ASSERT_NE(additive, nullptr) << error->localizedFailureReason();
    // The indices are 16 bits wide, matching the index type 0 given to the indexed draw. They
    // repeat the plain vertex order, so both kinds of draw cover the same texels.
    const std::uint16_t indices[3] = {0, 1, 2};
    auto indexBuffer = device->newBufferWithBytes(indices, sizeof indices, 0);

    struct Case
    {
        bool blend;
        // Cull 1 drops front faces and 2 back faces; winding 0 takes clockwise as the front and 1
        // counter-clockwise. The clockwise triangle is thus a front face with winding 0, kept by
        // cull 2 and dropped by cull 1, and with winding 1 the results swap.
        std::uint32_t cull, winding;
        bool indexed;
        std::uint32_t inside;
    };
    // The upper-left triangle runs clockwise on the target.
    for (const Case& c : {Case{false, 2, 0, false, kTriangle}, Case{false, 1, 0, false, kClear},
                          Case{false, 1, 1, true, kTriangle}, Case{false, 2, 1, true, kClear},
                          Case{true, 0, 0, true, kAdded}})
    {
        auto target = MakeTexture(4, 4);
        mtl::RenderPassDescriptor pass;
        pass.colorAttachments[0] = ClearAttachment(target, {0.0, 1.0, 0.0, 1.0});
        auto commandBuffer = queue->commandBuffer();
        auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(pass);
        encoder->setRenderPipelineState(c.blend ? additive : plain);
        encoder->setCullMode(c.cull);
        encoder->setFrontFacingWinding(c.winding);
        encoder->setVertexBuffer(UpperLeftTriangle(), 0, 1);
        if (c.indexed)
            encoder->drawIndexedPrimitives(mtl::PrimitiveType::Triangle, 3, 0, indexBuffer, 0);
        else
            encoder->drawPrimitives(mtl::PrimitiveType::Triangle, 0, 3);
        encoder->endEncoding();
        commandBuffer->commit();
        commandBuffer->waitUntilCompleted();
        const auto texels = ReadBack(target);
        // Texel 0 is the upper left corner, inside the triangle, so it shows whether the draw was
        // kept, culled or blended.
        EXPECT_EQ(texels[0], c.inside) << c.cull << " " << c.winding << " " << c.blend;
        // Texel 15 is the lower right corner, outside the triangle, and keeps the clear colour in
        // each case.
        EXPECT_EQ(texels[15], kClear);
    }
    EXPECT_TRUE(device->validationLog().empty());

    // Depth-stencil states keep the faces they are given.
    mtl::DepthStencilDescriptor depth;
    depth.depthCompareFunction = 1;
    depth.depthWriteEnabled = true;
    // Only the back face is set, so the front face must come back null and not as a copy of the
    // back one.
    depth.backFaceStencil = std::make_shared<mtl::StencilDescriptor>();
    depth.backFaceStencil->stencilCompareFunction = 2;
    auto state = device->newDepthStencilStateWithDescriptor(depth);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->frontFaceStencil(), nullptr);
    ASSERT_NE(state->backFaceStencil(), nullptr);
    EXPECT_EQ(state->backFaceStencil()->stencilCompareFunction, 2u);
    // 9 is past the last compare function, so no state is made and one message is logged.
    depth.depthCompareFunction = 9;
    EXPECT_EQ(device->newDepthStencilStateWithDescriptor(depth), nullptr);
    EXPECT_EQ(device->validationLog().size(), 1u);
    // The size check at the end counts from here, so the message from the refused depth state has
    // to go first.
    device->clearValidationLog();
    // Lines are not drawn by this layer: reported.
    InPass(
        [&](mtl::RenderCommandEncoder& encoder)
        {
            encoder.setRenderPipelineState(plain);
            encoder.setVertexBuffer(UpperLeftTriangle(), 0, 1);
            // Pipeline and vertex buffer are both bound, which leaves the fill mode as the only
            // cause of a report. The mode and the draw together must produce a single message.
            encoder.setTriangleFillMode(1);
            encoder.drawPrimitives(mtl::PrimitiveType::Triangle, 0, 3);
        });
    EXPECT_EQ(device->validationLog().size(), 1u);
}

// Each case has one fault in an otherwise usable pair of functions, and the error's reason must
// name it. A fragment function in the vertex slot is reported in the same words as a missing one.
TEST_F(MetalLayerTest, PipelineDescriptorsTheFrameworkRejectsReportAnError)
{
    auto vertex = ProgramLibrary(kMetalProgram_Triangle_vert)->newFunctionWithName("xlatMtlMain");
    auto fragment = ProgramLibrary(kMetalProgram_Triangle_frag)->newFunctionWithName("xlatMtlMain");
    struct Case
    {
        std::shared_ptr<mtl::Function> vertex, fragment;
        std::uint32_t samples;
        const char* reason;
    };
    const Case cases[] = {
        {nullptr, fragment, 1, "vertex function is required"},
        {fragment, fragment, 1, "vertex function is required"},
        {vertex, vertex, 1, "not a fragment function"},
        {vertex, fragment, 3, "sample count 3"},
    };
    for (const Case& c : cases)
    {
        // No colour attachment or vertex layout is set, so the reason has to come from the
        // functions or the sample count.
        mtl::RenderPipelineDescriptor descriptor;
        descriptor.vertexFunction = c.vertex;
        descriptor.fragmentFunction = c.fragment;
        descriptor.sampleCount = c.samples;
        std::shared_ptr<mtl::Error> error;
        EXPECT_EQ(device->newRenderPipelineStateWithDescriptor(descriptor, &error), nullptr)
            << c.reason;
        ASSERT_NE(error, nullptr) << c.reason;
        EXPECT_NE(error->localizedFailureReason().find(c.reason), std::string::npos)
            << error->localizedFailureReason();
    }
}

// Shows that a finished command buffer and its completion handler are separate events: with
// holding on, the buffers complete while their handlers wait until the test releases them, and
// then they run on another thread.
TEST_F(MetalLayerTest, HeldCompletionHandlersRunOnTheLayerThreadOnlyWhenReleased)
{
    // Atomic because the handlers write these from another thread while the test reads them.
    std::atomic<int> completed{0};
    std::atomic<bool> onCallerThread{false};
    const auto caller = std::this_thread::get_id();
    // Holding has to be on before the first commit, or a fast buffer could run its handler at
    // once.
    device->holdCompletionHandlers(true);
    std::vector<std::shared_ptr<mtl::CommandBuffer>> buffers;
    for (int i = 0; i < 3; ++i)
    {
        auto commandBuffer = queue->commandBuffer();
        // The handlers refer to locals of this test, so they must have run before it returns. The
        // loop counter is captured by value, since it is gone by the time they run.
        commandBuffer->addCompletedHandler(
            [&, i](mtl::CommandBuffer&)
            {
                // Stores the handler's own number and does not count, so a final 3 means that the
                // third handler ran last, in commit order.
                completed = i + 1;
                if (std::this_thread::get_id() == caller)
                    onCallerThread = true;
            });
        commandBuffer->commit();
        buffers.push_back(commandBuffer);
    }
    // Waiting must not depend on the handlers, since they are still held and the wait would
    // otherwise not end.
    for (auto& commandBuffer : buffers)
        commandBuffer->waitUntilCompleted();
    EXPECT_EQ(buffers.back()->status(), mtl::CommandBufferStatus::Completed);
    EXPECT_EQ(completed.load(), 0);
    EXPECT_EQ(device->heldCompletionCount(), 3u);
    device->releaseHeldCompletionHandlers();
    // Read straight after the release with no further wait, so releasing must not return until the
    // handlers have run.
    EXPECT_EQ(completed.load(), 3);
    EXPECT_FALSE(onCallerThread.load());
    EXPECT_EQ(device->heldCompletionCount(), 0u);
}
} // namespace
