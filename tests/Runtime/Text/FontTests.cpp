// The font asset's lookups and record caches on baked fonts built here, and
// the names of dynamic fonts.
#include "tests/Runtime/Text/FontTestSupport.h"

TEST_F(FontTest, CaseFoldingFontsLookUpTheOtherCaseAndNeverFindCodesAbove127)
{
    Font* font = MakeBakedFont("ab", {4.0f, 5.0f});
    // Mode 2 folds to lower case: A (65) is answered as a (97), and B finds b with the second
    // advance, 5.
    font->m_ConvertCase = 2;
    EXPECT_EQ(font->GetCharacterIndex(u'A'), 'a');
    EXPECT_TRUE(font->HasCharacter(u'A'));
    EXPECT_FLOAT_EQ(font->GetCharacterWidth(u'B', 0, 0), 5.0f);
    // 0xE1 is negative as a signed byte: looked up in the sorted list, absent.
    EXPECT_LT(font->GetCharacterIndex(0xE1), 0);
    EXPECT_FALSE(font->HasCharacter(0xE1));
    // Mode 1 folds to upper case. The font has no record for A, so the answer here is the folded
    // code and not proof that a record exists.
    font->m_ConvertCase = 1;
    EXPECT_EQ(font->GetCharacterIndex(u'a'), 'A');
    font->m_ConvertCase = 0;
    // Without folding, the start offset is subtracted from the code: 97 - 32 = 65.
    font->m_AsciiStartOffset = 32;
    EXPECT_EQ(font->GetCharacterIndex(u'a'), 'a' - 32);
}

TEST_F(FontTest, BakedFontsReportSizeAndStyleOverridesOncePerCallAndAnswerForTheirOwnSize)
{
    Font* font = MakeBakedFont("a", {6.0f});
    // The width of a baked character is its advance times m_Kerning, here 6 * 0.5 = 3.
    font->m_Kerning = 0.5f;
    ReportCapture reports;
    EXPECT_FLOAT_EQ(font->GetCharacterWidth(u'a', 14, 0), 3.0f);
    EXPECT_EQ(reports.CountContaining("Font size and style overrides are only supported for dynamic fonts."), 1);
    // The style asked for is reported and then ignored: the character is found although its record
    // carries no such style.
    EXPECT_TRUE(font->IsCharacterInTexture(u'a', 0, 1));
    EXPECT_EQ(reports.CountContaining("overrides"), 2);
    Rectf vert, uv;
    // Starts true so that the false checked below must have been written by the call.
    bool flipped = true;
    EXPECT_TRUE(font->GetCharacterRenderInfo(u'a', 20, 3, vert, uv, flipped));
    EXPECT_EQ(reports.CountContaining("overrides"), 3);
    EXPECT_FALSE(flipped);

    // Asking for the font's own size is no override, so the same call as above now adds no report
    // and the count stays at 3.
    font->m_FontSize = 14;
    EXPECT_FLOAT_EQ(font->GetCharacterWidth(u'a', 14, 0), 3.0f);
    EXPECT_EQ(reports.CountContaining("overrides"), 3);
}

TEST_F(FontTest, MissingCharactersGiveZeroRectanglesAndWidth)
{
    Font* font = MakeBakedFont("a", {6.0f});
    // The outputs start with non-zero values, so the zeros below prove that a failed lookup clears
    // them and does not leave the caller's old rectangles.
    Rectf vert(1, 2, 3, 4), uv(1, 2, 3, 4);
    bool flipped = true;
    EXPECT_FALSE(font->GetCharacterRenderInfo(0x4E00, 0, 0, vert, uv, flipped));
    EXPECT_EQ(vert.width, 0.0f);
    EXPECT_EQ(uv.x, 0.0f);
    EXPECT_FALSE(flipped);
    EXPECT_EQ(font->GetCharacterWidth(u'z', 0, 0), 0.0f);
}

TEST_F(FontTest, CharacterIndexAtWidthSumsAdvances)
{
    Font* font = MakeBakedFont("abc", {5.0f, 6.0f, 7.0f});
    const std::u16string abc = U16("abc");
    // The result counts the leading characters that fit. With a limit of 10, a fits at 5 but a and
    // b need 5 + 6 = 11, which gives 1. With a limit of 20 the full sum of 18 fits and the result
    // is the length, 3.
    EXPECT_EQ(font->GetCharacterIndexAtWidth(Units(abc), 3, 0, 0, 10.0f), 1);
    EXPECT_EQ(font->GetCharacterIndexAtWidth(Units(abc), 3, 0, 0, 20.0f), 3);
    const std::u16string abz = U16("abz");
    // z has no record and so no width. The call then answers -1 and not a count, even though the
    // limit of 100 is far from reached.
    EXPECT_EQ(font->GetCharacterIndexAtWidth(Units(abz), 3, 0, 0, 100.0f), -1);
}

TEST_F(FontTest, CharacterIndexAtWidthOfADynamicFontReadsTheAskedSize)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"}, 16);
    const std::u16string text = U16("iii");
    // At size 30 each i is wider than at 16; the widths must be there.
    const int index = font->GetCharacterIndexAtWidth(Units(text), 3, 30, 0, 1000.0f);
    EXPECT_EQ(index, 3);
    const float width = font->GetCharacterWidth(u'i', 30, 0);
    EXPECT_GT(width, font->GetCharacterWidth(u'i', 0, 0));
    // One and a half widths hold one i but not two. Summing the narrower advances of size 16 could
    // let a second one in.
    EXPECT_EQ(font->GetCharacterIndexAtWidth(Units(text), 3, 30, 0, width * 1.5f), 1);
}

TEST_F(FontTest, StoredIndexMinusOneFilesUnderItsPositionAndLaterTableRecordsWin)
{
    Font* font = MakeBakedFont("", {});
    std::vector<CharacterInfo> records(3);
    records[0].index = 'x';
    records[0].width = 1.0f;
    // An index of -1 means that the record goes by its position in the list, so this one, at
    // position 1, answers for character code 1.
    records[1].index = static_cast<std::uint32_t>(-1);
    records[1].width = 2.0f;
    records[2].index = 'x';
    records[2].width = 3.0f;
    font->SetCharacterRects(records);
    EXPECT_FLOAT_EQ(font->GetCharacterWidth(1, 0, 0), 2.0f);
    // Records 0 and 2 both claim x. The later one replaces the earlier in the lookup, so the width
    // is 3 and not 1.
    EXPECT_FLOAT_EQ(font->GetCharacterWidth(u'x', 0, 0), 3.0f);
    // The position is written back into the record itself and not just used as the lookup key.
    EXPECT_EQ(font->GetCharacterRects()[1].index, 1u);
}

TEST_F(FontTest, NamesChangeOnlyOnDynamicFontsAndEqualNamesKeepTheTexture)
{
    Font* baked = MakeBakedFont("a", {1.0f});
    ReportCapture reports;
    // A baked font refuses the names: the call reports and leaves the list as it was.
    baked->SetFontNames({"DejaVu Sans"});
    EXPECT_EQ(reports.CountContaining("Font.names can only be set for dynamic fonts."), 1);
    EXPECT_TRUE(baked->GetFontNames().empty());

    Font* font = MakeDynamicFont({"DejaVu Sans"}, 16);
    const std::u16string text = U16("A");
    ASSERT_TRUE(font->RequestCharacters(Units(text), 1, 0, 1, 0, nullptr, 0));
    ASSERT_TRUE(font->IsCharacterInTexture(u'A', 0, 0));
    // Setting an equal list must not empty the texture, or glyphs already in use would be lost for
    // nothing. A different family does drop them, because the cached shapes would be the wrong
    // ones.
    font->SetFontNames({"DejaVu Sans"});
    EXPECT_TRUE(font->IsCharacterInTexture(u'A', 0, 0));
    font->SetFontNames({"DejaVu Serif"});
    EXPECT_FALSE(font->IsCharacterInTexture(u'A', 0, 0));
}

TEST_F(FontTest, DynamicFontWithoutNamesTakesTheDefaultFamily)
{
    Font* font = NewObjectOfClass<Font>(kMemBaseObject, kCreateObjectDefault);
    font->AllocateInstanceID();
    font->Reset();
    // m_ConvertCase does double duty: besides the case-folding modes it holds the value that marks
    // a font as dynamic.
    font->m_ConvertCase = Font::kDynamicFont;
    ReportCapture reports;
    font->OnAfterLoad(1);
    // Missing names are reported once and then filled in, so the font ends up with exactly one
    // family to look for.
    EXPECT_EQ(reports.CountContaining("Font does not contain font names!"), 1);
    ASSERT_EQ(font->GetFontNames().size(), 1u);
    EXPECT_EQ(font->GetFontNames()[0], "Arial");
}

TEST_F(FontTest, UnreadableDataKeepsOnlyTheNames)
{
    Font* font = NewObjectOfClass<Font>(kMemBaseObject, kCreateObjectDefault);
    font->AllocateInstanceID();
    font->Reset();
    font->m_ConvertCase = Font::kDynamicFont;
    // This has to follow the change to dynamic, since a baked font would refuse the names.
    font->SetFontNames({"DejaVu Sans"});
    const std::uint8_t garbage[] = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
    // The array has no terminating zero, so sizeof gives exactly the ten characters.
    font->m_FontData.assign(garbage, garbage + sizeof(garbage));
    ReportCapture reports;
    font->OnAfterLoad(1);
    EXPECT_EQ(reports.CountContaining("Failed to load font from memory"), 1);
    EXPECT_EQ(font->GetFontNames(), std::vector<std::string>{"DejaVu Sans"});
    // The installed family still serves its glyphs.
    GlyphBitmap glyph;
    // The names survived the failed load, and glyph lookup goes through them once the data is of
    // no use.
    EXPECT_TRUE(font->RenderGlyph(u'A', 16, 0, glyph));
    EXPECT_GT(font->m_Ascent, 0.0f);
}
