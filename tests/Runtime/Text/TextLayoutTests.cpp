// The text layout engine on a baked font whose advances the test sets: line
// ends, tab stops, word wrap, alignment, kerning, markup and the limits.
#include "tests/Runtime/Text/LayoutTestSupport.h"

TEST_F(LayoutTest, EmptyTextGivesOneCollapsedQuadAndOneBaseHeightLine)
{
    Font* font = MakeLayoutFont();
    const Layout out = Lay(*font, u"", {});
    EXPECT_TRUE(out.prepared);
    EXPECT_TRUE(out.fitted);
    EXPECT_EQ(out.vertexCount, 4);
    ASSERT_EQ(out.cursors.size(), 1u);
    EXPECT_EQ(out.cursors[0], Vector2f(0.0f, 0.0f));
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0].startCharacter, 0);
    EXPECT_EQ(out.lines[0].height, kLineHeight);
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(vertices[v].position, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(out.indices[0].empty());
}

TEST_F(LayoutTest, LineFeedClosesTheLineAndTheEndAddsABaseHeightLine)
{
    Font* font = MakeLayoutFont();
    const Layout out = Lay(*font, u"ab\n", {});
    EXPECT_EQ(out.vertexCount, 16);
    ASSERT_EQ(out.lines.size(), 2u);
    EXPECT_EQ(out.lines[0].startCharacter, 0);
    EXPECT_EQ(out.lines[1].startCharacter, 3);
    EXPECT_EQ(out.lines[1].height, kLineHeight);
    const std::vector<Vector2f> expected = {{0, 0}, {6, 0}, {13, 0}, {0, 20}};
    EXPECT_EQ(out.cursors, expected);
    const std::vector<float> advances = {6, 7, 0, 0};
    EXPECT_EQ(out.advances, advances);
    // b's quad: x 6..13, y down from the pen by the 16-pixel glyph.
    EXPECT_EQ(vertices[4].position, Vector3f(6, 0, 0));
    EXPECT_EQ(vertices[6].position, Vector3f(13, 16, 0));
    EXPECT_EQ(vertices[4].uv0[1], 0.75f);
    EXPECT_EQ(vertices[6].uv0[1], 0.5f);
    const std::vector<std::uint16_t> triangles = {1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4};
    EXPECT_EQ(out.indices[0], triangles);
    EXPECT_EQ(out.bounds, Rectf(0, 0, 13, 40));
}

TEST_F(LayoutTest, WordLongerThanTheWidthBreaksBeforeTheFirstGlyphThatDoesNotFit)
{
    Font* font = MakeLayoutFont();
    LayoutOptions options;
    options.width = 20.0f;
    // a6 b7 fit (13); c would end at 21.
    const Layout out = Lay(*font, u"abcd", options);
    ASSERT_EQ(out.lines.size(), 2u);
    EXPECT_EQ(out.lines[0].startCharacter, 0);
    EXPECT_EQ(out.lines[1].startCharacter, 2);
    EXPECT_EQ(out.cursors[2], Vector2f(0, 20));
    EXPECT_EQ(out.cursors[3], Vector2f(8, 20));
    EXPECT_EQ(vertices[8].position, Vector3f(0, 20, 0));
    EXPECT_EQ(out.bounds, Rectf(0, 0, 17, 40));
    EXPECT_TRUE(out.fitted);
}

TEST_F(LayoutTest, WrapBreaksAtTheLastWordStartAndLeavesTrailingSpacesOut)
{
    Font* font = MakeLayoutFont();
    LayoutOptions options;
    options.width = 20.0f;
    options.alignment = kRight;
    // "ab" (13) and a space, then "cd" does not fit: it moves down whole.
    const Layout out = Lay(*font, u"ab cd", options);
    ASSERT_EQ(out.lines.size(), 2u);
    EXPECT_EQ(out.lines[1].startCharacter, 3);
    // Right alignment: the first line ends at x 0 without its trailing space.
    EXPECT_EQ(out.cursors[0], Vector2f(-13, 0));
    EXPECT_EQ(out.cursors[3], Vector2f(-17, 20));
    EXPECT_EQ(out.cursors[4], Vector2f(-9, 20));
}

TEST_F(LayoutTest, LineFeedAfterATabThatEndedTheLineGivesAnEmptyBaseHeightLine)
{
    Font* font = MakeLayoutFont();
    LayoutOptions options;
    options.width = 15.0f;
    // The tab's stop (16) lies past the width: it ends the line.
    const Layout out = Lay(*font, u"ab\t\nc", options);
    ASSERT_EQ(out.lines.size(), 3u);
    EXPECT_EQ(out.lines[1].startCharacter, 3);
    EXPECT_EQ(out.lines[1].height, kLineHeight);
    EXPECT_EQ(out.lines[2].startCharacter, 4);
    EXPECT_EQ(out.cursors[3], Vector2f(0, 20));
    EXPECT_EQ(out.cursors[4], Vector2f(0, 40));
    EXPECT_EQ(out.advances[2], 0.0f);
}

TEST_F(LayoutTest, TabsMoveToTheNextStop)
{
    Font* font = MakeLayoutFont();
    struct TabCase
    {
        const char16_t* text;
        int tabIndex;
        float stop;
    };
    // Tab width = space advance 4 x tab size 4 = 16.
    for (const TabCase& c : {TabCase{u"e\tx", 1, 16.0f}, TabCase{u"ae\tx", 2, 32.0f}, TabCase{u"\tx", 0, 16.0f}})
    {
        SCOPED_TRACE(std::u16string(c.text).size());
        const Layout out = Lay(*font, c.text, {});
        EXPECT_EQ(out.cursors[c.tabIndex + 1].x, c.stop);
        EXPECT_EQ(out.advances[c.tabIndex], 0.0f);
        // The tab's collapsed quad sits at the stop.
        EXPECT_EQ(vertices[4 * c.tabIndex].position.x, c.stop);
    }
}

TEST_F(LayoutTest, TabSizeZeroLeavesThePenWhereItIs)
{
    Font* font = MakeLayoutFont();
    LayoutOptions options;
    options.tabSize = 0;
    const Layout out = Lay(*font, u"a\tb", options);
    EXPECT_EQ(out.cursors[2], Vector2f(6, 0));
    EXPECT_TRUE(std::isfinite(vertices[8].position.x));
}

TEST_F(LayoutTest, AlignmentShiftsEachLineAndPixelCorrectionRoundsTheCentre)
{
    Font* font = MakeLayoutFont();
    struct AlignCase
    {
        int alignment;
        bool pixelCorrect;
        float shift;
    };
    // "i" is 5 pixels wide.
    for (const AlignCase& c : {AlignCase{kCenter, true, -2.0f}, AlignCase{kCenter, false, -2.5f},
                               AlignCase{kRight, false, -5.0f}, AlignCase{kLeft, true, 0.0f}, AlignCase{7, true, 0.0f}})
    {
        SCOPED_TRACE(c.alignment);
        LayoutOptions options;
        options.alignment = c.alignment;
        options.pixelCorrect = c.pixelCorrect;
        const Layout out = Lay(*font, u"i", options);
        EXPECT_EQ(out.cursors[0].x, c.shift);
        EXPECT_EQ(vertices[0].position.x, c.shift);
        EXPECT_EQ(vertices[1].position.x, c.shift + 5.0f);
    }
    LayoutOptions centre;
    centre.alignment = kCenter;
    centre.pixelCorrect = true;
    EXPECT_EQ(Lay(*font, u"i", centre).bounds, Rectf(-3, 0, 5, 20));
    centre.alignment = 5;
    EXPECT_EQ(Lay(*font, u"i", centre).bounds, Rectf(0, 0, 0, 20));
}

TEST_F(LayoutTest, KerningAppliesAcrossASpace)
{
    Font* font = MakeLayoutFont();
    // The cursor is taken before the pair's kerning moves the pen.
    const Layout pair = Lay(*font, u"AV", {});
    EXPECT_EQ(pair.cursors[1].x, 8.0f);
    EXPECT_EQ(vertices[4].position.x, 6.0f);
    EXPECT_EQ(pair.cursors[2].x, 14.0f);
    // A 8, space 4, kerning -2.
    const Layout spaced = Lay(*font, u"A V", {});
    EXPECT_EQ(vertices[8].position.x, 10.0f);
    EXPECT_EQ(spaced.cursors[3].x, 18.0f);
    EXPECT_EQ(Lay(*font, u"VA", {}).cursors[2].x, 16.0f);
}

TEST_F(LayoutTest, KerningPairsMatchOnTheLowBytes)
{
    Font* font = MakeLayoutFont();
    font->m_KerningValues.clear();
    font->m_KerningValues[{0x141, 'V'}] = -3.0f;
    // 'A' is 0x41: the stored 0x141 matches it.
    const Layout out = Lay(*font, u"AV", {});
    EXPECT_EQ(vertices[4].position.x, 5.0f);
}

TEST_F(LayoutTest, TextPastTheLimitIsCutWithAnError)
{
    Font* font = MakeLayoutFont();
    ReportCapture reports;
    const std::u16string text(20000, u'a');
    const Layout out = Lay(*font, text, {});
    EXPECT_EQ(out.limit, kMaxTextCharacters);
    EXPECT_EQ(reports.CountContaining("String too long for TextMeshGenerator. Cutting off characters."), 1);
    EXPECT_EQ(out.vertexCount, 4 * kMaxTextCharacters + 4);
    EXPECT_EQ(out.cursors.size(), static_cast<std::size_t>(kMaxTextCharacters) + 1);
    EXPECT_EQ(out.cursors.back().x, 6.0f * kMaxTextCharacters);

    // A small output limits the characters without an error.
    LayoutOptions small;
    small.outputSize = 4 * 3 + 4;
    ReportCapture quiet;
    const Layout cut = Lay(*font, u"abcdef", small);
    EXPECT_EQ(cut.limit, 3);
    EXPECT_EQ(cut.vertexCount, 16);
    EXPECT_EQ(quiet.CountContaining("String too long"), 0);
}

TEST_F(LayoutTest, MaterialIndexEightOrMoreWarnsAndDrawsWithMaterialZero)
{
    Font* font = MakeLayoutFont();
    LayoutOptions options;
    options.richText = true;
    ReportCapture reports;
    const Layout out = Lay(*font, u"<material=9>a</material><material=2>b</material>", options);
    EXPECT_EQ(reports.CountContaining("Only 8 materials are allowed per TextMesh."), 1);
    EXPECT_EQ(out.materialCount, 3);
    // a is character 12, b character 36.
    const std::vector<std::uint16_t> a = {49, 50, 48, 50, 51, 48};
    const std::vector<std::uint16_t> b = {145, 146, 144, 146, 147, 144};
    EXPECT_EQ(out.indices[0], a);
    EXPECT_EQ(out.indices[2], b);
}

TEST_F(LayoutTest, TagCharactersCollapseAtThePenWithNoAdvance)
{
    Font* font = MakeLayoutFont();
    LayoutOptions options;
    options.richText = true;
    const Layout out = Lay(*font, u"a<b>b</b>c", options);
    EXPECT_EQ(out.vertexCount, 4 * 11);
    for (int k = 1; k <= 3; ++k)
    {
        EXPECT_EQ(out.cursors[k], Vector2f(6, 0)) << k;
        EXPECT_EQ(out.advances[k], 0.0f) << k;
        EXPECT_EQ(vertices[4 * k].position, Vector3f(6, 0, 0)) << k;
    }
    EXPECT_EQ(out.cursors[4], Vector2f(6, 0));
    EXPECT_EQ(out.cursors[9], Vector2f(13, 0));
    EXPECT_EQ(out.indices[0].size(), 18u);
}

TEST_F(LayoutTest, ImageQuadTakesTheTagsLastSlotAndAdvancesByItsWidth)
{
    Font* font = MakeLayoutFont();
    LayoutOptions options;
    options.richText = true;
    // Quad height = ascent 12 x (size 32 / font size 16) = 24; width = 24 x 2.
    const std::u16string text = u"a<quad material=1 size=32 x=0.5 y=0 width=0.5 height=0.25>b";
    const Layout out = Lay(*font, text, options);
    const int last = static_cast<int>(text.size()) - 2; // the tag's ">"
    const UIVertex* quad = &vertices[4 * last];
    // The line is 48 tall: a baked font's line moves down by 48 - 20.
    EXPECT_EQ(quad[0].position, Vector3f(6, -12 + 28, 0));
    EXPECT_EQ(quad[2].position, Vector3f(54, 12 + 28, 0));
    EXPECT_EQ(quad[0].uv0[0], 0.5f);
    EXPECT_EQ(quad[0].uv0[1], 0.25f);
    EXPECT_EQ(quad[2].uv0[0], 1.0f);
    EXPECT_EQ(quad[2].uv0[1], 0.0f);
    EXPECT_EQ(out.cursors[last + 1].x, 54.0f);
    ASSERT_EQ(out.indices[1].size(), 6u);
    EXPECT_EQ(out.indices[1][2], 4 * last);
    // The line grew to the quad's width; cursors stay on the line's top.
    EXPECT_EQ(out.lines[0].height, 48.0f);
    EXPECT_EQ(out.cursors[last + 1].y, 0.0f);
}

TEST_F(LayoutTest, TextTallerThanTheHeightStopsAtTheFirstLineThatDoesNotFit)
{
    Font* font = MakeLayoutFont();
    LayoutOptions options;
    options.height = 30.0f;
    const Layout out = Lay(*font, u"a\nb\nc", options);
    EXPECT_FALSE(out.fitted);
    EXPECT_EQ(out.lines.size(), 1u);
    // The line that did not fit is not reset; the characters the layout
    // never reached sit at the pen.
    EXPECT_EQ(out.cursors[4], Vector2f(6, 20));
    EXPECT_EQ(out.advances[4], 0.0f);

    options.keepGoing = true;
    const Layout all = Lay(*font, u"a\nb\nc", options);
    EXPECT_FALSE(all.fitted);
    EXPECT_EQ(all.lines.size(), 3u);

    // A single line that just fits counts, although a next line would not.
    options.keepGoing = false;
    options.height = 20.0f;
    EXPECT_TRUE(Lay(*font, u"ab", options).fitted);
    options.height = 19.0f;
    EXPECT_FALSE(Lay(*font, u"ab", options).prepared);
}

TEST_F(LayoutTest, WrapThatRunsOutOfHeightTruncatesTheLine)
{
    Font* font = MakeLayoutFont();
    LayoutOptions options;
    options.width = 20.0f;
    options.height = 30.0f;
    const Layout out = Lay(*font, u"ab cd", options);
    EXPECT_FALSE(out.fitted);
    ASSERT_EQ(out.lines.size(), 1u);
    // The quad of "c" was dropped: a, b, the space.
    EXPECT_EQ(out.vertexCount, 12);
    EXPECT_EQ(out.bounds.height, 20.0f);
    // Its triangles went with it: a and b keep theirs, and no index points
    // past the vertices.
    EXPECT_EQ(out.indices[0].size(), 12u);
    for (std::uint16_t index : out.indices[0])
        EXPECT_LT(index, out.vertexCount);
}
