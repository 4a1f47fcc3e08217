// The dynamic glyph texture without a device: cell size and packing order,
// turned glyphs, size normalisation, growth, the size limit, and when a full
// texture grows or only renders again. Positions are read from the records'
// texture rectangles.
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/RichText.h"
#include "tests/Runtime/Text/FontTestSupport.h"

#include <cmath>

namespace
{
struct Texel
{
    int x, y, width, height;
};

// The record's rectangle in texels (padding 0).
Texel TexelRect(const Font& font, const CharacterInfo& record)
{
    const float w = static_cast<float>(font.GetTextureWidth());
    const float h = static_cast<float>(font.GetTextureHeight());
    // The stored rectangle starts at the glyph's far edge and has a negative height. With a
    // texture 256 high, uv.y = 12/256 and uv.height = -12/256 give height 12 and y = 12 - 12 = 0.
    // Rounding to the nearest texel absorbs float error; truncation could turn 11.9999 into 11.
    const int height = static_cast<int>(std::lround(-record.uv.height * h));
    const int y = static_cast<int>(std::lround(record.uv.y * h)) - height;
    return Texel{static_cast<int>(std::lround(record.uv.x * w)), y, static_cast<int>(std::lround(record.uv.width * w)),
                 height};
}

// Size 0 stands for the font's own size. No format changes are passed, so size and style hold for
// the whole text.
bool Request(Font& font, const std::u16string& text, int size = 0, int style = 0)
{
    return font.RequestCharacters(Units(text), static_cast<int>(text.size()), size, 1, style, nullptr, 0);
}

// The refresh callback is a plain function without a context argument, so the count lives at file
// scope. It carries over between tests, and those that read it set it to 0 first.
int s_Refreshes = 0;
void CountRefresh()
{
    ++s_Refreshes;
}
} // namespace

TEST_F(FontTest, FirstResetGivesCellsFromTheFontSizeAndGlyphsFollowTheCornerOrder)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"}, 16);
    // A font size of 16 gives cells of 128, and the first texture is 256 x 256, so it holds two by
    // two cells.
    EXPECT_EQ(font->GetGlyphCellSize(), 128u);
    EXPECT_EQ(font->GetTextureWidth(), 256u);
    EXPECT_EQ(font->GetTextureHeight(), 256u);

    ASSERT_TRUE(Request(*font, u"H"));
    ASSERT_EQ(font->GetCharacterRects().size(), 1u);
    const Texel first = TexelRect(*font, font->GetCharacterRects()[0]);
    EXPECT_EQ(first.x, 0);
    EXPECT_EQ(first.y, 0);
    EXPECT_GT(first.width, 0);

    // The next glyph takes the corner with the smaller x + y (then x): to the
    // right of the first at row 0, or below it at column 0.
    ASSERT_TRUE(Request(*font, u"I"));
    const Texel second = TexelRect(*font, font->GetCharacterRects()[1]);
    // The spacing keeps neighbouring glyphs apart, so the free corners lie beyond it. With a glyph
    // of 11 x 12 and a spacing of 1, say, they are (12, 0) and (0, 13), and the next glyph goes
    // right.
    const int right = first.width + font->m_CharacterSpacing;
    const int below = first.height + font->m_CharacterSpacing;
    if (right <= below)
    {
        EXPECT_EQ(second.x, right);
        EXPECT_EQ(second.y, 0);
    }
    else
    {
        EXPECT_EQ(second.x, 0);
        EXPECT_EQ(second.y, below);
    }
    // Every glyph has a vertex rectangle of its bitmap, the height negative.
    const CharacterInfo& h = font->GetCharacterRects()[0];
    // H is stored upright, so its quad is as wide as its texels. For a turned glyph the two sides
    // would be swapped.
    EXPECT_EQ(h.vert.width, static_cast<float>(first.width));
    EXPECT_EQ(h.vert.height, -static_cast<float>(first.height));
    EXPECT_GT(h.width, 0.0f);
}

TEST_F(FontTest, FullCellMovesToTheNextCellRowByRow)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"}, 16);
    // Big glyphs fill cell 0 (128 x 128) quickly.
    std::u16string text;
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        text += c;
    ASSERT_TRUE(Request(*font, text, 40));
    ASSERT_GT(font->GetCellIndex(), 0u);
    bool sawSecondCell = false;
    for (const CharacterInfo& record : font->GetCharacterRects())
    {
        const Texel t = TexelRect(*font, record);
        // The bound is the starting texture size, so the letters have to be spread over the
        // existing cells and not over a grown texture.
        EXPECT_LE(t.x + t.width, 256);
        EXPECT_LE(t.y + t.height, 256);
        // With cells of 128, cell 1 covers x from 128 to 255 in the top rows. A glyph there shows
        // that packing moves right before it moves down.
        sawSecondCell = sawSecondCell || (t.x >= 128 && t.y < 128);
    }
    EXPECT_TRUE(sawSecondCell) << "cell 1 sits right of cell 0";
}

TEST_F(FontTest, WideGlyphIsStoredTurned)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"}, 16);
    GlyphBitmap glyph;
    // Renders the bitmap outside the texture to learn its real size. The underscore is wider than
    // it is high, which is the case that gets turned.
    ASSERT_TRUE(font->RenderGlyph(u'_', 16, 0, glyph));
    ASSERT_GT(glyph.width, glyph.rows);
    const int width = glyph.width, rows = glyph.rows;
    ASSERT_TRUE(Request(*font, u"_"));
    const CharacterInfo& record = font->GetCharacterRects()[0];
    EXPECT_TRUE(record.flipped);
    const Texel t = TexelRect(*font, record);
    // The sides are swapped in the texture: a bitmap of 8 x 2, for example, takes up 2 x 8 texels.
    EXPECT_EQ(t.width, rows);
    EXPECT_EQ(t.height, width);
    // The quad keeps the glyph's own orientation.
    EXPECT_EQ(record.vert.width, static_cast<float>(width));
    Rectf vert, uv;
    bool flipped = false;
    // Whoever builds the quad learns of the turn through this flag and has to map the texture
    // corners accordingly. It starts false, so the call must have set it.
    EXPECT_TRUE(font->GetCharacterRenderInfo(u'_', 0, 0, vert, uv, flipped));
    EXPECT_TRUE(flipped);
}

TEST_F(FontTest, ControlCharactersAreSkippedAndSizesNormalised)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"}, 16);
    // Tab, newline and 0x1F have nothing to draw. Skipping them is no failure, so the request
    // still returns true while no record is added.
    ASSERT_TRUE(Request(*font, u"\t\n\x1F"));
    EXPECT_TRUE(font->GetCharacterRects().empty());

    // Sizes above 500 are cut to 500, and the record is filed under the cut size. A later lookup
    // therefore has to ask for 500.
    ASSERT_TRUE(Request(*font, u"A", 800));
    EXPECT_TRUE(font->IsCharacterInTexture(u'A', 500, 0));
    EXPECT_EQ(font->GetCharacterRects().back().size, 500);

    // A request for the font's own size is stored as size 0. Without that, 16 and 0 would take up
    // texture space twice for the same glyph.
    ASSERT_TRUE(Request(*font, u"B", 16));
    EXPECT_EQ(font->GetCharacterRects().back().size, 0);
    EXPECT_TRUE(font->IsCharacterInTexture(u'B', 0, 0));
    const std::size_t count = font->GetCharacterRects().size();
    ASSERT_TRUE(Request(*font, u"B", 0));
    EXPECT_EQ(font->GetCharacterRects().size(), count) << "size 16 and size 0 share the entry";

    // Style is part of the key: bold B gets a record of its own beside the plain one.
    ASSERT_TRUE(Request(*font, u"B", 0, kStyleBold));
    EXPECT_EQ(font->GetCharacterRects().back().style, kStyleBold);
    EXPECT_TRUE(font->IsCharacterInTexture(u'B', 0, kStyleBold));
}

TEST_F(FontTest, FormatChangesPickSizeAndStyleAndTheirCharactersAreSkipped)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"}, 16);
    const std::u16string text = u"a<b>c</b><size=30>d</size>";
    std::vector<TextFormatChange> changes;
    ParseRichTextTags(Units(text), static_cast<int>(text.size()), changes);
    // The opening and closing tags of b and size make four changes. Of the whole text just a, c
    // and d are left to draw, which gives the three records checked below.
    ASSERT_EQ(changes.size(), 4u);
    ASSERT_TRUE(font->RequestCharacters(Units(text), static_cast<int>(text.size()), 0, 1, 0, changes.data(),
                                        static_cast<int>(changes.size())));
    EXPECT_EQ(font->GetCharacterRects().size(), 3u);
    EXPECT_TRUE(font->IsCharacterInTexture(u'a', 0, 0));
    EXPECT_TRUE(font->IsCharacterInTexture(u'c', 0, kStyleBold));
    // The closing b tag ended the bold style, so d is filed with size 30 and style 0.
    EXPECT_TRUE(font->IsCharacterInTexture(u'd', 30, 0));
    EXPECT_FALSE(font->IsCharacterInTexture(u'<', 0, 0));
}

TEST_F(FontTest, GrowthAlternatesSidesAndStopsAtTheDeviceLimit)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"}, 16);
    font->SetName("Grown");
    // From a square the height doubles first, then the width catches up: 256 x 256, 256 x 512, 512
    // x 512. The argument is the largest glyph size that has to fit, and 0 leaves the cells as
    // they are.
    font->GrowTexture(0);
    EXPECT_EQ(font->GetTextureWidth(), 256u);
    EXPECT_EQ(font->GetTextureHeight(), 512u);
    font->GrowTexture(0);
    EXPECT_EQ(font->GetTextureWidth(), 512u);
    EXPECT_EQ(font->GetTextureHeight(), 512u);
    EXPECT_TRUE(font->ResetCachedTexture());
    // A larger glyph size widens the cells.
    font->GrowTexture(100);
    EXPECT_EQ(font->GetGlyphCellSize(), 512u);

    // The limit is lowered after the growth, so the size the font now wants no longer fits the
    // device. The reset has to notice this, name the font in its report and leave both sides at
    // 512.
    GetDeviceCaps().maxTextureSize = 512;
    ReportCapture reports;
    EXPECT_FALSE(font->ResetCachedTexture());
    EXPECT_EQ(reports.CountContaining("Failed to update dynamic font (Grown) texture; all the needed characters do not "
                                      "fit onto a single texture (max size 512)."),
              1);
    EXPECT_EQ(font->GetTextureWidth(), 512u);
    EXPECT_EQ(font->GetTextureHeight(), 512u);
}

TEST_F(FontTest, RequestPastTheLimitReportsAndFails)
{
    // The limit is set before the font is made, so its first texture is already bound by it and
    // has no room to grow.
    GetDeviceCaps().maxTextureSize = 256;
    Font* font = MakeDynamicFont({"DejaVu Sans"}, 64);
    std::u16string text;
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        text += c;
    ReportCapture reports;
    // Twenty-six letters of size 100 need far more area than 256 x 256. The request fails as a
    // whole with one report and not one for every letter.
    EXPECT_FALSE(Request(*font, text, 100));
    EXPECT_EQ(reports.CountContaining("max size 256"), 1);
    // The depth must return to 0 on the failing path too, or later requests would look as if they
    // ran inside a rebuild.
    EXPECT_EQ(TextRenderingPrivate::GetTextureRebuildDepth(), 0);
}

TEST_F(FontTest, FullTextureGrowsOnlyWhenMostGlyphsAreNeededAgain)
{
    TextRenderingPrivate::RegisterTextMeshRefreshCallback(&CountRefresh);
    s_Refreshes = 0;
    Font* font = MakeDynamicFont({"DejaVu Sans"}, 32);
    // Making the font refreshed the text meshes once.
    s_Refreshes = 0;
    // Cells of 256: the texture is one cell.
    ASSERT_EQ(font->GetGlyphCellSize(), 256u);
    std::u16string smalls;
    // Sixty characters starting at the exclamation mark, code 33 up to 92; each of them has
    // something to draw, so none is skipped.
    for (char16_t c = u'!'; c < u'!' + 60; ++c)
        smalls += c;
    ASSERT_TRUE(Request(*font, smalls, 20));
    const std::size_t cached = font->GetCharacterRects().size();
    // The small glyphs fit beside each other, and adding them leaves earlier rectangles in place,
    // so the text meshes need no refresh.
    ASSERT_EQ(s_Refreshes, 0);

    // A later frame asks for one glyph too big for what is left: only it is
    // needed again, so the texture is emptied and not grown.
    NextFrame();
    // The sixty small glyphs carry the stamp of the earlier frame. One needed glyph against sixty
    // cached is far below the 80% that makes the texture grow.
    ASSERT_TRUE(Request(*font, u"W", 250));
    EXPECT_EQ(s_Refreshes, 1);
    EXPECT_EQ(font->GetTextureWidth(), 256u);
    EXPECT_EQ(font->GetTextureHeight(), 256u);
    EXPECT_EQ(font->GetCharacterRects().size(), 1u) << "of " << cached;
    EXPECT_TRUE(font->IsCharacterInTexture(u'W', 250, 0));
    // Emptying the texture drops glyphs from earlier frames for good; text that still uses them
    // has to request them again.
    EXPECT_FALSE(font->IsCharacterInTexture(u'!', 20, 0));

    // This frame uses every cached glyph and asks for another big one: more
    // than 80% are needed again, so it grows.
    ASSERT_TRUE(Request(*font, smalls, 20));
    // No NextFrame lies between these requests, so W and the sixty small glyphs all bear the
    // current stamp. All 61 cached glyphs are needed again, and M comes on top.
    ASSERT_TRUE(Request(*font, u"M", 250));
    EXPECT_EQ(s_Refreshes, 2);
    EXPECT_EQ(font->GetTextureWidth(), 256u);
    // One doubling adds a second cell of 256 below the first, which is enough for W and M.
    EXPECT_EQ(font->GetTextureHeight(), 512u);
    EXPECT_TRUE(font->IsCharacterInTexture(u'W', 250, 0)) << "stamped this frame, rendered again";
    EXPECT_TRUE(font->IsCharacterInTexture(u'!', 20, 0));
    EXPECT_TRUE(font->IsCharacterInTexture(u'M', 250, 0));
    EXPECT_EQ(TextRenderingPrivate::GetTextureRebuildDepth(), 0);
    // Undoes the registration above, so the fonts of later tests do not go on calling
    // CountRefresh.
    TextRenderingPrivate::UnregisterTextMeshRefreshCallback(&CountRefresh);
}

TEST_F(FontTest, GlyphCoverageLandsInItsRectangleOfAClearedTexture)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"}, 16);
    ASSERT_TRUE(Request(*font, u"HI", 24));
    const GlyphUploadDevice::AlphaImage& image = TextureImage(*font);
    // The loops below index with a fixed stride of 256, so another size must stop the test here.
    ASSERT_EQ(image.width, 256);
    ASSERT_EQ(image.height, 256);
    std::vector<bool> inside(image.texels.size(), false);
    for (const CharacterInfo& record : font->GetCharacterRects())
    {
        const Texel t = TexelRect(*font, record);
        int full = 0;
        for (int y = t.y; y < t.y + t.height; ++y)
            for (int x = t.x; x < t.x + t.width; ++x)
            {
                inside[static_cast<std::size_t>(y * 256 + x)] = true;
                // Counts texels of full coverage. A glyph written to the wrong place or with
                // swapped rows and columns would tend to leave none in its rectangle.
                full += image.texels[static_cast<std::size_t>(y * 256 + x)] == 255 ? 1 : 0;
            }
        EXPECT_GT(full, 0) << "solid strokes of " << record.index;
    }
    // Texels that no glyph covers must have been cleared. The device fills textures uploaded
    // without data with 0xCD, so a skipped clear would fail here.
    for (std::size_t i = 0; i < image.texels.size(); ++i)
    {
        if (!inside[i])
        {
            ASSERT_EQ(image.texels[i], 0) << "texel " << i << " outside every glyph";
        }
    }
}

// A device that updates textures through their CPU-side image gets the same
// texels, written into the texture's image and uploaded whole once per
// request that added glyphs.
TEST_F(FontTest, GlyphsThroughTheCPUImageAreTheSameBytesAsThroughSubRectangles)
{
    std::vector<std::uint8_t> texels[2];
    for (const bool cpuImage : {false, true})
    {
        SCOPED_TRACE(cpuImage);
        // The cap is set before the font is made, so the texture's creation and its later uploads
        // see the same choice.
        GetDeviceCaps().updatesTexturesThroughCPUImage = cpuImage;
        Font* font = MakeDynamicFont({"DejaVu Sans"}, 16);
        ASSERT_TRUE(Request(*font, u"Hello", 24));
        const GlyphUploadDevice::AlphaImage& image = TextureImage(*font);
        // image is a live reference, so the counts have to be copied out at each step to be
        // compared.
        const int wholeAfterFirst = image.wholeUploads;
        ASSERT_TRUE(Request(*font, u"World!", 24));
        const int wholeAfterSecond = image.wholeUploads;
        ASSERT_TRUE(Request(*font, u"Hello", 24)); // nothing new
        // Every glyph of the third request is cached already, so it must not cause another upload.
        EXPECT_EQ(wholeAfterSecond, image.wholeUploads);
        if (cpuImage)
        {
            EXPECT_EQ(0, image.subUploads);
            // W, r, d and the exclamation mark are new while o and l are cached from the first
            // word. The four new glyphs share one upload.
            EXPECT_EQ(wholeAfterFirst + 1, wholeAfterSecond);
            auto* texture = dynamic_cast<Texture2D*>(font->m_Texture.Get());
            ASSERT_NE(nullptr, texture);
            // Glyphs are written into the texture's own image, so that image has to stay readable
            // after the upload.
            EXPECT_TRUE(texture->IsReadable());
        }
        else
        {
            EXPECT_EQ(wholeAfterFirst, wholeAfterSecond);
            EXPECT_GT(image.subUploads, 0);
        }
        texels[cpuImage ? 1 : 0] = image.texels;
    }
    // Rules out two empty images, which would also compare equal.
    ASSERT_EQ(256u * 256u, texels[0].size());
    EXPECT_TRUE(texels[0] == texels[1]) << "the glyph texels differ between the two paths";
}

TEST_F(FontTest, PlacedRectanglesSlideLeftAndDownButNeverIntoColumnOrRowZero)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"}, 16);
    ASSERT_EQ(font->GetGlyphCellSize(), 128u);
    // Starts from an empty packer, so the positions below depend on these three rectangles alone.
    font->ResetPacker();
    struct Placement
    {
        int width, height, x, y;
    };
    // The tall rectangle sits right of the first; the wide one, offered the
    // corner (5, 120) under it, slides left over the free area to x 1.
    const Placement placements[] = {{5, 6, 0, 0}, {4, 120, 5, 0}, {120, 1, 1, 120}};
    for (const Placement& p : placements)
    {
        int x = -1, y = -1;
        ASSERT_TRUE(font->PlaceRect(p.width, p.height, x, y));
        EXPECT_EQ(x, p.x) << p.width << " x " << p.height;
        EXPECT_EQ(y, p.y) << p.width << " x " << p.height;
    }
    // The arguments are x, y, width and height. The wide rectangle covers x from 1 to 120 at y
    // 120, so a single texel at x 1 collides with it and one at x 0 does not.
    EXPECT_FALSE(font->PackerRectFits(1, 120, 1, 1));
    EXPECT_TRUE(font->PackerRectFits(0, 120, 1, 1)) << "touching edges do not overlap";
    // A rectangle larger than a cell fits in none.
    int x = 0, y = 0;
    EXPECT_FALSE(font->PlaceRect(129, 1, x, y));
}

TEST_F(FontTest, ResettingAllDynamicFontsEmptiesEachAndRefreshesOnce)
{
    Font* first = MakeDynamicFont({"DejaVu Sans"}, 16);
    Font* second = MakeDynamicFont({"DejaVu Serif"}, 20);
    Font* baked = MakeBakedFont("a", {1.0f});
    ASSERT_TRUE(Request(*first, u"ab"));
    ASSERT_TRUE(Request(*second, u"cd"));
    // Registered after the fonts are made and filled, because making a dynamic font refreshes the
    // text meshes too.
    TextRenderingPrivate::RegisterTextMeshRefreshCallback(&CountRefresh);
    s_Refreshes = 0;
    TextRenderingPrivate::ResetAllDynamicFonts();
    // Two dynamic fonts are emptied but the refresh runs once for both, which spares the meshes a
    // rebuild for every font.
    EXPECT_EQ(s_Refreshes, 1);
    EXPECT_TRUE(first->GetCharacterRects().empty());
    EXPECT_TRUE(second->GetCharacterRects().empty());
    EXPECT_FALSE(first->IsCharacterInTexture(u'a', 0, 0));
    EXPECT_TRUE(baked->IsCharacterInTexture(u'a', 0, 0)) << "baked glyphs stay";
    TextRenderingPrivate::UnregisterTextMeshRefreshCallback(&CountRefresh);
}
