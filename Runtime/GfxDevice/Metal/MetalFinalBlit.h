// The copy of the engine's colour buffer into the display's drawable before
// presentation: a textured full-screen quad drawn with a built-in program,
// outside the device's render-pass states. The shell keeps one and calls
// Prepare and Blit when it presents.
#pragma once

#include "Platform/Metal/Metal.h"

#include <cstdint>
#include <memory>
#include <string_view>

class GfxDeviceMetal;
struct RenderSurfaceBase;

class MetalFinalBlit
{
public:
    // The built-in program's source as the framework compiles it.
    static std::string_view GetSource();

    // Makes the functions, buffers and vertex descriptor once, and a pipeline
    // for the target's pixel format when it changed; false without the
    // vertex function.
    bool Prepare(GfxDeviceMetal& device, RenderSurfaceBase* target);
    // Draws the source texture over the remembered target on the frame's
    // command buffer (nothing without a pipeline or a source texture).
    void Blit(GfxDeviceMetal& device, std::int32_t sourceTexture);

    const std::shared_ptr<mtl::RenderPipelineState>& GetPipeline() const { return m_Pipeline; }

private:
    std::shared_ptr<mtl::Function> m_VertexFunction, m_FragmentFunction;
    std::shared_ptr<mtl::Buffer> m_Vertices, m_Indices;
    std::shared_ptr<mtl::RenderPipelineState> m_Pipeline;
    std::shared_ptr<mtl::VertexDescriptor> m_VertexDescriptor;
    std::shared_ptr<mtl::Texture> m_Target;
    bool m_Made = false;
};
