/*
 * Applies shader passes, drops those the device cannot run, and picks the subshader used for
 * drawing and for each render path. RemoveUnsupportedSubShaders belongs before Evaluate: it makes
 * the surviving passes parse their tags, and the subshader evaluation reads the light mode stored
 * by that parsing. Evaluate then turns subshader tags and LODs into the active index, the path
 * table and the queue. Passes are reference counted, so several subshaders can hold the same one.
 * Grab passes share file-level textures that last until ReleaseGrabTextures, and reach the camera
 * and texture code through a table of callbacks.
 */
#include "Runtime/Shaders/Passes/GlintformPass.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderBuiltinValues.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"

#include <cmath>

namespace
{
Glintform::GrabPassServices s_GrabServices;

// One screen copy per property name, reused by later grabs under that name.
struct NamedGrabTexture
{
    std::int32_t name;
    Texture* texture;
};
// Texture of the latest unnamed grab; the next unnamed grab replaces it.
Texture* s_SharedGrabTexture = nullptr;
std::vector<NamedGrabTexture> s_NamedGrabTextures;

constexpr int kGrabDepthSetting = 2;
constexpr int kGrabFormatLDR = 7;
constexpr int kGrabFormatHDR = 9;
constexpr int kFilterBilinear = 1;

// -1 means not looked up yet.
std::int32_t s_GrabTextureNameID = -1;

std::int32_t GrabTextureNameID()
{
    if (s_GrabTextureNameID == -1)
        s_GrabTextureNameID = GetPropertyNameID("_GrabTexture");
    return s_GrabTextureNameID;
}

// After the property names (order 0); the pool is gone by shut-down.
void StartGrabTextures(void*)
{
    s_GrabTextureNameID = GetPropertyNameID("_GrabTexture");
}

void StopGrabTextures(void*)
{
    // Drops the pointers without calling releaseTemporary, unlike ReleaseGrabTextures.
    ForgetGrabTextures();
    s_GrabTextureNameID = -1;
}

StartupShutdownRegistrar s_GrabTexturesRegistrar(StartGrabTextures, StopGrabTextures, 1);

// True when the tag is present; value gets its id.
bool FindTag(const Glintform::ShaderTagMap& tags, int name, int& value)
{
    // On a miss value keeps its old content, so callers must test the result before reading it.
    auto it = tags.find(name);
    if (it == tags.end())
        return false;
    value = it->second;
    return true;
}

// Without a Queue tag the caller's preset stays: -1 for a subshader, kDefaultRenderQueue for the
// whole shader.
void ParseQueueTag(const Glintform::ShaderTagMap& tags, int& queue)
{
    int valueID = 0;
    if (!FindTag(tags, kShaderTagQueue, valueID))
        return;
    const std::string value = ShaderTagRegistry::GetName(valueID);
    if (!ParseRenderQueue(value.c_str(), queue))
    {
        const std::string message = "Undefined Queue: '" + value + "'";
        ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0, 0);
    }
}
} // namespace

// Hands the textures back and empties the list, so the next grab under a name copies the screen
// again instead of reusing an old image.
void ReleaseGrabTextures()
{
    if (s_SharedGrabTexture != nullptr && s_GrabServices.releaseTemporary != nullptr)
        s_GrabServices.releaseTemporary(s_SharedGrabTexture);
    s_SharedGrabTexture = nullptr;
    if (s_GrabServices.releaseTemporary != nullptr)
        for (const NamedGrabTexture& named : s_NamedGrabTextures)
            s_GrabServices.releaseTemporary(named.texture);
    s_NamedGrabTextures.clear();
}

void ForgetGrabTextures()
{
    s_SharedGrabTexture = nullptr;
    s_NamedGrabTextures.clear();
}

namespace Glintform
{
void SetGrabPassServices(const GrabPassServices& services)
{
    // Replaces the whole table, so entries left null in services clear ones installed earlier. A
    // provider that fills in some entries goes through GetGrabPassServices instead.
    s_GrabServices = services;
}

GrabPassServices& GetGrabPassServices()
{
    return s_GrabServices;
}

Pass::Pass(PassKind kind) : m_Kind(kind)
{
}

// The count starts at 1 for the creator, so the creator's reference needs a Release too. The
// destructor is private, which leaves this as the way to destroy a pass; the pointer must not be
// used after giving up a reference.
void Pass::Release()
{
    if (--m_RefCount == 0)
        delete this;
}

const ChannelAssigns* Pass::Apply(std::uint32_t key, const PropertySheet* material, const GlobalShaderState& global,
                                  Shader* shader)
{
    if (m_Kind == kPassNormal)
        return m_State.Apply(key, material, global, shader, this);
    // A grab yields no channel assignments, so it returns null, as does a kPassUse pass, for which
    // nothing is done.
    if (m_Kind == kPassGrab)
        ApplyGrab();
    return nullptr;
}

// Finds or acquires the texture, copies the screen into it if it is new, then publishes it as a
// global shader property for later draws.
void Pass::ApplyGrab()
{
    const GrabPassServices& services = s_GrabServices;
    const void* camera = services.getCurrentCamera != nullptr ? services.getCurrentCamera() : nullptr;
    if (camera == nullptr || services.acquireTemporary == nullptr)
        return;

    int width = 0;
    int height = 0;
    // A bound render texture decides the size; the camera viewport is the fallback.
    if (services.getActiveRenderTextureSize == nullptr || !services.getActiveRenderTextureSize(width, height))
    {
        float viewport[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (services.getScreenViewportRect != nullptr)
            services.getScreenViewportRect(camera, viewport);
        // Adding 0.5 before truncation rounds to the nearest pixel: 1279.6 becomes 1280.1 and then
        // 1280.
        width = static_cast<int>(viewport[2] + 0.5f);
        height = static_cast<int>(viewport[3] + 0.5f);
    }
    const bool hdr = services.getCameraHDR != nullptr && services.getCameraHDR(camera);
    auto acquire = [&]() {
        Texture* texture = services.acquireTemporary(width, height, kGrabDepthSetting,
                                                     hdr ? kGrabFormatHDR : kGrabFormatLDR, 0, 1);
        if (texture != nullptr && services.setTextureName != nullptr)
            services.setTextureName(texture, "GrabPass Temp");
        return texture;
    };

    Texture* texture = nullptr;
    bool grab = false;
    if (m_GrabTextureName == -1)
    {
        // The previous unnamed texture goes back before a new one is taken, so at most one is held
        // at a time.
        if (s_SharedGrabTexture != nullptr && services.releaseTemporary != nullptr)
            services.releaseTemporary(s_SharedGrabTexture);
        // A failed acquire also stores null here, so the pointer just released does not linger.
        s_SharedGrabTexture = texture = acquire();
        grab = true;
    }
    else
    {
        // The first grab of a name makes the copy. Later passes with that name share it and see
        // the screen as it was then, without what has been drawn since.
        for (const NamedGrabTexture& named : s_NamedGrabTextures)
            if (named.name == m_GrabTextureName)
                texture = named.texture;
        if (texture == nullptr)
        {
            texture = acquire();
            // A failure is not recorded, so the next pass with this name tries again.
            if (texture != nullptr)
                s_NamedGrabTextures.push_back({m_GrabTextureName, texture});
            grab = true;
        }
    }
    if (texture == nullptr)
        return;

    if (grab)
    {
        // The copied area is the rectangle the camera renders into, which is obtained separately
        // from the texture size above.
        float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (services.getRenderRect != nullptr)
            services.getRenderRect(camera, rect);
        const GfxRectInt pixels = RoundRectToPixels(Rectf(rect[0], rect[1], rect[2], rect[3]));
        if (services.grabPixels != nullptr)
            services.grabPixels(texture, pixels.x, pixels.y, pixels.width, pixels.height);
        if (services.setUVFlip != nullptr)
            services.setUVFlip(texture, false);
    }
    // Filtering and binding are done for a reused texture as well, so the property refers to it
    // whether or not this pass made the copy.
    if (services.setFilterMode != nullptr)
        services.setFilterMode(texture, kFilterBilinear);
    PropertySheet* globals = GetGlobalShaderState().GetProperties();
    if (globals != nullptr)
    {
        // Unnamed grabs are published as _GrabTexture, named ones under their own property id.
        const std::int32_t name = m_GrabTextureName == -1 ? GrabTextureNameID() : m_GrabTextureName;
        globals->SetTexture(FastPropertyName{name}, texture);
    }
}

bool Pass::IsSupported() const
{
    if (m_Kind == kPassGrab)
    {
        // A grab pass has no programs to check. It needs usable render textures, non-power-of-two
        // support for them, because screen sizes are rarely powers of two, and the grab capability
        // itself.
        const DeviceCaps& caps = GetDeviceCaps();
        const bool renderTextures =
            s_GrabServices.supportsRenderTextures != nullptr && s_GrabServices.supportsRenderTextures();
        return renderTextures && caps.npotRenderTextureSupport > 0 && caps.hasGrabPass;
    }
    // Both a vertex and a fragment program are required. The warnings take the shader's name from
    // GetCurrentShaderName, so it must be set before passes are checked.
    if (m_State.GetProgram(kShaderVertex) == nullptr)
    {
        ConsolePrint("WARNING: Shader ");
        ConsolePrint("Unsupported: '%s' - Pass '%s' has no vertex shader\n", GetCurrentShaderName(), m_Name.c_str());
        return false;
    }
    if (m_State.GetProgram(kShaderFragment) == nullptr)
    {
        ConsolePrint("WARNING: Shader ");
        ConsolePrint("Unsupported: '%s' - Pass '%s' has no fragment shader\n", GetCurrentShaderName(),
                     m_Name.c_str());
        return false;
    }
    return m_State.IsBlendSupported();
}

void Pass::EvaluateTags()
{
    int value = 0;
    // The parsed mode lives in the pass state, where GetLightMode reads it; a pass without the tag
    // gets 0.
    m_State.m_LightMode =
        FindTag(m_Tags, kShaderTagLightMode, value) ? ParseLightMode(ShaderTagRegistry::GetName(value).c_str()) : 0;
    // The leading :: selects the free function, which the member of the same name would otherwise
    // hide.
    m_RequiresSoftVegetation = FindTag(m_Tags, kShaderTagRequireOptions, value) &&
                               ::RequiresSoftVegetation(ShaderTagRegistry::GetName(value).c_str());
}

// The render path mask, queue and forward-add flags are not copied and start at their defaults, so
// the copy needs its own EvaluateTags.
SubShader::SubShader(const SubShader& other)
    : m_Passes(other.m_Passes), m_PassCount(other.m_PassCount), m_Tags(other.m_Tags),
      m_LOD(other.m_LOD), m_ShaderLevel(other.m_ShaderLevel), m_CastsShadows(other.m_CastsShadows),
      m_ShadowCasterPass(other.m_ShadowCasterPass)
{
    // Both subshaders now point at the same passes; this reference is the one the copy's
    // destructor gives back.
    for (Pass* pass : m_Passes)
        pass->Retain();
}

SubShader::~SubShader()
{
    for (Pass* pass : m_Passes)
        pass->Release();
}

void SubShader::AddPass(Pass* pass)
{
    // The level only rises here, to the highest need among the programs: passes needing 20 and 30
    // leave 30.
    for (int stage = 0; stage < kGlintformStageCount; ++stage)
    {
        const Program* program = pass->GetState().GetProgram(stage);
        if (program != nullptr && program->GetShaderLevel() > m_ShaderLevel)
            m_ShaderLevel = program->GetShaderLevel();
    }
    m_Passes.push_back(pass);
    m_PassCount = static_cast<int>(m_Passes.size());
}

// The index must be in range. Later passes move down by one, so a caller looping forward must not
// advance after a removal, and stored pass indices become stale. The shader level is not lowered.
void SubShader::RemovePassAt(std::size_t index)
{
    m_Passes[index]->Release();
    m_Passes.erase(m_Passes.begin() + static_cast<std::ptrdiff_t>(index));
    m_PassCount = static_cast<int>(m_Passes.size());
}

// Derives the path mask, shadow flags and queue from the passes' light modes and the tags.
// Pass::EvaluateTags must have run on the passes first.
void SubShader::EvaluateTags()
{
    m_RenderPathMask = 0;
    m_ForwardAddShadows = false;
    m_ServesLitPaths = false;
    bool hasAlwaysPass = false;
    for (Pass* pass : m_Passes)
    {
        const int lightMode = pass->GetLightMode();
        if ((lightMode >= kLightModeVertex && lightMode <= kLightModePrePassFinal) || lightMode == kLightModeDeferred)
            m_RenderPathMask |= 1u << GetLightModeRenderPath(lightMode);
        // 0xD has bits 0, 2 and 3 set, so passes serving just path 1 or path 4 do not count as
        // lit.
        m_ServesLitPaths = m_ServesLitPaths || (m_RenderPathMask & 0xDu) != 0;
        if (lightMode == kLightModeAlways)
            hasAlwaysPass = true;
        if (lightMode == kLightModeForwardAdd)
        {
            m_HasForwardAddPass = true;
            int value = 0;
            // Having the shadow support tag is enough, whatever its value.
            if (pass->GetState().UsesShadowKeywords() || FindTag(pass->GetTags(), kShaderTagShadowSupport, value))
                m_ForwardAddShadows = true;
        }
    }
    // With no pass tied to a path, an Always pass makes the subshader serve paths 0 and 2, since 5
    // is binary 101.
    if (m_RenderPathMask == 0 && hasAlwaysPass)
        m_RenderPathMask = 5;
    m_ShadowCasterPass = FindShadowCasterPass();
    int value = 0;
    // The tag can only switch casting off; any value other than true leaves the flag as it was.
    if (FindTag(m_Tags, kShaderTagForceNoShadowCasting, value) && value == kShaderTagTrue)
        m_CastsShadows = false;
    m_Queue = -1;
    ParseQueueTag(m_Tags, m_Queue);
}

int SubShader::FindShadowCasterPass() const
{
    // The first match wins. Reading the tag itself instead of the parsed light mode lets this work
    // before the pass has evaluated its tags.
    for (std::size_t i = 0; i < m_Passes.size(); ++i)
    {
        int value = 0;
        // The registry compares ignoring case, so the id of the name decides.
        if (FindTag(m_Passes[i]->GetTags(), kShaderTagLightMode, value) && value == kShaderTagShadowCaster)
            return static_cast<int>(i);
    }
    return -1;
}

// Returns false when the subshader as a whole must go; it may then be partly stripped, and the
// caller deletes it.
bool SubShader::RemoveUnsupportedPasses()
{
    std::uint32_t removedPaths = 0;
    bool removed = false;
    for (std::size_t i = 0; i < m_Passes.size();)
    {
        Pass* pass = m_Passes[i];
        // Parsing comes first because the path bits below, and later SubShader::EvaluateTags, read
        // the light mode it stores.
        pass->EvaluateTags();
        if (pass->IsSupported())
        {
            ++i;
            continue;
        }
        int value = 0;
        // An unsupported pass with no light mode, or with a vertex-lit one, rules out the whole
        // subshader. Other modes cost only their render path.
        if (!FindTag(pass->GetTags(), kShaderTagLightMode, value) || value == kShaderTagVertex ||
            value == kShaderTagVertexLM || value == kShaderTagVertexLMRGBM)
            return false;
        removedPaths |= 1u << GetLightModeRenderPath(pass->GetLightMode());
        RemovePassAt(i);
        removed = true;
    }
    if (removedPaths != 0)
    {
        // Losing one pass takes the rest of its path too, as a path with a pass missing would draw
        // incompletely. If a pass of path 2 was removed, removedPaths is 4, and each remaining
        // pass of path 2 matches that bit.
        for (std::size_t i = 0; i < m_Passes.size();)
        {
            if ((removedPaths & (1u << GetLightModeRenderPath(m_Passes[i]->GetLightMode()))) != 0)
                RemovePassAt(i);
            else
                ++i;
        }
    }
    // Removals shift indices: a caster at 3 sits at 2 once pass 1 is gone, or may be gone itself.
    if (removed && m_ShadowCasterPass != -1)
        m_ShadowCasterPass = FindShadowCasterPass();
    if (!m_Passes.empty())
        return true;
    ConsolePrint("WARNING: Shader ");
    ConsolePrint("Unsupported: '%s' - All passes removed\n", GetCurrentShaderName());
    return false;
}

// Appends each match without clearing output. Every pass added carries a new reference that the
// caller must release.
void SubShader::FindPassesByName(const std::string& name, std::vector<Pass*>& output) const
{
    for (Pass* pass : m_Passes)
    {
        if (pass->GetName() != name)
            continue;
        pass->Retain();
        output.push_back(pass);
    }
}

ShaderRuntime::~ShaderRuntime()
{
    if (m_DefaultProperties != nullptr)
        m_DefaultProperties->Release();
    for (SubShader* subShader : m_SubShaders)
        delete subShader;
}

void ShaderRuntime::SetDefaultProperties(PropertySheet* sheet)
{
    if (m_DefaultProperties != nullptr)
        m_DefaultProperties->Release();
    m_DefaultProperties = sheet;
}

// Starts from a copy of the default values if there are any.
PropertySheet* ShaderRuntime::CreatePropertySheet(int memoryLabel) const
{
    if (m_DefaultProperties == nullptr)
        return PropertySheet::Create(memoryLabel);
    return PropertySheet::CreateCopy(memoryLabel, *m_DefaultProperties);
}

const SubShader* ShaderRuntime::GetActiveSubShader() const
{
    // The active index falls back to 0 when nothing qualifies, so with no subshaders this range
    // check is what yields null.
    if (m_ActiveSubShader < 0 || m_ActiveSubShader >= static_cast<int>(m_SubShaders.size()))
        return nullptr;
    return m_SubShaders[static_cast<std::size_t>(m_ActiveSubShader)];
}

int ShaderRuntime::GetTag(int tagName) const
{
    const SubShader* active = GetActiveSubShader();
    int value = -1;
    if (active == nullptr || !FindTag(active->GetTags(), tagName, value))
        return -1;
    return value;
}

void ShaderRuntime::RemoveUnsupportedSubShaders()
{
    // Going from the back means an erase moves only entries already visited. The decrement happens
    // inside the test, so three subshaders are visited as 2, 1, 0. Indices from an earlier
    // Evaluate are stale afterwards.
    for (std::size_t i = m_SubShaders.size(); i-- > 0;)
    {
        if (m_SubShaders[i]->RemoveUnsupportedPasses())
            continue;
        delete m_SubShaders[i];
        m_SubShaders.erase(m_SubShaders.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void ShaderRuntime::PrepareDeviceStates(std::uint32_t key, const PropertySheet* material,
                                        const GlobalShaderState& global)
{
    // Covers all subshaders, not just the active one, since a render path may use another.
    for (SubShader* subShader : m_SubShaders)
        for (int i = 0; i < subShader->GetPassCount(); ++i)
            subShader->GetPass(i)->GetState().EnsureDeviceStates(key, material, global);
}

void ShaderRuntime::Evaluate()
{
    m_ServesLitPaths = false;
    for (SubShader* subShader : m_SubShaders)
    {
        subShader->EvaluateTags();
        // Counts every subshader, including those the LOD limit rejects below.
        m_ServesLitPaths = m_ServesLitPaths || subShader->ServesLitPaths();
    }

    // -1 means this shader has no limit of its own and follows the global one.
    const int maximumLOD = m_MaximumLOD == -1 ? GetGlobalMaximumShaderLOD() : m_MaximumLOD;
    int firstQualifying = -1;
    for (int& path : m_RenderPathSubShaders)
        path = -1;
    for (std::size_t i = 0; i < m_SubShaders.size(); ++i)
    {
        const SubShader& subShader = *m_SubShaders[i];
        // With a limit of 200, a subshader of LOD 300 is skipped and one of 150 is accepted.
        if (subShader.GetPassCount() == 0 || subShader.GetLOD() > maximumLOD)
            continue;
        if (firstQualifying == -1)
            firstQualifying = static_cast<int>(i);
        // The first qualifying subshader with the path's bit wins, so list order is priority.
        for (int bit = 0; bit < kRenderPathSubShaderCount; ++bit)
            if (m_RenderPathSubShaders[bit] == -1 && (subShader.GetRenderPathMask() & (1u << bit)) != 0)
                m_RenderPathSubShaders[bit] = static_cast<int>(i);
    }
    // A path is served only when no cheaper path is served by an earlier
    // subshader; lightmapped vertex-lit is exempt.
    for (int bit = 2; bit < kRenderPathSubShaderCount; ++bit)
    {
        // If path 0 uses subshader 1 and path 2 uses subshader 2, path 2 is cleared because 1 < 2.
        // With both on subshader 1, path 2 stays.
        for (int lower = 0; lower < bit && m_RenderPathSubShaders[bit] != -1; ++lower)
            if (m_RenderPathSubShaders[lower] != -1 && m_RenderPathSubShaders[lower] < m_RenderPathSubShaders[bit])
                m_RenderPathSubShaders[bit] = -1;
    }
    // Index 0 is kept even when the LOD limit rejects every subshader, so there is still something
    // to draw with.
    m_ActiveSubShader = firstQualifying == -1 ? 0 : firstQualifying;

    m_Queue = kDefaultRenderQueue;
    m_IgnoreProjector = false;
    m_BatchingMode = 0;
    const SubShader* active = GetActiveSubShader();
    if (active == nullptr)
        return;
    ParseQueueTag(active->GetTags(), m_Queue);
    int value = 0;
    m_IgnoreProjector = FindTag(active->GetTags(), kShaderTagIgnoreProjector, value) && value == kShaderTagTrue;
    // These ids are looked up once, on the first call that gets here, and reused for later
    // shaders.
    static const int disableBatching = ShaderTagRegistry::GetOrCreate("DisableBatching");
    static const int lodFading = ShaderTagRegistry::GetOrCreate("LodFading");
    if (FindTag(active->GetTags(), disableBatching, value))
    {
        // Any other value leaves the mode at 0.
        if (value == kShaderTagTrue)
            m_BatchingMode = 1;
        else if (value == lodFading)
            m_BatchingMode = 2;
    }
}
} // namespace Glintform
