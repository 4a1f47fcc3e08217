// The managed notification of a rebuilt glyph texture: a stand-in for the
// scripting API's Font class counts its InvokeTextureRebuilt_Internal calls
// (the common class table finds it when the test environment loads). A
// request that rebuilds tells scripts once, also when the text mesh refresh
// it triggers rebuilds again.
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture/Texture.h"
#include "Scripts/OrvixEngine/Object.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<ScriptingObjectPtr> s_RebuiltFonts;
}

namespace OrvixEngine
{
struct Font : Object
{
    static void InvokeTextureRebuilt_Internal(Font* font) { s_RebuiltFonts.push_back(font); }
};
} // namespace OrvixEngine

namespace
{
using TextRenderingPrivate::Font;

const ScriptClassRegistration<OrvixEngine::Font>
    s_FontClass("OrvixEngine.dll", "OrvixEngine", "Font", [](ScriptClassBuilder<OrvixEngine::Font>& builder) {
        builder.Parent<OrvixEngine::Object>();
        builder.Method<&OrvixEngine::Font::InvokeTextureRebuilt_Internal>("InvokeTextureRebuilt_Internal");
    });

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
    }
    void TearDown() override
    {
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
