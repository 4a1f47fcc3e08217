// The Light component: load-time repairs, derived values, the light texture
// and its matrix, the vertex-light block, the setters, the light list and
// the halo a light keeps.
#include "LightTestSupport.h"

#include "Runtime/Base/Math/Color/ColorSpace.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap/Cubemap.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include <cmath>

namespace
{
// Drives single Light components through their setters and compares the values they derive, the
// records they fill and their entries in the light list and halo manager. Most tests set raw
// values, call the step under test, such as CheckConsistency, Precalc, SetupCookie or
// UpdateVertexLightData, and then read the result. Several run a table of cases on one light, so
// state left by one case is there when the next begins. Errors collected by the fixture tell a
// silent repair from a reported one.
class LightComponentTest : public LightTest
{
protected:
    Texture2D* MakeTexture(int width, int height)
    {
        auto* texture = static_cast<Texture2D*>(Object::CreateByClassID(
            Texture2D::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, 1, 0));
        return texture;
    }
    Cubemap* MakeCubemap(int size)
    {
        auto* cubemap = static_cast<Cubemap*>(Object::CreateByClassID(
            Cubemap::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        cubemap->Reset();
        EXPECT_TRUE(cubemap->InitTexture(size, size, kTexFormatRGBA32, 0, 6, 1, 0));
        return cubemap;
    }
};

// Follows the manager's links from First until Next returns null, so the result shows the order of
// the list as well as its members.
std::vector<Light*> ListedLights()
{
    std::vector<Light*> lights;
    for (Light* light = GetLightManager().First(); light != nullptr;
         light = GetLightManager().Next(*light))
        lights.push_back(light);
    return lights;
}
} // namespace

TEST_F(LightComponentTest, CheckConsistencyRepairsOutOfRangeValues)
{
    struct Case
    {
        int lightmapping, expectedLightmapping;
        float spotAngle, expectedSpotAngle;
    };
    // Only 1, 2 and 4 survive as lightmapping values; 0, 3, 8 and -4 all become 4. The spot angle
    // is clamped to 1 to 179, so 200 gives 179 and 0.5 gives 1, while both limits stay as they
    // are.
    const Case cases[] = {
        {3, 4, 200.0f, 179.0f}, {0, 4, 0.5f, 1.0f},   {8, 4, 30.0f, 30.0f},
        {1, 1, 179.0f, 179.0f}, {2, 2, 1.0f, 1.0f},   {4, 4, 90.0f, 90.0f},
        {-4, 4, 30.0f, 30.0f},
    };
    Light& light = MakeLight(kLightSpot, false);
    for (const Case& c : cases)
    {
        light.SetLightmapping(c.lightmapping);
        light.SetSpotAngle(c.spotAngle);
        light.CheckConsistency();
        EXPECT_EQ(light.GetLightmapping(), c.expectedLightmapping) << c.lightmapping;
        EXPECT_EQ(light.GetSpotAngle(), c.expectedSpotAngle) << c.spotAngle;
    }
    light.SetRange(-1.0f);
    light.SetCookieSize(-2.0f);
    light.SetType(7);
    light.GetShadowSettings().m_Bias = 11.0f;
    light.GetShadowSettings().m_NormalBias = -1.0f;
    // Negative sizes end at 0 and the shadow bias at its upper limit of 10. A type past the known
    // ones becomes an area light.
    light.CheckConsistency();
    EXPECT_EQ(light.GetRange(), 0.0f);
    EXPECT_EQ(light.GetCookieSize(), 0.0f);
    EXPECT_EQ(light.GetType(), kLightArea);
    EXPECT_EQ(light.GetShadowSettings().m_Bias, 10.0f);
    EXPECT_EQ(light.GetShadowSettings().m_NormalBias, 0.0f);
    // None of these repairs may log an error.
    EXPECT_TRUE(Errors().empty());
}

TEST_F(LightComponentTest, CheckConsistencyDropsCookiesTheLightTypeCannotUse)
{
    Texture2D* square = MakeTexture(32, 32);
    Texture2D* wide = MakeTexture(64, 32);
    Cubemap* cube = MakeCubemap(16);
    struct Case
    {
        int type;
        Texture* cookie;
        bool kept;
        bool reported;
    };
    // Point lights keep only a cubemap, spot lights only a square 2D texture, and directional
    // lights a 2D texture of any shape. Of the rejected cookies, only the non-square one on a spot
    // light is reported.
    const Case cases[] = {
        {kLightPoint, square, false, false}, {kLightPoint, cube, true, false},
        {kLightSpot, cube, false, false},    {kLightSpot, wide, false, true},
        {kLightSpot, square, true, false},   {kLightDirectional, wide, true, false},
        {kLightDirectional, cube, false, false},
    };
    Light& light = MakeLight(kLightSpot, false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " cookie " << c.cookie->GetDataWidth()
                                          << "x" << c.cookie->GetDataHeight());
        // Without this the message of the 64 x 32 case would still be there in the cases after it.
        Errors().clear();
        light.SetType(c.type);
        light.SetCookie(c.cookie);
        light.CheckConsistency();
        EXPECT_EQ(light.GetCookie(), c.kept ? c.cookie : nullptr);
        const std::vector<std::string> expected =
            c.reported ? std::vector<std::string>{"Spotlight cookies must be square (width and height must be equal)"}
                       : std::vector<std::string>{};
        EXPECT_EQ(Errors(), expected);
    }
}

TEST_F(LightComponentTest, PrecalcDerivesFinalColourAndSpotConstants)
{
    Light& light = MakeLight(kLightSpot);
    // The default spot angle is 30 degrees, so these are the cotangent of 15 degrees and one over
    // its cosine.
    EXPECT_NEAR(light.GetCotanHalfSpotAngle(), 3.7320507f, 1e-5f);
    EXPECT_NEAR(light.GetInvCosHalfSpotAngle(), 1.0352762f, 1e-6f);

    light.SetColor(ColorRGBAf(0.5f, 0.25f, 0.0f, 0.5f));
    light.SetIntensity(2.0f);
    // Colour times intensity, alpha included: 0.25 * 2 = 0.5 for green. The setters refresh the
    // value without a call to Precalc.
    EXPECT_EQ(light.GetFinalColor(), ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f));
    SetColorSpace(1);
    // SetColorSpace only stores the project setting and does not touch the light, so the colour
    // has to be derived again.
    light.Precalc();
    EXPECT_EQ(light.GetFinalColor().r, 1.0f);
    // The conversion comes after the intensity: green is 0.25 * 2 = 0.5 and then about 0.214.
    // Converting 0.25 first and doubling it would give about 0.102.
    EXPECT_NEAR(light.GetFinalColor().g, GammaToLinearSpace(0.5f), 1e-6f);
    EXPECT_EQ(light.GetFinalColor().a, 1.0f) << "alpha is never converted";
}

TEST_F(LightComponentTest, IntensitySetterClampsAndMarksTheVertexBlockDirty)
{
    Light& light = MakeLight(kLightPoint);
    const float cases[][2] = {{9.0f, 8.0f}, {-1.0f, 0.0f}, {3.5f, 3.5f}};
    for (const auto& c : cases)
    {
        // Cleared in each pass so that a set flag can only come from this call of the setter. The
        // last case stores 3.5 unchanged and must still set it.
        light.ClearVertexLightDataDirty();
        light.SetIntensity(c[0]);
        EXPECT_EQ(light.GetIntensity(), c[1]);
        EXPECT_TRUE(light.IsVertexLightDataDirty());
    }
    // The shadow setters store without a clamp and leave the flag alone.
    light.ClearVertexLightDataDirty();
    light.SetShadowStrength(4.0f);
    light.SetShadowBias(-3.0f);
    EXPECT_EQ(light.GetShadowStrength(), 4.0f);
    EXPECT_EQ(light.GetShadowSettings().m_Bias, -3.0f);
    EXPECT_FALSE(light.IsVertexLightDataDirty());
}

TEST_F(LightComponentTest, CookieSetupPicksTextureMatrixModeAndKeyword)
{
    Texture2D* square = MakeTexture(32, 32);
    Cubemap* cube = MakeCubemap(16);
    Texture2D* attenuation = GetAttenuationTexture();
    // The expected ID falls back to none when there is no attenuation texture, so the point case
    // holds either way.
    const InstanceID attenuationID = attenuation != nullptr ? attenuation->GetInstanceID() : kInstanceIDNone;
    struct Case
    {
        int type;
        Texture* cookie;
        InstanceID texture;
        int matrixMode;
        int keyword;
    };
    // A point light without a cookie uses the attenuation texture, while the other types have no
    // texture then. A cookie changes the keyword of point and directional lights but not of spot
    // lights. The third case follows one with a cubemap, so it also shows that the old texture ID
    // is cleared.
    const Case cases[] = {
        {kLightPoint, nullptr, attenuationID, kLightMatrixPoint, kLightKeywordPoint},
        {kLightPoint, cube, cube->GetInstanceID(), kLightMatrixPoint, kLightKeywordPointCookie},
        {kLightDirectional, nullptr, kInstanceIDNone, kLightMatrixNone, kLightKeywordDirectional},
        {kLightDirectional, square, square->GetInstanceID(), kLightMatrixDirectionalCookie,
         kLightKeywordDirectionalCookie},
        {kLightSpot, nullptr, kInstanceIDNone, kLightMatrixSpot, kLightKeywordSpot},
        {kLightSpot, square, square->GetInstanceID(), kLightMatrixSpot, kLightKeywordSpot},
    };
    Light& light = MakeLight(kLightPoint);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << (c.cookie ? " with cookie" : ""));
        light.SetType(c.type);
        light.SetCookie(c.cookie);
        light.SetupCookie();
        EXPECT_EQ(light.GetLightTextureID(), c.texture);
        EXPECT_EQ(light.GetLightTextureMatrixMode(), c.matrixMode);
        EXPECT_EQ(light.GetLightKeyword(), c.keyword);
    }
    // An area light keeps what it had.
    light.SetType(kLightArea);
    light.SetupCookie();
    // The square texture is left from the last spot case, since SetupCookie changes nothing for an
    // area light.
    EXPECT_EQ(light.GetLightTextureID(), square->GetInstanceID());
}

TEST_F(LightComponentTest, SpotWithoutCookieTakesTheRenderSettingsCookieOnlyWhileActive)
{
    // The lambda captures nothing, so the texture has to reach it through a static.
    static Texture2D* s_Cookie = nullptr;
    s_Cookie = MakeTexture(16, 16);
    LightRenderSettingsQueries queries;
    queries.getSpotCookie = [] { return static_cast<Texture*>(s_Cookie); };
    SetLightRenderSettingsQueries(queries);
    Light& active = MakeLight(kLightSpot);
    Light& inactive = MakeLight(kLightSpot, false);
    active.SetupCookie();
    inactive.SetupCookie();
    // The queries are global. They are put back before the checks so that no later test gets this
    // texture; both lights have stored their IDs by now.
    SetLightRenderSettingsQueries(LightRenderSettingsQueries());
    EXPECT_EQ(active.GetLightTextureID(), s_Cookie->GetInstanceID());
    EXPECT_EQ(inactive.GetLightTextureID(), kInstanceIDNone);
}

TEST_F(LightComponentTest, LightTextureMatrixMapsTheLightVolumeToTextureSpace)
{
    Light& light = MakeLight(kLightSpot);
    light.SetRange(10.0f);
    light.SetSpotAngle(90.0f);
    light.Precalc();
    Matrix4x4f m;
    light.GetLightTextureMatrix(m);
    // The cone's edge at the far end lands on 0.5 after the divide by w.
    const Vector4f edge(10.0f, 0.0f, 10.0f, 1.0f);
    const float x = m.Get(0, 0) * edge.x + m.Get(0, 2) * edge.z + m.Get(0, 3);
    const float w = m.Get(3, 0) * edge.x + m.Get(3, 2) * edge.z + m.Get(3, 3);
    // The product is written out because the divide by w is needed; the column for y is left out
    // as y is 0.
    EXPECT_NEAR(x / w, 0.5f, 1e-5f);

    light.SetType(kLightDirectional);
    light.SetCookie(MakeTexture(8, 8));
    light.SetCookieSize(4.0f);
    // SetupCookie selects the matrix mode that GetLightTextureMatrix follows, so it has to run
    // after the type or cookie changes.
    light.SetupCookie();
    light.GetLightTextureMatrix(m);
    // Dividing by the cookie size of 4 and adding 0.5 centres the cookie on the light: 2 / 4 + 0.5
    // = 1 and -2 / 4 + 0.5 = 0. Depth is flattened to 0.
    EXPECT_EQ(m.MultiplyPoint3(Vector3f(2.0f, -2.0f, 7.0f)), Vector3f(1.0f, 0.0f, 0.0f));

    light.SetType(kLightPoint);
    light.SetupCookie();
    light.GetLightTextureMatrix(m);
    // A point light divides by its range of 10, so points inside the range land within -1 to 1.
    EXPECT_EQ(m.MultiplyPoint3(Vector3f(5.0f, 0.0f, -10.0f)), Vector3f(0.5f, 0.0f, -1.0f));

    // Mode 3 produces nothing: the output stays as it was.
    light.SetType(kLightDirectional);
    light.SetCookie(nullptr);
    light.SetupCookie();
    Matrix4x4f untouched;
    // An unusual scale, so that an identity or zero matrix written by mistake would show; the
    // comparison allows no tolerance.
    untouched.SetScale(Vector3f(7.0f, 7.0f, 7.0f));
    m = untouched;
    light.GetLightTextureMatrix(m);
    EXPECT_TRUE(MatricesApproximatelyEqual(m, untouched, 0.0f));
}

TEST_F(LightComponentTest, VertexLightBlockFollowsTheLightType)
{
    Light& light = MakeLight(kLightPoint);
    light.GetTransformPtr()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    light.SetRange(5.0f);
    light.UpdateVertexLightData();
    // A reference to the light's own record, so the later checks see each update without fetching
    // it again.
    const VertexLightData& data = light.GetVertexLightData();
    EXPECT_EQ(data.position, Vector4f(1.0f, 2.0f, 3.0f, 1.0f));
    EXPECT_EQ(data.quadraticAttenuation, 1.0f);
    // The value -1 marks a record that is not a spot light; a spot light stores its full angle in
    // degrees.
    EXPECT_EQ(data.spotAngle, -1.0f);
    EXPECT_EQ(data.range, 5.0f);
    EXPECT_EQ(data.type, kLightPoint);

    light.SetType(kLightSpot);
    light.UpdateVertexLightData();
    EXPECT_EQ(data.spotDirection, Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_EQ(data.spotAngle, 30.0f);

    light.SetType(kLightDirectional);
    light.UpdateVertexLightData();
    // A w of 0 makes this a direction, so the light's position of (1, 2, 3) plays no part. Point
    // lights use a w of 1.
    EXPECT_EQ(data.position, Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_EQ(data.quadraticAttenuation, 0.0f);
    EXPECT_EQ(data.spotDirection, Vector4f(1.0f, 0.0f, 0.0f, 0.0f));

    // An area light and an unknown type keep position and direction; only
    // the unknown type is reported.
    light.SetType(kLightArea);
    light.UpdateVertexLightData();
    EXPECT_TRUE(Errors().empty());
    light.SetType(9);
    light.UpdateVertexLightData();
    EXPECT_EQ(Errors(), std::vector<std::string>{"Unsupported light type"});
    // Still the value of the directional update, after both the area light and the unknown type.
    EXPECT_EQ(data.position, Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
}

TEST_F(LightComponentTest, QueriesForTheRenderLoops)
{
    struct Case
    {
        int type;
        float range, angle;
        bool valid;
    };
    // A point light needs a range of at least 1e-8. A spot light needs both range and angle to
    // reach 0.001, with the limit itself allowed. A directional light is valid whatever the two
    // values are.
    const Case cases[] = {
        {kLightPoint, 1e-9f, 30.0f, false}, {kLightPoint, 1e-8f, 30.0f, true},
        {kLightSpot, 0.0009f, 30.0f, false}, {kLightSpot, 1.0f, 0.0009f, false},
        {kLightSpot, 0.001f, 0.001f, true}, {kLightDirectional, 0.0f, 0.0f, true},
    };
    Light& light = MakeLight(kLightPoint, false);
    for (const Case& c : cases)
    {
        light.SetType(c.type);
        light.SetRange(c.range);
        light.SetSpotAngle(c.angle);
        EXPECT_EQ(light.IsValidToRender(), c.valid) << c.type << " " << c.range << " " << c.angle;
    }
    light.SetLightmapping(1);
    EXPECT_EQ(light.GetLightmappingForBake(), 1);
    light.SetType(kLightArea);
    // An area light reports 2 for the bake, although 1 was set just before.
    EXPECT_EQ(light.GetLightmappingForBake(), 2);
    light.GetShadowSettings().m_Resolution = 3;
    EXPECT_EQ(light.GetShadowResolution(), 3);
    light.SetRange(10.0f);
    // At squared distance 4 and range 10 the result equals 1 / (1 + 25 * 4 / 100) = 0.5.
    EXPECT_EQ(LightAttenuationAtSqrDistance(light, 4.0f), 0.5f);
}

TEST_F(LightComponentTest, EnabledLightsOnActiveObjectsAreListedInOrder)
{
    Light& first = MakeLight(kLightPoint);
    Light& inactive = MakeLight(kLightPoint, false);
    Light& second = MakeLight(kLightSpot);
    EXPECT_EQ(ListedLights(), (std::vector<Light*>{&first, &second}));

    first.SetEnabled(false);
    inactive.GetGameObjectPtr()->Activate();
    first.SetEnabled(true);
    // Lights are appended when they become enabled and active, not in order of creation. The first
    // light lost its place by being disabled and comes back behind the one activated in between.
    EXPECT_EQ(ListedLights(), (std::vector<Light*>{&second, &inactive, &first}));
    EXPECT_EQ(GetLightManager().Count(), 3);

    DestroyObjectNow(&second);
    EXPECT_EQ(ListedLights(), (std::vector<Light*>{&inactive, &first}));
}

TEST_F(LightComponentTest, MovingAListedLightRefreshesItsPositionAndHalo)
{
    Light& light = MakeLight(kLightPoint);
    light.SetDrawHalo(true);
    light.Precalc();
    // Cleared after Precalc so that the flag checked below can only come from the move.
    light.ClearVertexLightDataDirty();
    light.GetTransformPtr()->SetPosition(Vector3f(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(light.GetWorldPosition(), Vector3f(4.0f, 5.0f, 6.0f));
    EXPECT_TRUE(light.IsVertexLightDataDirty());
    ASSERT_EQ(GetHaloManager()->GetEntries().size(), 1u);
    EXPECT_EQ(GetHaloManager()->GetEntries()[0].position, Vector3f(4.0f, 5.0f, 6.0f));
}

TEST_F(LightComponentTest, HaloExistsOnlyWhileTheLightIsEnabledAndActive)
{
    Light& light = MakeLight(kLightPoint);
    light.SetEnabled(false);
    // The wish for a halo is kept while the light is disabled, and enabling the light later
    // creates the halo without another Precalc.
    light.SetDrawHalo(true);
    light.Precalc();
    EXPECT_EQ(light.GetHaloHandle(), 0);
    EXPECT_TRUE(GetHaloManager()->GetEntries().empty());

    light.SetEnabled(true);
    ASSERT_EQ(GetHaloManager()->GetEntries().size(), 1u);
    // Refers into the manager's list, so it must not be used once the light is disabled and the
    // entry removed.
    const HaloEntry& entry = GetHaloManager()->GetEntries()[0];
    EXPECT_EQ(light.GetHaloHandle(), entry.handle);
    // White x intensity 1 x LinearToGamma(0.5): 0.7353569 x 255 + 0.5.
    EXPECT_EQ(entry.color, ColorRGBA32(188, 188, 188, 188));
    EXPECT_EQ(entry.size, 5.0f) << "strength 0.5 x range 10";
    EXPECT_EQ(entry.layerMask, 1);

    light.SetEnabled(false);
    EXPECT_EQ(light.GetHaloHandle(), 0);
    EXPECT_TRUE(GetHaloManager()->GetEntries().empty());
    // The two handles mark absence differently: 0 for a halo, -1 for the flare this light was
    // never given.
    EXPECT_EQ(light.GetFlareHandle(), -1);
}
