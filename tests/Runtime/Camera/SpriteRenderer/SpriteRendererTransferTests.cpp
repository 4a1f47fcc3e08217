// The sprite renderer's stored form against hand-written fixtures in both
// byte orders: binary read and write, the converting reader through its own
// type tree, reference remapping (the sprite and the base's references) and
// the type tree's nodes; truncated records are refused.
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/Transfer/Kinds/GenerateIDFunctor.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "tests/Runtime/Camera/SpriteRenderer/SpriteRendererTestWorld.h"

#include <string>
#include <vector>

namespace
{
using Orvix::GameObject;

// Writes down each reference it is shown, in order, and gives the same ID back, so that the
// remapping leaves the object as it was.
class SpriteRecordingIDFunctor : public GenerateIDFunctor
{
public:
    std::int32_t GenerateInstanceID(std::int32_t instanceID, TransferMetaFlags) override
    {
        seen.push_back(instanceID);
        return instanceID;
    }
    std::vector<std::int32_t> seen;
};

class SpriteRendererTransferTest : public SpriteRendererWorld
{
protected:
    void SetUp() override
    {
        SpriteRendererWorld::SetUp();
        // Takes ID 18, the number the fixtures hold for the owner. It has to exist before a record
        // is read, or the reference would find no object.
        m_GameObject = static_cast<GameObject*>(
            Object::CreateByClassID(GameObject::kClassID, 18, kMemBaseObject, kCreateObjectDefault));
        m_GameObject->Reset();
    }
    // Makes a bare renderer with the chosen ID and resets it, but attaches it to no game object;
    // that is left to the read or to the caller.
    static SpriteRenderer& NewRenderer(InstanceID instanceID)
    {
        auto& made = *static_cast<SpriteRenderer*>(
            Object::CreateByClassID(SpriteRenderer::kClassID, instanceID, kMemBaseObject, kCreateObjectDefault));
        made.Reset();
        return made;
    }
    // Material 40 and sprite 44 are compared as numbers, so neither object needs to exist.
    static void ExpectStored(const SpriteRenderer& renderer)
    {
        EXPECT_EQ(renderer.GetMaterialID(0), 40);
        EXPECT_EQ(renderer.GetSpriteID(), 44);
        EXPECT_EQ(renderer.GetColor(), ColorRGBAf(1.0f, 0.5f, 0.25f, 0.75f));
        EXPECT_EQ(renderer.GetCastShadows(), 0);
        EXPECT_FALSE(renderer.GetReceiveShadows());
    }

    GameObject* m_GameObject = nullptr;
};

TEST_F(SpriteRendererTransferTest, MatchesItsFixturesInEveryKind)
{
    const std::vector<std::uint8_t> little = LoadHexFixture("spriterenderer_le.hex");
    const std::vector<std::uint8_t> big = LoadHexFixture("spriterenderer_be.hex");
    SpriteRenderer& read = NewRenderer(26);
    // The end position must equal the record's length, which shows that no bytes were left over.
    ASSERT_EQ(ReadObject<BinaryReader>(read, little), little.size());
    EXPECT_EQ(read.GetGameObjectPtr(), m_GameObject);
    ExpectStored(read);
    EXPECT_EQ(WriteObject(read), little);

    SpriteRenderer& swapped = NewRenderer(28);
    ASSERT_EQ(ReadObject<SwappedBinaryReader>(swapped, big), big.size());
    ExpectStored(swapped);

    // Built through the operations, the same bytes.
    SpriteRenderer& built = NewRenderer(30);
    AttachComponent(*m_GameObject, built);
    // The reset comes before the setters, which it would otherwise undo. The attaching comes
    // earlier still, so that the owner is written as 18.
    built.ResetAndNotify();
    built.SetMaterialAt(40, 0);
    built.SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 0.75f));
    built.SetSprite(44);
    EXPECT_EQ(WriteObject(built), little);

    SpriteRenderer& converted = NewRenderer(32);
    TypeTree tree;
    // The tree comes from the same class that then reads by it, so nothing differs in layout and
    // the stored values must come through the converting reader unchanged.
    GenerateTypeTree(converted, tree, kTransferNoFlags);
    {
        const dynamic_array<std::uint8_t> bytes = ToByteArray(little);
        MemoryCacheReader cache(bytes);
        ConvertingReader reader(kTransferNoFlags, kMemBaseObject);
        reader.BeginReading(cache, tree.Root(), 0, bytes.size());
        TransferObjectConverting(converted, reader);
        reader.EndReading();
    }
    ExpectStored(converted);

    SpriteRecordingIDFunctor functor;
    PPtrRemapper remapper(kTransferNoFlags, functor, true);
    converted.Transfer(remapper);
    // The base's references come first: the owner 18, the material 40 and two empty ones. The
    // sprite 44 is last, as it belongs to the derived class.
    EXPECT_EQ(functor.seen, (std::vector<std::int32_t>{18, 40, 0, 0, 44}));

    const struct
    {
        const char* path;
        const char* type;
    } fields[] = {{"m_Sprite", "PPtr<Sprite>"},     {"m_Sprite.m_FileID", "int"}, {"m_Sprite.m_PathID", "SInt64"},
                  {"m_Color", "ColorRGBA"},         {"m_Color.r", "float"},       {"m_Color.a", "float"}};
    for (const auto& field : fields)
    {
        const TypeTreeCursor node = tree.Root().FindChildByPath(field.path);
        // Asserted, because the type is read from the node on the next line.
        ASSERT_TRUE(node) << field.path;
        EXPECT_STREQ(node.Type(), field.type) << field.path;
    }
    // The float colour sets no node version of its own.
    EXPECT_EQ(tree.Root().FindChildByPath("m_Color").GetNode().m_Version, 1);
}

TEST_F(SpriteRendererTransferTest, TruncatedRecordsAreRefused)
{
    for (const bool swapped : {false, true})
    {
        // The last 28 bytes are the renderer's own: a sprite reference of 4 + 8 = 12 and four
        // colour floats making 16. The cuts go through each length from 28 bytes short to 1 byte
        // short.
        const std::vector<std::uint8_t> whole =
            LoadHexFixture(swapped ? "spriterenderer_be.hex" : "spriterenderer_le.hex");
        // Cuts inside the sprite renderer's own fields.
        for (std::size_t length = whole.size() - 28; length < whole.size(); ++length)
        {
            SCOPED_TRACE(::testing::Message() << (swapped ? "big" : "little") << " cut to " << length);
            // Emptied for each cut, because the reports are counted afresh below.
            s_Messages.clear();
            // Fifty-six renderers are made here, 28 for each byte order, so none asks for a fixed
            // ID as the fixture test does.
            SpriteRenderer& renderer = NewRenderer(kInstanceIDNone);
            const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(length));
            const std::size_t end =
                swapped ? ReadObject<SwappedBinaryReader>(renderer, cut) : ReadObject<BinaryReader>(renderer, cut);
            // The reader must not claim to have read beyond the bytes it was given.
            EXPECT_LE(end, length);
            int reports = 0;
            for (const Message& message : s_Messages)
                reports += message.text.find("[Position out of bounds!]") != std::string::npos ? 1 : 0;
            // One report for each cut, even when several fields are missing: the shortest record
            // lacks the sprite and all four colour floats.
            EXPECT_EQ(reports, 1);
        }
    }
}
} // namespace
