// The managed notification of a rebuilt glyph texture: a handler on the
// scripting API's Font.textureRebuilt event counts the fonts the engine's
// InvokeTextureRebuilt_Internal calls (found by name when the test
// environment loads) report. A request that rebuilds tells scripts once, also
// when the text mesh refresh it triggers rebuilds again.
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture/Texture.h"
#include "Scripts/OrvixEngine/Font.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<ScriptingObjectPtr> s_RebuiltFonts;

using TextRenderingPrivate::Font;

Font* s_NestedFont = nullptr;
int s_Refreshes = 0;

// A text mesh that lays out big glyphs again when refreshed: the first
// refresh rebuilds the texture a second time from inside the first rebuild.
void RebuildAgainOnRefresh()
{
    ++s_Refreshes;
    if (s_Refreshes != 1 || s_NestedFont == nullptr)
        return;
    EXPECT_EQ(TextRenderingPrivate::GetTextureRebuildDepth(), 1);
    const std::u16string text = u"abcdefghijklmnopqrst";
    EXPECT_TRUE(
        s_NestedFont->RequestCharacters(reinterpret_cast<const std::uint16_t*>(text.data()), 20, 200, 1, 0, nullptr, 0));
}

class FontScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        RecordingGfxDevice::SetTextureCaps(2, false, 4096);
        m_Device.recordUploadPixels = false;
        // The environment initialises the classes without their post-init:
        // FreeType is started here.
        TextRenderingPrivate::FontClassInitialize();
        s_RebuiltFonts.clear();
        s_Refreshes = 0;
        m_Handler = ScriptLambda<OrvixEngine::Font::TextureRebuiltHandler>(
            [](OrvixEngine::Font* font) { s_RebuiltFonts.push_back(font); });
        OrvixEngine::Font::add_textureRebuilt(m_Handler);
    }
    void TearDown() override
    {
        OrvixEngine::Font::remove_textureRebuilt(m_Handler);
        TextRenderingPrivate::UnregisterTextMeshRefreshCallback(&RebuildAgainOnRefresh);
        s_NestedFont = nullptr;
        for (Object* object : m_Objects)
            if (object != nullptr)
                DestroyObjectNow(object);
        TextRenderingPrivate::FontClassCleanup();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        ResetDeviceCaps();
    }
    Font* MakeFont()
    {
        Font* font = TextRenderingPrivate::CreateDynamicFont({"DejaVu Sans"}, 16);
        m_Objects.push_back(font);
        m_Objects.push_back(font->m_Texture.Get());
        m_Objects.push_back(font->m_DefaultMaterial.Get());
        return font;
    }
    // Far more big glyphs than the first 256 x 256 texture holds.
    static bool RequestOverflowing(Font& font)
    {
        const std::u16string text = u"ABCDEFGHIJKLMNOP";
        return font.RequestCharacters(reinterpret_cast<const std::uint16_t*>(text.data()), 16, 120, 1, 0, nullptr, 0);
    }

    RecordingGfxDevice m_Device;
    std::vector<Object*> m_Objects;
    OrvixEngine::Font::TextureRebuiltHandler* m_Handler = nullptr;
};
} // namespace

TEST_F(FontScriptTest, RebuildTellsScriptsOnceWithTheFontsWrapper)
{
    Font* font = MakeFont();
    s_RebuiltFonts.clear();
    ASSERT_TRUE(RequestOverflowing(*font));
    ASSERT_EQ(s_RebuiltFonts.size(), 1u);
    EXPECT_EQ(s_RebuiltFonts[0], font->GetManagedWrapper());
    EXPECT_EQ(TextRenderingPrivate::GetTextureRebuildDepth(), 0);
    // Everything is cached now: no rebuild, no notification.
    ASSERT_TRUE(RequestOverflowing(*font));
    EXPECT_EQ(s_RebuiltFonts.size(), 1u);
}

TEST_F(FontScriptTest, NestedRebuildFromTheRefreshTellsScriptsOnceAfterTheOutermost)
{
    Font* font = MakeFont();
    s_RebuiltFonts.clear();
    s_NestedFont = font;
    TextRenderingPrivate::RegisterTextMeshRefreshCallback(&RebuildAgainOnRefresh);
    ASSERT_TRUE(RequestOverflowing(*font));
    EXPECT_GE(s_Refreshes, 2) << "the refresh's own request rebuilt too";
    EXPECT_EQ(s_RebuiltFonts.size(), 1u);
    EXPECT_EQ(TextRenderingPrivate::GetTextureRebuildDepth(), 0);
}

TEST_F(FontScriptTest, LoadingADynamicFontTellsScriptsUnlessItsModeSaysOtherwise)
{
    Font* font = MakeFont();
    s_RebuiltFonts.clear();
    font->OnAfterLoad(0);
    EXPECT_EQ(s_RebuiltFonts.size(), 1u);
    font->OnAfterLoad(1);
    EXPECT_EQ(s_RebuiltFonts.size(), 2u);
    font->OnAfterLoad(2);
    EXPECT_EQ(s_RebuiltFonts.size(), 2u);
}
