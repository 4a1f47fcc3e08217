/*
 * Checks how a sprite record is read, written and converted. Raw bytes come from hex fixtures or
 * an inline dump, go into a fresh sprite through a plain, byte-swapped or converting reader, and
 * the result is compared through the sprite's getters and render data. The converting reader also
 * needs a type tree that describes the stored bytes, made either from the sprite itself or node by
 * node for an older vertex layout. The damaged-index test patches bytes at computed offsets, so it
 * depends on the exact layout of the little-endian fixture.
 */
#include "tests/Runtime/Textures/Sprites/SpriteTestSupport.h"

#include "Runtime/Core/Transfer/TransferMath.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/HexFixture.h"

namespace
{
// The vertex layout of older data: "uv" stored after "pos".
struct StoredSpriteVertexV1
{
    Vector3f pos;
    Vector2f uv;
    // Gives the same type name as the current vertex, so the hand-built tree names the element
    // "SpriteVertex" and differs only in its version and fields.
    static const char* GetTypeString() { return "SpriteVertex"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(pos, "pos", kMetaFlagCompactValue);
        transfer.Transfer(uv, "uv");
    }
};

// Shared by the plain, swapped and converting reads, so the three must agree on one set of values.
// The vertex count is asserted before vertices 1 and 2 are indexed; a failed ASSERT leaves only
// this helper, and the calling test carries on.
void ExpectFixtureSprite(const Sprite& sprite)
{
    EXPECT_STREQ(sprite.GetName(), "spr");
    EXPECT_EQ(sprite.GetRect(), Rectf(1, 2, 64, 32));
    EXPECT_EQ(sprite.GetOffset(), Vector2f(-32, -16));
    EXPECT_EQ(sprite.GetBorder(), Vector4f(1, 2, 3, 4));
    EXPECT_EQ(sprite.GetPixelsToUnits(), 100.0f);
    EXPECT_EQ(sprite.GetExtrude(), 2u);
    const SpriteRenderData& rd = sprite.GetRenderData();
    ASSERT_EQ(rd.vertices.size(), 3u);
    EXPECT_EQ(rd.vertices[1].pos, Vector3f(0.5f, 0, 0));
    EXPECT_EQ(rd.vertices[2].pos, Vector3f(0, 0.25f, 0));
    EXPECT_EQ(std::vector<std::uint16_t>(rd.indices.begin(), rd.indices.end()),
              (std::vector<std::uint16_t>{0, 2, 1}));
    EXPECT_EQ(rd.textureRect, Rectf(1, 2, 64, 32));
    EXPECT_EQ(rd.settingsRaw, 0x40u);
    EXPECT_EQ(rd.uvTransform, Vector4f(100, 1, 100, 2));
    EXPECT_TRUE(rd.uvDirty);
}
} // namespace

TEST_F(SpriteTest, RecordReadsInBothByteOrdersAndWritesBack)
{
    const std::vector<std::uint8_t> little = ReadHexFixture("Fixtures/SpriteLittleEndian.hex");
    Sprite* plain = MakeSprite();
    ASSERT_TRUE(ReadPlain(*plain, little));
    ExpectFixtureSprite(*plain);
    // Writing the sprite back must give the input byte for byte, which also covers padding and
    // field order that the getters cannot show.
    EXPECT_EQ(Written(*plain), little);

    Sprite* swapped = MakeSprite();
    ASSERT_TRUE(ReadSwapped(*swapped, ReadHexFixture("Fixtures/SpriteBigEndian.hex")));
    ExpectFixtureSprite(*swapped);

    TypeTree tree;
    GenerateTypeTree(*plain, tree, kTransferNoFlags);
    const char* names[] = {"m_Name",          "m_Rect",    "m_Offset", "m_Border",
                           "m_PixelsToUnits", "m_Extrude", "m_RD"};
    // Walks the root's children in step with the names, so a renamed or reordered field fails
    // here. Fields after m_RD would not be noticed.
    TypeTreeCursor field = tree.Root().Children();
    for (const char* name : names)
    {
        EXPECT_STREQ(field.Name(), name);
        field = field.Next();
    }
    TypeTreeCursor rect = tree.Root().Children().Next();
    EXPECT_EQ(rect.GetNode().m_Version, 2);
    // The node after m_Rect is m_Offset. Masking first lets the node carry other flags without
    // failing the check.
    EXPECT_EQ(rect.Next().GetNode().m_MetaFlag & 0x200000u, 0x200000u);

    // Through the converting reader against the class's own tree as well.
    Sprite* converted = MakeSprite();
    ReadConverting(*converted, tree, little);
    ExpectFixtureSprite(*converted);
}

// Bad indices and bad counts end differently. An index out of range still lets the read succeed,
// with one message and both arrays emptied, while an impossible count makes the read itself fail.
TEST_F(SpriteTest, IndicesPastTheVerticesDropTheMesh)
{
    std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/SpriteLittleEndian.hex");
    // Index 1 (third stored index) becomes 3, one past the three vertices.
    const std::size_t indicesAt = 4 + 4 + 10 * 4 + 4 + 4 + 2 * 12 + 4 + 3 * 12 + 4;
    ASSERT_EQ(fixture[indicesAt + 4], 0x01);
    fixture[indicesAt + 4] = 0x03;
    Sprite* sprite = MakeSprite();
    LogTypeCapture capture;
    ASSERT_TRUE(ReadPlain(*sprite, fixture));
    EXPECT_EQ(capture.Messages().size(), 1u);
    EXPECT_TRUE(sprite->GetRenderData().vertices.empty());
    EXPECT_TRUE(sprite->GetRenderData().indices.empty());

    // Counts larger than the bytes present read nothing.
    fixture = ReadHexFixture("Fixtures/SpriteLittleEndian.hex");
    // Steps back over the index count, the positions and the vertex count itself to byte 80.
    // Setting its lowest and highest bytes turns the count 3 into 0x7f0000ff, far more vertices
    // than the record holds.
    fixture[indicesAt - 4 - 3 * 12 - 4] = 0xff;
    fixture[indicesAt - 4 - 3 * 12 - 4 + 3] = 0x7f;
    Sprite* huge = MakeSprite();
    EXPECT_FALSE(ReadPlain(*huge, fixture));
    EXPECT_TRUE(huge->GetRenderData().vertices.empty());
}

TEST_F(SpriteTest, VersionOneVerticesKeepTheirStoredCoordinates)
{
    // A stored tree whose vertices carry "uv"; the record is built against it.
    Sprite* sprite = MakeSprite();
    TypeTree tree;
    {
        // Nodes must be added in the order of the record's bytes below, and both TypeTreeAddNode
        // calls need their own TypeTreeEndNode. The locals are there for their types. The tree
        // stops after the indices, so the later render data fields have no stored counterpart.
        TypeTreeGenerator generator(tree, kTransferNoFlags);
        generator.TypeTreeAddNode("Base", "Sprite", nullptr, kMetaFlagNone);
        std::string name;
        Rectf rect;
        Vector2f offset;
        Vector4f border;
        float ppu = 0;
        std::uint32_t extrude = 0;
        generator.Transfer(name, "m_Name");
        generator.Transfer(rect, "m_Rect");
        generator.Transfer(offset, "m_Offset");
        generator.Transfer(border, "m_Border");
        generator.Transfer(ppu, "m_PixelsToUnits");
        generator.Transfer(extrude, "m_Extrude");
        generator.TypeTreeAddNode("m_RD", "SpriteRenderData", nullptr, kMetaFlagNone);
        PPtr<Texture2D> texture, alpha;
        dynamic_array<StoredSpriteVertexV1> vertices(kMemDefault);
        dynamic_array<std::uint16_t> indices(kMemDefault);
        generator.Transfer(texture, "texture");
        generator.Transfer(alpha, "alphaTexture");
        generator.Transfer(vertices, "vertices");
        generator.Transfer(indices, "indices");
        generator.Align();
        generator.TypeTreeEndNode();
        generator.Align();
        generator.TypeTreeEndNode();
    }
    const std::vector<std::uint8_t> record = ParseHexFixture(R"(
        00 00 00 00                                     # m_Name ""
        00 00 00 00 00 00 00 00 00 00 80 42 00 00 80 42 # m_Rect (0, 0, 64, 64)
        00 00 00 00 00 00 00 00                         # m_Offset
        00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 # m_Border
        00 00 c8 42                                     # m_PixelsToUnits 100
        00 00 00 00                                     # m_Extrude
        00 00 00 00 00 00 00 00 00 00 00 00             # texture
        00 00 00 00 00 00 00 00 00 00 00 00             # alphaTexture
        01 00 00 00                                     # one vertex
        00 00 80 3f 00 00 00 40 00 00 00 00             # pos (1, 2, 0)
        00 00 00 3f 00 00 80 3e                         # uv (0.5, 0.25)
        00 00 00 00                                     # no indices
    )");
    // The stored uv (0.5, 0.25) must arrive unchanged in the current vertex, matched by name
    // through the tree.
    ReadConverting(*sprite, tree, record);
    const SpriteRenderData& rd = sprite->GetRenderData();
    ASSERT_EQ(rd.vertices.size(), 1u);
    EXPECT_EQ(rd.vertices[0].pos, Vector3f(1, 2, 0));
    EXPECT_EQ(rd.vertices[0].uv, Vector2f(0.5f, 0.25f));
    EXPECT_EQ(sprite->GetPixelsToUnits(), 100.0f);
}
