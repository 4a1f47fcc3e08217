/*
 * Checks the hashes that realtime GI computes for quantised transforms, materials, the environment
 * and lights, along with the gathering of lights by lightmapping mode and the lookups by instance
 * ID. Expected hashes are rebuilt by hand: a piece of data is hashed with the previous result as
 * its seeds, so the order and byte size of the pieces are part of what is tested. The fixture
 * registers fresh render settings before a test body runs, creates objects on demand and destroys
 * its GameObjects afterwards. Several tests then change an input and compare the new hash with an
 * earlier one.
 */
#include "Runtime/Lighting/RealtimeGI/GIHashes.h"

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Strings/SpookyHash.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/Light/LightManager.h"
#include "Runtime/Lighting/RealtimeGI/GIHashChain.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Settings/PlayerSettings.h"
#include "tests/Runtime/Lighting/RenderSettings/RenderSettingsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The hash of the bytes from seeds (0, 0), or from the given seeds.
Hash128 Spooky(const void* bytes, std::size_t length, Hash128 seeds = Hash128())
{
    // SpookyHash128 reads h1 and h2 as seeds and overwrites them with the result, so passing one
    // hash in as the seeds of the next call chains the pieces. Nested calls therefore read from
    // the inside out: the innermost piece is hashed first.
    std::uint64_t h1 = seeds.FirstHalf(), h2 = seeds.SecondHalf();
    SpookyHash128(bytes, length, &h1, &h2);
    return MakeHash128(h1, h2);
}
// Hashes the raw bytes of the object, so the size of the type counts as well as its value. Flags
// and enum values are made four-byte integers before they come here, and a type with padding bytes
// would give an unstable hash.
template <class T> Hash128 SpookyValue(const T& value, Hash128 seeds = Hash128())
{
    return Spooky(&value, sizeof(value), seeds);
}

class GIHashes : public RenderSettingsTest
{
protected:
    // The base set-up runs first. The settings are then reset and registered as a global manager,
    // which is how ComputeEnvironmentHash reaches them without a parameter.
    void SetUp() override
    {
        RenderSettingsTest::SetUp();
        m_Settings = &MakeSettings();
        m_Settings->Reset();
        SetGlobalManager(kManagerRenderSettings, m_Settings);
    }
    // Destroys the GameObjects newest first and looks them up by ID, so one that is already gone
    // is skipped rather than destroyed twice. The global pointers are cleared before the base
    // class tears down, so no manager slot still refers to this test's settings by then.
    void TearDown() override
    {
        for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
            if (auto* gameObject = static_cast<Orvix::GameObject*>(FindObjectInInstanceIDMap(*it)))
                DestroyGameObjectHierarchy(*gameObject);
        ClearGlobalManagerPointers();
        RenderSettingsTest::TearDown();
    }

    // Builds a GameObject with a Transform attached. Activation comes last, once the Transform is
    // in place and loaded. The ID rather than the pointer is recorded for TearDown.
    Orvix::GameObject& MakeGameObject(bool active)
    {
        auto& gameObject = *static_cast<Orvix::GameObject*>(Object::CreateByClassID(
            Orvix::GameObject::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_GameObjects.push_back(gameObject.GetInstanceID());
        gameObject.Reset();
        gameObject.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        auto& transform = *static_cast<Orvix::Component*>(Object::CreateByClassID(
            Transform::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        transform.Reset();
        AttachComponent(gameObject, transform);
        transform.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        if (active)
            gameObject.Activate();
        return gameObject;
    }
    // An enabled light of the type and lightmapping mode on its own GameObject.
    Light& MakeLight(int type, int lightmapping = 4, bool active = true)
    {
        // The GameObject starts inactive, so the light has its type and mode, is attached and has
        // finished loading before activation. With active false it stays inactive, which gives the
        // gathering test a light that must be left out.
        Orvix::GameObject& gameObject = MakeGameObject(false);
        auto& light = *static_cast<Light*>(Object::CreateByClassID(
            Light::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        light.Reset();
        light.SetType(type);
        light.SetLightmapping(lightmapping);
        AttachComponent(gameObject, light);
        light.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        if (active)
            gameObject.Activate();
        return light;
    }
    Orvix::Material& MakeMaterial()
    {
        auto* material = static_cast<Orvix::Material*>(Object::CreateByClassID(
            Orvix::Material::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        // A material sits on no GameObject, so the loop in TearDown does not reach it; it is
        // handed to Track instead.
        Track(material);
        return *material;
    }
    // Saved properties are keyed by this ID, whereas the expected material hashes start from the
    // characters of the name.
    static std::int32_t Id(const char* name) { return GetPropertyNameID(name); }
    // The project's active colour space: 0 gamma, 1 linear.
    void SetColorSpace(int space)
    {
        // The player settings are created on the first call and reused after that, so a test that
        // does not call this runs without any from this fixture.
        if (m_PlayerSettings == nullptr)
        {
            m_PlayerSettings = static_cast<PlayerSettings*>(Object::CreateByClassID(
                PlayerSettings::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
            Track(m_PlayerSettings);
            SetGlobalManager(kManagerPlayerSettings, m_PlayerSettings);
        }
        m_PlayerSettings->m_ActiveColorSpace = space;
    }

    RenderSettings* m_Settings = nullptr;
    PlayerSettings* m_PlayerSettings = nullptr;
    std::vector<InstanceID> m_GameObjects;
};
} // namespace

TEST_F(GIHashes, QuantisedValuesAreHashedAsTheirIntegers)
{
    // The expected integers fit value * 1000 + 0.5 cut off toward zero: 0.0014 gives 1.9 and so 1,
    // -0.0014 gives -0.9 and so 0, -0.0016 gives -1.1 and so -1. This is not rounding to nearest
    // for negative values, as -1.0 gives -999.5 and ends at -999.
    const std::pair<float, std::int32_t> cases[] = {{0.0014f, 1}, {-0.0014f, 0}, {-0.0016f, -1},
                                                    {0.0f, 0},    {2.5f, 2500},  {-1.0f, -999}};
    for (const auto& [value, quantised] : cases)
        EXPECT_EQ(QuantizeGIFloat(value), quantised) << value;

    const std::int32_t vector[3] = {1, 0, -1};
    EXPECT_EQ(HashQuantizedVector3(Vector3f(0.0014f, -0.0014f, -0.0016f)), Spooky(vector, 12));
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.Get(0, 3) = 2.0f; // column 3 holds the translation
    // The words run column by column, so the x translation of 2.0 lands at index 12 as 2000. The
    // ones on the diagonal become 1000, and a zero gives 0.5, which is cut to 0.
    std::int32_t words[16] = {1000, 0, 0, 0, 0, 1000, 0, 0, 0, 0, 1000, 0, 2000, 0, 0, 1000};
    EXPECT_EQ(HashQuantizedMatrix(matrix), Spooky(words, sizeof(words)));
}

TEST_F(GIHashes, MaterialsHashTheirSortedPropertiesFlagsAndKeywords)
{
    // A null material is valid input and gives the zero hash.
    EXPECT_EQ(ComputeMaterialHash(nullptr), Hash128());
    Orvix::Material& material = MakeMaterial();
    Orvix::SavedProperties& saved = material.GetSavedProperties();
    saved.m_TexEnvs[Id("_MainTex")].m_Scale = Vector2f(2.0f, 3.0f);
    saved.m_TexEnvs[Id("_MainTex")].m_Offset = Vector2f(0.5f, 0.0f);
    saved.m_Floats[Id("_Level")] = 0.5f;
    saved.m_Floats[Id("_Plain")] = 2.0f;
    saved.m_Colors[Id("_Color")] = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
    material.SetShaderKeywordText("FIRST SECOND");
    material.SetLightmapFlags(5);

    // By hand: one entry per property (its name, then its value pieces),
    // the entries sorted as word pairs, then the flags and the keywords.
    auto named = [](const char* name) { return Spooky(name, std::strlen(name)); };
    const float scale[2] = {2.0f, 3.0f}, offset[2] = {0.5f, 0.0f};
    const float level = 0.5f, plain = 2.0f;
    const float color[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    std::vector<std::pair<std::uint64_t, std::uint64_t>> entries;
    // The texture entry chains two pieces onto the hash of its name, scale first and then offset.
    // A float adds one piece of 4 bytes and a colour one of 16.
    for (Hash128 h : {Spooky(offset, 8, Spooky(scale, 8, named("_MainTex"))),
                      SpookyValue(level, named("_Level")), SpookyValue(plain, named("_Plain")),
                      Spooky(color, 16, named("_Color"))})
        entries.push_back({h.FirstHalf(), h.SecondHalf()});
    // Sorting by hash value makes the result independent of the order in which the properties are
    // visited. Pairs compare by their first half, then by their second, as unsigned 64-bit
    // numbers.
    std::sort(entries.begin(), entries.end());
    const std::uint32_t flags = 5;
    // The four entries are hashed as one block of 64 bytes from zero seeds. That result seeds the
    // flags, and theirs seeds the 12 keyword characters, without the terminating null.
    const Hash128 expected =
        Spooky("FIRST SECOND", 12, SpookyValue(flags, Spooky(entries.data(), entries.size() * 16)));
    const Hash128 hash = ComputeMaterialHash(&material);
    EXPECT_EQ(hash, expected);

    saved.m_TexEnvs[Id("_MainTex")].m_Texture.SetInstanceID(4242);
    EXPECT_EQ(ComputeMaterialHash(&material), hash) << "the texture reference is not hashed";
    material.SetShaderKeywordText("FIRST");
    EXPECT_NE(ComputeMaterialHash(&material), hash);
    // The keywords are put back first, so the flags alone account for the difference checked next.
    material.SetShaderKeywordText("FIRST SECOND");
    material.SetLightmapFlags(4);
    EXPECT_NE(ComputeMaterialHash(&material), hash);
}

TEST_F(GIHashes, TheEnvironmentHashFollowsTheAmbientMode)
{
    RenderSettings& settings = *m_Settings;
    const ColorRGBAf sky(0.5f, 0.25f, 0.0f, 1.0f), equator(0.0f, 0.5f, 0.0f, 1.0f),
        ground(0.0f, 0.0f, 0.5f, 0.5f);
    settings.m_AmbientSkyColor = sky;
    settings.m_AmbientEquatorColor = equator;
    settings.m_AmbientGroundColor = ground;
    settings.m_AmbientIntensity = 2.0f;
    // Intensity multiplies alpha too: the ground alpha of 0.5 becomes 1 and the sky alpha of 1
    // becomes 2.
    auto scaled = [](ColorRGBAf c) { return ColorRGBAf(c.r * 2, c.g * 2, c.b * 2, c.a * 2); };
    EXPECT_EQ(GetAmbientEquatorColorScaled(), scaled(equator));
    EXPECT_EQ(GetAmbientGroundColorScaled(), scaled(ground));

    // Equator and ground hold colours here as well, yet flat mode hashes the scaled sky colour
    // alone.
    settings.m_AmbientMode = RenderSettings::kAmbientFlat;
    EXPECT_EQ(ComputeEnvironmentHash(), SpookyValue(scaled(sky)));
    settings.m_AmbientMode = RenderSettings::kAmbientSkybox; // no skybox material: as flat
    EXPECT_EQ(ComputeEnvironmentHash(), SpookyValue(scaled(sky)));

    settings.m_AmbientMode = RenderSettings::kAmbientTrilight;
    for (bool linear : {false, true})
    {
        // In trilight mode the colour space counts: its flag is the last piece, after sky, equator
        // and ground.
        SetColorSpace(linear ? 1 : 0);
        const std::int32_t flag = linear ? 1 : 0;
        EXPECT_EQ(
            ComputeEnvironmentHash(),
            SpookyValue(flag, SpookyValue(scaled(ground),
                                          SpookyValue(scaled(equator), SpookyValue(scaled(sky))))))
            << "linear " << linear;
    }
    // The loop ends in linear space, while the skybox hash below is worked out with the gamma flag
    // 0.
    SetColorSpace(0);

    Orvix::Material& skybox = MakeMaterial();
    skybox.GetSavedProperties().m_Floats[Id("_Exposure")] = 1.5f;
    settings.m_SkyboxMaterial = PPtr<Orvix::Material>(&skybox);
    settings.m_AmbientMode = RenderSettings::kAmbientSkybox;
    const std::int32_t down[3] = {0, 0, -999}; // no sun: (0, 0, -1), -999.5 toward zero
    // The direction is hashed on its own from zero seeds, and the 16 bytes of that hash, not the
    // 12 input bytes, join the chain that starts from the material's hash. The colour space flag
    // and the intensity follow.
    const Hash128 direction = Spooky(down, 12);
    const std::int32_t gamma = 0;
    const float intensity = 2.0f;
    EXPECT_EQ(ComputeEnvironmentHash(),
              SpookyValue(intensity, SpookyValue(gamma, Spooky(direction.bytes, 16,
                                                               ComputeMaterialHash(&skybox)))));

    // Nothing lights: (0, 0).
    settings.m_AmbientIntensity = 0.0f;
    // The skybox mode and its material are still set here, so zero intensity overrides both.
    EXPECT_EQ(ComputeEnvironmentHash(), Hash128());
    settings.m_AmbientIntensity = 1.0f;
    settings.m_AmbientMode = RenderSettings::kAmbientFlat;
    // Intensity is back at 1, so the black colour alone leads to the zero hash.
    settings.m_AmbientSkyColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(ComputeEnvironmentHash(), Hash128()) << "black, whatever the alpha";
    SetGlobalManager(kManagerRenderSettings, nullptr);
    EXPECT_EQ(ComputeEnvironmentHash(), Hash128());
}

TEST_F(GIHashes, LightHashesKeepSmallMovesAndADirectionalLightsPosition)
{
    Light& point = MakeLight(kLightPoint);
    point.SetRange(5.0f);
    point.SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    point.SetShadows(kShadowsSoft);
    // By hand, at the origin.
    const std::int32_t identity[16] = {1000, 0, 0, 0, 0, 1000, 0, 0, 0, 0, 1000, 0, 0, 0, 0, 1000};
    // The matrix is hashed separately from zero seeds, and the 16 bytes of that hash go into the
    // light's chain right after the type.
    const Hash128 placement = Spooky(identity, sizeof(identity));
    const std::uint8_t zeros[8] = {};
    Hash128 expected = SpookyValue(std::int32_t(kLightPoint));
    expected = Spooky(placement.bytes, 16, expected);
    expected = SpookyValue(point.GetRange(), expected);
    expected = SpookyValue(point.GetSpotAngle(), expected);
    expected = SpookyValue(point.GetColor(), expected);
    expected = SpookyValue(point.GetIntensity(), expected);
    expected = SpookyValue(point.GetBounceIntensity(), expected);
    expected = SpookyValue(std::int32_t(kShadowsSoft), expected);
    // Three zero-filled pieces of 4, 4 and 8 bytes close the chain. They are separate calls, since
    // one call over 16 bytes would give a different hash.
    expected = Spooky(zeros, 8, Spooky(zeros, 4, Spooky(zeros, 4, expected)));
    const Hash128 atOrigin = ComputeLightHash(point);
    EXPECT_EQ(atOrigin, expected);

    Transform& transform = *point.GetTransformPtr();
    // 0.0004 gives 0.4 + 0.5 = 0.9, cut to 0, so the matrix words equal those at the origin. The
    // next move of 0.001 gives 1.5 and so 1, which changes them.
    transform.SetPosition(Vector3f(0.0004f, 0.0f, 0.0f));
    EXPECT_EQ(ComputeLightHash(point), atOrigin);
    transform.SetPosition(Vector3f(0.001f, 0.0f, 0.0f));
    EXPECT_NE(ComputeLightHash(point), atOrigin);

    Light& sun = MakeLight(kLightDirectional);
    const Hash128 sunHash = ComputeLightHash(sun);
    sun.GetTransformPtr()->SetPosition(Vector3f(10.0f, -3.0f, 7.0f));
    EXPECT_EQ(ComputeLightHash(sun), sunHash) << "only a directional light's rotation counts";
    // A quarter turn about +Y: the y and w parts are the sine and cosine of 45 degrees.
    sun.GetTransformPtr()->SetRotation(Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f));
    EXPECT_NE(ComputeLightHash(sun), sunHash);
    // The two hashes compared below share position and rotation and differ in intensity alone.
    sun.SetIntensity(0.5f);
    const Hash128 rotated = ComputeLightHash(sun);
    sun.SetIntensity(1.0f);
    EXPECT_NE(ComputeLightHash(sun), rotated);
}

TEST_F(GIHashes, LightsAreGatheredByTheirLightmappingMode)
{
    // Mode 0 is taken whatever the mask; the other modes need a bit in common with it, or takeAll.
    // The area light is given 4, yet mask 2 finds it and mask 4 does not.
    Light& realtime = MakeLight(kLightPoint, 0);
    Light& baked = MakeLight(kLightSpot, 4);
    Light& area = MakeLight(kLightArea, 4); // an area light counts as mode 2
    Light& mixed = MakeLight(kLightPoint, 1);
    // This light and the two after it must stay out of the results even with takeAll set.
    MakeLight(kLightPoint, 0, false); // not active
    Light& disabled = MakeLight(kLightPoint, 0);
    disabled.SetEnabled(false);
    MakeLight(kLightPoint, 0).SetPersistent(true); // belongs to an asset

    struct Case
    {
        int mask;
        bool takeAll;
        // Listed in creation order, because the result is compared element by element.
        std::vector<Light*> taken;
    };
    const Case cases[] = {
        {1, false, {&realtime, &mixed}},
        {2, false, {&realtime, &area}},
        {4, false, {&realtime, &baked}},
        {0, false, {&realtime}},
        {7, false, {&realtime, &baked, &area, &mixed}},
        {0, true, {&realtime, &baked, &area, &mixed}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<Light*> lights(kMemTempAlloc);
        lights.push_back(nullptr); // gathering appends
        // The return value counts the lights added, so the null already in the array is not part
        // of it. The comparison below starts at index 1 for the same reason.
        EXPECT_EQ(GatherLightsByLightmappingMask(lights, c.mask, c.takeAll), int(c.taken.size()))
            << "mask " << c.mask;
        EXPECT_EQ(std::vector<Light*>(lights.begin() + 1, lights.end()), c.taken)
            << "mask " << c.mask;
    }
}

TEST_F(GIHashes, LookUpsByInstanceIDFindOnlyLoadedObjectsOfTheirClass)
{
    Light& light = MakeLight(kLightPoint);
    const InstanceID id = light.GetInstanceID();
    // The general lookup returns the object whatever its class, while the typed ones return null
    // for an ID held by an object of another class.
    EXPECT_EQ(FindLoadedObjectByInstanceID(id), &light);
    EXPECT_EQ(FindLightByInstanceID(id), &light);
    EXPECT_EQ(FindMeshRendererByInstanceID(id), nullptr);
    EXPECT_EQ(FindTerrainByInstanceID(id), nullptr);

    Orvix::GameObject& gameObject = MakeGameObject(true);
    auto* renderer = static_cast<MeshRenderer*>(Object::CreateByClassID(
        MeshRenderer::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(renderer, nullptr);
    renderer->Reset();
    AttachComponent(gameObject, *renderer);
    // The renderer has not been through OnAfterLoad, so having been created is enough for the
    // lookup to find it.
    EXPECT_EQ(FindMeshRendererByInstanceID(renderer->GetInstanceID()), renderer);
    EXPECT_EQ(FindLightByInstanceID(renderer->GetInstanceID()), nullptr);

    // A positive ID nothing holds is not loaded.
    EXPECT_EQ(FindLoadedObjectByInstanceID(987654), nullptr);
    EXPECT_EQ(FindLightByInstanceID(kInstanceIDNone), nullptr);
}
