// The Font stored form against hand-written fixtures in both byte orders,
// the references the remapper visits, the type tree, and the converting
// reader's upgrades of versions 1 and 3 and of old glyph records.
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/Transfer/Kinds/GenerateIDFunctor.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "tests/Runtime/Text/FontTestSupport.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
// A version-3 grid font's fields, for its stored type tree.
struct StoredAdvanceV3
{
    std::int32_t first = 0;
    float second = 0.0f;
    // The type name and the two field names give the stored tree the shape of a map entry, so the
    // vector of these stands for a map from cell number to advance.
    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// No value of this struct is read or written; its Transfer runs against the type tree generator to
// describe the bytes of the fixture. Names, types and order must therefore match what the fixture
// holds, or the converting reader would look for fields in the wrong place.
struct StoredGridFontV3
{
    std::string name;
    std::int32_t asciiStartOffset = 0;
    float kerning = 0.0f, lineSpacing = 0.0f;
    std::int32_t convertCase = 0;
    float pixelScale = 0.0f;
    bool gridFont = false;
    std::int32_t countX = 0, countY = 0;
    std::vector<StoredAdvanceV3> advances;
    float fontSize = 0.0f;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The upgrade to cell records depends on the version in the stored tree, which this call
        // puts there.
        transfer.SetVersion(3);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(asciiStartOffset, "m_AsciiStartOffset");
        transfer.Transfer(kerning, "m_Kerning");
        transfer.Transfer(lineSpacing, "m_LineSpacing");
        transfer.Transfer(convertCase, "m_ConvertCase");
        transfer.Transfer(pixelScale, "m_PixelScale");
        transfer.Transfer(gridFont, "m_GridFont");
        // The bool takes one byte, and the padding after it brings the next integer back to a
        // multiple of four. Without it the fields that follow would be read from shifted
        // positions.
        transfer.Align();
        transfer.Transfer(countX, "m_FontCountX");
        transfer.Transfer(countY, "m_FontCountY");
        transfer.Transfer(advances, "m_PerCharacterKerning");
        transfer.Transfer(fontSize, "m_FontSize");
    }
};

class RecordingFontIDFunctor : public GenerateIDFunctor
{
public:
    std::int32_t GenerateInstanceID(std::int32_t instanceID, TransferMetaFlags flags) override
    {
        // Keeps the order of the visits and whether the reference is marked as not editable.
        // Returning the id unchanged leaves the font's references as they were.
        seen.emplace_back(instanceID, (flags & kMetaFlagNotEditable) != 0);
        return instanceID;
    }
    std::vector<std::pair<std::int32_t, bool>> seen;
};

class FontTransferTest : public FontTest
{
protected:
    // Reset leaves a baked font, so a font read from a fixture becomes dynamic through the stored
    // data alone.
    Font* NewFont()
    {
        Font* font = NewObjectOfClass<Font>(kMemBaseObject, kCreateObjectDefault);
        font->AllocateInstanceID();
        font->Reset();
        return font;
    }
    // The tree passed in says how the bytes are laid out, and the font's own Transfer says what is
    // wanted; the reader converts between the two. OnAfterLoad is not called, so tests see the
    // fields just as the transfer leaves them.
    Font* ReadConvertingFont(const TypeTree& stored, const std::vector<std::uint8_t>& bytes)
    {
        Font* font = NewFont();
        const dynamic_array<std::uint8_t> data = ToByteArray(bytes);
        MemoryCacheReader cache(data);
        ConvertingReader reader(kTransferNoFlags, kMemBaseObject);
        reader.BeginReading(cache, stored.Root(), 0, data.size());
        TransferObjectConverting(*font, reader);
        reader.EndReading();
        return font;
    }
    // The tree comes from a new font's Transfer, so it describes the current layout. It is
    // returned by value, and a test may change versions in its copy to pose as older data.
    TypeTree OwnTree()
    {
        TypeTree tree;
        GenerateTypeTree(*NewFont(), tree, kTransferNoFlags);
        return tree;
    }
};

void ExpectStoredBakedFont(const Font& font)
{
    EXPECT_STREQ(font.GetName(), "Baked");
    EXPECT_EQ(font.m_AsciiStartOffset, 32);
    EXPECT_EQ(font.m_Kerning, 1.0f);
    EXPECT_EQ(font.m_LineSpacing, 16.0f);
    EXPECT_EQ(font.m_CharacterSpacing, 1);
    EXPECT_EQ(font.m_DefaultMaterial.GetInstanceID(), 40);
    // A failed ASSERT here leaves this helper but not the test that called it.
    ASSERT_EQ(font.GetCharacterRects().size(), 1u);
    const CharacterInfo& record = font.GetCharacterRects()[0];
    EXPECT_EQ(record.index, 33u);
    EXPECT_EQ(record.uv, Rectf(0.25f, 0.5f, 0.125f, 0.25f));
    EXPECT_EQ(record.vert, Rectf(0.0f, -1.0f, 8.0f, -12.0f));
    EXPECT_EQ(record.width, 9.0f);
    EXPECT_TRUE(record.flipped);
    EXPECT_EQ(font.m_Texture.GetInstanceID(), 41);
    ASSERT_EQ(font.m_KerningValues.size(), 1u);
    EXPECT_EQ(font.m_KerningValues.at(std::make_pair(std::uint16_t('A'), std::uint16_t('V'))), -1.5f);
    EXPECT_FLOAT_EQ(font.m_PixelScale, 0.1f);
    EXPECT_EQ(std::vector<std::uint8_t>(font.m_FontData.begin(), font.m_FontData.end()),
              (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(font.m_FontSize, 13);
    EXPECT_EQ(font.m_Ascent, 12.0f);
    EXPECT_EQ(font.GetFontNames(), (std::vector<std::string>{"Sans"}));
    ASSERT_EQ(font.m_FallbackFonts.size(), 1u);
    EXPECT_EQ(font.m_FallbackFonts[0].GetInstanceID(), 42);
}

// Offset of m_ConvertCase and of the record count in the fixtures.
constexpr std::size_t kConvertCaseOffset = 32;
// Both offsets hold for the layout of the baked fixture alone. A change that makes an earlier
// field longer, such as another name, moves them.
constexpr std::size_t kRecordCountOffset = 48;

// Writes the word in the machine's own byte order, which matches the little-endian fixtures on a
// little-endian machine. memcpy is used because the offset need not be aligned for a word.
void PatchWord(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t word)
{
    std::memcpy(bytes.data() + offset, &word, 4);
}
} // namespace

TEST_F(FontTransferTest, FixturesReadInBothByteOrdersAndWriteBackByteForByte)
{
    const struct
    {
        const char* little;
        const char* big;
        bool dynamic;
    } cases[] = {{"font_baked_le.hex", "font_baked_be.hex", false},
                 {"font_dynamic_le.hex", "font_dynamic_be.hex", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.little);
        const std::vector<std::uint8_t> little = LoadHexFixture(c.little);
        const std::vector<std::uint8_t> big = LoadHexFixture(c.big);
        Font* plain = NewFont();
        // The reader returns how many bytes it consumed. Equality with the fixture's size shows
        // that no field was missed at the end.
        ASSERT_EQ(ReadObject<BinaryReader>(*plain, little), little.size());
        Font* swapped = NewFont();
        ASSERT_EQ(ReadObject<SwappedBinaryReader>(*swapped, big), big.size());
        // Reading through the font's own tree has nothing to convert, so the result must equal
        // that of the plain reader.
        Font* converted = ReadConvertingFont(OwnTree(), little);
        for (Font* font : {plain, swapped, converted})
        {
            EXPECT_EQ(font->IsDynamic(), c.dynamic);
            if (c.dynamic)
                EXPECT_TRUE(font->GetCharacterRects().empty());
            else
                ExpectStoredBakedFont(*font);
        }
        EXPECT_EQ(WriteObject(*plain), little);
        // The font read from big-endian bytes is written little-endian, so this passes only if
        // every field was swapped correctly.
        EXPECT_EQ(WriteObject(*swapped), little);
    }
}

TEST_F(FontTransferTest, DynamicFontDropsStoredRecordsAndWritesNone)
{
    // The baked fixture turned dynamic still stores its one record.
    std::vector<std::uint8_t> stored = LoadHexFixture("font_baked_le.hex");
    PatchWord(stored, kConvertCaseOffset, static_cast<std::uint32_t>(Font::kDynamicFont));
    Font* font = NewFont();
    // The stored record is dropped but its bytes still have to be read past, or the fields after
    // it would be taken from the wrong place. The full size shows that they were.
    ASSERT_EQ(ReadObject<BinaryReader>(*font, stored), stored.size());
    EXPECT_TRUE(font->GetCharacterRects().empty());
    EXPECT_EQ(WriteObject(*font), LoadHexFixture("font_dynamic_le.hex"));

    // Records a dynamic font holds in memory are not written either.
    font->SetCharacterRects({CharacterInfo()});
    EXPECT_EQ(WriteObject(*font), LoadHexFixture("font_dynamic_le.hex"));
}

TEST_F(FontTransferTest, FontSizeIsStoredAsAFloatAndReadBackTruncated)
{
    std::vector<std::uint8_t> stored = LoadHexFixture("font_baked_le.hex");
    const std::vector<std::uint8_t> thirteen = {0x00, 0x00, 0x50, 0x41};
    // Finds the font size by its value and not by an offset. The vector keeps its length from here
    // on, so the iterator stays valid while each case overwrites the same four bytes.
    const auto at = std::search(stored.begin(), stored.end(), thirteen.begin(), thirteen.end());
    ASSERT_NE(at, stored.end());
    const struct
    {
        float stored;
        // Truncation goes towards zero, so -2.9 gives -2 and not -3. NaN becomes 0 and 1e20 stops
        // at the largest int. Both need handling of their own, because a plain C++ cast of such a
        // value has undefined behaviour.
        std::int32_t loaded;
    } cases[] = {{13.7f, 13}, {-2.9f, -2}, {0.0f, 0}, {std::nanf(""), 0}, {1e20f, 2147483647}};
    for (const auto& c : cases)
    {
        std::memcpy(&*at, &c.stored, 4);
        Font* font = NewFont();
        ReadObject<BinaryReader>(*font, stored);
        EXPECT_EQ(font->m_FontSize, c.loaded) << c.stored;
    }
}

TEST_F(FontTransferTest, RecordCountsBeyondTheBytesAreRefused)
{
    std::vector<std::uint8_t> stored = LoadHexFixture("font_baked_le.hex");
    // The count claims over two billion records while the bytes hold one. The reader must refuse
    // it and not size the list by the stored number.
    PatchWord(stored, kRecordCountOffset, 0x7FFFFFFFu);
    ReportCapture reports;
    Font* font = NewFont();
    ReadObject<BinaryReader>(*font, stored);
    EXPECT_TRUE(font->GetCharacterRects().empty());
    EXPECT_FALSE(reports.Messages().empty());
}

TEST_F(FontTransferTest, RemapperVisitsMaterialThenTextureAndFallbacksAsNotEditable)
{
    Font* font = NewFont();
    ReadObject<BinaryReader>(*font, LoadHexFixture("font_baked_le.hex"));
    RecordingFontIDFunctor functor;
    PPtrRemapper remapper(kTransferNoFlags, functor, true);
    font->Transfer(remapper);
    // The order is that of the fields in Transfer. The ids 40, 41 and 42 are those of the baked
    // fixture, and just the material is open to editing.
    EXPECT_EQ(functor.seen,
              (std::vector<std::pair<std::int32_t, bool>>{{40, false}, {41, true}, {42, true}}));
}

TEST_F(FontTransferTest, TypeTreeIsVersionFourWithGlyphRecordsOfVersionTwo)
{
    const TypeTree tree = OwnTree();
    EXPECT_EQ(tree.Root().GetNode().m_Version, 4);
    // Paths follow the tree's own names: Array.data is the element of a list, and first and second
    // are the halves of a pair. In m_KerningValues the key is itself a pair, so first.second is
    // the second character's code.
    const struct
    {
        const char* path;
        const char* type;
        int version;
        int byteSize; // 0: not checked
    } nodes[] = {
        {"m_ConvertCase", "int", 1, 4},
        {"m_CharacterRects.Array.data", "CharacterInfo", 2, 0},
        {"m_CharacterRects.Array.data.uv", "Rectf", 2, 16},
        {"m_CharacterRects.Array.data.vert", "Rectf", 2, 16},
        {"m_CharacterRects.Array.data.flipped", "bool", 1, 1},
        {"m_KerningValues.Array.data.first.second", "UInt16", 1, 2},
        {"m_PixelScale", "float", 1, 4},
        {"m_FontSize", "float", 1, 4},
        {"m_DefaultStyle", "unsigned int", 1, 4},
        {"m_FallbackFonts.Array.data", "PPtr<Font>", 1, 12},
        {"m_FontRenderingMode", "int", 1, 4},
    };
    for (const auto& node : nodes)
    {
        const TypeTreeCursor cursor = tree.Root().FindChildByPath(node.path);
        ASSERT_TRUE(cursor) << node.path;
        EXPECT_STREQ(cursor.Type(), node.type) << node.path;
        EXPECT_EQ(cursor.GetNode().m_Version, node.version) << node.path;
        if (node.byteSize != 0)
        {
            EXPECT_EQ(cursor.GetNode().m_ByteSize, node.byteSize) << node.path;
        }
    }
    // The flags are masked, so other flags on these nodes do not matter here.
    EXPECT_EQ(tree.Root().FindChildByPath("m_Texture").GetNode().m_MetaFlag & kMetaFlagNotEditable,
              kMetaFlagNotEditable);
    EXPECT_EQ(tree.Root().FindChildByPath("m_DefaultMaterial").GetNode().m_MetaFlag & kMetaFlagNotEditable, 0u);
}

TEST_F(FontTransferTest, VersionOneLineSpacingGainsOne)
{
    TypeTree stored = OwnTree();
    // Changing the root's version makes the same layout pass as version 1 data. The stored spacing
    // is 2, and the upgrade adds 1.
    stored.NodeAt(stored.Root()).m_Version = 1;
    Font* font = ReadConvertingFont(stored, LoadHexFixture("font_v1_le.hex"));
    EXPECT_EQ(font->m_LineSpacing, 3.0f);

    // The current version is read as stored.
    Font* current = ReadConvertingFont(OwnTree(), LoadHexFixture("font_v1_le.hex"));
    EXPECT_EQ(current->m_LineSpacing, 2.0f);
}

TEST_F(FontTransferTest, VersionThreeGridFontBecomesCellRecords)
{
    TypeTree stored;
    {
        // The root node is opened by hand, the layout's Transfer adds its fields as children, and
        // the closing call ends the root. The result is a version 3 tree for a font class that no
        // longer has those fields.
        TypeTreeGenerator generator(stored, kTransferNoFlags);
        StoredGridFontV3 layout;
        generator.TypeTreeAddNode("Base", "Font", nullptr, kMetaFlagNone);
        layout.Transfer(generator);
        generator.TypeTreeEndNode();
    }
    Font* font = ReadConvertingFont(stored, LoadHexFixture("font_grid_v3_le.hex"));
    EXPECT_EQ(font->m_PixelScale, -16.0f);
    EXPECT_EQ(font->m_FontSize, 13);
    const std::vector<CharacterInfo>& records = font->GetCharacterRects();
    // The grid is 16 by 16, so there are 256 cells, each 1/16 = 0.0625 wide and high.
    ASSERT_EQ(records.size(), 256u);
    // The column is index % 16 and the row index / 16, counted from the top while v runs from the
    // bottom. Cell 33 is column 1, row 2: x = 1/16 = 0.0625 and y = 1 - 3/16 = 0.8125. Cells
    // without a stored advance get a width of 1.
    const struct
    {
        std::size_t index;
        Rectf uv;
        float width;
    } cells[] = {
        {0, Rectf(0.0f, 0.9375f, 0.0625f, 0.0625f), 1.0f},
        {17, Rectf(0.0625f, 0.875f, 0.0625f, 0.0625f), 1.0f},
        {33, Rectf(0.0625f, 0.8125f, 0.0625f, 0.0625f), 0.5f},  // 'A' - 32
        {34, Rectf(0.125f, 0.8125f, 0.0625f, 0.0625f), 0.75f},  // 'B' - 32
        {255, Rectf(0.9375f, 0.0f, 0.0625f, 0.0625f), 1.0f},
    };
    for (const auto& cell : cells)
    {
        const CharacterInfo& record = records[cell.index];
        EXPECT_EQ(record.index, cell.index);
        EXPECT_FLOAT_EQ(record.uv.x, cell.uv.x) << cell.index;
        EXPECT_FLOAT_EQ(record.uv.y, cell.uv.y) << cell.index;
        EXPECT_FLOAT_EQ(record.uv.width, cell.uv.width) << cell.index;
        EXPECT_FLOAT_EQ(record.uv.height, cell.uv.height) << cell.index;
        // Each quad is one unit in size with a negative height, so the scale of the glyphs has to
        // come from elsewhere.
        EXPECT_EQ(record.vert, Rectf(0.0f, 0.0f, 1.0f, -1.0f));
        EXPECT_EQ(record.width, cell.width) << cell.index;
    }
}

TEST_F(FontTransferTest, GlyphRecordOfAnotherVersionTakesItsAdvanceFromTheQuad)
{
    TypeTree stored = OwnTree();
    const TypeTreeCursor record = stored.Root().FindChildByPath("m_CharacterRects.Array.data");
    ASSERT_TRUE(record);
    // Just the record's node is aged; the font itself stays at version 4. Versions are therefore
    // judged for each type on its own.
    stored.NodeAt(record).m_Version = 1;
    Font* font = ReadConvertingFont(stored, LoadHexFixture("font_baked_le.hex"));
    ASSERT_EQ(font->GetCharacterRects().size(), 1u);
    // The fixture stores an advance of 9 and a quad 8 wide. The 8 shows that the stored advance is
    // passed over for such records.
    EXPECT_EQ(font->GetCharacterRects()[0].width, 8.0f);
}
