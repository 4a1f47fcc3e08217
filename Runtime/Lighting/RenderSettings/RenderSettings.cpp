/*
 * Keeps a scene's fog, ambient, halo, flare and reflection settings and pushes them to the rest of
 * the engine. TransferFields reads and writes the fields and upgrades older data; OnAfterLoad
 * sends out fog, textures and the default reflection and can refresh the lights. Fog and ambient
 * values go to built-in vectors, textures to the global sheet, and the fog mode to a keyword.
 * Lights, flares and probes reach the settings through query functions installed at class
 * initialisation and removed at cleanup. The ambient probe is derived data, so a change to an
 * ambient field needs UpdateAmbientSH again.
 */
#include "Runtime/Lighting/RenderSettings/RenderSettings.h"

#include "Runtime/Base/Math/Color/ColorSpace.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Transfer/Kinds/NameConversion.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/Camera/Flare/FlareManager.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/Light/LightManager.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"
#include "Runtime/Lighting/ReflectionProbes/ReflectionProbeManager.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap/Cubemap.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kLinearColorSpace = 1;
constexpr int kTexture2DClassID = 28;
constexpr const char* kSpotCookieName = "Soft.psd";
// Fields the serialization layer marks for scene lighting tools.
constexpr TransferMetaFlags kSceneLightingMetaFlag = 0x800;

// The fixed indices of the built-in fog keywords.
constexpr int kKeywordFogLinear = 20;
constexpr int kKeywordFogExp = 21;
constexpr int kKeywordFogExp2 = 22;

bool IsLinearColorSpace()
{
    return ShaderServices::GetActiveColorSpace() == kLinearColorSpace;
}

// r, g and b to linear when the player renders in linear space.
ColorRGBAf InActiveColorSpace(const ColorRGBAf& color)
{
    if (!IsLinearColorSpace())
        return color;
    return ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g),
                      GammaToLinearSpace(color.b), color.a);
}

ColorRGBAf ScaledRGB(const ColorRGBAf& color, float scale)
{
    return ColorRGBAf(color.r * scale, color.g * scale, color.b * scale, color.a);
}

// Scales alpha as well, where ScaledRGB keeps it.
ColorRGBAf ScaledRGBA(const ColorRGBAf& color, float scale)
{
    return ColorRGBAf(color.r * scale, color.g * scale, color.b * scale, color.a * scale);
}

ColorRGBAf Difference(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a);
}

Vector4f ToVector(const ColorRGBAf& color)
{
    return Vector4f(color.r, color.g, color.b, color.a);
}

// Writes a built-in vector by name; nothing without a device or a name.
void SetBuiltinVector(const char* name, const Vector4f& value)
{
    if (GfxDevice* device = GetGfxDevicePtr())
        SetBuiltinVectorByName(device->GetBuiltinParamValues(), name, value);
}

void SetGlobalTexture(const char* name, const Texture* texture)
{
    Glintform::PropertySheet* sheet = GetGlobalShaderState().GetProperties();
    if (sheet != nullptr)
        sheet->SetTexture(Glintform::FastPropertyName{GetPropertyNameID(name)}, texture);
}

Object* CreateRenderSettings(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<RenderSettings>(label, mode);
}

void RegisterRenderSettingsClass()
{
    EnsureClassRegistered(LevelGameManager::kClassID);
    RegisterClassInfo(RenderSettings::kClassID, LevelGameManager::kClassID, "RenderSettings",
                      sizeof(RenderSettings), &CreateRenderSettings, false);
}

// Once per process, although the class may be initialised again.
void AllowOldFieldName(const char* oldName, const char* currentName)
{
    const NameConversionTable* table = GetAllowedNameConversions();
    if (table == nullptr || !table->IsAllowedOldName("RenderSettings", currentName, oldName))
        RegisterAllowNameConversion("RenderSettings", oldName, currentName);
}

// The lights' view of the scene's render settings.
Texture* SpotCookieOfScene()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetSpotCookie() : nullptr;
}

float HaloStrengthOfScene()
{
    const RenderSettings* settings = GetRenderSettings();
    // The fallbacks of these queries, 0.5 here, then 1.0, 3.0 and 1 bounce, repeat the values set
    // in Reset; keep the two in step so that a missing settings object acts like a default one.
    return settings != nullptr ? settings->m_HaloStrength : 0.5f;
}

float FlareStrengthOfScene()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->m_FlareStrength : 1.0f;
}

float FlareFadeSpeedOfScene()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->m_FlareFadeSpeed : 3.0f;
}

// Flares dim in fog by the scene's fog factor.
float FlareFogFactorOfScene(float distance)
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->CalcFogFactor(distance) : 0.0f;
}

int ReflectionBouncesOfScene()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->m_ReflectionBounces : 1;
}

void InitializeRenderSettingsClass()
{
    // m_AmbientLight is not a member: TransferFields reads it into a local for version 1 data, and
    // this alias covers data that stored the value as m_Ambient.
    AllowOldFieldName("m_Ambient", "m_AmbientLight");
    AllowOldFieldName("m_AmbientSkyboxAmount", "m_AmbientIntensity");
    CreateLightManager();
    CreateReflectionProbeManager();
    // The query functions look the settings up on each call, so they need no renewal when another
    // settings object becomes current.
    LightRenderSettingsQueries queries;
    queries.getSpotCookie = &SpotCookieOfScene;
    queries.getHaloStrength = &HaloStrengthOfScene;
    queries.getFlareStrength = &FlareStrengthOfScene;
    queries.getFlareFadeSpeed = &FlareFadeSpeedOfScene;
    SetLightRenderSettingsQueries(queries);
    SetFlareFogFactorQuery(&FlareFogFactorOfScene);
    SetReflectionBouncesQuery(&ReflectionBouncesOfScene);
}

void InitializeRenderSettingsGraphics()
{
    InitializeBuiltinTextures();
}

void CleanupRenderSettingsClass()
{
    // Queries go first and managers after, the opposite of the order in
    // InitializeRenderSettingsClass.
    SetLightRenderSettingsQueries(LightRenderSettingsQueries());
    SetFlareFogFactorQuery(nullptr);
    SetReflectionBouncesQuery(nullptr);
    DestroyLightManager();
    DestroyReflectionProbeManager();
}

// Hands the file-local hooks to the engine's class table through a static object; nothing in this
// file calls them directly.
const EngineClassRegistration s_RenderSettings(RenderSettings::kClassID,
                                               &RegisterRenderSettingsClass,
                                               &InitializeRenderSettingsClass,
                                               &InitializeRenderSettingsGraphics,
                                               &CleanupRenderSettingsClass);
} // namespace

RenderSettings::RenderSettings(MemoryLabel label, ObjectCreationMode mode)
    : LevelGameManager(label, mode)
{
}

void RenderSettings::Reset()
{
    LevelGameManager::Reset();
    m_Fog = false;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_FogMode = kFogExp2;
    m_FogDensity = 0.01f;
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientSkybox;
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_HaloTexture = PPtr<Texture2D>();
    m_DefaultReflectionMode = 0;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_ReflectionIntensity = 1.0f;
    m_CustomReflection = PPtr<Cubemap>();
    Object* cookie =
        GetBuiltinResources().GetResource(kTexture2DClassID, kSpotCookieName, false);
    // If the built-in cookie is not found here, the reference is left empty and OnAfterLoad looks
    // for it again.
    m_SpotCookie.SetInstanceID(cookie != nullptr ? cookie->GetInstanceID() : kInstanceIDNone);
    UpdateAmbientSH();
}

void RenderSettings::CheckConsistency()
{
    m_FogDensity = std::clamp(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = std::clamp(m_HaloStrength, 0.0f, 1.0f);
    m_DefaultReflectionResolution = std::max(m_DefaultReflectionResolution, 2);
    // A start of 50 with an end of 10 moves the end to 50.01. Equal values are left alone;
    // ApplyFog handles a zero span itself.
    if (m_LinearFogEnd < m_LinearFogStart)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    m_ReflectionBounces = std::clamp(m_ReflectionBounces, 1, 5);
}

void RenderSettings::OnAfterLoad(int awakeMode)
{
    SetGlobalTexture("_LightTextureB0", GetAttenuationTexture());
    // Done before UpdateAllLights, so that a light asking through SpotCookieOfScene finds the
    // cookie in place.
    if (GetSpotCookie() == nullptr)
    {
        Object* cookie = GetBuiltinResources().GetResource(kTexture2DClassID, kSpotCookieName);
        m_SpotCookie.SetInstanceID(cookie != nullptr ? cookie->GetInstanceID() : kInstanceIDNone);
    }
    UpdateAmbientSH();
    ApplyFog();
    ApplyHaloTexture();
    // Bit 0 of the mode suppresses the refresh of the lights' cookies, halos and flares.
    if ((awakeMode & 1) == 0)
        UpdateAllLights(0);
    if (ReflectionProbeManager* probes = GetReflectionProbeManager())
    {
        // Mode 0 takes the generated skybox reflection, any other value the custom cubemap. It is
        // passed on as an instance ID, so the cubemap is not resolved here.
        const PPtr<Cubemap>& reflection =
            m_DefaultReflectionMode == 0 ? m_GeneratedSkyboxReflection : m_CustomReflection;
        probes->SetDefaultReflection(reflection.GetInstanceID(), m_ReflectionIntensity);
    }
}

void RenderSettings::SetUseFog(bool fog)
{
    m_Fog = fog;
    ApplyFog();
}

void RenderSettings::ApplyFog() const
{
    // The stored mode is kept while fog is off; disabled fog is sent as a far range with zero
    // density and zero parameters.
    const int mode = m_Fog ? m_FogMode : kFogDisabled;
    float start = 10000.0f;
    float end = 20000.0f;
    float density = 0.0f;
    Vector4f params(0.0f, 0.0f, 0.0f, 0.0f);
    if (mode != kFogDisabled)
    {
        start = m_LinearFogStart;
        end = m_LinearFogEnd;
        density = m_FogDensity;
        // These factors suit a shader that raises 2 rather than e to a power: 2^(-(x*d)^2) equals
        // e^(-(density*d)^2), and 2^(-y*d) equals e^(-density*d). Density 0.01 at distance 100
        // gives an exponent of about -1.4427 either way, and a result of e^-1, about 0.368.
        params.x = density * 1.2011224f; // 1 / sqrt(ln 2)
        params.y = density * 1.442695f;  // 1 / ln 2
        const float span = end - start;
        // A span this close to zero would make the divisions blow up; z and w then stay 0, as they
        // do in the exponential modes.
        if (mode == kFogLinear && std::fabs(span) > 0.0001f)
        {
            // Linear fog becomes z * d + w. Start 0 and end 300 give z = -1/300 and w = 1, so the
            // result is 1 at distance 0, 0.5 at 150 and 0 at 300.
            params.z = -1.0f / span;
            params.w = end / span;
        }
    }
    SetBuiltinVector("orvix_FogStart", Vector4f(start, start, start, start));
    SetBuiltinVector("orvix_FogEnd", Vector4f(end, end, end, end));
    SetBuiltinVector("orvix_FogDensity", Vector4f(density, density, density, density));
    SetBuiltinVector("orvix_FogParams", params);
    SetBuiltinVector("orvix_FogColor", ToVector(InActiveColorSpace(m_FogColor)));

    ShaderKeywordSet& keywords = GetGlobalShaderState().m_Keywords;
    // Cleared first so that at most one of the three is on afterwards, whichever mode was set
    // before.
    keywords.Disable(kKeywordFogLinear);
    keywords.Disable(kKeywordFogExp);
    keywords.Disable(kKeywordFogExp2);
    if (mode == kFogLinear)
        keywords.Enable(kKeywordFogLinear);
    else if (mode == kFogExp)
        keywords.Enable(kKeywordFogExp);
    else if (mode == kFogExp2)
        keywords.Enable(kKeywordFogExp2);
}

ColorRGBAf RenderSettings::GetLightModelAmbient() const
{
    // The intensity is applied before the colour space conversion and the halving after it; in
    // linear space the order matters, as the conversion is not proportional. With the Reset values
    // in gamma space red becomes 0.212 * 1 * 0.5 = 0.106, and alpha 0.5.
    return ScaledRGBA(InActiveColorSpace(ScaledRGBA(m_AmbientSkyColor, m_AmbientIntensity)), 0.5f);
}

// Unlike the values SetupAmbient sends, this and the next two getters return colours without
// conversion to the active colour space.
ColorRGBAf RenderSettings::GetAmbientSkyColorScaled() const
{
    return ScaledRGBA(m_AmbientSkyColor, m_AmbientIntensity);
}

ColorRGBAf RenderSettings::GetAmbientEquatorColorScaled() const
{
    return ScaledRGBA(m_AmbientEquatorColor, m_AmbientIntensity);
}

ColorRGBAf RenderSettings::GetAmbientGroundColorScaled() const
{
    return ScaledRGBA(m_AmbientGroundColor, m_AmbientIntensity);
}

void RenderSettings::SetupAmbient() const
{
    const float intensity = m_AmbientIntensity;
    SetBuiltinVector("glstate_lightmodel_ambient", ToVector(GetLightModelAmbient()));
    SetBuiltinVector("orvix_AmbientSky",
                     ToVector(InActiveColorSpace(ScaledRGBA(m_AmbientSkyColor, intensity))));
    SetBuiltinVector("orvix_AmbientEquator",
                     ToVector(InActiveColorSpace(ScaledRGBA(m_AmbientEquatorColor, intensity))));
    SetBuiltinVector("orvix_AmbientGround",
                     ToVector(InActiveColorSpace(ScaledRGBA(m_AmbientGroundColor, intensity))));
}

void RenderSettings::ApplyHaloTexture() const
{
    const Texture* halo = m_HaloTexture.Get();
    SetGlobalTexture("_HaloFalloff", halo != nullptr ? halo : GetHaloTexture());
}

void RenderSettings::UpdateAmbientSH()
{
    SphericalHarmonicsL2& probe = m_AmbientProbeForRendering;
    const bool linear = IsLinearColorSpace();
    // A custom ambient, or a skybox with a material, uses a stored probe. A skybox without a
    // material falls through to the colours below, where it is treated as flat.
    if (m_AmbientMode == kAmbientCustom ||
        (m_AmbientMode == kAmbientSkybox && !m_SkyboxMaterial.IsNull()))
    {
        probe.SetZero();
        // There is one stored probe per colour space. The intensity is held as a gamma value, so
        // it is converted before it weights the linear probe.
        const float weight = linear ? GammaToLinearSpace(m_AmbientIntensity) : m_AmbientIntensity;
        probe.AddWeighted(linear ? m_AmbientProbe : m_AmbientProbeInGamma, weight);
        return;
    }
    const ColorRGBAf sky = InActiveColorSpace(ScaledRGB(m_AmbientSkyColor, m_AmbientIntensity));
    ColorRGBAf equator = InActiveColorSpace(ScaledRGB(m_AmbientEquatorColor, m_AmbientIntensity));
    ColorRGBAf ground = InActiveColorSpace(ScaledRGB(m_AmbientGroundColor, m_AmbientIntensity));
    if (m_AmbientMode == kAmbientSkybox || m_AmbientMode == kAmbientFlat)
    {
        // With the three colours equal, both differences below are zero in r, g and b, and the
        // constant term alone remains.
        equator = sky;
        ground = sky;
    }
    probe.SetZero();
    // The equator colour is the constant part; sky and ground come in as lights from above and
    // below that carry just their difference from it. With the Reset colours in gamma space, red
    // gets 0.114 as the constant, 0.212 - 0.114 = 0.098 from above and 0.047 - 0.114 = -0.067 from
    // below.
    probe.AddAmbientLight(equator);
    probe.AddDirectionalLight(Vector3f(0.0f, 1.0f, 0.0f), Difference(sky, equator));
    probe.AddDirectionalLight(Vector3f(0.0f, -1.0f, 0.0f), Difference(ground, equator));
}

float RenderSettings::CalcFogFactor(float distance) const
{
    if (!m_Fog)
        return 0.0f;
    // This is 1 - e^(-(density * d)^2), and it does not look at m_FogMode. Density 0.01 at
    // distance 100 gives 1 - e^-1, about 0.632.
    return 1.0f - std::exp(-(m_FogDensity * m_FogDensity * distance) * distance);
}

Texture2D* RenderSettings::GetSpotCookie() const
{
    return m_SpotCookie.Get();
}

Light* RenderSettings::GetSun() const
{
    if (Light* sun = m_Sun.Get())
        return sun;
    // An assigned light wins. The search runs only while there is a light manager; without one the
    // result is null.
    return GetLightManagerPtr() != nullptr ? FindBrightestDirectionalLight(false) : nullptr;
}

// Kind 0 refreshes cookie, halo and flare, 1 the halo and 2 the flare; other values change
// nothing.
void RenderSettings::UpdateAllLights(int kind)
{
    dynamic_array<Object*> lights(kMemTempAlloc);
    ListObjectsOfClass(Light::kClassID, lights, false);
    for (Object* object : lights)
    {
        Light& light = *static_cast<Light*>(object);
        if (kind == 0)
            light.SetupCookie();
        if (kind == 0 || kind == 1)
            light.SetupHalo();
        if (kind == 0 || kind == 2)
            light.SetupFlare();
    }
}

// One function serves reading and writing, so its order, names and Align calls shape the stored
// data; a change to them calls for a new version number and a conversion below.
template <class TransferFunction> void RenderSettings::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(6);
    transfer.Transfer(m_Fog, "m_Fog", kSceneLightingMetaFlag);
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor", kSceneLightingMetaFlag);
    transfer.Transfer(m_FogMode, "m_FogMode", kSceneLightingMetaFlag);
    transfer.Transfer(m_FogDensity, "m_FogDensity", kSceneLightingMetaFlag);
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart", kSceneLightingMetaFlag);
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd", kSceneLightingMetaFlag);
    transfer.Transfer(m_AmbientSkyColor, "m_AmbientSkyColor");
    transfer.Transfer(m_AmbientEquatorColor, "m_AmbientEquatorColor");
    transfer.Transfer(m_AmbientGroundColor, "m_AmbientGroundColor");
    transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
    transfer.Transfer(m_AmbientMode, "m_AmbientMode");
    transfer.Align();
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial", kSceneLightingMetaFlag);
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    transfer.Transfer(m_HaloTexture, "m_HaloTexture");
    transfer.Transfer(m_SpotCookie, "m_SpotCookie");
    transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
    transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
    transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
    transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
    transfer.Transfer(m_CustomReflection, "m_CustomReflection", kSceneLightingMetaFlag);
    transfer.Transfer(m_AmbientProbe, "m_AmbientProbe");
    transfer.Transfer(m_AmbientProbeInGamma, "m_AmbientProbeInGamma");
    transfer.Transfer(m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection",
                      kSceneLightingMetaFlag);
    transfer.Transfer(m_Sun, "m_Sun");

    // Discarded at compile time for transfers that do not read. It follows the plain transfers
    // because it overwrites values they have just read.
    if constexpr (TransferFunction::IsReading())
    {
        // Older data, converted in the order the versions changed.
        if (transfer.IsOldVersion(1))
        {
            ColorRGBAf ambient = m_AmbientSkyColor;
            transfer.Transfer(ambient, "m_AmbientLight");
            m_AmbientSkyColor = ambient;
            // A single ambient colour fills all three fields, and flat mode keeps it uniform.
            m_AmbientEquatorColor = ambient;
            m_AmbientGroundColor = ambient;
            m_AmbientMode = kAmbientFlat;
        }
        if (transfer.IsOldVersion(2))
            m_AmbientProbeInGamma = m_AmbientProbe;
        // In flat mode UpdateAmbientSH takes its colour from the sky field, so the equator value
        // is moved there.
        if (transfer.IsOldVersion(4) && m_AmbientMode == kAmbientFlat)
            m_AmbientSkyColor = m_AmbientEquatorColor;
        if (transfer.IsOldVersion(5))
        {
            // UpdateAmbientSH turns the intensity from gamma to linear when it weights a stored
            // probe, so holding the gamma value here makes the weight come out as the number that
            // was read.
            if (m_AmbientMode != kAmbientTrilight && IsLinearColorSpace())
                m_AmbientIntensity = LinearToGammaSpace(m_AmbientIntensity);
            m_ReflectionIntensity = LinearToGammaSpace(m_ReflectionIntensity);
        }
    }
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(RenderSettings, LevelGameManager)

RenderSettings* GetRenderSettings()
{
    return GetGlobalManagerAs<RenderSettings>(kManagerRenderSettings);
}
