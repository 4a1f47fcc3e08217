/*
 * Turns a pass's stored programs and property-backed values into device calls, and computes the
 * hashes that tell one set of values from another. Before drawing, programs are attached, excluded
 * keyword sets are removed from the stages together, and the ids of referenced properties are
 * collected. When a pass is applied, one variant per stage is chosen, the error shader's programs
 * replace them if that fails, and then the cached device state objects matching the key are bound.
 * Missing keyword sets, the unsupported flag and the state cache persist in the pass, so a failed
 * variant search also affects later draws.
 */
#include "Runtime/Shaders/Passes/PassState.h"

#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Strings/MurmurHash.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/GpuProgram.h"
#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/GpuProgramValues.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertyResolution.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"

#include <cstring>

namespace
{
constexpr std::uint32_t kStateHashSeed = 0x9747B28Cu;
// The tenth unusable variant within one search ends the restarting; the nine before it each send
// the search back to the first stage.
constexpr int kMaxSubProgramRestarts = 10;
constexpr std::size_t kStackHashBufferSize = 1999;

bool s_AllowPassStencilState = true;
Glintform::PassShaderHooks s_PassShaderHooks;

// Converts by truncation toward zero, with both ends inclusive. The first test is written as a
// negated "greater than" so that NaN, which fails every comparison, yields low instead of reaching
// the cast. With the range 0 to 10, 2.9 gives 2, -0.5 gives 0 and 12 gives 10.
int ClampToInt(float value, int low, int high)
{
    if (!(value > static_cast<float>(low)))
        return low;
    if (value >= static_cast<float>(high))
        return high;
    return static_cast<int>(value);
}

int TruncateToInt(float value)
{
    // As a float the upper limit rounds up to 2147483648, which the "greater or equal" test in
    // ClampToInt catches. Values that get as far as the cast therefore fit in an int.
    return ClampToInt(value, -2147483647 - 1, 2147483647);
}

// Separates ids that CollectStateProperties should track from -1 and from ids with a bit of
// kPropertyTagMask set, which it skips.
bool IsUserProperty(std::int32_t id)
{
    return id != -1 && (static_cast<std::uint32_t>(id) & Glintform::kPropertyTagMask) == 0;
}

// Room for a temporary hash buffer: on the stack when small enough, else on the heap.
class HashBuffer
{
public:
    explicit HashBuffer(std::size_t size)
    {
        // The 15 spare bytes mean that sizes up to 1984 stay on the stack, since 1984 + 15 is
        // 1999; 1985 already goes to the heap. Both routes give 16-byte alignment.
        if (size + 15 <= kStackHashBufferSize)
            m_Data = m_Stack;
        else
            m_Data = m_Heap = static_cast<std::uint8_t*>(
                MemoryAllocate(size, kMemTempAlloc, 16, __FILE__, __LINE__));
        // The hash covers the whole buffer, so bytes that no writer fills must have a fixed value,
        // or equal inputs could hash differently.
        std::memset(m_Data, 0, size);
    }
    ~HashBuffer()
    {
        if (m_Heap != nullptr)
            MemoryFree(m_Heap, kMemTempAlloc);
    }
    // A copy would hold the same heap pointer and free it twice, and a copied m_Data could point
    // into the other object's stack array.
    HashBuffer(const HashBuffer&) = delete;
    HashBuffer& operator=(const HashBuffer&) = delete;
    std::uint8_t* Data() { return m_Data; }

private:
    alignas(16) std::uint8_t m_Stack[kStackHashBufferSize];
    std::uint8_t* m_Heap = nullptr;
    std::uint8_t* m_Data = nullptr;
};

} // namespace

bool GetAllowPassStencilState()
{
    return s_AllowPassStencilState;
}

void SetAllowPassStencilState(bool allow)
{
    s_AllowPassStencilState = allow;
}

namespace Glintform
{
void SetPassShaderHooks(const PassShaderHooks& hooks)
{
    s_PassShaderHooks = hooks;
}

// Compares the stored values without resolving them against a material. BuildStencilState uses the
// answer to decide whether a block takes part at all.
bool StencilBlockValues::IsDefault() const
{
    return compare == ShaderPropertyValue::Literal(8.0f) && passOp == ShaderPropertyValue{} &&
           failOp == ShaderPropertyValue{} && zFailOp == ShaderPropertyValue{};
}

// Drops the reference that SetProgram took for each occupied stage.
PassState::~PassState()
{
    for (Program*& program : m_Programs)
    {
        if (program != nullptr)
            program->Release();
        program = nullptr;
    }
}

// Takes its own reference to the program, so the caller keeps the one it holds. A null program or
// a stage outside 0 to 5 is ignored.
void PassState::SetProgram(int stage, Program* program)
{
    if (program == nullptr || stage < 0 || stage >= kGlintformStageCount)
        return;
    if (!program->IsSupported())
    {
        // The flag is not cleared again by the code here: one program without variants marks the
        // whole pass, and FindSubPrograms then goes to the error shader even if other stages have
        // matches. The slot keeps what it held before.
        m_Unsupported = true;
        return;
    }
    const std::vector<ShaderKeywordSet>& excluded = program->GetExcludedKeys();
    // The program's excluded sets are only gathered here. They reach the other stages when
    // ApplyExcludedVariants runs, so call that after the stages have been set.
    m_MissingVariants.insert(m_MissingVariants.end(), excluded.begin(), excluded.end());
    if (m_Programs[stage] != nullptr)
        m_Programs[stage]->Release();
    m_Programs[stage] = program;
    program->AddRef();
    program->UpdateUsesShadowKeywords();
}

// Removes the gathered keyword sets from every stage, because a set that one stage cannot use must
// not be chosen by another. A program left with no variants by this makes the pass unsupported.
void PassState::ApplyExcludedVariants()
{
    if (m_MissingVariants.empty())
        return;
    for (Program* program : m_Programs)
    {
        if (program == nullptr)
            continue;
        program->RemoveVariants(m_MissingVariants);
        if (!program->IsSupported())
            m_Unsupported = true;
    }
}

bool PassState::UsesShadowKeywords() const
{
    for (const Program* program : m_Programs)
        if (program != nullptr && program->UsesShadowKeywords())
            return true;
    return false;
}

// Resolves each value through the material and global state, then clamps it to the range of its
// field, so an odd property value cannot wrap in the narrowing casts. A blend factor of 300
// becomes 10, where a bare cast to eight bits would give 44.
GfxBlendState PassState::BuildBlendState(const PropertySheet* material, const GlobalShaderState& global) const
{
    GfxBlendState state;
    state.renderTargetWriteMask = static_cast<std::uint32_t>(ClampToInt(m_Blend[kColorMask].Read(material, global), 0, 15));
    state.srcBlend = static_cast<std::uint8_t>(ClampToInt(m_Blend[kSrcColor].Read(material, global), 0, 10));
    state.dstBlend = static_cast<std::uint8_t>(ClampToInt(m_Blend[kDstColor].Read(material, global), 0, 10));
    state.srcBlendAlpha = static_cast<std::uint8_t>(ClampToInt(m_Blend[kSrcAlpha].Read(material, global), 0, 10));
    state.dstBlendAlpha = static_cast<std::uint8_t>(ClampToInt(m_Blend[kDstAlpha].Read(material, global), 0, 10));
    state.blendOp = static_cast<std::uint8_t>(ClampToInt(m_Blend[kColorOp].Read(material, global), 0, 35));
    state.blendOpAlpha = static_cast<std::uint8_t>(ClampToInt(m_Blend[kAlphaOp].Read(material, global), 0, 35));
    state.alphaToMask = m_Blend[kAlphaToMask].Read(material, global) != 0.0f ? 1 : 0;
    return state;
}

GfxDepthState PassState::BuildDepthState(const PropertySheet* material, const GlobalShaderState& global) const
{
    GfxDepthState state;
    state.depthWrite = m_DepthWrite.Read(material, global) != 0.0f ? 1 : 0;
    state.depthFunc = static_cast<std::uint8_t>(ClampToInt(m_DepthFunc.Read(material, global), 0, 8));
    return state;
}

GfxRasterState PassState::BuildRasterState(const PropertySheet* material, const GlobalShaderState& global) const
{
    GfxRasterState state;
    state.cullMode = ClampToInt(m_Cull.Read(material, global), 0, 2);
    // The constant bias loses its fraction, so 1.9 becomes 1 and -1.9 becomes -1, while the
    // slope-scaled bias stays a float.
    state.depthBias = TruncateToInt(m_DepthBias.Read(material, global));
    state.slopeScaledDepthBias = m_SlopeDepthBias.Read(material, global);
    return state;
}

GfxStencilState PassState::BuildStencilState(const PropertySheet* material, const GlobalShaderState& global) const
{
    GfxStencilState state;
    // Masks keep their low eight bits and are not clamped: 255 stays 255, 256 becomes 0 and -1
    // becomes 255.
    state.readMask = static_cast<std::uint8_t>(TruncateToInt(m_StencilReadMask.Read(material, global)));
    state.writeMask = static_cast<std::uint8_t>(TruncateToInt(m_StencilWriteMask.Read(material, global)));

    const StencilBlockValues* front = &m_Stencil[kStencilFront];
    const StencilBlockValues* back = &m_Stencil[kStencilBack];
    // A general block that is not default replaces the block of the face that culling leaves
    // visible: the back when fronts are culled, both when culling is off, otherwise the front. The
    // hidden face keeps its own block. The cull value is clamped as in BuildRasterState, so both
    // descriptors agree on it.
    if (!m_Stencil[kStencilGeneral].IsDefault())
    {
        const int cull = ClampToInt(m_Cull.Read(material, global), 0, 2);
        if (cull == kCullFront)
            back = &m_Stencil[kStencilGeneral];
        else if (cull == kCullOff)
            front = back = &m_Stencil[kStencilGeneral];
        else
            front = &m_Stencil[kStencilGeneral];
    }
    auto writeFace = [&](const StencilBlockValues& block, std::uint8_t& func, std::uint8_t& passOp,
                         std::uint8_t& failOp, std::uint8_t& zFailOp) {
        // A default block leaves the descriptor's initial values for that face and does not enable
        // stencil; one block that is not default is enough to enable it for the state.
        if (block.IsDefault())
            return;
        func = static_cast<std::uint8_t>(ClampToInt(block.compare.Read(material, global), 0, 8));
        passOp = static_cast<std::uint8_t>(ClampToInt(block.passOp.Read(material, global), 0, 7));
        failOp = static_cast<std::uint8_t>(ClampToInt(block.failOp.Read(material, global), 0, 7));
        zFailOp = static_cast<std::uint8_t>(ClampToInt(block.zFailOp.Read(material, global), 0, 7));
        state.stencilEnable = 1;
    };
    writeFace(*front, state.stencilFuncFront, state.stencilPassOpFront, state.stencilFailOpFront,
              state.stencilZFailOpFront);
    writeFace(*back, state.stencilFuncBack, state.stencilPassOpBack, state.stencilFailOpBack,
              state.stencilZFailOpBack);
    return state;
}

// Creates the four device state objects once per key. For a key already in the cache the material
// is not read again, so the key must differ whenever a value that feeds the descriptors differs.
void PassState::EnsureDeviceStates(std::uint32_t key, const PropertySheet* material, const GlobalShaderState& global)
{
    for (const PassStateCacheEntry& entry : m_Cache)
        if (entry.key == key)
            return;
    GfxDevice& device = GetGfxDevice();
    PassStateCacheEntry entry;
    entry.key = key;
    entry.blend = device.CreateBlendState(BuildBlendState(material, global));
    entry.depth = device.CreateDepthState(BuildDepthState(material, global));
    entry.raster = device.CreateRasterState(BuildRasterState(material, global));
    entry.stencil = device.CreateStencilState(BuildStencilState(material, global));
    m_Cache.push_back(entry);
}

// Rebuilds this pass's own list from scratch, but only appends to the shader-wide list, which
// gathers ids from several calls without repeating one. The order of the pass list matters, since
// StatePropertyHash hashes the values in that order.
void PassState::CollectStateProperties(const PropertySheet* defaults, std::vector<std::int32_t>& shaderStateProperties)
{
    m_StateProperties.clear();
    m_StateVariesPerDraw = false;
    // The stencil reference is left out on purpose: Apply reads it on each call and passes it
    // beside the cached stencil object, so it needs no place in the key. A new value that feeds a
    // descriptor must be added here, or changes to it would not change the key.
    const ShaderPropertyValue* visit[] = {
        &m_Blend[kSrcColor], &m_Blend[kDstColor], &m_Blend[kSrcAlpha], &m_Blend[kDstAlpha],
        &m_Blend[kColorMask], &m_Blend[kAlphaToMask], &m_Blend[kColorOp], &m_Blend[kAlphaOp],
        &m_DepthWrite, &m_DepthFunc, &m_Cull, &m_DepthBias, &m_SlopeDepthBias,
        &m_StencilReadMask, &m_StencilWriteMask,
        &m_Stencil[0].compare, &m_Stencil[0].passOp, &m_Stencil[0].failOp, &m_Stencil[0].zFailOp,
        &m_Stencil[1].compare, &m_Stencil[1].passOp, &m_Stencil[1].failOp, &m_Stencil[1].zFailOp,
        &m_Stencil[2].compare, &m_Stencil[2].passOp, &m_Stencil[2].failOp, &m_Stencil[2].zFailOp,
    };
    for (const ShaderPropertyValue* value : visit)
    {
        if (!IsUserProperty(value->id))
            continue;
        bool known = false;
        for (std::int32_t id : m_StateProperties)
            known = known || id == value->id;
        if (!known)
            m_StateProperties.push_back(value->id);
        // A property with a float in defaults does not set the flag. One that is absent there, or
        // a null defaults sheet, makes Apply hash the resolved values on each call instead of
        // using the caller's key.
        if (defaults == nullptr || defaults->FindFloat(FastPropertyName{value->id}) < 0)
            m_StateVariesPerDraw = true;
    }
    for (std::int32_t id : m_StateProperties)
    {
        bool known = false;
        for (std::int32_t existing : shaderStateProperties)
            known = known || existing == id;
        if (!known)
            shaderStateProperties.push_back(id);
    }
}

// Fills every entry of variants, with null for a stage without a program. If a stage reports its
// variant unusable, the keyword sets involved are excluded in all stages and the choice starts
// over, so that the stages end up with variants chosen under the same exclusions.
void PassState::FindSubPrograms(Shader* shader, const Pass* pass, SubProgram* variants[kGlintformStageCount],
                                const GlobalShaderState& global)
{
    (void)pass;
    const ShaderKeywordSet& requested = global.m_Keywords;
    int restarts = 0;
    bool failed = false;
    for (int stage = 0; stage < kGlintformStageCount; ++stage)
    {
        Program* program = m_Programs[stage];
        if (program == nullptr)
        {
            variants[stage] = nullptr;
            continue;
        }
        ShaderKeywordSet keys;
        int status = kSubProgramReady;
        variants[stage] = program->GetMatchingSubProgram(requested, keys, status);
        if (status != kSubProgramUnusable)
            continue;
        for (Program* other : m_Programs)
        {
            if (other == nullptr)
                continue;
            // Both the set asked for and the set that was matched are excluded, since they can
            // differ when the match is only a best fit.
            other->AddExcludedKeys(requested);
            other->AddExcludedKeys(keys);
        }
        ++restarts;
        if (restarts >= kMaxSubProgramRestarts)
        {
            // From here on the loop finishes the remaining stages without going back, and the flag
            // makes the code below replace whatever they chose.
            failed = true;
            continue;
        }
        for (int i = 0; i < kGlintformStageCount; ++i)
            variants[i] = nullptr;
        // The loop's increment brings this to 0. Stages already passed must be chosen again
        // because their programs have just gained exclusions.
        stage = -1;
    }

    // The exclusions made during the search are copied into the pass and applied to its programs,
    // so later draws start without those variants. This may set m_Unsupported, which is why that
    // flag is tested only afterwards.
    if (restarts > 0)
    {
        for (const Program* program : m_Programs)
        {
            if (program == nullptr)
                continue;
            const std::vector<ShaderKeywordSet>& excluded = program->GetExcludedKeys();
            m_MissingVariants.insert(m_MissingVariants.end(), excluded.begin(), excluded.end());
        }
        ApplyExcludedVariants();
    }
    if (!failed && !m_Unsupported)
    {
        const SubProgram* fragment = variants[kShaderFragment];
        const GpuProgram* fragmentProgram = fragment != nullptr ? fragment->GetGpuProgram() : nullptr;
        // Even a successful search is rejected in one case: a GLSL fragment program with no vertex
        // variant beside it. Other combinations, including no fragment stage, are returned as
        // found.
        if (variants[kShaderVertex] != nullptr || fragment == nullptr || fragmentProgram == nullptr ||
            fragmentProgram->GetImplType() != kShaderImplGLSL)
            return;
    }

    // The error shader's programs stand in.
    const ShaderRuntime* errorShader =
        s_PassShaderHooks.getErrorShader != nullptr ? s_PassShaderHooks.getErrorShader() : nullptr;
    const Pass* errorPass = nullptr;
    if (errorShader != nullptr)
    {
        const SubShader* subShader = errorShader->GetActiveSubShader();
        if (subShader != nullptr && subShader->GetPassCount() > 0)
            errorPass = subShader->GetPass(0);
    }
    for (int stage = 0; stage < kGlintformStageCount; ++stage)
    {
        variants[stage] = nullptr;
        Program* program = errorPass != nullptr ? errorPass->GetState().GetProgram(stage) : nullptr;
        if (program == nullptr || program->GetSubProgramCount() == 0)
            continue;
        // The first variant is taken directly, without matching keywords, so it has to be compiled
        // here before its GPU program is read.
        variants[stage] = program->GetSubProgram(0);
        variants[stage]->EnsureCompiled();
    }
    // After restarts the shader's variants have changed, so its subshader choice is queued for
    // another look; without restarts there is nothing new to try and the default fallback is
    // queued.
    if (restarts > 0)
    {
        if (s_PassShaderHooks.queueSubShaderRecheck != nullptr)
            s_PassShaderHooks.queueSubShaderRecheck(shader);
    }
    else if (s_PassShaderHooks.queueFallbackToDefault != nullptr)
    {
        s_PassShaderHooks.queueFallbackToDefault(shader);
    }
}

// Binds programs first, then render state, and returns the channel bindings of the vertex variant,
// or null if there is none. When the error shader's programs were swapped in, the render state
// still comes from this pass.
const ChannelAssigns* PassState::Apply(std::uint32_t key, const PropertySheet* material,
                                       const GlobalShaderState& global, Shader* shader, const Pass* pass)
{
    SubProgram* variants[kGlintformStageCount];
    FindSubPrograms(shader, pass, variants, global);

    GfxDevice& device = GetGfxDevice();
    GpuProgram* programs[kGlintformStageCount] = {};
    const GpuProgramParameters* params[kGlintformStageCount] = {};
    const PropertySheet* sheets[kGlintformStageCount] = {};
    for (int stage = 0; stage < kGlintformStageCount; ++stage)
    {
        if (variants[stage] == nullptr)
            continue;
        GpuProgramParameters& stageParams = variants[stage]->GetParameters();
        // Parameters are made ready on first use, before they are handed to SetShadersOnDevice.
        if (stageParams.GetStatus() != GpuProgramParameters::kStatusReady)
            stageParams.MakeReady();
        programs[stage] = variants[stage]->GetGpuProgram();
        params[stage] = &stageParams;
        sheets[stage] = material;
    }
    SetShadersOnDevice(device, programs, params, sheets);

    // The caller's key is replaced here, and the entry for the new key is created if needed, so
    // the search below finds it. Without per-draw variation the caller must have run
    // EnsureDeviceStates with its key beforehand.
    if (m_StateVariesPerDraw)
    {
        key = StatePropertyHash(m_StateProperties, material, global);
        EnsureDeviceStates(key, material, global);
    }
    const PassStateCacheEntry* entry = nullptr;
    for (const PassStateCacheEntry& candidate : m_Cache)
    {
        if (candidate.key == key)
        {
            entry = &candidate;
            break;
        }
    }
    // An unknown key falls back to the first entry made. With an empty cache no render state is
    // set, and the device keeps what it had.
    if (entry == nullptr && !m_Cache.empty())
        entry = &m_Cache.front();
    if (entry != nullptr)
    {
        device.SetBlendState(entry->blend);
        device.SetDepthState(entry->depth);
        device.SetRasterState(entry->raster);
        const int stencilRef = TruncateToInt(m_StencilRef.Read(material, global));
        if (s_AllowPassStencilState)
            device.SetStencilState(entry->stencil, stencilRef);
        else
            device.SetGlobalStencilBits(stencilRef);
    }
    return variants[kShaderVertex] != nullptr ? &variants[kShaderVertex]->GetChannels() : nullptr;
}

// Judges one representative state: the first cached blend state, or one built without a material
// if nothing is cached. Blend values that change per draw are not checked one by one.
bool PassState::IsBlendSupported() const
{
    if (m_Unsupported)
        return false;
    const GfxBlendState blend = !m_Cache.empty() && m_Cache.front().blend != nullptr
                                    ? m_Cache.front().blend->sourceState
                                    : BuildBlendState(nullptr, GetGlobalShaderState());
    const DeviceCaps& caps = GetDeviceCaps();
    const int srcColor = blend.srcBlend;
    const int dstColor = blend.dstBlend;
    // Source and destination are tested for different factors: 3 or 6 as source, 2 or 4 as
    // destination. A source of 2 passes this test, while a destination of 2 needs the capability.
    if ((srcColor == 3 || srcColor == 6 || dstColor == 2 || dstColor == 4) && !caps.blendFeatures[0])
        return false;
    // Without this capability the alpha factors and operation must equal the colour ones.
    if (!caps.blendFeatures[1] && (blend.srcBlendAlpha != blend.srcBlend || blend.dstBlendAlpha != blend.dstBlend ||
                                   blend.blendOpAlpha != blend.blendOp))
        return false;
    const int colorOp = blend.blendOp;
    const int alphaOp = blend.blendOpAlpha;
    auto isSubtract = [](int op) { return op == 1 || op == 2; };
    auto isMinMax = [](int op) { return op == 3 || op == 4; };
    auto isAdvanced = [](int op) { return op >= 21 && op <= 35; };
    if ((isSubtract(colorOp) || isSubtract(alphaOp)) && !caps.blendFeatures[2])
        return false;
    if ((isMinMax(colorOp) || isMinMax(alphaOp)) && !caps.hasBlendMinMax)
        return false;
    if (colorOp >= 5 && colorOp <= 20 && !caps.hasBlendLogicOps)
        return false;
    if (isAdvanced(colorOp) && !caps.hasAdvancedBlend)
        return false;
    // Advanced operations must be the same for colour and alpha, whatever the device offers:
    // colour 21 with alpha 0 is refused, 21 with 21 gets through here.
    if (colorOp != alphaOp && (isAdvanced(colorOp) || isAdvanced(alphaOp)))
        return false;
    return true;
}
} // namespace Glintform

// Hashes the resolved floats in list order, four bytes each, so two ids give eight bytes. Bit
// patterns are hashed, so 0.0 and -0.0 give different keys. An empty list gives key 0.
std::uint32_t StatePropertyHash(const std::vector<std::int32_t>& ids, const Glintform::PropertySheet* material,
                                const GlobalShaderState& global)
{
    if (ids.empty())
        return 0;
    const std::size_t size = ids.size() * sizeof(float);
    HashBuffer buffer(size);
    float* values = reinterpret_cast<float*>(buffer.Data());
    for (std::size_t i = 0; i < ids.size(); ++i)
        values[i] = ResolveFloatProperty(material, global, Glintform::FastPropertyName{ids[i]}, nullptr);
    return MurmurHash2(buffer.Data(), size, kStateHashSeed);
}

// Hashes what a pass would send to its programs: its identity, the keywords and the parameter
// values of each matching variant. The pass is identified by its address, so the result has
// meaning only within the running process and while the pass lives.
std::uint32_t ProgramParameterHash(const Glintform::Pass& pass, const ShaderKeywordSet& keywords,
                                   const Glintform::PropertySheet* material, const GlobalShaderState& global,
                                   Shader* shader)
{
    (void)shader;
    const Glintform::PassState& state = pass.GetState();
    Glintform::SubProgram* variants[kGlintformStageCount] = {};
    // The fixed head is 8 bytes of address and 16 of keywords. Variants with value sizes 64 and 32
    // would bring the total to 120.
    std::size_t total = 24;
    for (int stage = 0; stage < kGlintformStageCount; ++stage)
    {
        Glintform::Program* program = state.GetProgram(stage);
        if (program == nullptr)
            continue;
        ShaderKeywordSet keys;
        int status = 0;
        variants[stage] = program->GetMatchingSubProgram(keywords, keys, status);
        if (variants[stage] == nullptr)
            continue;
        GpuProgramParameters& params = variants[stage]->GetParameters();
        // The parameters must be ready before their value size is read, because that size decides
        // how large the buffer is.
        if (params.GetStatus() != GpuProgramParameters::kStatusReady)
            params.MakeReady();
        total += static_cast<std::size_t>(params.GetValueSize());
    }
    HashBuffer buffer(total);
    std::uint8_t* data = buffer.Data();
    const std::uint64_t address = reinterpret_cast<std::uintptr_t>(&pass);
    std::memcpy(data, &address, 8);
    const std::uint64_t words[2] = {keywords.GetWord(0), keywords.GetWord(1)};
    std::memcpy(data + 8, words, 16);
    std::uint8_t* position = data + 24;
    // Stages are written in slot order, each starting where the previous call ended. The variants
    // are those sized above, so the sizes added up and the values written belong to the same
    // parameter sets.
    for (Glintform::SubProgram* variant : variants)
        if (variant != nullptr)
            position = PrepareValues(variant->GetParameters(), material, global, position, data, nullptr, nullptr);
    return MurmurHash2(data, total, kStateHashSeed);
}
