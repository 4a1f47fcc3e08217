/*
 * Checks texture settings, and how a texture passes them to the graphics device. A recording
 * device keeps the parameters and freed IDs it is sent, and a small texture subclass logs its
 * uploads and unloads as letters, so tests compare counts and strings. Anisotropy mode, mip limit,
 * reload hooks and log hook are process-wide, so the fixture or the test itself puts them back.
 * Textures are made through the fixture, which destroys them before it takes down the device and
 * the object registry.
 */
#include "Runtime/Textures/Texture/Texture.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/Services/Settings/TextureSettingsInterface.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One row of the anisotropy table; mode is an index into the limits array and must be 0 to 2.
struct SettingsCase
{
    int filter;
    int aniso;
    int mode;
    int expected;
};

TEST(GLTextureSettingsTest, EffectiveAnisotropyFollowsFilterAndLimits)
{
    // Limits of the anisotropic modes: 0 -> (1, 1), 1 -> (1, 16), 2 -> (9, 16).
    const int limits[3][2] = {{1, 1}, {1, 16}, {9, 16}};
    // Filter 0 or a level of 0 gives 1 even in mode 2, whose minimum is 9. Otherwise the level is
    // clamped to the mode's range: 8 in mode 2 rises to 9, 32 in mode 1 drops to 16, and 12 in
    // mode 2 stays 12.
    const SettingsCase cases[] = {
        {0, 8, 1, 1},  {0, 8, 2, 1},  {1, 8, 2, 9},  {1, 32, 1, 16}, {1, 0, 2, 1},
        {2, 0, 1, 1},  {1, 8, 0, 1},  {2, 4, 1, 4},  {1, 1, 2, 9},   {2, 12, 2, 12},
    };
    for (const SettingsCase& c : cases)
    {
        GLTextureSettings settings;
        settings.m_FilterMode = c.filter;
        settings.m_Aniso = c.aniso;
        EXPECT_EQ(settings.EffectiveAnisotropy(limits[c.mode][0], limits[c.mode][1]), c.expected)
            << "filter " << c.filter << " aniso " << c.aniso << " mode " << c.mode;
    }
}

TEST(GLTextureSettingsTest, ResetAndConsistencyClamps)
{
    GLTextureSettings settings;
    EXPECT_EQ(settings.m_FilterMode, 1);
    EXPECT_EQ(settings.m_Aniso, 1);
    EXPECT_EQ(settings.m_MipBias, 0.0f);
    EXPECT_EQ(settings.m_WrapMode, 0);

    struct Clamp
    {
        int filter, wrap, filterAfter, wrapAfter;
    };
    // Filter is clamped to 0..2 and wrap to 0..1, so {7, -3} becomes {2, 0} and {-1, 5} becomes
    // {0, 1}. The last two rows are already in range and must not move.
    const Clamp clamps[] = {{7, -3, 2, 0}, {-1, 5, 0, 1}, {2, 1, 2, 1}, {0, 0, 0, 0}};
    for (const Clamp& c : clamps)
    {
        settings.m_FilterMode = c.filter;
        settings.m_WrapMode = c.wrap;
        settings.m_Aniso = 99;
        settings.m_MipBias = -7.5f;
        settings.CheckConsistency();
        EXPECT_EQ(settings.m_FilterMode, c.filterAfter);
        EXPECT_EQ(settings.m_WrapMode, c.wrapAfter);
        // Aniso and mip bias are not checked.
        EXPECT_EQ(settings.m_Aniso, 99);
        EXPECT_EQ(settings.m_MipBias, -7.5f);
    }
}

// Smallest concrete texture: a fixed 4 x 4 size and a log of device traffic in calls, where "U" is
// a forced unload, "u" an unforced one and "p" an upload. The order of the letters is the order of
// the calls.
class TestTexture : public Texture
{
public:
    TestTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode) {}
    int GetDimension() const override { return 2; }
    int GetDataWidth() const override { return 4; }
    int GetDataHeight() const override { return 4; }
    void UnloadFromGfxDevice(bool force) override { calls += force ? "U" : "u"; }
    void UploadToGfxDevice() override
    {
        calls += "p";
        // Registration happens here, not at construction, so a lookup by ID finds the texture only
        // once it has been uploaded.
        RegisterTextureID(GetTextureID(), this);
    }
    // Writes the count without any device call, so a test can prepare mips and then watch the next
    // apply.
    void SetMipCount(int count) { m_MipCount = count; }
    std::string calls;
};

// Kept at namespace scope because the colour space callback is a lambda without captures and the
// log hook is a plain function; neither can reach the fixture's members.
int s_ActiveColorSpace = 0;
std::vector<std::string> s_Errors;

// Keeps only messages whose mode is exactly kLogModeError; everything else is dropped, so warnings
// do not disturb the comparisons with s_Errors.
void CollectLog(const char* message, std::string&, std::string&, int, std::string&, int&, int mode,
                std::int32_t)
{
    if (mode == kLogModeError)
        s_Errors.emplace_back(message);
}

// Gives each test a fresh object registry, a recording device and known static texture settings.
// It owns the textures from MakeTexture through m_Textures.
class TextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RunStartupCallbacks();
        // Drops a registry left by earlier code before making a new one. Classes are then
        // registered before they are initialised, and all of this comes before the first texture
        // is created.
        DestroyObjectRegistry();
        CreateObjectRegistry();
        RegisterEngineClasses();
        InitializeAllClasses();
        PostInitializeAllClasses();
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        ShaderTextureServices services;
        services.getActiveColorSpace = [] { return s_ActiveColorSpace; };
        SetShaderTextureServices(services);
        s_ActiveColorSpace = 0;
        s_Errors.clear();
        SetLogMessageHook(CollectLog);
        // The mode and the mip limit are static and outlive a test; another test may leave mode 2
        // or limit 1 behind. Mode 1 allows levels from 1 to 16, which the setter test relies on.
        Texture::SetAnisotropicMode(1, true);
        Texture::SetMasterTextureLimit(0, false);
    }
    void TearDown() override
    {
        // Textures go first, while their classes, the registry and the device that frees their IDs
        // are still in place.
        for (Texture* texture : m_Textures)
            DestroyObjectNow(texture);
        SetLogMessageHook(nullptr);
        SetShaderTextureServices(ShaderTextureServices());
        CleanupAllClasses();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        DestroyObjectRegistry();
    }
    // The returned pointer stays owned by the fixture. A test that destroys the texture itself
    // must take it out of m_Textures first.
    TestTexture* MakeTexture()
    {
        TestTexture* texture = NewObjectOfClass<TestTexture>(kMemTexture, kCreateObjectDefault);
        texture->AllocateInstanceID();
        m_Textures.push_back(texture);
        return texture;
    }

    RecordingGfxDevice m_Device;
    std::vector<Texture*> m_Textures;
};

TEST_F(TextureTest, ConstructionTakesAnIDAndDefaults)
{
    TestTexture* texture = MakeTexture();
    EXPECT_NE(texture->GetTextureID(), 0);
    EXPECT_EQ(texture->GetTexelSizeX(), 1.0f);
    EXPECT_EQ(texture->GetTexelSizeY(), 1.0f);
    EXPECT_FALSE(texture->HasMipMap());
    EXPECT_EQ(texture->GetStoredMipCount(), 1);
    EXPECT_EQ(texture->GetGLWidth(), 4);
    // The first texture is still alive here, so the two IDs must differ.
    EXPECT_NE(MakeTexture()->GetTextureID(), texture->GetTextureID());
}

// Only the first call changes anything; the others repeat the current or default value and must
// not reach the device, leaving one record.
TEST_F(TextureTest, SettersApplyOnlyOnChange)
{
    TestTexture* texture = MakeTexture();
    texture->SetFilterMode(2);
    texture->SetFilterMode(2);
    texture->SetMipMapBias(0.0f);
    texture->SetWrapMode(0);
    texture->SetAnisoLevel(1);
    texture->SetUsageMode(0);
    texture->SetStoredColorSpace(0);
    ASSERT_EQ(m_Device.textureParams.size(), 1u);
    const RecordedTextureParams& first = m_Device.textureParams[0];
    EXPECT_EQ(first.texture, texture->GetTextureID());
    EXPECT_EQ(first.dimension, 2);
    EXPECT_EQ(first.filter, 2);

    texture->SetMipMapBias(-0.5f);
    texture->SetWrapMode(1);
    texture->SetAnisoLevel(8);
    texture->SetUsageMode(2);
    texture->SetStoredColorSpaceNoApply(1);
    // Bias, wrap, anisotropy and usage mode add one record each to the first: 1 + 4 = 5. The
    // NoApply setter adds none. The last record was sent by the usage change, yet it carries the
    // earlier values too, so an apply sends the whole set.
    ASSERT_EQ(m_Device.textureParams.size(), 5u);
    const RecordedTextureParams& last = m_Device.textureParams.back();
    EXPECT_EQ(last.wrap, 1);
    EXPECT_EQ(last.anisotropy, 8);
    EXPECT_EQ(last.mipBias, -0.5f);
}

TEST_F(TextureTest, ColourSpaceAndMipsReachTheDevice)
{
    TestTexture* texture = MakeTexture();
    texture->SetMipCount(3);
    texture->SetStoredColorSpace(1);
    // Gamma player: linear data goes out as 0 whatever is stored.
    EXPECT_EQ(m_Device.textureParams.back().colorSpace, 0);
    EXPECT_TRUE(m_Device.textureParams.back().hasMips);
    s_ActiveColorSpace = 1;
    // Changing the active colour space does not resend anything by itself; the explicit apply
    // makes the device see the stored value 1.
    texture->ApplySettings();
    EXPECT_EQ(m_Device.textureParams.back().colorSpace, 1);
}

TEST_F(TextureTest, AnisotropicModeReappliesEveryTexture)
{
    TestTexture* a = MakeTexture();
    TestTexture* b = MakeTexture();
    a->SetAnisoLevel(8);
    b->SetAnisoLevel(32);
    // Drops the records made by the anisotropy setters, so the count of 2 below belongs to the
    // mode change alone.
    m_Device.textureParams.clear();

    Texture::SetAnisotropicMode(0, false);
    ASSERT_EQ(m_Device.textureParams.size(), 2u);
    for (const RecordedTextureParams& params : m_Device.textureParams)
        EXPECT_EQ(params.anisotropy, 1);

    m_Device.textureParams.clear();
    // Asking for the mode already in force must not touch the textures.
    Texture::SetAnisotropicMode(0, false);
    EXPECT_TRUE(m_Device.textureParams.empty());

    // Through the quality settings' seam.
    ASSERT_NE(GetTextureSettingsInterface(), nullptr);
    GetTextureSettingsInterface()->SetGlobalAnisotropicMode(2);
    int minimum = 0;
    int maximum = 0;
    GetTextureSettingsInterface()->GetGlobalAnisotropyRange(minimum, maximum);
    EXPECT_EQ(minimum, 9);
    EXPECT_EQ(maximum, 16);
    ASSERT_EQ(m_Device.textureParams.size(), 2u);
    // Mode 2 clamps to 9..16, so level 8 becomes 9 and level 32 becomes 16. Records are matched by
    // texture ID because the order of reapplying is not part of the check.
    for (const RecordedTextureParams& params : m_Device.textureParams)
        EXPECT_EQ(params.anisotropy, params.texture == a->GetTextureID() ? 9 : 16);
}

// Limits outside 1..16 are reported but still stored as given, minimum error first. The pair (16,
// 16) sits on the upper edge and raises no error.
TEST_F(TextureTest, AnisoLimitsStoreThenReport)
{
    Texture::SetAnisoLimits(0, 20);
    int minimum = -1;
    int maximum = -1;
    Texture::GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 20);
    EXPECT_EQ(s_Errors, (std::vector<std::string>{"gUserMinAniso < 1", "gUserMaxAniso > 16"}));
    s_Errors.clear();
    Texture::SetAnisoLimits(16, 16);
    EXPECT_TRUE(s_Errors.empty());
}

std::string s_HookCalls;

TEST_F(TextureTest, MasterLimitReloadsOnlyOnChange)
{
    // The procedural-material and sprite hooks run after the textures.
    TextureReloadHooks hooks;
    hooks.reloadAllProceduralMaterials = [](bool unload, bool upload) {
        s_HookCalls += std::string("P") + (unload ? "u" : "-") + (upload ? "p" : "-");
    };
    hooks.markAllSpriteRenderDataDirty = [] { s_HookCalls += "S"; };
    SetTextureReloadHooks(hooks);
    s_HookCalls.clear();

    TestTexture* texture = MakeTexture();
    // The limit is already 0 from SetUp, so even with reloading requested nothing is reloaded and
    // no hook runs.
    Texture::SetMasterTextureLimit(0, true);
    EXPECT_EQ(texture->calls, "");
    EXPECT_EQ(s_HookCalls, "");
    GetTextureSettingsInterface()->SetTextureMipSkipLimit(2, true);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 2);
    EXPECT_EQ(texture->calls, "up");
    EXPECT_EQ(s_HookCalls, "PupS");
    // The limit does change here, but false asks for no reload, so the call log stays as it was.
    Texture::SetMasterTextureLimit(1, false);
    EXPECT_EQ(texture->calls, "up");

    Texture::ReloadAll(true, true, true);
    EXPECT_EQ(texture->calls, "upUp");
    Texture::ReloadAll(false, true, false);
    EXPECT_EQ(texture->calls, "upUpp");
    // Three reloads in a row: "PupS" from the limit change, "PupS" from the full reload, and
    // "P-pS" from the upload-only one. The procedural hook is passed the same unload and upload
    // choices as the textures.
    EXPECT_EQ(s_HookCalls, "PupSPupSP-pS");
    // The hooks are global, so empty ones are put back for later tests.
    SetTextureReloadHooks(TextureReloadHooks());
}

TEST_F(TextureTest, IdMapFollowsUploadAndDeletion)
{
    TestTexture* texture = MakeTexture();
    const TextureID id = texture->GetTextureID();
    EXPECT_EQ(Texture::FindTextureByID(id), nullptr);
    texture->UploadToGfxDevice();
    EXPECT_EQ(Texture::FindTextureByID(id), texture);

    // Must come before the destroy call, or TearDown would destroy the same texture a second time.
    m_Textures.clear();
    DestroyObjectNow(texture);
    EXPECT_EQ(Texture::FindTextureByID(id), nullptr);
    EXPECT_EQ(m_Device.freedTextureIDs, std::vector<TextureID>{id});
}
} // namespace
