// The stored forms of GUITexture and GUILayer against hand-written byte
// fixtures in both byte orders, through the converting reader, the reference
// remapper and the type-tree generator.
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/Transfer/Kinds/GenerateIDFunctor.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "tests/Runtime/Camera/GUI/GUITestSupport.h"

#include <string>
#include <vector>

namespace
{
// Notes the references an object hands to the remapper, in the order they are visited.
class RecordingGUIIDFunctor : public GenerateIDFunctor
{
public:
    std::int32_t GenerateInstanceID(std::int32_t instanceID, TransferMetaFlags) override
    {
        seen.push_back(instanceID);
        // The id goes back unchanged, so a recording pass gives the remapper no new value to
        // store.
        return instanceID;
    }
    std::vector<std::int32_t> seen;
};

class GUITransferTest : public GUITest
{
protected:
    void SetUp() override
    {
        GUITest::SetUp();
        // The id 18 is the one the stored components name as their GameObject. The object must
        // exist under that id before a component is read, or GetGameObjectPtr could not find it.
        gameObject = static_cast<Orvix::GameObject*>(Object::CreateByClassID(
            Orvix::GameObject::kClassID, 18, kMemBaseObject, kCreateObjectDefault));
        gameObject->Reset();
    }
    // Makes a component with a chosen id and default values. Tests that keep several components at
    // once give each its own id.
    template <class T> T& NewComponent(InstanceID instanceID)
    {
        auto& made = *static_cast<T*>(
            Object::CreateByClassID(T::kClassID, instanceID, kMemBaseObject, kCreateObjectDefault));
        made.Reset();
        return made;
    }
    // Reads the bytes through the converting reader with a type tree made from the new object
    // itself. The stored layout therefore equals the current one, and the test covers the walk
    // through the tree rather than a change of format.
    template <class T>
    T& ReadConvertingWithOwnTree(InstanceID instanceID, const std::vector<std::uint8_t>& stored)
    {
        T& read = NewComponent<T>(instanceID);
        TypeTree tree;
        GenerateTypeTree(read, tree, kTransferNoFlags);
        const dynamic_array<std::uint8_t> bytes = ToByteArray(stored);
        MemoryCacheReader cache(bytes);
        ConvertingReader reader(kTransferNoFlags, kMemBaseObject);
        // The reader works on the cache and the tree, both locals of this method, so reading is
        // ended before they go out of scope.
        reader.BeginReading(cache, tree.Root(), 0, bytes.size());
        TransferObjectConverting(read, reader);
        reader.EndReading();
        return read;
    }
    // Runs the object's own Transfer with the remapper, so the result lists just the references
    // that Transfer visits.
    static std::vector<std::int32_t> RemappedReferences(Object& object)
    {
        RecordingGUIIDFunctor functor;
        PPtrRemapper remapper(kTransferNoFlags, functor, true);
        object.Transfer(remapper);
        return functor.seen;
    }

    Orvix::GameObject* gameObject = nullptr;
};

// The values expected from each way of reading, kept in one place so that the readers are held to
// the same result. The borders differ from one another, as do the colour channels, so fields read
// in the wrong order are noticed.
void ExpectStoredGUITexture(const GUITexture& texture)
{
    EXPECT_TRUE(texture.GetEnabled());
    EXPECT_EQ(texture.GetColor(), ColorRGBAf(1.0f, 0.5f, 0.25f, 0.75f));
    EXPECT_EQ(texture.GetPixelInset(), Rectf(10.0f, 20.0f, -20.0f, -40.0f));
    EXPECT_EQ(texture.GetLeftBorder(), 1);
    EXPECT_EQ(texture.GetRightBorder(), 2);
    EXPECT_EQ(texture.GetTopBorder(), 3);
    EXPECT_EQ(texture.GetBottomBorder(), 4);
}

TEST_F(GUITransferTest, GUITextureMatchesItsFixturesInEveryKind)
{
    const std::vector<std::uint8_t> little = LoadHexFixture("guitexture_le.hex");
    const std::vector<std::uint8_t> big = LoadHexFixture("guitexture_be.hex");
    GUITexture& texture = NewComponent<GUITexture>(26);
    // ReadObject returns the number of bytes consumed. Comparing it with the fixture's size
    // catches a field that is missing or one too many, even when the values read so far look
    // right.
    ASSERT_EQ(ReadObject<BinaryReader>(texture, little), little.size());
    EXPECT_EQ(texture.GetGameObjectPtr(), gameObject);
    ExpectStoredGUITexture(texture);
    // Writing the object that was just read must give the same bytes, which checks the writer
    // against the fixture as well.
    EXPECT_EQ(WriteObject(texture), little);

    GUITexture& swapped = NewComponent<GUITexture>(28);
    // The big-endian fixture holds the same values, so a field that the swapping reader leaves
    // unswapped fails the shared checks.
    ASSERT_EQ(ReadObject<SwappedBinaryReader>(swapped, big), big.size());
    ExpectStoredGUITexture(swapped);

    GUITexture& converted = ReadConvertingWithOwnTree<GUITexture>(30, little);
    ExpectStoredGUITexture(converted);
    // The GameObject reference comes first, then the texture reference with id 40.
    EXPECT_EQ(RemappedReferences(converted), (std::vector<std::int32_t>{18, 40}));

    TypeTree tree;
    GenerateTypeTree(texture, tree, kTransferNoFlags);
    // A dot in a path steps into a child, so m_Color.a checks the members inside a compound type
    // as well as the type's own name.
    const struct
    {
        const char* path;
        const char* type;
    } fields[] = {{"m_Enabled", "UInt8"},    {"m_Texture", "PPtr<Texture>"},
                  {"m_Color", "ColorRGBA"},  {"m_Color.a", "float"},
                  {"m_PixelInset", "Rectf"}, {"m_PixelInset.height", "float"},
                  {"m_LeftBorder", "int"},   {"m_BottomBorder", "int"}};
    for (const auto& field : fields)
    {
        const TypeTreeCursor node = tree.Root().FindChildByPath(field.path);
        ASSERT_TRUE(node) << field.path;
        EXPECT_STREQ(node.Type(), field.type) << field.path;
    }
}

// Reading must use up the whole fixture and writing must reproduce it, so a field added to the
// layer's stored form breaks this test.
TEST_F(GUITransferTest, GUILayerStoresOnlyBehaviourFields)
{
    const std::vector<std::uint8_t> little = LoadHexFixture("guilayer_le.hex");
    const std::vector<std::uint8_t> big = LoadHexFixture("guilayer_be.hex");
    GUILayer& layer = NewComponent<GUILayer>(26);
    ASSERT_EQ(ReadObject<BinaryReader>(layer, little), little.size());
    EXPECT_EQ(layer.GetGameObjectPtr(), gameObject);
    EXPECT_FALSE(layer.GetEnabled());
    EXPECT_EQ(WriteObject(layer), little);

    GUILayer& swapped = NewComponent<GUILayer>(28);
    ASSERT_EQ(ReadObject<SwappedBinaryReader>(swapped, big), big.size());
    EXPECT_FALSE(swapped.GetEnabled());
    // The layer's one reference is its GameObject; a texture element has two.
    EXPECT_EQ(RemappedReferences(swapped), (std::vector<std::int32_t>{18}));
}
} // namespace
