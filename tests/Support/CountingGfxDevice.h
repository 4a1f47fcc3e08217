// A device for tests of the device and of the layers above it: the base
// bodies run for real, every other operation is inert, and it counts the calls
// tests look at. Shared by test and benchmark programs; every program that
// reaches the device library links Test_GfxDevices, which holds the compiled
// counting and recording devices.
#pragma once

#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"

#include <cstdint>
#include <vector>

// Counts what the base bodies call; everything else is inert. Base is the
// device interface or its threadable variant.
template <typename Base> class CountingDeviceOf : public Base
{
public:
    int invalidateCount = 0;
    int presentCount = 0;
    int worldMatrixCount = 0;
    bool invertFrontFace = false;
    // One entry per UpdateVertexBuffer call, in call order, with the contents as 32-bit words.
    // Entries stay after their buffer is deleted.
    std::vector<std::vector<std::uint32_t>> vertexUploads;

    void InvalidateState() override
    {
        // The real base body runs as well, so its effects are kept; the counter only adds to it.
        Base::InvalidateState();
        ++invalidateCount;
    }
    void Clear(int, const ColorRGBAf&, float, int) override {}
    // The four state creators return null and the matching setters ignore their argument, so no
    // state object is ever made, owned or freed here.
    const DeviceBlendState* CreateBlendState(const GfxBlendState&) override { return nullptr; }
    const DeviceDepthState* CreateDepthState(GfxDepthState) override { return nullptr; }
    const DeviceStencilState* CreateStencilState(const GfxStencilState&) override { return nullptr; }
    const DeviceRasterState* CreateRasterState(const GfxRasterState&) override { return nullptr; }
    void SetBlendState(const DeviceBlendState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int) override {}
    void SetSRGBWrite(bool) override {}
    // Stays false even after SetSRGBWrite(true), since the setter stores nothing; GetWireframe
    // behaves the same way.
    bool GetSRGBWrite() override { return false; }
    void SetUserBackfaceMode(bool) override {}
    void SetForceCullMode(int) override {}
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }
    // Only the call is counted. The matrix is dropped, so GetWorldMatrix does not give it back.
    void SetWorldMatrix(const Matrix4x4f&) override { ++worldMatrixCount; }
    void SetViewMatrix(const Matrix4x4f&) override {}
    void SetProjectionMatrix(const Matrix4x4f&) override {}
    // These five getters return references and so need an object to refer to; they share one
    // member that no setter here writes.
    const Matrix4x4f& GetWorldViewMatrix() override { return m_Matrix; }
    const Matrix4x4f& GetWorldMatrix() const override { return m_Matrix; }
    const Matrix4x4f& GetViewMatrix() const override { return m_Matrix; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Matrix; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_Matrix; }
    // Keeps the last value set, not a count.
    void SetInvertFrontFace(bool invert) override { invertFrontFace = invert; }
    void SetViewport(const GfxRectInt&) override {}
    GfxRectInt GetViewport() const override { return {}; }
    void SetScissorRect(const GfxRectInt&) override {}
    void DisableScissor() override {}
    bool IsScissorEnabled() const override { return false; }
    GfxRectInt GetScissorRect() const override { return {}; }
    void ApplyShaderPropertyBlock(const ShaderPropertyBlock&) override {}
    void SetShadersMainThread(GpuProgram* const*, const GpuProgramParameters* const*,
                              const Glintform::PropertySheet* const*) override
    {
    }
    bool IsShaderStageActive(ShaderType) const override { return false; }
    VertexBuffer* CreateVertexBuffer() override
    {
        auto* buffer = new TestVertexBuffer();
        // The call needs "this->" because Base is a template parameter and its members are not
        // found by plain name. Each link is undone by DeleteVertexBuffer.
        this->LinkVertexBuffer(*buffer);
        return buffer;
    }
    void UpdateVertexBuffer(VertexBuffer* buffer, int, int, std::size_t size, const void* data,
                            std::uint32_t) override
    {
        // The cast holds because CreateVertexBuffer makes nothing but TestVertexBuffer objects.
        static_cast<TestVertexBuffer*>(buffer)->SetSize(size);
        // No data: storage only, as immediate mode makes its buffer.
        const auto* words = static_cast<const std::uint32_t*>(data);
        // Whole words only: 16 bytes give four entries, while 10 bytes give two and leave the last
        // two bytes out. Without data, the same number of zeros is stored, so a storage-only call
        // still shows its size.
        if (words == nullptr)
            vertexUploads.emplace_back(size / 4, 0u);
        else
            vertexUploads.emplace_back(words, words + size / 4);
    }
    void DeleteVertexBuffer(VertexBuffer* buffer) override
    {
        // Unlinked before it is freed, or the base would keep a link to a deleted buffer.
        this->UnlinkVertexBuffer(*buffer);
        delete buffer;
    }
    void SetRenderTargets(const RenderTargetSetup&) override {}
    // Every index gets the same surface, in line with the single active target reported below.
    RenderSurfaceBase* GetActiveRenderColorSurface(int) override { return &m_Color; }
    RenderSurfaceBase* GetActiveRenderDepthSurface() override { return nullptr; }
    int GetActiveRenderTargetCount() override { return 1; }
    RenderSurfaceBase* AllocRenderSurface(bool) override { return nullptr; }
    void CopyRenderSurface(RenderSurfaceBase* d, const RenderSurfaceBase* s) override { *d = *s; }
    void DeallocRenderSurface(RenderSurfaceBase*) override {}
    bool IsPresentImmediate() const override { return true; }
    // The flag belongs to Base, so base code that reads it sees frames begin and end as on a real
    // device.
    void BeginFrame() override { this->m_InsideFrame = true; }
    void EndFrame() override { this->m_InsideFrame = false; }
    void PresentToScreen() override { ++presentCount; }
    bool IsValidState() override { return true; }
    void FinishRendering() override {}
    bool CaptureScreenshot(int, int, int, int, std::uint8_t*) override { return false; }
    void BeforeDrawCall() override {}
    void ReleaseDeviceResources() override {}

    // Done in this destructor because virtual calls made from Base's own destructor would no
    // longer reach the overrides in this class, DeleteVertexBuffer among them.
    ~CountingDeviceOf() override { this->ReleaseDefaultVertexBuffers(); }

    RenderSurfaceBase m_Color;

private:
    // Gives the device a way to set the inherited size; the contents are kept in vertexUploads,
    // not in the buffer.
    class TestVertexBuffer : public VertexBuffer
    {
    public:
        void SetSize(std::size_t size) { m_SizeBytes = size; }
    };
    Matrix4x4f m_Matrix;
};

using CountingDevice = CountingDeviceOf<GfxDevice>;
// Compiled once, in Test_GfxDevices (tests/Support/CountingGfxDevice.cpp).
extern template class CountingDeviceOf<GfxDevice>;
