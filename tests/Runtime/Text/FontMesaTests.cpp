// On a headless Mesa context: the glyph texture read back from the device
// holds the glyph's coverage where its record says, and the engine's
// default font resource (Liberation Sans) loads, with its shader, and
// renders a glyph, also for the text mesh generator asked without a font.
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/MesaTestDevice.h"
#include "tests/Support/TextureFetchGLES.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using TextRenderingPrivate::Font;

// Brings up the device first and the engine objects on top of it; TearDown undoes this in the
// opposite order. Tests that need shaders or built-in resources create the shader services
// themselves and store them in m_Mapper, which TearDown then destroys.
class FontMesaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = CreateMesaDeviceForTests(64);
        ASSERT_NE(m_Device, nullptr) << "no headless GL context";
        StartEngineObjectsForTest();
        // Set only after the engine has started. A failed assertion above leaves SetUp early, but
        // TearDown still runs and must know what there is to stop.
        m_Started = true;
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // The fetch helper holds device resources, so it is released while the device still
            // exists.
            m_Fetch.Release(*m_Device);
        }
        if (m_Started)
        {
            // Stays null in tests that never asked for shader services. They go before the engine
            // objects they were built on.
            if (m_Mapper != nullptr)
                DestroyShaderServicesForTest(m_Mapper);
            StopEngineObjectsForTest();
        }
        DestroyMesaDeviceForTests();
    }

    // Every texel of the texture fetched into an RGBA8 target and read back;
    // the coverage is in alpha.
    std::vector<std::uint8_t> ReadBackAlpha(TextureID texture, int width, int height)
    {
        const std::vector<std::uint8_t> rgba = m_Fetch.SampleBack(*m_Device, texture, width, height);
        std::vector<std::uint8_t> alpha(static_cast<std::size_t>(width) * height);
        // Alpha is the last of the four bytes of a texel: texel 5 is read from byte 23.
        for (std::size_t i = 0; i < alpha.size(); ++i)
            alpha[i] = rgba[i * 4 + 3];
        return alpha;
    }

    // Not deleted through this pointer; DestroyMesaDeviceForTests ends its life.
    GfxDeviceGLES* m_Device = nullptr;
    bool m_Started = false;
    ScriptMapper* m_Mapper = nullptr;
    TextureFetchGLES m_Fetch;
};

// Runs of columns of the glyph's rectangle that are fully covered from top to
// bottom; unhinted outlines leave the first and last rows partly covered.
int CountFullCoverageStrokes(const std::vector<std::uint8_t>& alpha, int textureWidth, int x, int y, int width,
                             int height)
{
    // The rectangle has to lie inside the texture, since the indices below are not checked against
    // the size of alpha.
    int strokes = 0;
    bool inStroke = false;
    for (int column = x; column < x + width; ++column)
    {
        int full = 0;
        for (int row = y; row < y + height; ++row)
            full += alpha[static_cast<std::size_t>(row * textureWidth + column)] == 255 ? 1 : 0;
        // Two rows may fall short, the first and the last: at height 24, a column needs 22 full
        // texels.
        const bool stroke = full >= height - 2;
        // Counts only the step from outside a stroke to inside, so a stem several columns wide
        // counts once. Columns no, yes, yes, no, yes make 2.
        strokes += stroke && !inStroke ? 1 : 0;
        inStroke = stroke;
    }
    return strokes;
}
} // namespace

TEST_F(FontMesaTest, GlyphTextureReadBackHasTheTwoStemsOfH)
{
    Font* font = TextRenderingPrivate::CreateDynamicFont({"DejaVu Sans"}, 16);
    ASSERT_NE(font, nullptr);
    const std::u16string text = u"H";
    ASSERT_TRUE(font->RequestCharacters(reinterpret_cast<const std::uint16_t*>(text.data()), 1, 32, 1, 0, nullptr, 0));
    ASSERT_EQ(font->GetCharacterRects().size(), 1u);
    const CharacterInfo& record = font->GetCharacterRects()[0];
    // The arithmetic below takes u as the glyph's width and v as its height, which holds only for
    // an unflipped record.
    ASSERT_FALSE(record.flipped);
    Texture* texture = font->m_Texture;
    ASSERT_NE(texture, nullptr);
    const int width = static_cast<int>(font->GetTextureWidth());
    const int height = static_cast<int>(font->GetTextureHeight());
    const int x = static_cast<int>(std::lround(record.uv.x * width));
    // The record's uv height is negative: uv.y is the upper end in v, and the glyph extends down
    // from it. In a texture 256 high, uv.y = 24/256 and height = -24/256 give h = 24 and y = 24 -
    // 24 = 0.
    const int h = static_cast<int>(std::lround(-record.uv.height * height));
    const int y = static_cast<int>(std::lround(record.uv.y * height)) - h;
    const int w = static_cast<int>(std::lround(record.uv.width * width));
    ASSERT_GT(w, 0);
    // A tiny rectangle would make the height - 2 threshold in the stroke count nearly meaningless.
    ASSERT_GT(h, 20);

    const std::vector<std::uint8_t> alpha = ReadBackAlpha(texture->GetTextureID(), width, height);
    // The crossbar adds no stroke, because the columns between the stems are covered only over its
    // thickness.
    EXPECT_EQ(CountFullCoverageStrokes(alpha, width, x, y, w, h), 2);
    // The cleared texture stays empty to the right of the glyph's spacing.
    for (int row = 0; row < h; ++row)
        EXPECT_EQ(alpha[static_cast<std::size_t>(row * width + x + w + 2)], 0);
}

TEST_F(FontMesaTest, DefaultFontResourceLoadsAndRendersAGlyph)
{
    // Files, a persistent manager behind the built-in resources and the
    // shader system.
    m_Mapper = CreateShaderServicesForTest();
    // Capturing starts before the font is loaded, so the zero counts at the end cover messages
    // from loading as well as from rendering.
    ReportCapture reports;
    Font* font = dynamic_cast<Font*>(GetBuiltinResources().GetResource(Font::kClassID, "Arial.ttf"));
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->IsDynamic());
    ASSERT_FALSE(font->GetFontNames().empty());
    EXPECT_EQ(font->GetFontNames()[0], "Liberation Sans");
    EXPECT_GT(font->m_Ascent, 0.0f);
    Orvix::Material* material = font->m_DefaultMaterial;
    ASSERT_NE(material, nullptr);
    // Checked on its own, since the next line calls through the pointer.
    ASSERT_NE(material->GetShader(), nullptr);
    EXPECT_TRUE(material->GetShader()->IsSupported());
    EXPECT_EQ(font->GetMainTexture(), font->m_Texture.GetInstanceID());

    const std::u16string text = u"g";
    // The width and render-info lookups below use the same size 0 and style 0 as this request.
    ASSERT_TRUE(font->RequestCharacters(reinterpret_cast<const std::uint16_t*>(text.data()), 1, 0, 1, 0, nullptr, 0));
    EXPECT_GT(font->GetCharacterWidth(u'g', 0, 0), 0.0f);
    Rectf vert, uv;
    bool flipped = false;
    ASSERT_TRUE(font->GetCharacterRenderInfo(u'g', 0, 0, vert, uv, flipped));
    EXPECT_GT(vert.width, 0.0f);
    // Negative for the same reason as in the stem test: the rectangle runs downwards in v.
    EXPECT_LT(uv.height, 0.0f);
    EXPECT_EQ(reports.CountContaining("could not be"), 0);
    EXPECT_EQ(reports.CountContaining("font"), 0);
    EXPECT_EQ(reports.CountContaining("Font"), 0);
}

TEST_F(FontMesaTest, TextMeshWithoutAFontUsesTheDefaultFontAndSamplesItsGlyphs)
{
    m_Mapper = CreateShaderServicesForTest();
    Font* font = dynamic_cast<Font*>(GetBuiltinResources().GetResource(Font::kClassID, "Arial.ttf"));
    ASSERT_NE(font, nullptr);
    const UTF16String text("Hg");
    using TextRenderingPrivate::TextMeshGenerator;
    // The null argument is the font. The generator has to choose the very object that the resource
    // lookup returned, which the ID comparison confirms.
    TextMeshGenerator* generator = TextMeshGenerator::Get(text, nullptr, 0, 0, false, true,
                                                          ColorRGBA32(255, 255, 255, 255), 0, 0.0f, 4.0f, 1.0f, 1.0f, 0);
    EXPECT_EQ(generator->GetFontInstanceID(), font->GetInstanceID());
    Mesh* mesh = generator->GetMesh();
    ASSERT_NE(mesh, nullptr);
    // Two letters give twelve vertices here. The loop below reads only the first eight, four for
    // each letter.
    ASSERT_EQ(mesh->GetVertexCount(), 12u);
    std::vector<float> uv(2 * 12);
    mesh->GetUV(0, uv.data(), 2);
    Texture2D* texture = dynamic_cast<Texture2D*>(font->m_Texture.Get());
    ASSERT_NE(texture, nullptr);
    const int width = static_cast<int>(font->GetTextureWidth());
    const int height = static_cast<int>(font->GetTextureHeight());
    // Read back only after the mesh exists, because laying out the text is what puts the glyphs in
    // the texture.
    const std::vector<std::uint8_t> alpha = ReadBackAlpha(texture->GetTextureID(), width, height);
    for (int glyph = 0; glyph < 2; ++glyph)
    {
        // The bounds start inside out, so the first vertex replaces them all. Taking minimum and
        // maximum makes the order of the corners irrelevant.
        float u0 = 1.0f, u1 = 0.0f, v0 = 1.0f, v1 = 0.0f;
        // Glyph 0 uses vertices 0 to 3 and glyph 1 uses 4 to 7, with u and v adjacent in the
        // array.
        for (int v = 4 * glyph; v < 4 * glyph + 4; ++v)
        {
            u0 = std::min(u0, uv[2 * v]);
            u1 = std::max(u1, uv[2 * v]);
            v0 = std::min(v0, uv[2 * v + 1]);
            v1 = std::max(v1, uv[2 * v + 1]);
        }
        int covered = 0;
        for (int y = static_cast<int>(v0 * height); y < static_cast<int>(v1 * height); ++y)
            for (int x = static_cast<int>(u0 * width); x < static_cast<int>(u1 * width); ++x)
                covered += alpha[static_cast<std::size_t>(y * width + x)] > 0x80 ? 1 : 0;
        // A low bar on purpose: it only has to show that the coordinates land on drawn texels, not
        // on an empty part of the texture.
        EXPECT_GT(covered, 10) << glyph;
    }
    // Flushed here, while the device and the engine objects are still up; TearDown stops both.
    TextMeshGenerator::Flush();
}
