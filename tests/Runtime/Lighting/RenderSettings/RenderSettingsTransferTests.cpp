// The serialized form of RenderSettings against hand-written fixtures, and
// the conversions of older stored versions.
#include "RenderSettingsTestSupport.h"

#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include "Runtime/Core/Transfer/TransferMath.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Checks how RenderSettings is stored and read back. One pair of helpers sets and expects the same
// version 6 values, so the written bytes and the objects filled by the plain, swapped and
// converting readers are held to a single set of numbers. For older data, a small layout struct
// supplies the type tree, and ReadConverting uses that tree and the fixture bytes to fill a
// current RenderSettings. Another test inspects the generated type tree itself and the meta flags
// passed on during remapping, testing both for the bit below.
constexpr TransferMetaFlags kSceneLightingFlag = 0x800;

// Must stay in step with SetVersion6Values and with both hex fixtures. Exact float comparison
// works because the values are sums of powers of two, such as 0.0625 = 1/16 and 0.75 = 1/2 + 1/4,
// so no decimal rounding enters.
void ExpectVersion6Values(const RenderSettings& s)
{
    EXPECT_TRUE(s.m_Fog);
    EXPECT_EQ(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), s.m_FogColor);
    EXPECT_EQ(1, s.m_FogMode);
    EXPECT_EQ(0.5f, s.m_FogDensity);
    EXPECT_EQ(2.0f, s.m_LinearFogStart);
    EXPECT_EQ(50.0f, s.m_LinearFogEnd);
    EXPECT_EQ(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f), s.m_AmbientSkyColor);
    EXPECT_EQ(ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f), s.m_AmbientEquatorColor);
    EXPECT_EQ(ColorRGBAf(0.25f, 0.125f, 0.0625f, 1.0f), s.m_AmbientGroundColor);
    EXPECT_EQ(1.5f, s.m_AmbientIntensity);
    EXPECT_EQ(1, s.m_AmbientMode);
    EXPECT_EQ(0.25f, s.m_HaloStrength);
    EXPECT_EQ(2.0f, s.m_FlareStrength);
    EXPECT_EQ(4.0f, s.m_FlareFadeSpeed);
    EXPECT_EQ(1, s.m_DefaultReflectionMode);
    EXPECT_EQ(256, s.m_DefaultReflectionResolution);
    EXPECT_EQ(2, s.m_ReflectionBounces);
    EXPECT_EQ(0.75f, s.m_ReflectionIntensity);
    // 27 is nine coefficients for three colour channels. The gamma probe is offset by 100, so
    // swapping the probes or shifting one by an element gives a wrong number at the printed index.
    for (int i = 0; i < 27; ++i)
    {
        EXPECT_EQ(float(i), s.m_AmbientProbe.sh[i]) << i;
        EXPECT_EQ(float(100 + i), s.m_AmbientProbeInGamma.sh[i]) << i;
    }
    EXPECT_TRUE(s.m_SkyboxMaterial.IsNull() && s.m_SpotCookie.IsNull() && s.m_Sun.IsNull());
}

// Leaves the object references alone. Neighbouring fields of one type get different numbers, so a
// swapped pair shows up.
void SetVersion6Values(RenderSettings& s)
{
    s.m_Fog = true;
    s.m_FogColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    s.m_FogMode = 1;
    s.m_FogDensity = 0.5f;
    s.m_LinearFogStart = 2.0f;
    s.m_LinearFogEnd = 50.0f;
    s.m_AmbientSkyColor = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
    s.m_AmbientEquatorColor = ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f);
    s.m_AmbientGroundColor = ColorRGBAf(0.25f, 0.125f, 0.0625f, 1.0f);
    s.m_AmbientIntensity = 1.5f;
    s.m_AmbientMode = 1;
    s.m_HaloStrength = 0.25f;
    s.m_FlareStrength = 2.0f;
    s.m_FlareFadeSpeed = 4.0f;
    s.m_DefaultReflectionMode = 1;
    s.m_DefaultReflectionResolution = 256;
    s.m_ReflectionBounces = 2;
    s.m_ReflectionIntensity = 0.75f;
    for (int i = 0; i < 27; ++i)
    {
        s.m_AmbientProbe.sh[i] = float(i);
        s.m_AmbientProbeInGamma.sh[i] = float(100 + i);
    }
}

// Records the meta flags each visited reference is remapped under.
class FlagRecorder : public GenerateIDFunctor
{
public:
    // Returning the ID unchanged makes the remap an identity, so the visit leaves just the record
    // behind. One entry is added per call, in visiting order, which the type tree test relies on
    // when it compares by position.
    std::int32_t GenerateInstanceID(std::int32_t instanceID, TransferMetaFlags metaFlags) override
    {
        flags.push_back(metaFlags);
        return instanceID;
    }
    std::vector<TransferMetaFlags> flags;
};

// The older stored layouts, only as far as the fixtures need them.
struct Version1Layout
{
    // Names and order have to follow the stored data, since the tree made from them is what the
    // converting reader goes by. This version has one ambient colour and no ambient mode, so the
    // three colours and the mode expected in the result come from the conversion.
    bool fog = false;
    ColorRGBAf fogColor;
    std::int32_t fogMode = 0;
    float fogDensity = 0.0f;
    ColorRGBAf ambient;
    float haloStrength = 0.0f;

    static const char* GetTypeString() { return "RenderSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(fog, "m_Fog");
        // The padding after the one-byte bool is part of the stored layout; without it the colour
        // and what follows would be read from the wrong offsets.
        transfer.Align();
        transfer.Transfer(fogColor, "m_FogColor");
        transfer.Transfer(fogMode, "m_FogMode");
        transfer.Transfer(fogDensity, "m_FogDensity");
        transfer.Transfer(ambient, "m_Ambient");
        transfer.Transfer(haloStrength, "m_HaloStrength");
    }
};

struct Version2Layout
{
    ColorRGBAf sky, equator, ground;
    float skyboxAmount = 0.0f;
    std::int32_t mode = 0;
    SphericalHarmonicsL2 probe;

    static const char* GetTypeString() { return "RenderSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(sky, "m_AmbientSkyColor");
        transfer.Transfer(equator, "m_AmbientEquatorColor");
        transfer.Transfer(ground, "m_AmbientGroundColor");
        // Stored under its old name, this value is expected back in m_AmbientIntensity, so the
        // string must stay as it is.
        transfer.Transfer(skyboxAmount, "m_AmbientSkyboxAmount");
        transfer.Transfer(mode, "m_AmbientMode");
        transfer.Transfer(probe, "m_AmbientProbe");
    }
};

struct Version4Layout
{
    // Sky and equator are stored separately, which lets the flat-mode case see that the equator
    // colour replaced the sky.
    ColorRGBAf sky, equator, ground;
    float intensity = 0.0f;
    std::int32_t mode = 0;
    float reflectionIntensity = 0.0f;

    static const char* GetTypeString() { return "RenderSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        transfer.Transfer(sky, "m_AmbientSkyColor");
        transfer.Transfer(equator, "m_AmbientEquatorColor");
        transfer.Transfer(ground, "m_AmbientGroundColor");
        transfer.Transfer(intensity, "m_AmbientIntensity");
        transfer.Transfer(mode, "m_AmbientMode");
        transfer.Transfer(reflectionIntensity, "m_ReflectionIntensity");
    }
};

struct Version5Layout
{
    // The mode has to be declared although the test does not look at it, because its bytes lie
    // between the two intensities.
    float intensity = 0.0f;
    std::int32_t mode = 0;
    float reflectionIntensity = 0.0f;

    static const char* GetTypeString() { return "RenderSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        transfer.Transfer(intensity, "m_AmbientIntensity");
        transfer.Transfer(mode, "m_AmbientMode");
        transfer.Transfer(reflectionIntensity, "m_ReflectionIntensity");
    }
};

// LinearToGamma(0.5) = 1.055 * 0.5^0.41666 - 0.055.
constexpr float kHalfInGamma = 0.735357f;
} // namespace

TEST_F(RenderSettingsTest, Version6MatchesItsFixturesInEveryReader)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/RenderSettingsV6.hex");
    const std::vector<std::uint8_t> bigEndian =
        ReadHexFixture("Fixtures/RenderSettingsV6BigEndian.hex");
    // The fixtures hold the same fields in opposite byte orders, so their sizes must agree.
    ASSERT_EQ(fixture.size(), bigEndian.size());
    RenderSettings& written = MakeSettings();
    SetVersion6Values(written);
    // Compared byte for byte, so padding and field order count as well as the values.
    EXPECT_EQ(fixture, Written(written));

    RenderSettings& plain = MakeSettings();
    ASSERT_TRUE(ReadPlain(plain, fixture));
    ExpectVersion6Values(plain);
    RenderSettings& swapped = MakeSettings();
    ASSERT_TRUE(ReadSwapped(swapped, bigEndian));
    ExpectVersion6Values(swapped);

    TypeTree tree;
    // The tree describes fields, not byte order, so this one serves both fixtures and the swap
    // flag tells the second read to reverse the bytes. Version 6 data takes the converting path
    // here too, which covers reading by the tree when no older version is involved.
    GenerateTypeTree(written, tree, kTransferNoFlags);
    RenderSettings& converted = MakeSettings();
    ReadConverting(converted, tree, fixture);
    ExpectVersion6Values(converted);
    RenderSettings& convertedSwapped = MakeSettings();
    ReadConverting(convertedSwapped, tree, bigEndian, kTransferSwapEndianness);
    ExpectVersion6Values(convertedSwapped);
}

TEST_F(RenderSettingsTest, TypeTreeNamesTypesVersionAndMetaFlags)
{
    RenderSettings& settings = MakeSettings();
    TypeTree tree;
    GenerateTypeTree(settings, tree, kTransferNoFlags);
    EXPECT_EQ(6, tree.Root().GetNode().m_Version);
    const char* const flagged[] = {"m_Fog",          "m_FogColor",         "m_FogMode",
                                   "m_FogDensity",   "m_LinearFogStart",   "m_LinearFogEnd",
                                   "m_SkyboxMaterial", "m_CustomReflection",
                                   "m_GeneratedSkyboxReflection"};
    int count = 0;
    // Checked in both directions: a listed name without the bit fails, and so does an unlisted
    // child that has it.
    for (TypeTreeCursor child = tree.Root().Children(); child; child = child.Next())
    {
        const bool expected = std::any_of(std::begin(flagged), std::end(flagged), [&](const char* n) {
            return std::strcmp(n, child.Name()) == 0;
        });
        EXPECT_EQ(expected, (child.GetNode().m_MetaFlag & kSceneLightingFlag) != 0) << child.Name();
        ++count;
    }
    // Catches a field added without the flag, or one dropped, which the loop cannot notice because
    // it visits just the children that exist.
    EXPECT_EQ(26, count);
    EXPECT_NE(0u, tree.Root().FindChildByPath("m_Fog").GetNode().m_MetaFlag & kMetaFlagAlignBytes);
    EXPECT_NE(0u,
              tree.Root().FindChildByPath("m_AmbientMode").GetNode().m_MetaFlag & kMetaFlagAlignBytes);
    struct Typed
    {
        const char* path;
        const char* type;
    };
    // These are the stored type names, so ColorRGBAf appears as ColorRGBA. Array elements are
    // addressed with the index padded to two characters, hence the blank in sh[ 0] and none in
    // sh[26].
    const Typed typed[] = {
        {"m_Fog", "bool"},
        {"m_FogColor", "ColorRGBA"},
        {"m_FogColor.a", "float"},
        {"m_SkyboxMaterial", "PPtr<Material>"},
        {"m_HaloTexture", "PPtr<Texture2D>"},
        {"m_SpotCookie", "PPtr<Texture2D>"},
        {"m_CustomReflection", "PPtr<Cubemap>"},
        {"m_GeneratedSkyboxReflection", "PPtr<Cubemap>"},
        {"m_Sun", "PPtr<Light>"},
        {"m_AmbientProbe", "SphericalHarmonicsL2"},
        {"m_AmbientProbe.sh[ 0]", "float"},
        {"m_AmbientProbeInGamma.sh[26]", "float"},
    };
    for (const Typed& t : typed)
        EXPECT_STREQ(t.type, tree.Root().FindChildByPath(t.path).Type()) << t.path;

    // The remapping pass marks the three scene-lighting references.
    FlagRecorder recorder;
    PPtrRemapper remapper(kTransferNoFlags, recorder, false);
    settings.Transfer(remapper);
    // Positions follow the order in which the typed list above names the six references; 0, 3 and
    // 4 are the skybox material and the two reflection cubemaps, the same three that are in the
    // flagged list.
    const std::vector<bool> marked = {true, false, false, true, true, false};
    ASSERT_EQ(marked.size(), recorder.flags.size());
    for (std::size_t i = 0; i < marked.size(); ++i)
        EXPECT_EQ(marked[i], (recorder.flags[i] & kSceneLightingFlag) != 0) << i;
}

TEST_F(RenderSettingsTest, OlderVersionsAreConverted)
{
    ColorSpaceOverride::SetLinear(true);

    // Version 1: one ambient colour in all three fields, flat mode.
    {
        Version1Layout layout;
        RenderSettings& s = MakeSettings();
        // Reset comes before the read so that fields the old data lacks hold known values. The fog
        // end of 300 expected below is one of them, as version 1 stores no such field.
        s.Reset();
        ReadConverting(s, GenerateTree(layout), ReadHexFixture("Fixtures/RenderSettingsV1.hex"));
        const ColorRGBAf ambient(0.5f, 0.25f, 0.125f, 1.0f);
        EXPECT_EQ(3, s.m_AmbientMode);
        EXPECT_EQ(ambient, s.m_AmbientSkyColor);
        EXPECT_EQ(ambient, s.m_AmbientEquatorColor);
        EXPECT_EQ(ambient, s.m_AmbientGroundColor);
        EXPECT_TRUE(s.m_Fog);
        EXPECT_EQ(2, s.m_FogMode);
        EXPECT_EQ(0.25f, s.m_HaloStrength);
        EXPECT_EQ(300.0f, s.m_LinearFogEnd) << "missing fields keep their value";
    }
    // Version 2: the old intensity name, and the gamma probe copied.
    {
        Version2Layout layout;
        RenderSettings& s = MakeSettings();
        s.Reset();
        ReadConverting(s, GenerateTree(layout), ReadHexFixture("Fixtures/RenderSettingsV2.hex"));
        EXPECT_EQ(2.0f, s.m_AmbientIntensity) << "mode 1 keeps the intensity";
        EXPECT_EQ(1, s.m_AmbientMode);
        EXPECT_EQ(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f), s.m_AmbientSkyColor);
        // The stored probe's numbers are expected as they are, without a colour space conversion,
        // although the player is set to linear.
        for (int i = 0; i < 27; ++i)
            EXPECT_EQ(float(i), s.m_AmbientProbeInGamma.sh[i]) << i;
    }
    // Version 4, flat mode: the sky takes the equator colour.
    {
        Version4Layout layout;
        RenderSettings& s = MakeSettings();
        s.Reset();
        ReadConverting(s, GenerateTree(layout), ReadHexFixture("Fixtures/RenderSettingsV4.hex"));
        EXPECT_EQ(ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f), s.m_AmbientSkyColor);
        EXPECT_EQ(ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f), s.m_AmbientEquatorColor);
        EXPECT_EQ(1.0f, s.m_AmbientIntensity);
    }
    // Version 5: both intensities to gamma under a linear player; in gamma
    // only the reflection intensity.
    for (const bool linear : {true, false})
    {
        SCOPED_TRACE(linear);
        ColorSpaceOverride::SetLinear(linear);
        Version5Layout layout;
        RenderSettings& s = MakeSettings();
        s.Reset();
        ReadConverting(s, GenerateTree(layout), ReadHexFixture("Fixtures/RenderSettingsV5.hex"));
        // The same stored 0.5 gives 0.735357 in the linear pass and stays 0.5 in the gamma pass.
        // The conversion goes through a power function, hence a tolerance instead of equality.
        EXPECT_NEAR(linear ? kHalfInGamma : 0.5f, s.m_AmbientIntensity, 1e-5f);
        EXPECT_NEAR(kHalfInGamma, s.m_ReflectionIntensity, 1e-5f);
    }
}
