// The Light's stored form against hand-written records: every reader of the
// current version in both byte orders, the type tree, and the conversions of
// versions 5 and 2.
#include "LightTestSupport.h"

#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/HexFixture.h"

#include "Runtime/Core/Transfer/TransferBitField.h"
#include "Runtime/Core/Transfer/TransferMath.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Reads stored Light records from hex fixtures and compares the resulting fields, the written
// bytes and the generated type tree. The current version goes through the plain, swapped and
// converting readers, which must all agree. For older versions a layout struct describes the old
// fields, a type tree is generated from it, and the converting reader uses that tree to interpret
// the fixture's bytes. Some tests patch floats at fixed byte offsets, so those offsets depend on
// the order and padding of the fields before them.
constexpr TransferMetaFlags kAlignBits = kMetaFlagAlignBytes | kMetaFlagAnyChildAlignsBytes;

class LightTransferTest : public LightTest
{
protected:
    // Makes a light without a GameObject, reset to its defaults so that a field the reader skips
    // has a known value.
    Light& NewLight()
    {
        auto& light = *static_cast<Light*>(Object::CreateByClassID(
            Light::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        light.Reset();
        return light;
    }
};

// Shared by the reads of both byte orders and by the converting reads, so each of them is held to
// the same values.
void ExpectV6Fields(const Light& light)
{
    EXPECT_EQ(light.GetType(), kLightSpot);
    EXPECT_EQ(light.GetColor(), ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    EXPECT_EQ(light.GetIntensity(), 2.0f);
    EXPECT_EQ(light.GetRange(), 20.0f);
    EXPECT_EQ(light.GetSpotAngle(), 45.0f);
    EXPECT_EQ(light.GetCookieSize(), 4.0f);
    const ShadowSettings& shadows = light.GetShadowSettings();
    EXPECT_EQ(shadows.m_Type, kShadowsSoft);
    EXPECT_EQ(shadows.m_Resolution, 3);
    EXPECT_EQ(shadows.m_Strength, 0.75f);
    EXPECT_EQ(shadows.m_Bias, 0.125f);
    EXPECT_EQ(shadows.m_NormalBias, 0.5f);
    EXPECT_EQ(light.GetCookie(), nullptr);
    EXPECT_TRUE(light.GetDrawHalo());
    EXPECT_FALSE(light.GetActuallyLightmapped());
    EXPECT_EQ(light.GetFlareInstanceID(), kInstanceIDNone);
    EXPECT_EQ(light.GetRenderMode(), kLightRenderModeImportant);
    EXPECT_EQ(light.GetCullingMask(), 0xFFu);
    EXPECT_EQ(light.GetLightmapping(), 2);
    EXPECT_EQ(light.GetBounceIntensity(), 1.5f);
}

// The stored layouts of older versions: the Behaviour fields, then the
// light's, with the bounce intensity under its old name; version 2 has no
// cookie size.
struct StoredGameObjectReference
{
    InstanceID instanceID = kInstanceIDNone;
    // The type and field names here end up in the generated tree, so they have to be the stored
    // names, not those of this struct.
    static const char* GetTypeString() { return "PPtr<GameObject>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(instanceID);
    }
};

struct StoredShadowSettings
{
    int type = 0, resolution = 0;
    float strength = 0, bias = 0, normalBias = 0;
    static const char* GetTypeString() { return "ShadowSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(type, "m_Type");
        transfer.Transfer(resolution, "m_Resolution");
        transfer.Transfer(strength, "m_Strength");
        transfer.Transfer(bias, "m_Bias");
        transfer.Transfer(normalBias, "m_NormalBias");
    }
};

// A layer mask as version 1 stored it: layers 16-31 rode on bit 5.
struct StoredBitFieldV1
{
    std::uint32_t bits = 0;
    static const char* GetTypeString() { return "BitField"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The mask carries its own version apart from the light's, which is how the reader knows
        // to convert this field.
        transfer.SetVersion(1);
        transfer.Transfer(bits, "m_Bits");
    }
};

// Only the shape matters: names, types, order, versions and padding go into the tree, while the
// values come from the fixture. A change in the order of the Transfer calls would shift all later
// fields against the stored bytes.
template <int Version> struct OldLightLayout
{
    StoredGameObjectReference gameObject;
    std::uint8_t enabled = 1;
    int type = 0;
    ColorRGBAf color;
    float intensity = 0, range = 0, spotAngle = 0, cookieSize = 0;
    StoredShadowSettings shadows;
    PPtr<Texture> cookie;
    bool drawHalo = false, lightmapped = false;
    FlareReference flare;
    int renderMode = 0;
    std::uint32_t cullingMask = 0;
    int lightmapping = 0;
    float indirect = 0;

    static const char* GetTypeString() { return "Light"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(Version);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        // The enabled flag takes one byte; the padding brings the type back to a multiple of four.
        transfer.Align();
        transfer.Transfer(type, "m_Type");
        transfer.Transfer(color, "m_Color");
        transfer.Transfer(intensity, "m_Intensity");
        transfer.Transfer(range, "m_Range");
        transfer.Transfer(spotAngle, "m_SpotAngle");
        // Version 2 records have four bytes fewer here, so everything from the shadows on lies
        // earlier than in version 5.
        if (Version > 2)
            transfer.Transfer(cookieSize, "m_CookieSize");
        transfer.Transfer(shadows, "m_Shadows");
        transfer.Transfer(cookie, "m_Cookie");
        transfer.Transfer(drawHalo, "m_DrawHalo");
        transfer.Transfer(lightmapped, "m_ActuallyLightmapped");
        transfer.Align();
        transfer.Transfer(flare, "m_Flare");
        transfer.Transfer(renderMode, "m_RenderMode");
        if (Version > 2)
        {
            // A temporary is enough because the layout is used only to describe the fields;
            // nothing read into it would reach cullingMask.
            StoredBitField mask{cullingMask};
            transfer.Transfer(mask, "m_CullingMask");
        }
        else
        {
            StoredBitFieldV1 mask;
            transfer.Transfer(mask, "m_CullingMask");
        }
        transfer.Transfer(lightmapping, "m_Lightmapping");
        // The old name of m_BounceIntensity. The reader has to look for it when the new name is
        // not in the stored tree.
        transfer.Transfer(indirect, "m_IndirectIntensity");
    }
};
} // namespace

TEST_F(LightTransferTest, VersionSixRecordReadsInEveryReaderAndWritesByteForByte)
{
    const std::vector<std::uint8_t> little = ReadHexFixture("Fixtures/LightV6LE.hex");
    const std::vector<std::uint8_t> big = ReadHexFixture("Fixtures/LightV6BE.hex");
    // The fields up to the spot angle take 12 + 4 + 4 + 16 + 4 + 4 + 4 = 48 bytes. Cookie size,
    // shadows, cookie and the two padded bools add 4 + 20 + 12 + 4, and the flare and last four
    // fields 12 + 16, which makes 116.
    ASSERT_EQ(little.size(), 116u);

    Light& plain = NewLight();
    ASSERT_TRUE(ReadPlain(plain, little));
    ExpectV6Fields(plain);
    // Writing the light back must also reproduce the padding, not just the values.
    EXPECT_EQ(Written(plain), little);

    Light& swapped = NewLight();
    ASSERT_TRUE(ReadSwapped(swapped, big));
    ExpectV6Fields(swapped);

    TypeTree tree;
    // The tree describes the current version, so the converting reader finds every field and must
    // arrive at the same light as the plain one.
    GenerateTypeTree(plain, tree, kTransferNoFlags);
    Light& converted = NewLight();
    ReadConverting(converted, tree, little);
    ExpectV6Fields(converted);
    Light& convertedBig = NewLight();
    // A type tree says nothing about byte order, so the same tree serves the big-endian record
    // with the swap flag added.
    ReadConverting(convertedBig, tree, big, kTransferSwapEndianness);
    ExpectV6Fields(convertedBig);
}

TEST_F(LightTransferTest, TypeTreeCarriesVersionSizesAndMetaFlags)
{
    TypeTree tree;
    GenerateTypeTree(NewLight(), tree, kTransferNoFlags);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 6);
    struct Field
    {
        const char* path;
        const char* type;
        int byteSize;
        TransferMetaFlags flags;
    };
    // Sizes are those of the stored data without padding: the shadow settings are five 4-byte
    // values, 20 in all, and a pointer is a 4-byte file ID plus an 8-byte path ID, 12 in all.
    const Field fields[] = {
        {"m_Type", "int", 4, 0x800},
        {"m_Color", "ColorRGBA", 16, 0x200800},
        {"m_Intensity", "float", 4, 0},
        {"m_Range", "float", 4, 0x800},
        {"m_SpotAngle", "float", 4, 0x800},
        {"m_CookieSize", "float", 4, 0},
        {"m_Shadows", "ShadowSettings", 20, 0},
        {"m_Shadows.m_Type", "int", 4, 0x800},
        {"m_Shadows.m_NormalBias", "float", 4, 0},
        {"m_Cookie", "PPtr<Texture>", 12, 0},
        {"m_Cookie.m_PathID", "SInt64", 8, 1},
        {"m_DrawHalo", "bool", 1, 0x800},
        {"m_ActuallyLightmapped", "bool", 1, 0x800001},
        {"m_Flare", "PPtr<Flare>", 12, 0},
        {"m_RenderMode", "int", 4, 0},
        {"m_CullingMask", "BitField", 4, 0},
        {"m_CullingMask.m_Bits", "unsigned int", 4, 0x400001},
        {"m_Lightmapping", "int", 4, 0},
        {"m_BounceIntensity", "float", 4, 0},
    };
    for (const Field& field : fields)
    {
        const TypeTreeCursor node = tree.Root().FindChildByPath(field.path);
        ASSERT_FALSE(node.IsNull()) << field.path;
        EXPECT_STREQ(node.Type(), field.type) << field.path;
        EXPECT_EQ(node.GetNode().m_ByteSize, field.byteSize) << field.path;
        // The alignment bits are masked out so the table lists only the other flags. The one that
        // matters is checked on its own below.
        EXPECT_EQ(node.GetNode().m_MetaFlag & ~kAlignBits, field.flags) << field.path;
    }
    // The mask is at version 2 while the light is at 6; nested types are versioned independently.
    EXPECT_EQ(tree.Root().FindChildByPath("m_CullingMask").GetNode().m_Version, 2);
    // Align marks the field transferred last, so the second bool carries the padding of the pair.
    EXPECT_NE(tree.Root().FindChildByPath("m_ActuallyLightmapped").GetNode().m_MetaFlag &
                  kMetaFlagAlignBytes,
              0u);
}

TEST_F(LightTransferTest, VersionFiveDoublesTheIntensityAndConvertsItInLinearSpace)
{
    std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/LightV5.hex");
    OldLightLayout<5> layout;
    const TypeTree stored = GenerateTree(layout);
    struct Case
    {
        float stored;
        int colorSpace;
        float expected;
    };
    // The stored value is doubled first, and in linear space then converted to gamma: 0.25 gives
    // 0.5 and then about 0.7354. The 0.5 cases reach 1, which the conversion leaves unchanged, so
    // both colour spaces agree there.
    const Case cases[] = {
        {0.5f, 0, 1.0f}, {0.5f, 1, 1.0f}, {0.25f, 0, 0.5f}, {0.25f, 1, 0.73535693f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.stored << " in colour space " << c.colorSpace);
        // Set before the read, because the conversion looks up the active colour space while the
        // record is being read.
        SetColorSpace(c.colorSpace);
        // The intensity follows 12 bytes of GameObject pointer, the padded enabled flag, the type
        // and the colour: 12 + 4 + 4 + 16 = 36.
        std::memcpy(&fixture[36], &c.stored, sizeof(float));
        Light& light = NewLight();
        ReadConverting(light, stored, fixture);
        EXPECT_NEAR(light.GetIntensity(), c.expected, 1e-5f);
        EXPECT_EQ(light.GetType(), kLightPoint);
        EXPECT_EQ(light.GetCookieSize(), 10.0f) << "stored since version 3";
        EXPECT_EQ(light.GetBounceIntensity(), 2.0f) << "read from its old name";
        EXPECT_EQ(light.GetCullingMask(), 0xFFFFFFFFu);
    }
}

TEST_F(LightTransferTest, VersionTwoTakesTwiceTheSpotAngleAsCookieSize)
{
    OldLightLayout<2> layout;
    Light& light = NewLight();
    ReadConverting(light, GenerateTree(layout), ReadHexFixture("Fixtures/LightV2.hex"));
    EXPECT_EQ(light.GetSpotAngle(), 45.0f);
    // Version 2 has no cookie size, so it is derived from the stored spot angle: 2 * 45 = 90.
    EXPECT_EQ(light.GetCookieSize(), 90.0f);
    EXPECT_EQ(light.GetIntensity(), 1.0f);
    EXPECT_EQ(light.GetRange(), 20.0f);
    EXPECT_EQ(light.GetLightmapping(), 4);
    EXPECT_EQ(light.GetBounceIntensity(), 1.0f);
    // The low half 0x0021 keeps bits 0 and 5 as they are, and bit 5 also turns on the sixteen
    // upper layers, 0xFFFF.
    EXPECT_EQ(light.GetCullingMask(), 0xFFFF0021u) << "a version-1 mask with bit 5 set";
}

// A record whose intensity, range or spot angle is not a number: the clamps
// of the consistency check keep a NaN, which then reaches the culling maths.
TEST_F(LightTransferTest, StoredValuesThatAreNotNumbersReadAsTheDefaults)
{
    // Offsets into the version 6 record. They hold only while the fields before the intensity keep
    // their sizes, and the three floats follow each other directly.
    constexpr std::size_t kIntensityOffset = 36;
    constexpr std::size_t kRangeOffset = 40;
    constexpr std::size_t kSpotAngleOffset = 44;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        float intensity, range, spotAngle;
        float expectedIntensity, expectedRange, expectedSpotAngle;
    };
    // NaN gives the default for all three fields. An infinite intensity or range does too, but an
    // infinite spot angle ends at the nearer limit, 179 or 1. Finite values are only clamped:
    // range -1 becomes 0 and angle 200 becomes 179, while an intensity of -3 is kept, since the
    // limits of 0 and 8 belong to the setter.
    const Case cases[] = {
        {nan, nan, nan, 1.0f, 10.0f, 30.0f},
        {infinity, infinity, infinity, 1.0f, 10.0f, 179.0f},
        {-infinity, -infinity, -infinity, 1.0f, 10.0f, 1.0f},
        {-3.0f, -1.0f, 200.0f, -3.0f, 0.0f, 179.0f},
        {2.0f, 20.0f, 0.5f, 2.0f, 20.0f, 1.0f},
    };
    const std::vector<std::uint8_t> stored = ReadHexFixture("Fixtures/LightV6LE.hex");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.intensity << " " << c.range << " " << c.spotAngle);
        // Each case patches a fresh copy, so no value from the case before remains.
        std::vector<std::uint8_t> bytes = stored;
        std::memcpy(&bytes[kIntensityOffset], &c.intensity, 4);
        std::memcpy(&bytes[kRangeOffset], &c.range, 4);
        std::memcpy(&bytes[kSpotAngleOffset], &c.spotAngle, 4);
        Light& light = NewLight();
        ASSERT_TRUE(ReadPlain(light, bytes));
        light.CheckConsistency();
        EXPECT_EQ(light.GetIntensity(), c.expectedIntensity);
        EXPECT_EQ(light.GetRange(), c.expectedRange);
        EXPECT_EQ(light.GetSpotAngle(), c.expectedSpotAngle);
        light.Precalc();
        // The cotangent grows without bound as the angle nears 0, so the lower limit of 1 degree
        // is what keeps it finite.
        EXPECT_TRUE(std::isfinite(light.GetCotanHalfSpotAngle()));
        EXPECT_TRUE(std::isfinite(light.GetFinalColor().r));
    }
}
