/*
 * Gets the device to build shader programs ahead of their first real use by drawing one throwaway
 * triangle per listed variant. WarmUpShaderVariantCollection opens a frame if needed and fills a
 * single zeroed vertex chunk; WarmUpVariants then finds the pass for each variant, and DrawVariant
 * applies that pass and draws the shared chunk. The frame and the global keywords are held by
 * scope objects, so early returns need no clean-up code. A registrar installs an entry point
 * through which the graphics settings reach the same code for preloaded collections.
 */
#include "Runtime/Camera/ShaderVariantCollection/ShaderVariantCollection.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/GraphicsSettings/GraphicsSettings.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/DynamicVBO.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Meshes/VertexFormats/VertexFormat.h"
#include "Runtime/Meshes/VertexFormats/VertexFormatManager.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Passes/GlintformProgram.h"
#include "Runtime/Shaders/Shader/Shader.h"

#include <cstring>

namespace
{
// Three vertices wide enough for every channel, all zeros: the draw only
// has to make the device build the program.
constexpr std::uint32_t kWarmUpVertexStride = 60;
// One triangle; with the stride above the chunk takes 3 * 60 = 180 bytes.
constexpr std::uint32_t kWarmUpVertexCount = 3;
// Inclusive: 11 is still drawn, while 12 or -1 is skipped.
constexpr int kLastWarmUpPassType = 11;

// Ends the frame the warm-up began, on every way out.
class WarmUpFrame
{
public:
    explicit WarmUpFrame(GfxDevice& device) : m_Device(device) {}
    ~WarmUpFrame()
    {
        // A frame that was already open belongs to the caller and must stay open, so EndFrame only
        // answers a BeginFrame made here.
        if (m_Began)
            m_Device.EndFrame();
    }
    WarmUpFrame(const WarmUpFrame&) = delete;
    WarmUpFrame& operator=(const WarmUpFrame&) = delete;

    // False when the device could not enter a frame.
    bool Enter()
    {
        if (m_Device.IsInsideFrame())
            return true;
        m_Device.BeginFrame();
        // Set before the result is known, so BeginFrame is paired with EndFrame even when Enter
        // returns false.
        m_Began = true;
        return m_Device.IsInsideFrame();
    }

private:
    GfxDevice& m_Device;
    bool m_Began = false;
};

// Puts the global keywords back after the variants changed them.
class SavedGlobalKeywords
{
public:
    // Takes a full copy, because DrawVariant overwrites the whole global set for each variant.
    SavedGlobalKeywords() : m_Keywords(GetGlobalShaderState().m_Keywords) {}
    ~SavedGlobalKeywords() { GetGlobalShaderState().m_Keywords = m_Keywords; }
    SavedGlobalKeywords(const SavedGlobalKeywords&) = delete;
    SavedGlobalKeywords& operator=(const SavedGlobalKeywords&) = delete;

private:
    ShaderKeywordSet m_Keywords;
};

// The first sub-shader that has passes and needs no higher shader level
// than the device's.
const Glintform::SubShader* FirstUsableSubShader(const Glintform::ShaderRuntime& runtime,
                                                 int shaderLevel)
{
    // Declaration order decides, not the highest level: with levels 50, 30 and 20 on a device of
    // level 30, the second is taken. Null when none fits.
    for (int i = 0; i < runtime.GetSubShaderCount(); ++i)
    {
        const Glintform::SubShader* subShader = runtime.GetSubShader(i);
        if (subShader != nullptr && subShader->GetPassCount() > 0 &&
            subShader->GetShaderLevel() <= shaderLevel)
            return subShader;
    }
    return nullptr;
}

// Null when no pass has that light mode; the variant is then left out.
Glintform::Pass* FirstPassOfType(const Glintform::SubShader& subShader, int passType)
{
    for (int i = 0; i < subShader.GetPassCount(); ++i)
    {
        Glintform::Pass* pass = subShader.GetPass(i);
        if (pass->GetLightMode() == passType)
            return pass;
    }
    return nullptr;
}

// Whether a stage's variant for the keywords still has no device program.
bool NeedsProgramFor(const Glintform::Pass& pass, const ShaderKeywordSet& keywords)
{
    // One stage without a program is enough to need the draw; stages the pass does not have are
    // ignored.
    for (int stage = 0; stage < kGlintformStageCount; ++stage)
    {
        const Glintform::Program* program = pass.GetState().GetProgram(stage);
        if (program == nullptr)
            continue;
        // The match is the best one, not an exact one, so different keyword sets can lead to the
        // same sub-program. A negative index means nothing matched, and the stage does not count.
        const int index = program->FindBestVariant(keywords);
        if (index >= 0 && program->GetSubProgram(index)->GetGpuProgram() == nullptr)
            return true;
    }
    return false;
}

// Applies the pass under the variant's keywords and draws the shared chunk with it. The caller
// must have checked that the shader has a runtime shader, and must put the global keywords back
// afterwards.
void DrawVariant(Shader& shader, Glintform::Pass& pass, const ShaderKeywordSet& keywords,
                 DynamicVBO& vbo, const ChunkHandle& chunk)
{
    Glintform::ShaderRuntime& runtime = *shader.GetRuntimeShader();
    GlobalShaderState& global = GetGlobalShaderState();
    // Has to come first: the state hash, the device states and Apply below all take the global
    // state.
    global.m_Keywords = keywords;
    // No material: the shader's own default values decide the state.
    const Glintform::PropertySheet* defaults = runtime.GetDefaultProperties();
    // One key serves both calls below, so the states ensured for it are those Apply is asked to
    // use.
    const std::uint32_t key = StatePropertyHash(runtime.GetStateProperties(), defaults, global);
    pass.GetState().EnsureDeviceStates(key, defaults, global);
    // Null means there are no channels to draw with, so this variant is skipped and the loop goes
    // on.
    const ChannelAssigns* channels = pass.Apply(key, defaults, global, &shader);
    if (channels == nullptr)
        return;
    const std::uint32_t used = channels->GetSourceMap();
    VertexFormat* format = GetVertexFormatManager().FindOrCreateForChannels(used);
    // Asks only for channels that the shader reads and the format also has. Without a format the
    // declaration is null and the draw is still issued.
    VertexDeclaration* declaration =
        format != nullptr ? format->GetVertexDeclaration(used & format->GetAvailableChannels()) : nullptr;
    vbo.DrawChunk(chunk, *channels, declaration, 0, 0, 0, 0, 0);
}

void WarmUpVariants(const ShaderVariantCollection::ShaderMap& shaders, DynamicVBO& vbo,
                    const ChunkHandle& chunk)
{
    for (const auto& [reference, variants] : shaders)
    {
        Shader* shader = reference.Get();
        const Glintform::ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        // A reference that no longer resolves, or a shader without sub-shaders, drops its whole
        // list but not the shaders after it.
        if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
            continue;
        for (const ShaderVariant& variant : variants)
        {
            if (variant.passType < 0 || variant.passType > kLastWarmUpPassType)
                continue;
            const Glintform::SubShader* subShader =
                FirstUsableSubShader(*runtime, GetDeviceCaps().shaderCapsLevel);
            Glintform::Pass* pass = subShader != nullptr ? FirstPassOfType(*subShader, variant.passType) : nullptr;
            // Checked right before each draw, so a program built by an earlier variant in the list
            // is not drawn for again.
            if (pass != nullptr && NeedsProgramFor(*pass, variant.keywords))
                DrawVariant(*shader, *pass, variant.keywords, vbo, chunk);
        }
    }
}

void WarmUpPreloadedCollection(Object& object)
{
    auto* collection = dynamic_cast<ShaderVariantCollection*>(&object);
    ORVIX_CHECK_VOID(collection != nullptr, "Object %d is not a shader variant collection",
                     object.GetInstanceID());
    collection->WarmUp();
}

void InstallShaderVariantWarmUp(void*)
{
    // The settings hold a bare function pointer, which is why the shutdown counterpart sets it
    // back to null.
    SetShaderVariantWarmUp(&WarmUpPreloadedCollection);
}

void RemoveShaderVariantWarmUp(void*)
{
    SetShaderVariantWarmUp(nullptr);
}

const StartupShutdownRegistrar s_ShaderVariantWarmUp(&InstallShaderVariantWarmUp,
                                                     &RemoveShaderVariantWarmUp);
} // namespace

void WarmUpShaderVariantCollection(ShaderVariantCollection& collection)
{
    if (collection.m_WarmedUp)
        return;
    // Set before any work, so a call that returns early below, for instance because no frame could
    // be entered, also counts as the warm-up and is not repeated.
    collection.m_WarmedUp = true;
    if (collection.m_Shaders.empty())
        return;

    GfxDevice& device = GetGfxDevice();
    // Declared before the other scope objects so that it is destroyed last: the keywords and
    // matrices go back while the frame is still open.
    WarmUpFrame frame(device);
    if (!frame.Enter())
        return;
    // The null renderer is treated like a missing buffer, and nothing is drawn.
    DynamicVBO* vbo = device.GetRenderer() != kGfxRendererNull ? device.GetDynamicVBO() : nullptr;
    ChunkHandle chunk;
    if (vbo == nullptr ||
        !vbo->BeginChunk(kWarmUpVertexStride, kWarmUpVertexCount, 0, kPrimitiveTriangles, chunk))
        return;
    // With all three corners at the same point the triangle has no area, and no channel holds
    // stray memory.
    std::memset(chunk.vertexData, 0, kWarmUpVertexStride * kWarmUpVertexCount);
    // The chunk is finished once, before the loop, and each variant then draws from it again.
    vbo->EndChunk(chunk, kWarmUpVertexCount, 0);

    const SavedDeviceMatrices matrices(device);
    LoadFullScreenOrthoMatrix(false, device, -1.0f, 100.0f);
    const SavedGlobalKeywords keywords;
    WarmUpVariants(collection.m_Shaders, *vbo, chunk);
}

void ShaderVariantCollection::WarmUp()
{
    WarmUpShaderVariantCollection(*this);
}
