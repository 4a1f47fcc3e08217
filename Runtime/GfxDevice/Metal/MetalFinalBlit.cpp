/*
 * Draws a source texture over a target with a full-screen quad, in a render pass of its own.
 * Prepare builds the shader functions, quad buffers and vertex descriptor on its first call, then
 * makes a pipeline when the target's pixel format differs from that of the remembered target. Blit
 * works from the pipeline and target that Prepare left in the members, so Prepare has to come
 * first. GetSource supplies the program text, which is both compiled and printed along with a
 * compile error.
 */
#include "Runtime/GfxDevice/Metal/MetalFinalBlit.h"

#include "MetalPrograms/FinalBlit.frag.h"
#include "MetalPrograms/FinalBlit.vert.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/Metal/TexturesMetal.h"

#include <algorithm>
#include <string>

namespace
{
constexpr std::string_view kMetalSource = R"metal(#include <metal_stdlib>
using namespace metal;
struct AppData
{
    float4 in_pos [[attribute(0)]];
};
struct VProgOutput
{
    float4 out_pos [[position]];
    float2 texcoord;
};
struct FShaderOutput
{
    half4 frag_data [[color(0)]];
};
vertex VProgOutput vprog(AppData input [[stage_in]])
{
    VProgOutput out;
    out.out_pos = float4(input.in_pos.x, input.in_pos.y, 0.0, 1.0);
    out.texcoord = input.in_pos.zw;
    return out;
}
constexpr sampler blit_tex_sampler(address::clamp_to_edge, filter::linear);
fragment FShaderOutput fshader(VProgOutput input [[stage_in]], texture2d<half> tex [[texture(0)]])
{
    FShaderOutput out = {tex.sample(blit_tex_sampler, input.texcoord)};
    return out;
}
)metal";

// x, y, u, v of the four corners; two triangles.
constexpr float kQuad[16] = {-1.0f, 1.0f,  0.0f, 0.0f, -1.0f, -1.0f, 0.0f, 1.0f,
                             1.0f,  -1.0f, 1.0f, 1.0f, 1.0f,  1.0f,  1.0f, 0.0f};
// Corners 0, 1, 2 form the lower-left triangle (top left, bottom left, bottom right) and 2, 3, 0
// the upper-right one.
constexpr std::uint16_t kQuadIndices[6] = {0, 1, 2, 2, 3, 0};

// The SPIR-V section of a built program text.
std::string_view SpirvOf(std::string_view text)
{
    // The view starts at the marker itself and points into the given text. Without a marker it is
    // empty, and GetSource then appends nothing for that program.
    const std::size_t at = text.find(mtl::kSpirvSectionBegin);
    return at != std::string_view::npos ? text.substr(at) : std::string_view();
}
} // namespace

// The text is joined on the first call and kept in a static string, so the returned view stays
// valid after the call.
std::string_view MetalFinalBlit::GetSource()
{
    // The framework source, then the SPIR-V its twin programs were built to
    // (the layer runs those).
    static const std::string source = []
    {
        std::string text;
        for (std::string_view part : {kMetalSource, SpirvOf(kMetalProgram_FinalBlit_vert),
                                      SpirvOf(kMetalProgram_FinalBlit_frag)})
            text.append(part.data(), part.size());
        return text;
    }();
    return source;
}

bool MetalFinalBlit::Prepare(GfxDeviceMetal& device, RenderSurfaceBase* target)
{
    mtl::Device& framework = *device.GetMetalDevice();
    if (!m_Made)
    {
        // Set before compiling, so a failed compile is not repeated: later calls go straight to
        // the check of m_VertexFunction and return false.
        m_Made = true;
        std::shared_ptr<mtl::Error> error;
        std::shared_ptr<mtl::Library> library = framework.newLibraryWithSource(GetSource(), &error);
        if (error != nullptr)
            PrintMetalCompileError(*error, GetSource());
        if (library != nullptr)
        {
            m_VertexFunction = library->newFunctionWithName("vprog");
            m_FragmentFunction = library->newFunctionWithName("fshader");
        }
        m_Vertices = framework.newBufferWithBytes(kQuad, sizeof(kQuad), 0);
        m_Indices = framework.newBufferWithBytes(kQuadIndices, sizeof(kQuadIndices), 0);
        m_VertexDescriptor =
            mtl::New<mtl::VertexDescriptor>(mtl::ClassNamed("MTLVertexDescriptor"));
        auto attribute = mtl::New<mtl::VertexAttributeDescriptor>(
            mtl::ClassNamed("MTLVertexAttributeDescriptor"));
        // One attribute carries x, y, u and v together: four floats of 4 bytes give the stride of
        // 16 set below. Buffer index 0 is the slot in which Blit binds m_Vertices.
        attribute->format = mtl::VertexFormat::Float4;
        attribute->offset = 0;
        attribute->bufferIndex = 0;
        m_VertexDescriptor->attributes[0] = attribute;
        auto layout = mtl::New<mtl::VertexBufferLayoutDescriptor>(
            mtl::ClassNamed("MTLVertexBufferLayoutDescriptor"));
        layout->stride = 16;
        layout->stepFunction = mtl::VertexStepFunction::PerVertex;
        layout->stepRate = 1;
        m_VertexDescriptor->layouts[0] = layout;
    }
    if (m_VertexFunction == nullptr)
        return false;
    const RenderSurfaceMetal* surface = AsMetalSurface(target);
    const std::shared_ptr<mtl::Texture> texture = surface != nullptr ? surface->texture : nullptr;
    // Without a target texture the call still succeeds and leaves the remembered target and
    // pipeline as they were.
    if (texture == nullptr)
        return true;
    // A pipeline is tied to the pixel format of its colour attachment, not to one texture. A new
    // texture of the same format therefore just replaces m_Target.
    if (m_Target != nullptr && m_Target->pixelFormat() == texture->pixelFormat())
    {
        m_Target = texture;
        return true;
    }
    auto descriptor =
        mtl::New<mtl::RenderPipelineDescriptor>(mtl::ClassNamed("MTLRenderPipelineDescriptor"));
    descriptor->sampleCount = 1;
    auto attachment = mtl::New<mtl::RenderPipelineColorAttachmentDescriptor>(
        mtl::ClassNamed("MTLRenderPipelineColorAttachmentDescriptor"));
    attachment->pixelFormat = texture->pixelFormat();
    attachment->blendingEnabled = false;
    descriptor->colorAttachments[0] = attachment;
    descriptor->vertexFunction = m_VertexFunction;
    descriptor->fragmentFunction = m_FragmentFunction;
    descriptor->vertexDescriptor = m_VertexDescriptor;
    descriptor->setLabel("Final Blit");
    std::shared_ptr<mtl::Error> error;
    m_Pipeline = framework.newRenderPipelineStateWithDescriptor(*descriptor, &error);
    if (error != nullptr)
        ConsolePrint("Metal: Error creating pipeline state: %s\n%s\n",
                     error->localizedDescription().c_str(),
                     error->localizedFailureReason().c_str());
    m_Target = texture;
    return true;
}

void MetalFinalBlit::Blit(GfxDeviceMetal& device, std::int32_t sourceTexture)
{
    // A command buffer allows one open encoder at a time, so the device's encoder has to end
    // before this pass can begin.
    device.EndCurrentEncoder();
    const MetalTextureRecord* record = FindMetalTextureRecord(sourceTexture);
    const std::shared_ptr<mtl::CommandBuffer> commandBuffer = GetCurrentCommandBuffer();
    if (m_Pipeline == nullptr || m_Target == nullptr || record == nullptr ||
        record->Texture() == nullptr || commandBuffer == nullptr)
        return;
    auto pass = mtl::New<mtl::RenderPassDescriptor>(mtl::ClassNamed("MTLRenderPassDescriptor"));
    auto attachment = mtl::New<mtl::RenderPassColorAttachmentDescriptor>(
        mtl::ClassNamed("MTLRenderPassColorAttachmentDescriptor"));
    attachment->texture = m_Target;
    // The quad covers the whole target, so its old contents need not be loaded.
    attachment->loadAction = mtl::LoadAction::DontCare;
    attachment->storeAction = mtl::StoreAction::Store;
    pass->colorAttachments[0] = attachment;
    std::shared_ptr<mtl::RenderCommandEncoder> encoder =
        commandBuffer->renderCommandEncoderWithDescriptor(*pass);
    if (encoder == nullptr)
        return;
    encoder->setRenderPipelineState(m_Pipeline);
    // Culling is off, so the winding of the two triangles does not matter.
    encoder->setCullMode(0);
    encoder->setVertexBuffer(m_Vertices, 0, 0);
    encoder->setFragmentTexture(record->Shared(), 0);
    encoder->drawIndexedPrimitives(mtl::PrimitiveType::Triangle, 6, 0, m_Indices, 0);
    encoder->endEncoding();
}
