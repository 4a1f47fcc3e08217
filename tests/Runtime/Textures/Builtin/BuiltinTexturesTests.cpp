/*
 * Checks the textures the engine makes for itself: their names, sizes, formats, upload order,
 * pixels and the shader properties they are bound to. The fixture sets the device capabilities
 * first, because they decide which textures InitializeBuiltinTextures makes and in which formats.
 * The tests then find the textures by instance ID and compare them with tables, single pixels and
 * a hash, and CleanupBuiltinTextures removes the set after each test. The final test needs no
 * textures: it checks the HDR decode values by usage, colour space and intensity.
 */
#include "Runtime/Textures/Builtin/BuiltinTextures.h"

#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/Textures/Builtin/Internal/BuiltinPixelRules.h"
#include "Runtime/Textures/Cubemap/Cubemap.h"
#include "Runtime/Textures/Texture3D/Texture3D.h"
#include "tests/Runtime/Textures/Texture2D/Texture2DTestSupport.h"

#include <cmath>

namespace
{
class BuiltinTexturesTest : public Texture2DTest
{
protected:
    void SetUp() override
    {
        Texture2DTest::SetUp();
        // Volumes and 16-bit alpha are on by default. A test that wants another device calls
        // SetCaps again before InitializeBuiltinTextures, as the choice is made when the textures
        // are created.
        SetCaps(true, true);
    }
    void TearDown() override
    {
        CleanupBuiltinTextures();
        Texture2DTest::TearDown();
    }
    static void SetCaps(bool has3D, bool hasAlpha16)
    {
        GetDeviceCaps().has3DTextures = has3D;
        GetDeviceCaps().textureFormatSupported[kTexFormatAlpha16] = hasAlpha16;
    }
    static Texture* Builtin(BuiltinTexture kind)
    {
        return dynamic_cast<Texture*>(FindObjectInInstanceIDMap(GetBuiltinTextureInstanceID(kind)));
    }
    // The kind must have been made, since the looked-up texture is used without a null check.
    // Whatever is not a volume, cubemaps included, is read through Texture2D, so Cubemap has to
    // derive from it.
    static const std::uint8_t* Pixels(BuiltinTexture kind)
    {
        Texture* texture = Builtin(kind);
        if (auto* volume = dynamic_cast<Texture3D*>(texture))
            return volume->GetImageData();
        return static_cast<Texture2D*>(texture)->GetSharedData()->GetData();
    }
    // FNV-1a over every built-in texture's pixel block, in creation order.
    static std::uint64_t HashAllPixels()
    {
        std::uint64_t hash = 14695981039346656037ull;
        // Goes through each kind, so the 3D textures must exist, which takes a device with volume
        // support.
        for (int kind = 0; kind < kBuiltinTextureKindCount; ++kind)
        {
            Texture* texture = Builtin(BuiltinTexture(kind));
            const std::uint8_t* bytes = Pixels(BuiltinTexture(kind));
            std::size_t count = 0;
            if (auto* volume = dynamic_cast<Texture3D*>(texture))
                count = volume->GetImageDataSize();
            else
                count = static_cast<Texture2D*>(texture)->GetSharedData()->GetDataSize();
            for (std::size_t i = 0; i < count; ++i)
                hash = (hash ^ bytes[i]) * 1099511628211ull;
        }
        return hash;
    }
    static const BuiltinTexEnv& Property(const char* name)
    {
        int index = -1;
        // EXPECT and not ASSERT, because the fatal macros can't be used in a function that returns
        // a value.
        EXPECT_TRUE(IsBuiltinTexture(name, &index)) << name;
        return GetGfxDevice().GetBuiltinParamValues().GetTexEnvParam(index);
    }
};
} // namespace

TEST_F(BuiltinTexturesTest, MakesTheTexturesInOrderWithTheirNamesSizesAndFormats)
{
    InitializeBuiltinTextures();
    struct Expected
    {
        BuiltinTexture kind;
        const char* name;
        int width, height, dimension;
        TextureFormat format;
        int colorSpace, wrap, mipCount;
    };
    // After the format, each row gives colour space, wrap mode and mip count. Red's count of 3 is
    // the full chain of a 4 x 4 texture: 4, 2, 1.
    const Expected expected[] = {
        {kBuiltinNormalMap, "OrvixNormalMap", 4, 4, 2, kTexFormatRGBA32, 0, 0, 1},
        {kBuiltinWhite, "OrvixWhite", 4, 4, 2, kTexFormatRGBA32, 1, 0, 1},
        {kBuiltinBlack, "OrvixBlack", 4, 4, 2, kTexFormatRGBA32, 1, 0, 1},
        {kBuiltinRandomRotation, "OrvixRandomRotation", 16, 16, 2, kTexFormatRGBA32, 0, 0, 1},
        {kBuiltinRed, "OrvixRed", 4, 4, 2, kTexFormatRGBA32, 1, 0, 3},
        {kBuiltinGrey, "OrvixGrey", 4, 4, 2, kTexFormatRGBA32, 1, 0, 1},
        {kBuiltinGrayscaleRamp, "OrvixGrayscaleRamp", 256, 2, 2, kTexFormatRGBA32, 0, 1, 1},
        {kBuiltinHalo, "OrvixHalo", 64, 64, 2, kTexFormatAlpha8, 0, 1, 1},
        {kBuiltinAttenuation, "OrvixAttenuation", 1024, 1, 2, kTexFormatAlpha16, 0, 1, 1},
        {kBuiltinBlackCube, "OrvixBlackCube", 1, 1, 4, kTexFormatRGBA32, 1, 1, 1},
        {kBuiltinDefault2D, "OrvixDefault2D", 16, 16, 2, kTexFormatRGBA32, 1, 0, 1},
        {kBuiltinDefault3D, "OrvixDefault3D", 1, 1, 3, kTexFormatRGBA32, 1, 0, 1},
        {kBuiltinDefaultCube, "OrvixDefaultCube", 1, 1, 4, kTexFormatRGBA32, 1, 1, 1},
        {kBuiltinDitherMask2D, "OrvixDitherMask2D", 4, 64, 2, kTexFormatAlpha8, 0, 0, 1},
        {kBuiltinDitherMask3D, "OrvixDitherMask3D", 4, 4, 3, kTexFormatAlpha8, 0, 0, 1},
        {kBuiltinNHxRoughness, "OrvixNHxRoughness", 256, 64, 2, kTexFormatAlpha16, 0, 1, 1},
    };
    for (const Expected& e : expected)
    {
        SCOPED_TRACE(e.name);
        Texture* texture = Builtin(e.kind);
        ASSERT_NE(texture, nullptr);
        EXPECT_STREQ(texture->GetName(), e.name);
        EXPECT_EQ(texture->GetHideFlags(), 61);
        EXPECT_EQ(texture->GetDataWidth(), e.width);
        EXPECT_EQ(texture->GetDataHeight(), e.height);
        EXPECT_EQ(texture->GetDimension(), e.dimension);
        EXPECT_EQ(texture->GetStoredColorSpace(), e.colorSpace);
        EXPECT_EQ(texture->GetWrapMode(), e.wrap);
        EXPECT_EQ(texture->GetStoredMipCount(), e.mipCount);
        // Cubemaps and the 3D default keep the default anisotropy.
        if (e.dimension == 2 || e.kind == kBuiltinDitherMask3D)
        {
            EXPECT_EQ(texture->GetAnisoLevel(), 0);
        }
        auto* volume = dynamic_cast<Texture3D*>(texture);
        EXPECT_EQ(volume != nullptr ? volume->GetTextureFormat()
                                    : static_cast<Texture2D*>(texture)->GetTextureFormat(),
                  e.format);
    }
    EXPECT_EQ(Builtin(kBuiltinDitherMask2D)->GetFilterMode(), 0);
    EXPECT_EQ(Builtin(kBuiltinDitherMask3D)->GetFilterMode(), 0);
    // Device order: the 2D dither mask goes up after the volume.
    const std::vector<std::string> uploaded = {
        "OrvixNormalMap", "OrvixWhite", "OrvixBlack", "OrvixRandomRotation", "OrvixRed",
        "OrvixGrey", "OrvixGrayscaleRamp", "OrvixHalo", "OrvixAttenuation", "OrvixBlackCube",
        "OrvixDefault2D", "OrvixDefault3D", "OrvixDefaultCube", "OrvixDitherMask3D",
        "OrvixDitherMask2D", "OrvixNHxRoughness"};
    // The complete list is compared, so an extra, missing or reordered upload fails.
    EXPECT_EQ(m_Device.textureNames, uploaded);

    // The defaults by dimension kind, and the getters.
    EXPECT_EQ(GetDefaultTextureID(0), 0);
    EXPECT_EQ(GetDefaultTextureID(1), 0);
    // Kinds 2, 3 and 4 have a default of their own, 5 shares the one of kind 2, and 0, 1 and 6
    // give 0.
    EXPECT_EQ(GetDefaultTextureID(2), Builtin(kBuiltinDefault2D)->GetTextureID());
    EXPECT_EQ(GetDefaultTextureID(3), Builtin(kBuiltinDefault3D)->GetTextureID());
    EXPECT_EQ(GetDefaultTextureID(4), Builtin(kBuiltinDefaultCube)->GetTextureID());
    EXPECT_EQ(GetDefaultTextureID(5), GetDefaultTextureID(2));
    EXPECT_EQ(GetDefaultTextureID(6), 0);
    EXPECT_EQ(GetWhiteTexture(), Builtin(kBuiltinWhite));
    EXPECT_EQ(GetHaloTexture(), Builtin(kBuiltinHalo));
    EXPECT_EQ(GetAttenuationTexture(), Builtin(kBuiltinAttenuation));
    EXPECT_EQ(GetBlackCubeTexture(), Builtin(kBuiltinBlackCube));
    EXPECT_EQ(GetBlackTextureID(), GetBlackTexture()->GetTextureID());
    EXPECT_EQ(GetBlackCubeTextureID(), GetBlackCubeTexture()->GetTextureID());

    // Made once: a second call changes nothing.
    const std::size_t names = m_Device.textureNames.size();
    InitializeBuiltinTextures();
    EXPECT_EQ(m_Device.textureNames.size(), names);
}

TEST_F(BuiltinTexturesTest, GoldenPixelsAndIdenticalRuns)
{
    InitializeBuiltinTextures();
    // The first random-rotation pixel is the generator's first step after
    // seeding with 0: w = 0x714AC516, whose low 23 bits are 0.584 of a turn.
    BuiltinRandomGenerator generator;
    generator.Seed(0);
    EXPECT_EQ(generator.Next() & 0x7FFFFFu, 0x4AC516u);
    const std::uint8_t* rotation = Pixels(kBuiltinRandomRotation);
    // 0.584 of a turn is about 210 degrees, with cosine -0.863 and sine -0.504. Mapping -1..1 to
    // 0..255 gives 17 (0x11) for the cosine, 63 (0x3F) for the sine and 192 (0xC0) for the negated
    // sine, so the bytes are cosine, minus sine, sine, cosine.
    EXPECT_EQ(std::vector<std::uint8_t>(rotation, rotation + 4),
              (std::vector<std::uint8_t>{0x11, 0xC0, 0x3F, 0x11}));

    const std::uint8_t* halo = Pixels(kBuiltinHalo);
    EXPECT_EQ(halo[32 * 64 + 32], 255);
    EXPECT_EQ(halo[0], 0);
    const std::uint8_t* attenuation = Pixels(kBuiltinAttenuation);
    std::uint16_t first = 0, last = 0;
    std::memcpy(&first, attenuation, 2);
    // Two bytes per texel put the last of the 1024 at byte 2046. Copying the bytes out avoids
    // reading them through a pointer of another type.
    std::memcpy(&last, attenuation + 2 * 1023, 2);
    EXPECT_EQ(first, 65535);
    EXPECT_EQ(last, 7);

    // Dither slices: rows 0-3 dark, rows 4-7 one pixel (position 0), rows
    // 32-35 (slice 8) nine pixels, rows 60-63 all lit; the volume holds the
    // same bytes.
    const std::uint8_t* dither = Pixels(kBuiltinDitherMask2D);
    // The mask is 4 wide and 64 high: 16 slices of 4 x 4 stacked in one texture, so slice n starts
    // at byte 16 * n.
    auto lit = [&](int slice) {
        return std::count(dither + 16 * slice, dither + 16 * slice + 16, 255);
    };
    EXPECT_EQ(lit(0), 0);
    EXPECT_EQ(lit(1), 1);
    EXPECT_EQ(dither[16], 255);
    EXPECT_EQ(lit(8), 9);
    EXPECT_EQ(lit(15), 16);
    // The zeros and the 255s together make up the 256 bytes, so no value in between occurs.
    EXPECT_EQ(std::count(dither, dither + 256, 0) + std::count(dither, dither + 256, 255), 256);
    EXPECT_TRUE(std::equal(dither, dither + 256, Pixels(kBuiltinDitherMask3D)));

    const std::uint64_t hash = HashAllPixels();
    // One constant stands for the pixels of the whole set, so a deliberate change to a texture's
    // content needs a new one. A mismatch prints the actual hash in hex.
    EXPECT_EQ(hash, 0x687acc985fd6e7fbull) << std::hex << hash;
    CleanupBuiltinTextures();
    InitializeBuiltinTextures();
    // The rebuilt set must hash the same, so the random rotation has to start from the same seed
    // at each creation and not carry on from the last one.
    EXPECT_EQ(HashAllPixels(), hash);
}

TEST_F(BuiltinTexturesTest, WithoutAlpha16OrVolumesTablesAreEightBitAndNo3DTexturesAreMade)
{
    SetCaps(false, false);
    InitializeBuiltinTextures();
    // Kinds the device can't hold are not made, and their instance ID stays 0.
    EXPECT_EQ(GetBuiltinTextureInstanceID(kBuiltinDefault3D), 0);
    EXPECT_EQ(GetBuiltinTextureInstanceID(kBuiltinDitherMask3D), 0);
    EXPECT_EQ(GetDefaultTextureID(3), 0);
    EXPECT_TRUE(m_Device.volumeUploads.empty());
    EXPECT_EQ(static_cast<Texture2D*>(Builtin(kBuiltinAttenuation))->GetTextureFormat(),
              kTexFormatAlpha8);
    const std::uint8_t* attenuation = Pixels(kBuiltinAttenuation);
    EXPECT_EQ(attenuation[0], 255);
    // With one byte per texel the last one is at 1023. The end value, 7 of 65535 in 16 bits, is
    // too small to show in 8 bits and becomes 0.
    EXPECT_EQ(attenuation[1023], 0);
    EXPECT_EQ(static_cast<Texture2D*>(Builtin(kBuiltinNHxRoughness))->GetTextureFormat(),
              kTexFormatAlpha8);
    // The volume's property stays unassigned, while the same mask can still be reached through the
    // 2D property.
    EXPECT_EQ(Property("_DitherMaskLOD").assignedTextureID, 0);
    EXPECT_EQ(Property("_DitherMaskLOD2D").assignedTextureID,
              Builtin(kBuiltinDitherMask2D)->GetTextureID());
}

TEST_F(BuiltinTexturesTest, BindsTheDevicesBuiltinTextureProperties)
{
    InitializeBuiltinTextures();
    struct Case
    {
        const char* property;
        BuiltinTexture texture;
    };
    // Several names may share a texture: both spellings of grey do, and lightmap and
    // orvix_DynamicNormal start out as black.
    const Case cases[] = {
        {"white", kBuiltinWhite},           {"black", kBuiltinBlack},
        {"red", kBuiltinRed},               {"gray", kBuiltinGrey},
        {"grey", kBuiltinGrey},             {"greyscaleRamp", kBuiltinGrayscaleRamp},
        {"bump", kBuiltinNormalMap},        {"blackCube", kBuiltinBlackCube},
        {"lightmap", kBuiltinBlack},        {"orvix_DynamicNormal", kBuiltinBlack},
        {"_DitherMaskLOD", kBuiltinDitherMask3D},
        {"_DitherMaskLOD2D", kBuiltinDitherMask2D},
        {"orvix_RandomRotation16", kBuiltinRandomRotation},
        {"orvix_NHxRoughness", kBuiltinNHxRoughness},
        {"orvix_SpecCube0", kBuiltinBlackCube},
    };
    for (const Case& c : cases)
    {
        const BuiltinTexEnv& record = Property(c.property);
        const Texture* texture = Builtin(c.texture);
        EXPECT_EQ(record.assignedTextureID, texture->GetTextureID()) << c.property;
        EXPECT_EQ(record.currentDimension, texture->GetDimension()) << c.property;
    }
    // Not set at start-up.
    EXPECT_EQ(Property("orvix_SpecCube1").assignedTextureID, 0);
    EXPECT_EQ(Property("_PlanarReflectionTex2").assignedTextureID, 0);
}

TEST_F(BuiltinTexturesTest, TheGraphicsStageMakesThem)
{
    // The function must be in the list before the test does anything, so its registration happens
    // elsewhere; running the list is then enough to make the textures.
    EXPECT_TRUE(GetEngineCallbackLists().initializedEngineGraphics.Contains(&InitializeBuiltinTextures));
    GetEngineCallbackLists().initializedEngineGraphics.Invoke();
    EXPECT_NE(GetWhiteTexture(), nullptr);
}

TEST(TextureDecodeValues, ByUsageModeAndColourSpace)
{
    struct Case
    {
        int usage, sRGB;
        Vector4f expected;
    };
    // 34.493244 is 5 to the power 2.2: for usage 2 the sRGB flag turns range 5 with exponent 1
    // into that range with exponent 2.2. Usage 5 gives the same pair, and usage 4 is the one with
    // -1 in z.
    const Case cases[] = {
        {0, 0, {1.0f, 0.01f, 0, 0}},    {1, 0, {2.0f, 0.01f, 0, 0}},
        {7, 1, {2.0f, 0.01f, 0, 0}},    {2, 1, {34.493244f, 2.2f, 0, 0}},
        {2, 0, {5.0f, 1.0f, 0, 0}},     {5, 1, {34.493244f, 2.2f, 0, 0}},
        {4, 0, {2.0f, 0.01f, -1.0f, 0}}, {3, 1, {1.0f, 0.01f, 0, 0}},
        {6, 0, {1.0f, 0.01f, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetTextureHDRDecodeValues(c.usage, c.sRGB), c.expected) << c.usage << " " << c.sRGB;

    // Scaled: the intensity is linearised for sRGB data where it scales a
    // gamma-space range.
    const float half = std::pow((0.5f + 0.055f) / 1.055f, 2.4f);
    // Usage 1 scales by the plain intensity even with sRGB set, 2 * 0.5 = 1. Usage 2 gives 5 * 0.5
    // = 2.5 without sRGB and 34.49 * 0.214, about 7.38, with it. Usage 4 leaves the intensity out
    // and keeps 2.
    const Case scaled[] = {
        {0, 0, {0.5f, 0.01f, 0, 0}},
        {0, 1, {half, 0.01f, 0, 0}},
        {1, 1, {1.0f, 0.01f, 0, 0}},
        {2, 0, {2.5f, 1.0f, 0, 0}},
        {2, 1, {34.493244f * half, 2.2f, 0, 0}},
        {4, 1, {2.0f, 0.01f, -1.0f, 0}},
    };
    for (const Case& c : scaled)
        EXPECT_EQ(GetTextureHDRDecodeValuesScaled(c.usage, c.sRGB, 0.5f), c.expected)
            << c.usage << " " << c.sRGB;
    // Near zero the sRGB curve is a straight line, so 0.02 is divided by 12.92, which gives about
    // 0.00155.
    EXPECT_FLOAT_EQ(GetTextureHDRDecodeValuesScaled(0, 1, 0.02f).x, 0.02f / 12.92f);
    // An intensity above 1 takes a plain power of 2.2 instead of the sRGB curve: 2 becomes about
    // 4.59.
    EXPECT_FLOAT_EQ(GetTextureHDRDecodeValuesScaled(0, 1, 2.0f).x, std::pow(2.0f, 2.2f));
}
