/*
 * Checks how the render settings turn their stored fields into shader state and scene defaults.
 * Most tests write fields directly, call one applying method, and read the result back from the
 * device's built-in vectors, the global keywords, the global texture sheet or the reflection probe
 * manager. Fields have no effect on that state until such a method runs, so the order of write,
 * apply and read matters. Colour results also depend on the colour space override, which the
 * fixture creates anew for each test.
 */
#include "RenderSettingsTestSupport.h"

#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/GfxDevice/ShaderProperties/TexEnv.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/Light/LightManager.h"
#include "Runtime/Lighting/ReflectionProbes/ReflectionProbeManager.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap/Cubemap.h"

#include <cmath>

namespace
{
// Indices into the global keyword set, one for each fog mode that has a keyword.
constexpr int kFogLinear = 20;
constexpr int kFogExp = 21;
constexpr int kFogExp2 = 22;

void ExpectVector(const Vector4f& expected, const Vector4f& actual, float tolerance = 1e-6f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
    EXPECT_NEAR(expected.w, actual.w, tolerance);
}

// Looks the texture up in the global property sheet by name. A name the sheet does not hold gives
// -1, so that no entry is read at a negative offset.
std::int32_t GlobalTextureID(const char* name)
{
    const Glintform::PropertySheet* sheet = GetGlobalShaderState().GetProperties();
    const int offset = sheet->FindTexture(Glintform::FastPropertyName{GetPropertyNameID(name)});
    if (offset < 0)
        return -1;
    return sheet->GetTextureEntry(offset).texEnv->GetAssignedTextureID();
}
} // namespace

TEST_F(RenderSettingsTest, FogModesGiveTheirKeywordAndVectors)
{
    struct Case
    {
        const char* what;
        bool fog;
        int mode;
        float start, end;
        int keyword;       // -1: none
        Vector4f vectors;  // start, end, density as stored by the pass
        Vector4f params;
    };
    const float density = 0.5f;
    // The first two fog parameters are the density times a fixed factor, here about 0.60056 and
    // 0.72135. They are expected in every mode that passes the stored values on, not just the
    // exponential ones.
    const float x = density * 1.2011224f;
    const float y = density * 1.442695f;
    // Fog that is off and mode 0 give the same far-away defaults and no keyword, while the unknown
    // mode 7 has no keyword but still passes the stored values. In linear mode z is -1 / (end -
    // start) and w is end / (end - start), so z * distance + w runs from 1 at 10 to 0 at 50. The
    // nearly empty span of 0.00005 must give zeros instead of a huge quotient.
    const Case cases[] = {
        {"off", false, 1, 10.0f, 50.0f, -1, {10000.0f, 20000.0f, 0.0f, 0.0f}, {0, 0, 0, 0}},
        {"on, mode 0", true, 0, 10.0f, 50.0f, -1, {10000.0f, 20000.0f, 0.0f, 0.0f}, {0, 0, 0, 0}},
        {"linear", true, 1, 10.0f, 50.0f, kFogLinear, {10.0f, 50.0f, density, 0.0f},
         {x, y, -1.0f / 40.0f, 50.0f / 40.0f}},
        {"linear, empty span", true, 1, 10.0f, 10.00005f, kFogLinear,
         {10.0f, 10.00005f, density, 0.0f}, {x, y, 0, 0}},
        {"exponential", true, 2, 10.0f, 50.0f, kFogExp, {10.0f, 50.0f, density, 0.0f}, {x, y, 0, 0}},
        {"squared", true, 3, 10.0f, 50.0f, kFogExp2, {10.0f, 50.0f, density, 0.0f}, {x, y, 0, 0}},
        {"out of range", true, 7, 10.0f, 50.0f, -1, {10.0f, 50.0f, density, 0.0f}, {x, y, 0, 0}},
    };
    RenderSettings& settings = MakeSettings();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A keyword left on by the previous case must go.
        GetGlobalShaderState().m_Keywords.Enable(kFogExp2);
        // The fields are written before SetUseFog, which is the call that applies them. From the
        // third case on the flag is already true, so the call has to apply the state even when the
        // flag does not change.
        settings.m_FogMode = c.mode;
        settings.m_LinearFogStart = c.start;
        settings.m_LinearFogEnd = c.end;
        settings.m_FogDensity = density;
        settings.SetUseFog(c.fog);
        for (int keyword : {kFogLinear, kFogExp, kFogExp2})
            EXPECT_EQ(keyword == c.keyword, KeywordOn(keyword)) << keyword;
        // Each scalar is expected in all four components of its vector.
        const float start = c.vectors.x, end = c.vectors.y, d = c.vectors.z;
        ExpectVector({start, start, start, start}, BuiltinVector("orvix_FogStart"));
        ExpectVector({end, end, end, end}, BuiltinVector("orvix_FogEnd"));
        ExpectVector({d, d, d, d}, BuiltinVector("orvix_FogDensity"));
        ExpectVector(c.params, BuiltinVector("orvix_FogParams"), 1e-5f);
    }
}

TEST_F(RenderSettingsTest, FogColourAndAmbientVectorsFollowTheColourSpace)
{
    RenderSettings& settings = MakeSettings();
    settings.Reset();
    settings.m_Fog = true;
    settings.m_FogColor = ColorRGBAf(0.5f, 0.25f, 1.0f, 0.5f);
    settings.m_AmbientSkyColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    settings.m_AmbientIntensity = 2.0f;
    // Without conversion the sky colour is only scaled: 0.5 * 2 is 1 and alpha 1 * 2 is 2. The
    // fixed-function ambient keeps the unscaled 0.5.
    ColorSpaceOverride::SetLinear(false);
    settings.ApplyFog();
    settings.SetupAmbient();
    ExpectVector({0.5f, 0.25f, 1.0f, 0.5f}, BuiltinVector("orvix_FogColor"));
    ExpectVector({1.0f, 1.0f, 1.0f, 2.0f}, BuiltinVector("orvix_AmbientSky"));
    ExpectVector({0.5f, 0.5f, 0.5f, 1.0f}, BuiltinVector("glstate_lightmodel_ambient"));

    ColorSpaceOverride::SetLinear(true);
    // Conversion happens while applying, so a change of colour space shows only after both calls
    // are repeated.
    settings.ApplyFog();
    settings.SetupAmbient();
    // 0.5 and 0.25 in gamma are 0.214041 and 0.050876 in linear; alpha stays.
    ExpectVector({0.214041f, 0.050876f, 1.0f, 0.5f}, BuiltinVector("orvix_FogColor"), 1e-5f);
    // Scaled first (1.0), then converted.
    ExpectVector({1.0f, 1.0f, 1.0f, 2.0f}, BuiltinVector("orvix_AmbientSky"), 1e-5f);
    // The getter scales alpha as well, which is why it returns 2 there.
    EXPECT_EQ(ColorRGBAf(1.0f, 1.0f, 1.0f, 2.0f), settings.GetAmbientSkyColorScaled());
}

TEST_F(RenderSettingsTest, AFreshObjectReportsSquaredFogWhileFogIsOff)
{
    RenderSettings& settings = MakeSettings();
    EXPECT_FALSE(settings.GetUseFog());
    // The mode is reported even though fog is off, while the fog factor stays 0 at any density
    // until the flag is set.
    EXPECT_EQ(3, settings.GetFogMode());
    EXPECT_EQ(0.0f, settings.CalcFogFactor(100.0f));
    settings.m_Fog = true;
    settings.m_FogDensity = 0.1f;
    settings.m_FogMode = 1; // the factor ignores the mode
    // Density 0.1 times distance 10 is 1, so the factor is 1 - 1/e, about 0.632. It grows with
    // distance: 0 means no fog.
    EXPECT_NEAR(1.0f - std::exp(-1.0f), settings.CalcFogFactor(10.0f), 1e-6f);
}

TEST_F(RenderSettingsTest, AmbientProbeByMode)
{
    RenderSettings& settings = MakeSettings();
    settings.Reset();
    settings.m_AmbientSkyColor = ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f);
    settings.m_AmbientIntensity = 2.0f;
    // The two stored probes get ranges that do not overlap, 1 to 27 and 100 to 126, so a result
    // reveals which of them was used.
    for (int i = 0; i < 27; ++i)
    {
        settings.m_AmbientProbe.sh[i] = float(i + 1);
        settings.m_AmbientProbeInGamma.sh[i] = float(100 + i);
    }

    // Skybox mode without a skybox material is the flat mode: only the sky
    // colour, in coefficient 0 of each channel.
    settings.m_AmbientMode = RenderSettings::kAmbientSkybox;
    settings.UpdateAmbientSH();
    // Taken by reference, so the later checks see each new UpdateAmbientSH result without fetching
    // the probe again.
    const SphericalHarmonicsL2& probe = settings.GetAmbientProbe();
    for (int i = 0; i < 27; ++i)
    {
        // There are nine coefficients per channel, so red, green and blue start at 0, 9 and 18.
        // With intensity 2 the sky colour 0.5, 0.25, 0.125 becomes 1, 0.5, 0.25.
        const float expected = i == 0 ? 1.0f : i == 9 ? 0.5f : i == 18 ? 0.25f : 0.0f;
        EXPECT_FLOAT_EQ(expected, probe.sh[i]) << i;
    }

    // The custom probe, weighted by the intensity (linear: converted first).
    settings.m_AmbientMode = RenderSettings::kAmbientCustom;
    settings.m_AmbientIntensity = 0.5f;
    settings.UpdateAmbientSH();
    // Half of 100 and of 126: outside linear space the gamma probe is the source.
    EXPECT_FLOAT_EQ(50.0f, probe.sh[0]);
    EXPECT_FLOAT_EQ(63.0f, probe.sh[26]);
    ColorSpaceOverride::SetLinear(true);
    settings.UpdateAmbientSH();
    // In linear space the other probe is the source, and the intensity 0.5 is itself converted to
    // 0.214041 before it multiplies 1 and 27.
    EXPECT_NEAR(0.214041f, probe.sh[0], 1e-5f);
    EXPECT_NEAR(27.0f * 0.214041f, probe.sh[26], 1e-4f);

    // Mode 4 with both stored probes zero gives zero, whatever the colours.
    settings.m_AmbientProbe.SetZero();
    settings.m_AmbientProbeInGamma.SetZero();
    settings.UpdateAmbientSH();
    for (float coefficient : probe.sh)
        EXPECT_EQ(0.0f, coefficient);
}

// Each field starts outside its range and must come back at the nearest limit; the second round
// covers the lower limit of the bounces and a fog end that needs no change.
TEST_F(RenderSettingsTest, CheckConsistencyClampsTheRanges)
{
    RenderSettings& settings = MakeSettings();
    settings.m_LinearFogStart = 10.0f;
    settings.m_LinearFogEnd = 5.0f;
    settings.m_ReflectionBounces = 7;
    settings.m_FogDensity = 2.0f;
    settings.m_HaloStrength = -1.0f;
    settings.m_DefaultReflectionResolution = 1;
    settings.CheckConsistency();
    // An end before the start is moved to just past it: 10 + 0.01, whatever the end was.
    EXPECT_FLOAT_EQ(10.01f, settings.m_LinearFogEnd);
    EXPECT_EQ(5, settings.m_ReflectionBounces);
    EXPECT_EQ(1.0f, settings.m_FogDensity);
    EXPECT_EQ(0.0f, settings.m_HaloStrength);
    EXPECT_EQ(2, settings.m_DefaultReflectionResolution);
    settings.m_ReflectionBounces = 0;
    settings.m_LinearFogEnd = 20.0f;
    settings.CheckConsistency();
    EXPECT_EQ(1, settings.m_ReflectionBounces);
    EXPECT_EQ(20.0f, settings.m_LinearFogEnd);
}

TEST_F(RenderSettingsTest, ResetTakesTheBuiltinSoftCookieQuietly)
{
    RenderSettings& settings = MakeSettings();
    // The two references are set to arbitrary IDs to show that Reset clears the halo texture but
    // not the sun.
    settings.m_HaloTexture.SetInstanceID(1234);
    settings.m_Sun.SetInstanceID(5678);
    // The console length serves as a silence check: if it is unchanged, nothing was logged in
    // between.
    const std::size_t before = Console().size();
    settings.Reset();
    const InstanceID expected = GetBuiltinResources().GetResourceInstanceID(28, "Soft.psd");
    ASSERT_NE(kInstanceIDNone, expected);
    EXPECT_EQ(expected, settings.m_SpotCookie.GetInstanceID());
    Texture2D* cookie = settings.GetSpotCookie();
    ASSERT_NE(nullptr, cookie);
    EXPECT_STREQ("Soft", cookie->GetName());
    EXPECT_EQ(64, cookie->GetDataWidth());
    EXPECT_EQ(kInstanceIDNone, settings.m_HaloTexture.GetInstanceID());
    EXPECT_EQ(5678, settings.m_Sun.GetInstanceID()) << "the sun is left alone";
    EXPECT_EQ(before, Console().size());

    // Without the resource (an empty table): no cookie, and only the
    // loading path logs.
    Track(cookie);
    DestroyBuiltinResources();
    CreateBuiltinResources();
    settings.Reset();
    EXPECT_EQ(kInstanceIDNone, settings.m_SpotCookie.GetInstanceID());
    EXPECT_EQ(before, Console().size());
    // Loading looks for the cookie again, and unlike Reset it reports the failure.
    settings.OnAfterLoad(1);
    EXPECT_NE(std::string::npos, Console().find("The resource Soft.psd could not be loaded"));
}

TEST_F(RenderSettingsTest, AfterLoadBindsTheGlobalTexturesAndTheDefaultReflection)
{
    // The built-in textures must exist first, since loading binds the attenuation and halo
    // textures and this test uses the black cube.
    InitializeBuiltinTextures();
    RenderSettings& settings = MakeSettings();
    settings.Reset();
    Cubemap* generated = GetBlackCubeTexture();
    ASSERT_NE(nullptr, generated);
    settings.m_GeneratedSkyboxReflection = PPtr<Cubemap>(generated);
    // Set while the settings still use the default mode, so the first load must ignore it and take
    // the generated cubemap.
    settings.m_CustomReflection.SetInstanceID(4321);
    settings.m_ReflectionIntensity = 0.5f;
    settings.OnAfterLoad(1);

    EXPECT_EQ(GetAttenuationTexture()->GetTextureID(), GlobalTextureID("_LightTextureB0"));
    EXPECT_EQ(GetHaloTexture()->GetTextureID(), GlobalTextureID("_HaloFalloff"));
    ReflectionProbeManager* probes = GetReflectionProbeManager();
    ASSERT_NE(nullptr, probes);
    EXPECT_EQ(generated->GetInstanceID(), probes->GetDefaultReflectionTexture());
    EXPECT_EQ(0.5f, probes->GetDefaultReflectionIntensity());

    settings.m_DefaultReflectionMode = 1;
    settings.OnAfterLoad(1);
    // The manager keeps the ID as given; whether it resolves matters only when the blend pair is
    // built.
    EXPECT_EQ(4321, probes->GetDefaultReflectionTexture());
    // The custom cubemap does not resolve: the pair falls back to black.
    EXPECT_EQ(GetBlackCubeTextureID(), probes->GetDefaultBlendPair().probes[0].textureID);
    CleanupBuiltinTextures();
}

TEST_F(RenderSettingsTest, AfterLoadRefreshesTheLightsUnlessAwakeBitZeroIsSet)
{
    InitializeBuiltinTextures();
    auto* light = static_cast<Light*>(
        Object::CreateByClassID(Light::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    Track(light);
    light->Reset();
    light->SetType(kLightPoint);
    RenderSettings& settings = MakeSettings();
    settings.Reset();
    // The call with bit 0 set comes first, while the light has no texture yet; in the other order
    // the texture would already be there and the check would prove nothing.
    settings.OnAfterLoad(1);
    EXPECT_EQ(kInstanceIDNone, light->GetLightTextureID()) << "bit 0 set: lights untouched";
    settings.OnAfterLoad(0);
    EXPECT_EQ(GetAttenuationTexture()->GetInstanceID(), light->GetLightTextureID());
    CleanupBuiltinTextures();
}

TEST_F(RenderSettingsTest, LightsAskTheSceneForTheSpotCookieHaloStrengthAndSun)
{
    // Read before this test creates any object, so the light list cannot come from a light made
    // here.
    EXPECT_NE(nullptr, GetLightManagerPtr()) << "the class made the light list";
    EXPECT_EQ(0.5f, GetRenderSettingsHaloStrength()) << "no render settings loaded";
    RenderSettings& settings = MakeSettings();
    settings.Reset();
    settings.m_HaloStrength = 0.25f;
    // The free functions reach the settings through this global slot; until it is filled the halo
    // strength is the fallback of 0.5.
    SetGlobalManager(kManagerRenderSettings, &settings);
    EXPECT_EQ(0.25f, GetRenderSettingsHaloStrength());
    ASSERT_NE(nullptr, settings.GetSpotCookie());
    EXPECT_EQ(settings.GetSpotCookie(), GetRenderSettingsSpotCookie());

    // Must run before the light below is created, as it covers the case with neither a set sun nor
    // a light to choose from.
    EXPECT_EQ(nullptr, settings.GetSun()) << "no sun and no listed light";
    auto* sun = static_cast<Light*>(
        Object::CreateByClassID(Light::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    Track(sun);
    sun->Reset();
    settings.m_Sun = PPtr<Light>(sun);
    EXPECT_EQ(sun, settings.GetSun());
    // Empties the global slot before TearDown destroys the settings, so that it does not keep
    // pointing at a dead object.
    ClearGlobalManagerPointers();
}
