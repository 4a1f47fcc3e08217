// A device that records the state and program calls of pass application, a
// GPU program whose support a test decides, and helpers that build programs
// and passes from fake variants.
#pragma once

#include "Runtime/GfxDevice/Core/GpuProgram.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "tests/Support/CountingGfxDevice.h"

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

class FakeGpuProgram : public GpuProgram
{
public:
    explicit FakeGpuProgram(bool supported, GpuProgramType type = kShaderImplUndefined) : GpuProgram(type)
    {
        SetNotSupported(!supported);
    }
    void SetSupported(bool supported) { SetNotSupported(!supported); }
};

class PassRecordingDevice : public CountingDevice
{
public:
    std::vector<std::string> calls;
    std::deque<DeviceBlendState> blends;
    std::deque<DeviceDepthState> depths;
    std::deque<DeviceRasterState> rasters;
    std::deque<DeviceStencilState> stencils;
    GpuProgram* lastPrograms[kShaderTypeCount] = {};
    const Glintform::PropertySheet* lastSheet = nullptr;
    int lastStencilRef = -1;
    const DeviceBlendState* lastBlend = nullptr;
    int destroyedSubPrograms = 0;

    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override
    {
        calls.push_back("CreateBlend");
        blends.push_back(DeviceBlendState{state});
        return &blends.back();
    }
    const DeviceDepthState* CreateDepthState(GfxDepthState state) override
    {
        calls.push_back("CreateDepth");
        depths.push_back(DeviceDepthState{state});
        return &depths.back();
    }
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override
    {
        calls.push_back("CreateRaster");
        rasters.push_back(DeviceRasterState{state});
        return &rasters.back();
    }
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override
    {
        calls.push_back("CreateStencil");
        stencils.push_back(DeviceStencilState{state});
        return &stencils.back();
    }
    void SetBlendState(const DeviceBlendState* state) override
    {
        calls.push_back("SetBlend");
        lastBlend = state;
    }
    void SetDepthState(const DeviceDepthState*) override { calls.push_back("SetDepth"); }
    void SetRasterState(const DeviceRasterState*) override { calls.push_back("SetRaster"); }
    void SetStencilState(const DeviceStencilState*, int ref) override
    {
        calls.push_back("SetStencil");
        lastStencilRef = ref;
    }
    void SetGlobalStencilBits(int bits) override
    {
        calls.push_back("SetGlobalStencilBits");
        lastStencilRef = bits;
    }
    void SetShadersMainThread(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const*,
                              const Glintform::PropertySheet* const sheets[kShaderTypeCount]) override
    {
        calls.push_back("SetShaders");
        for (int i = 0; i < kShaderTypeCount; ++i)
            lastPrograms[i] = programs[i];
        lastSheet = sheets[kShaderVertex];
    }
    void DestroySubProgram(Glintform::SubProgram* subProgram) override
    {
        if (subProgram != nullptr)
            ++destroyedSubPrograms;
        GfxDevice::DestroySubProgram(subProgram);
    }
};

// Installs a fresh recording device for the test's lifetime.
class ScopedPassDevice
{
public:
    ScopedPassDevice()
    {
        device = new PassRecordingDevice;
        SetGfxDevice(device);
    }
    ~ScopedPassDevice() { DestroyGfxDevice(); }
    PassRecordingDevice* device;
};

// Keyword sets from built-in-free indices (40 and up, never shadow keywords).
inline ShaderKeywordSet Keys(std::initializer_list<int> bits)
{
    ShaderKeywordSet set;
    for (int bit : bits)
        set.Enable(bit);
    return set;
}

// A variant with a ready GPU program (supported or not) for the given keys.
inline Glintform::SubProgram* MakeVariant(const ShaderKeywordSet& keys, bool supported = true,
                                          GpuProgramType type = kShaderImplUndefined)
{
    auto* variant = new Glintform::SubProgram("", nullptr);
    variant->SetKeywords(keys);
    variant->SetGpuProgram(new FakeGpuProgram(supported, type));
    return variant;
}

// A program with one variant per key set; all usable.
inline Glintform::Program* MakeProgram(std::initializer_list<ShaderKeywordSet> variants, int stage = 1)
{
    Glintform::Program* program = Glintform::Program::Create(static_cast<int>(variants.size()), stage);
    for (const ShaderKeywordSet& keys : variants)
        program->AddSubProgram(MakeVariant(keys));
    return program;
}

// Every variant of every pass of the runtime shader gets a usable program,
// so its passes set up on any device.
inline void UseFakeGpuPrograms(const Glintform::ShaderRuntime& runtime)
{
    for (int s = 0; s < runtime.GetSubShaderCount(); ++s)
        for (int p = 0; p < runtime.GetSubShader(s)->GetPassCount(); ++p)
            for (int stage : {1, 2})
            {
                Glintform::Program* program = runtime.GetSubShader(s)->GetPass(p)->GetState().GetProgram(stage);
                for (int i = 0; program != nullptr && i < program->GetSubProgramCount(); ++i)
                    program->GetSubProgram(i)->SetGpuProgram(new FakeGpuProgram(true));
            }
}
