// What a normal pass sets on the device: its programs (one per stage) and its
// render state, whose values may be literals or shader properties. Device
// state objects are cached per key (a hash of the referenced property values).
// Main thread only.
#pragma once

#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ShaderKeywords/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyValue.h"
#include "Runtime/Shaders/Passes/GlintformProgram.h"

#include <cstdint>
#include <vector>

class ChannelAssigns;
class GlobalShaderState;
class Shader;
namespace Glintform
{
class PropertySheet;
class Pass;
} // namespace Glintform

struct PassStateCacheEntry
{
    std::uint32_t key = 0;
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceStencilState* stencil = nullptr;
};

// Off while a render loop owns the stencil buffer: passes then hand their
// reference to SetGlobalStencilBits instead of setting stencil state.
bool GetAllowPassStencilState();
void SetAllowPassStencilState(bool allow);

namespace Glintform
{
class ShaderRuntime;

// What pass setup needs of the shader asset: the error shader's runtime
// shader (null when there is none) and the queues for shaders whose passes
// cannot draw. Unset entries do nothing.
struct PassShaderHooks
{
    const ShaderRuntime* (*getErrorShader)() = nullptr;
    void (*queueSubShaderRecheck)(Shader* shader) = nullptr;
    void (*queueFallbackToDefault)(Shader* shader) = nullptr;
};
void SetPassShaderHooks(const PassShaderHooks& hooks);

// One stencil block: compare, pass, fail and depth-fail operations.
struct StencilBlockValues
{
    ShaderPropertyValue compare = ShaderPropertyValue::Literal(8.0f);
    ShaderPropertyValue passOp;
    ShaderPropertyValue failOp;
    ShaderPropertyValue zFailOp;

    bool IsDefault() const;
};

class PassState
{
public:
    enum BlendValue
    {
        kSrcColor = 0,
        kDstColor,
        kSrcAlpha,
        kDstAlpha,
        kColorOp,
        kAlphaOp,
        kColorMask,
        kAlphaToMask,
        kBlendValueCount
    };
    enum StencilBlock
    {
        kStencilGeneral = 0,
        kStencilFront,
        kStencilBack,
        kStencilBlockCount
    };

    PassState() = default;
    ~PassState();
    PassState(const PassState&) = delete;
    PassState& operator=(const PassState&) = delete;

    void SetProgram(int stage, Program* program);
    Program* GetProgram(int stage) const { return m_Programs[stage]; }
    void ApplyExcludedVariants();
    bool UsesShadowKeywords() const;
    bool IsBlendSupported() const;
    void CollectStateProperties(const PropertySheet* defaults, std::vector<std::int32_t>& shaderStateProperties);
    void EnsureDeviceStates(std::uint32_t key, const PropertySheet* material, const GlobalShaderState& global);
    void FindSubPrograms(Shader* shader, const Pass* pass, SubProgram* variants[kGlintformStageCount],
                         const GlobalShaderState& global);
    const ChannelAssigns* Apply(std::uint32_t key, const PropertySheet* material, const GlobalShaderState& global,
                                Shader* shader, const Pass* pass);

    // Descriptors of the values for a material.
    GfxBlendState BuildBlendState(const PropertySheet* material, const GlobalShaderState& global) const;
    GfxDepthState BuildDepthState(const PropertySheet* material, const GlobalShaderState& global) const;
    GfxRasterState BuildRasterState(const PropertySheet* material, const GlobalShaderState& global) const;
    GfxStencilState BuildStencilState(const PropertySheet* material, const GlobalShaderState& global) const;

    const std::vector<PassStateCacheEntry>& GetCacheEntries() const { return m_Cache; }
    const std::vector<ShaderKeywordSet>& GetMissingVariants() const { return m_MissingVariants; }
    const std::vector<std::int32_t>& GetStateProperties() const { return m_StateProperties; }
    bool IsUnsupported() const { return m_Unsupported; }
    bool VariesPerDraw() const { return m_StateVariesPerDraw; }

    ShaderPropertyValue m_StencilRef;
    ShaderPropertyValue m_Blend[kBlendValueCount];
    ShaderPropertyValue m_DepthWrite;
    ShaderPropertyValue m_DepthFunc;
    ShaderPropertyValue m_Cull;
    ShaderPropertyValue m_DepthBias;
    ShaderPropertyValue m_SlopeDepthBias;
    ShaderPropertyValue m_StencilReadMask = ShaderPropertyValue::Literal(255.0f);
    ShaderPropertyValue m_StencilWriteMask = ShaderPropertyValue::Literal(255.0f);
    StencilBlockValues m_Stencil[kStencilBlockCount];
    int m_LightMode = 0;

private:
    std::vector<PassStateCacheEntry> m_Cache;
    Program* m_Programs[kGlintformStageCount] = {};
    std::vector<ShaderKeywordSet> m_MissingVariants;
    bool m_Unsupported = false;
    std::vector<std::int32_t> m_StateProperties;
    bool m_StateVariesPerDraw = false;
};

} // namespace Glintform

std::uint32_t StatePropertyHash(const std::vector<std::int32_t>& ids, const Glintform::PropertySheet* material,
                                const GlobalShaderState& global);
std::uint32_t ProgramParameterHash(const Glintform::Pass& pass, const ShaderKeywordSet& keywords,
                                   const Glintform::PropertySheet* material, const GlobalShaderState& global,
                                   Shader* shader);
