// Text generator population: best fit, overflow, anchoring, pivot and the
// flip to y-up, on baked fonts whose line heights and advances the test sets,
// and one population with DejaVu Sans read against its glyph texture.
#include "Runtime/Text/TextGenerator.h"
#include "tests/Runtime/Text/LayoutTestSupport.h"

#include <algorithm>

namespace
{
// The 1000 x 1000 rectangle is far larger than the short texts used here, so nothing wraps or is
// cut unless a test narrows the extents itself.
TextPopulationSettings BasicSettings(Font* font, const char* text)
{
    TextPopulationSettings settings;
    settings.text = text;
    settings.font = font;
    settings.extents = Vector2f(1000.0f, 1000.0f);
    return settings;
}
} // namespace

class TextGeneratorTest : public LayoutTest
{
protected:
    // Line height = size: font size 10, line spacing 10.
    Font* MakeSizeFont()
    {
        Font* font = MakeLayoutFont();
        font->m_FontSize = 10;
        // Spacing grows with the size over the font size: at size 25 a line is 10 x 25 / 10 = 25
        // tall. Tests can therefore read the chosen size off a line's height.
        font->m_LineSpacing = 10.0f;
        return font;
    }
    // One record is filled again by each Populate in a test, so what a call leaves untouched stays
    // visible; every test starts with a new one.
    TextLayoutEngine record;
};

TEST_F(TextGeneratorTest, NullFontClearsValidAndKeepsThePreviousArrays)
{
    Font* font = MakeLayoutFont();
    TextGenerator::Populate(record, BasicSettings(font, "ab"));
    ASSERT_TRUE(record.valid);
    const std::size_t vertexCount = record.vertices.size();
    // The longer text would give seven characters if it were laid out, so the unchanged counts
    // show that the call stopped before touching the arrays.
    TextGenerator::Populate(record, BasicSettings(nullptr, "abcdef"));
    EXPECT_FALSE(record.valid);
    EXPECT_EQ(record.vertices.size(), vertexCount);
    // Two letters and the closing entry at the end of the text.
    EXPECT_EQ(record.characters.size(), 3u);
}

TEST_F(TextGeneratorTest, EmptyTextGivesFourVerticesOneCharacterAndOneLine)
{
    Font* font = MakeLayoutFont();
    TextGenerator::Populate(record, BasicSettings(font, ""));
    EXPECT_TRUE(record.valid);
    // The end of the text takes a quad of its own, so even an empty string has four vertices and
    // one character.
    EXPECT_EQ(record.vertexCount, 4);
    EXPECT_EQ(record.vertices.size(), 4u);
    EXPECT_EQ(record.characters.size(), 1u);
    ASSERT_EQ(record.lines.size(), 1u);
    EXPECT_EQ(record.lines[0].height, 20);
    // The fields the layout does not write keep the default vertex.
    EXPECT_EQ(record.vertices[0].normal, Vector3f(0, 0, -1));
    EXPECT_EQ(record.vertices[0].tangent, Vector4f(1, 0, 0, -1));
    EXPECT_EQ(record.vertices[0].color, ColorRGBA32(255, 255, 255, 255));
}

TEST_F(TextGeneratorTest, BestFitEndsOnTheLargestFittingSizeOrOnTheStartSize)
{
    Font* font = MakeSizeFont();
    ReportCapture reports; // a baked font reports every size override
    struct BestFitCase
    {
        float height;
        // The size the search should settle on between 10 and 40. Height 25 allows exactly 25,
        // thanks to the extra 0.0001; height 100 would allow more, but the maximum stops it at 40;
        // at height 5 no size in the range fits, so the start size 14 stays.
        int expected;
    };
    // One line is as tall as its size; the extents carry 0.0001 more.
    for (const BestFitCase& c : {BestFitCase{25.0f, 25}, BestFitCase{100.0f, 40}, BestFitCase{14.0f, 14},
                                 BestFitCase{5.0f, 14},
                                 // The search closes on 10 without trying it: the start size stays.
                                 BestFitCase{10.0f, 14}})
    {
        SCOPED_TRACE(c.height);
        TextPopulationSettings settings = BasicSettings(font, "ab");
        settings.fontSize = 14;
        settings.resizeTextForBestFit = true;
        settings.resizeTextMinSize = 10;
        settings.resizeTextMaxSize = 40;
        // The width is generous, so height alone decides whether a size fits.
        settings.extents = Vector2f(1000.0f, c.height);
        TextGenerator::Populate(record, settings);
        // The record counts as valid even where the final size is too tall and no line was laid
        // out.
        EXPECT_TRUE(record.valid);
        EXPECT_EQ(record.fontSizeUsedForBestFit, c.expected);
        // A final size that does not fit lays nothing out: its first line
        // is already too tall.
        if (static_cast<float>(c.expected) <= c.height)
        {
            ASSERT_EQ(record.lines.size(), 1u);
            EXPECT_EQ(record.lines[0].height, c.expected);
        }
        else
            EXPECT_TRUE(record.lines.empty());
    }
}

TEST_F(TextGeneratorTest, FontSizeIsScaledFlooredAndCappedAt500)
{
    Font* font = MakeSizeFont();
    ReportCapture reports;
    struct SizeCase
    {
        int size;
        float scale;
        int used;
    };
    // 15 x 1.5 = 22.5 is floored to 22. The cap applies after scaling: 300 is under 500 by itself,
    // but 300 x 2 = 600 is not.
    for (const SizeCase& c : {SizeCase{600, 1.0f, 500}, SizeCase{15, 1.5f, 22}, SizeCase{300, 2.0f, 500}})
    {
        TextPopulationSettings settings = BasicSettings(font, "a");
        settings.fontSize = c.size;
        settings.scaleFactor = c.scale;
        TextGenerator::Populate(record, settings);
        // The used size is stored here too, although the test sets no best fit option.
        EXPECT_EQ(record.fontSizeUsedForBestFit, c.used) << c.size;
        EXPECT_EQ(record.lines[0].height, c.used) << c.size;
    }
}

TEST_F(TextGeneratorTest, HorizontalOverflowNeverWrapsAndFitToTextStoresTheWidestLine)
{
    Font* font = MakeLayoutFont();
    TextPopulationSettings settings = BasicSettings(font, "aaaa aaaa");
    // "aaaa" is 24 pixels wide, so a width of 10 forces breaks even inside the words.
    settings.extents = Vector2f(10.0f, 100.0f);
    TextGenerator::Populate(record, settings);
    EXPECT_GT(record.lines.size(), 1u);
    EXPECT_FLOAT_EQ(record.extents.x, 10.0001f);

    // The same settings object is changed step by step, so each population below keeps the options
    // set before it.
    settings.horizontalOverflow = 1;
    TextGenerator::Populate(record, settings);
    EXPECT_EQ(record.lines.size(), 1u);
    EXPECT_FLOAT_EQ(record.extents.x, 10.0001f);

    settings.generateOutOfBounds = true;
    TextGenerator::Populate(record, settings);
    // Eight letters of 6 and a space of 4 make 52. Only the overflowing direction takes the text's
    // size; the height keeps its given value until vertical overflow is set as well, and then
    // becomes the single line's 20.
    EXPECT_EQ(record.extents.x, 52.0f);
    EXPECT_FLOAT_EQ(record.extents.y, 100.0001f);
    settings.verticalOverflow = 1;
    TextGenerator::Populate(record, settings);
    EXPECT_EQ(record.extents.y, 20.0f);
}

TEST_F(TextGeneratorTest, MiddleAnchorWithALineTallerThanTheRectanglePlacesAsUpper)
{
    Font* font = MakeLayoutFont();
    TextPopulationSettings settings = BasicSettings(font, "ab");
    settings.extents = Vector2f(100.0f, 10.0f);
    settings.anchor = kUpperCenter;
    TextGenerator::Populate(record, settings);
    // Copied out, because the next Populate writes over the record's own characters.
    const std::vector<UICharInfo> upper(record.characters.begin(), record.characters.end());
    settings.anchor = kMiddleCenter;
    TextGenerator::Populate(record, settings);
    ASSERT_EQ(record.characters.size(), upper.size());
    for (std::size_t i = 0; i < upper.size(); ++i)
        EXPECT_EQ(record.characters[i].cursorPos, upper[i].cursorPos) << i;
    // A rectangle the line fits keeps the middle row.
    settings.extents = Vector2f(100.0f, 40.0f);
    TextGenerator::Populate(record, settings);
    // The 20 spare pixels are halved, so the line's top lies 10 below the rectangle's top at
    // 40.0001.
    EXPECT_FLOAT_EQ(record.characters[0].cursorPos.y, 30.0001f);
}

TEST_F(TextGeneratorTest, PivotAndExtentsPlaceTheFirstCursorAndFlipY)
{
    Font* font = MakeLayoutFont();
    TextPopulationSettings settings = BasicSettings(font, "ab");
    settings.extents = Vector2f(100.0f, 40.0f);
    settings.pivot = Vector2f(0.5f, 0.5f);
    TextGenerator::Populate(record, settings);
    // The pivot is the origin, so half of the 100.0001 width lies to its left and half of the
    // 40.0001 height above it.
    EXPECT_FLOAT_EQ(record.characters[0].cursorPos.x, -50.00005f);
    EXPECT_FLOAT_EQ(record.characters[0].cursorPos.y, 20.00005f);
    EXPECT_FLOAT_EQ(record.characters[1].cursorPos.x, -50.00005f + 6.0f);
    EXPECT_EQ(record.characters[0].charWidth, 6.0f);
    // y grows upward: the glyph's bottom lies 16 below the line's top.
    EXPECT_FLOAT_EQ(record.vertices[0].position.y, 20.00005f);
    EXPECT_FLOAT_EQ(record.vertices[2].position.y, 20.00005f - 16.0f);

    // x is the column's position and top is the first line's upper edge. A lower anchor puts the
    // 20-pixel line on the bottom edge, so its top is at 20.0001. Anchor 12 names no cell of the
    // nine and is placed like upper left.
    struct AnchorCase
    {
        int anchor;
        float x;
        float top;
    };
    // Pivot 0: the rectangle spans 0..100 and 0..40 (plus 0.0001).
    for (const AnchorCase& c : {AnchorCase{kLowerRight, 100.0f, 20.0001f}, AnchorCase{kMiddleCenter, 50.0f, 30.0001f},
                                AnchorCase{kUpperLeft, 0.0f, 40.0001f}, AnchorCase{12, 0.0f, 40.0001f}})
    {
        SCOPED_TRACE(c.anchor);
        settings.pivot = Vector2f(0.0f, 0.0f);
        settings.anchor = c.anchor;
        TextGenerator::Populate(record, settings);
        // The text is 13 wide: the column puts it left of, around or right of x.
        const float lineShift = c.anchor == kLowerRight ? -13.0f : c.anchor == kMiddleCenter ? -6.0f : 0.0f;
        EXPECT_FLOAT_EQ(record.characters[0].cursorPos.x, c.x + lineShift);
        EXPECT_FLOAT_EQ(record.characters[0].cursorPos.y, c.top);
    }
}

TEST_F(TextGeneratorTest, DynamicFontQuadsSampleTheirGlyphsInTheTexture)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"}, 16);
    ASSERT_NE(font, nullptr);
    TextPopulationSettings settings = BasicSettings(font, "Glyph quads, wrapped: AVWXyz 0123");
    settings.fontSize = 24;
    settings.extents = Vector2f(150.0f, 200.0f);
    TextGenerator::Populate(record, settings);
    ASSERT_TRUE(record.valid);
    EXPECT_GT(record.lines.size(), 1u);
    // Read after Populate, since a dynamic font adds glyphs to its texture as a text asks for
    // them.
    const GlyphUploadDevice::AlphaImage& image = TextureImage(*font);
    ASSERT_GT(image.width, 0);
    int glyphQuads = 0;
    for (int q = 0; q + 4 <= record.vertexCount; q += 4)
    {
        const UIVertex* quad = &record.vertices[static_cast<std::size_t>(q)];
        // Corners 0 and 2 are opposite each other, so equal positions mean a collapsed quad with
        // nothing to sample.
        if (quad[0].position == quad[2].position)
            continue; // a space or the end
        ++glyphQuads;
        // The ranges start inside out, so the first corner replaces both ends whichever way the
        // quad's coordinates run.
        float u0 = 1.0f, u1 = 0.0f, v0 = 1.0f, v1 = 0.0f;
        for (int v = 0; v < 4; ++v)
        {
            u0 = std::min(u0, quad[v].uv0[0]);
            u1 = std::max(u1, quad[v].uv0[0]);
            v0 = std::min(v0, quad[v].uv0[1]);
            v1 = std::max(v1, quad[v].uv0[1]);
        }
        // These must be ASSERTs: the texel loop below indexes the image with these values, and
        // leaving the test here keeps it within bounds. A u1 of exactly 1 is fine, because x1 is
        // then the width and the loop stops before it.
        ASSERT_GE(u0, 0.0f);
        ASSERT_LE(u1, 1.0f);
        ASSERT_GE(v0, 0.0f);
        ASSERT_LE(v1, 1.0f);
        const int x0 = static_cast<int>(u0 * image.width), x1 = static_cast<int>(u1 * image.width);
        const int y0 = static_cast<int>(v0 * image.height), y1 = static_cast<int>(v1 * image.height);
        int covered = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                covered += image.texels[static_cast<std::size_t>(y * image.width + x)] > 0x40 ? 1 : 0;
        EXPECT_GT(covered, 0) << "quad " << q / 4;
    }
    // 5 + 6 + 8 + 6 + 4 visible characters in the five words; the four spaces and the end were
    // skipped as collapsed quads.
    EXPECT_EQ(glyphQuads, 29);
}
