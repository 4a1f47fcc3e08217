// Faces of dynamic fonts on Debian's installed fonts (fonts-dejavu-core and
// -extra, fonts-wqy-microhei): style names, bold-only data, fallbacks, the
// installed-font table and the rendering modes. FreeType's exact bitmaps
// vary by version; these checks hold for any 2.12 build.
#include "Runtime/Text/FontFaces.h"
#include "tests/Runtime/Text/FontTestSupport.h"

#include <algorithm>

namespace
{
bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}
} // namespace

TEST_F(FontTest, StyleNamesFallBackToTheFamilyWithSyntheticBoldAndItalic)
{
    // The name asks for a style the family has no file for, so the request has to end at the
    // regular face.
    Font* font = MakeDynamicFont({"DejaVu Math TeX Gyre Bold Italic"}, 32);
    GlyphBitmap styled;
    ASSERT_TRUE(font->RenderGlyph(u'H', 32, kStyleBoldAndItalic, styled));
    const int styledWidth = styled.width;

    OSFontLocation location;
    // The lookup returns true for a key recorded as missing as well; only the empty path tells it
    // from a real font. Style 3 in the key is bold and italic together, and 0 is regular.
    ASSERT_TRUE(FindOSFontLocation(FontFaceKey{"DejaVu Math TeX Gyre", 3}, location));
    EXPECT_TRUE(location.path.empty()) << "the bold-italic key is recorded missing";
    ASSERT_TRUE(FindOSFontLocation(FontFaceKey{"DejaVu Math TeX Gyre", 0}, location));
    EXPECT_NE(location.path.find("DejaVuMathTeXGyre.ttf"), std::string::npos);
    EXPECT_EQ(location.faceIndex, 0);

    GlyphBitmap plain;
    ASSERT_TRUE(font->RenderGlyph(u'H', 32, 0, plain));
    EXPECT_GT(styledWidth, plain.width) << "the 1.25 x scale and the shear widen the glyph";
    // Synthetic styling changes the bitmap but not the spacing, so text set in it keeps the
    // regular line length.
    EXPECT_EQ(styled.advance, plain.advance) << "the advance is the untransformed one";
}

TEST_F(FontTest, BoldOnlyDataServesBoldAndRegularRequests)
{
    // The file has only a bold face. It must be entered under style 1 and also under style 0, or
    // regular text in this font would find no face.
    Font* font = MakeFontFromFile(kDejaVuSansBold, 16);
    ASSERT_FALSE(font->GetFontNames().empty());
    EXPECT_EQ(font->GetFontNames()[0], "DejaVu Sans");
    EXPECT_NE(font->GetFaceMap().Find(FontFaceKey{"DejaVu Sans", 1}), nullptr);
    EXPECT_NE(font->GetFaceMap().Find(FontFaceKey{"DejaVu Sans", 0}), nullptr);
    EXPECT_GT(font->m_Ascent, 0.0f);
    EXPECT_GT(font->m_LineSpacing, font->m_Ascent);
}

TEST_F(FontTest, CharacterInNoFaceWalksTheFallbacksAndRendersEmpty)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"}, 16);
    GlyphBitmap glyph;
    // A private-use code no installed face maps.
    EXPECT_FALSE(font->RenderGlyph(0xF8FF, 16, 0, glyph));
    // After a failed render the output describes an empty glyph, with no pixels, width or advance.
    EXPECT_EQ(glyph.pixels, nullptr);
    EXPECT_EQ(glyph.advance, 0.0f);
    EXPECT_EQ(glyph.width, 0);
    OSFontLocation location;
    // The lookup succeeds only because the failed render walked to the end of the fallbacks and
    // recorded this name as missing. "Heiti TC" is listed below for the same kind of reason.
    ASSERT_TRUE(FindOSFontLocation(FontFaceKey{"LastResort", 0}, location));
    EXPECT_TRUE(location.path.empty());
    EXPECT_TRUE(Contains(ListOSInstalledFontNames(), "Heiti TC"));

    // Recorded with no advance, so a table entry stays absent.
    const std::u16string text = u"\xF8FF";
    // A character without a glyph does not make the request fail.
    EXPECT_TRUE(font->RequestCharacters(Units(text), 1, 0, 1, 0, nullptr, 0));
    // Either outcome passes: the character is not in the texture, or it is there with zero width.
    EXPECT_FALSE(font->IsCharacterInTexture(0xF8FF, 0, 0) && font->GetCharacterWidth(0xF8FF, 0, 0) != 0.0f);
}

TEST_F(FontTest, RenderingModesGiveCoverage)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"}, 24);
    // These modes must give partial coverage. Mode 2, tested further down, may give only 0 and
    // 255.
    for (int mode : {0, 1, 3})
    {
        // The mode is changed on a live font, and the next render has to follow it.
        font->m_FontRenderingMode = mode;
        GlyphBitmap glyph;
        ASSERT_TRUE(font->RenderGlyph(u'O', 24, 0, glyph)) << mode;
        bool gray = false;
        for (int row = 0; row < glyph.rows; ++row)
            for (int x = 0; x < glyph.width; ++x)
            {
                // Rows are stepped by pitch, which need not equal the width.
                const std::uint8_t v = glyph.pixels[row * glyph.pitch + x];
                // One value strictly between 0 and 255 is enough, which keeps the check
                // independent of the exact bitmap.
                gray = gray || (v != 0 && v != 255);
            }
        EXPECT_TRUE(gray) << "anti-aliased edges in mode " << mode;
    }
    font->m_FontRenderingMode = 2;
    GlyphBitmap mono;
    ASSERT_TRUE(font->RenderGlyph(u'O', 24, 0, mono));
    int full = 0;
    for (int row = 0; row < mono.rows; ++row)
        for (int x = 0; x < mono.width; ++x)
        {
            const std::uint8_t v = mono.pixels[row * mono.pitch + x];
            EXPECT_TRUE(v == 0 || v == 255) << int(v);
            full += v == 255 ? 1 : 0;
        }
    // An all-zero bitmap would pass the loop above, so some fully covered pixels are required too.
    EXPECT_GT(full, 0);

    // An unknown mode still renders, and it is reported once per glyph rendered: two letters, two
    // messages.
    font->m_FontRenderingMode = 7;
    ReportCapture reports;
    GlyphBitmap unknown;
    EXPECT_TRUE(font->RenderGlyph(u'O', 24, 0, unknown));
    EXPECT_TRUE(font->RenderGlyph(u'P', 24, 0, unknown));
    EXPECT_EQ(reports.CountContaining("Unknown font rendering mode."), 2);
}

TEST_F(FontTest, InstalledListAfterALookupHoldsOnlyScannedAndMissingEntries)
{
    // The first family does not exist, so rendering records it as missing and goes on to the
    // second, which supplies the glyph.
    Font* font = MakeDynamicFont({"No Such Family", "DejaVu Serif"}, 16);
    GlyphBitmap glyph;
    ASSERT_TRUE(font->RenderGlyph(u'A', 16, 0, glyph));
    const std::vector<std::string> names = ListOSInstalledFontNames();
    EXPECT_TRUE(Contains(names, "DejaVu Serif"));
    EXPECT_FALSE(Contains(names, "Liberation Sans")) << "the platform list is not consulted once the table exists";
    EXPECT_TRUE(Contains(names, "No Such Family")) << "missing keys are listed too";
}

TEST_F(FontTest, InstalledListBeforeAnyLookupComesFromThePlatform)
{
    // This must be the first font call of the test: a lookup beforehand would build the table, and
    // the list would then come from there.
    const std::vector<std::string> names = ListOSInstalledFontNames();
    EXPECT_TRUE(Contains(names, "DejaVu Sans"));
    EXPECT_TRUE(Contains(names, "DejaVu Sans Bold"));
    EXPECT_TRUE(Contains(names, "DejaVu Sans Bold Italic"));
    OSFontLocation location;
    ASSERT_TRUE(FindOSFontLocation(FontFaceKey{"DejaVu Sans", 0}, location));
    EXPECT_EQ(location.faceIndex, -1) << "listed, not scanned";
}

TEST_F(FontTest, CollectionFileEntersBothFaces)
{
    FontFaceInfo info;
    ASSERT_TRUE(ReadFaceInfo(kWqyMicroHei, 0, info));
    EXPECT_EQ(info.faceCount, 2);
    // Enters the faces of the file in the table, so the lookups below find them under their own
    // family names.
    ScanFontFile(kWqyMicroHei);
    int faces = 0;
    for (const std::string& family : {std::string("WenQuanYi Micro Hei"), std::string("WenQuanYi Micro Hei Mono")})
    {
        OSFontLocation location;
        if (FindOSFontLocation(FontFaceKey{family, 0}, location))
        {
            EXPECT_EQ(location.path, kWqyMicroHei);
            // Sets one bit per face found: index 0 gives 1 and index 1 gives 2, together 3. If
            // both families led to the same face, or one was not found, the sum would fall short.
            faces |= 1 << location.faceIndex;
        }
    }
    EXPECT_EQ(faces, 3) << "faces 0 and 1";
}

TEST_F(FontTest, FacesOutlivingTheirLibraryAreLeftToIt)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"}, 16);
    // With an empty map there would be no faces to outlive the library, and the test would prove
    // nothing.
    ASSERT_FALSE(font->GetFaceMap().empty());
    // The library's shut-down closes every face; the font's map must not
    // close them again when the font goes after a new start-up.
    TextRenderingPrivate::FontClassCleanup();
    TextRenderingPrivate::FontClassInitialize();
    DestroyObjectNow(font);
    // Rendering with a new font shows that destroying the old one did not damage the restarted
    // library.
    Font* fresh = MakeDynamicFont({"DejaVu Sans"}, 16);
    GlyphBitmap glyph;
    EXPECT_TRUE(fresh->RenderGlyph(u'A', 16, 0, glyph));
}
