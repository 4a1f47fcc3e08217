// The stored forms of the line and trail renderers against hand-written byte
// fixtures in both byte orders, through the converting reader (with the
// line's former field name), the reference remapper and the type-tree
// generator; truncated records are refused without reading past them.
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/Transfer/Kinds/GenerateIDFunctor.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "tests/Runtime/Camera/LineRenderer/StripRendererTestWorld.h"

#include <string>
#include <vector>

namespace
{
using Orvix::GameObject;

// Notes the instance IDs in the order the remapper visits them and returns each unchanged, so that
// the object keeps its references.
class RecordingIDFunctor : public GenerateIDFunctor
{
public:
    std::int32_t GenerateInstanceID(std::int32_t instanceID, TransferMetaFlags) override
    {
        seen.push_back(instanceID);
        return instanceID;
    }
    std::vector<std::int32_t> seen;
};

// One expected node of a generated type tree, found by its dotted path from the root.
struct Field
{
    const char* path;
    const char* type;
    std::uint32_t flags; // without the align bits
};

// Generates the object's type tree and compares the listed nodes only, so fields left out of the
// list are not checked. A missing path ends the helper at once, because the cursor can't be read
// then.
void ExpectFields(Object& object, const std::vector<Field>& fields)
{
    TypeTree tree;
    GenerateTypeTree(object, tree, kTransferNoFlags);
    for (const Field& field : fields)
    {
        const TypeTreeCursor node = tree.Root().FindChildByPath(field.path);
        ASSERT_TRUE(node) << field.path;
        EXPECT_STREQ(node.Type(), field.type) << field.path;
        // The mask removes the two align bits, so that the expected flags can be written without
        // them.
        EXPECT_EQ(node.GetNode().m_MetaFlag & ~0xC000u, field.flags) << field.path;
    }
}

// Holds the game object that the fixtures refer to and the ways to make, read and remap a
// component. The tests give their components distinct instance IDs, which must also differ from
// the game object's 18.
class StripTransferTest : public StripRendererWorld
{
protected:
    void SetUp() override
    {
        StripRendererWorld::SetUp();
        // Instance ID 18 is the owner reference stored in the records. It has to exist before a
        // read for GetGameObjectPtr to find it.
        gameObject = static_cast<GameObject*>(
            Object::CreateByClassID(GameObject::kClassID, 18, kMemBaseObject, kCreateObjectDefault));
        gameObject->Reset();
    }
    template <class T> T& NewComponent(InstanceID instanceID)
    {
        auto& made = *static_cast<T*>(
            Object::CreateByClassID(T::kClassID, instanceID, kMemBaseObject, kCreateObjectDefault));
        // Reset gives the component its default values, so that a field the read leaves alone has
        // a known value.
        made.Reset();
        return made;
    }
    // Reads stored bytes by the layout in the tree, which may differ from the object's current
    // one. The tree describes the data and not the object, so a caller can pass a changed tree to
    // stand for older data.
    static void ReadConvertingWithTree(Object& object, const TypeTree& tree, const std::vector<std::uint8_t>& stored)
    {
        // The cache reads from this array, so it must live until EndReading.
        const dynamic_array<std::uint8_t> bytes = ToByteArray(stored);
        MemoryCacheReader cache(bytes);
        ConvertingReader reader(kTransferNoFlags, kMemBaseObject);
        reader.BeginReading(cache, tree.Root(), 0, bytes.size());
        TransferObjectConverting(object, reader);
        reader.EndReading();
    }
    // Converting read with the class's current tree, where stored and present layouts agree. The
    // result should match that of the plain reader.
    template <class T> T& ReadConvertingWithOwnTree(InstanceID instanceID, const std::vector<std::uint8_t>& stored)
    {
        T& read = NewComponent<T>(instanceID);
        TypeTree tree;
        GenerateTypeTree(read, tree, kTransferNoFlags);
        ReadConvertingWithTree(read, tree, stored);
        return read;
    }
    // Runs the remapper over the object and returns the visited IDs, null references included as
    // 0.
    static std::vector<std::int32_t> RemappedReferences(Object& object)
    {
        RecordingIDFunctor functor;
        PPtrRemapper remapper(kTransferNoFlags, functor, true);
        object.Transfer(remapper);
        return functor.seen;
    }
    // Looks for the marker inside each message, as the rest of the text may vary.
    static int OutOfBoundsReports()
    {
        int count = 0;
        for (const Message& message : s_Messages)
            count += message.text.find("[Position out of bounds!]") != std::string::npos ? 1 : 0;
        return count;
    }

    GameObject* gameObject = nullptr;
};

// The values in the line fixtures. Only the world-space flag differs between them, so the caller
// passes it.
void ExpectStoredLine(const LineRenderer& line, bool worldSpace)
{
    EXPECT_EQ(line.GetMaterialID(0), 40);
    ASSERT_EQ(line.GetVertexCount(), 3);
    EXPECT_EQ(line.GetPosition(0), Vector3f(1, 2, 3));
    EXPECT_EQ(line.GetPosition(1), Vector3f(-1, 0, 0.5f));
    EXPECT_EQ(line.GetPosition(2), Vector3f(0, 4, -2));
    EXPECT_FLOAT_EQ(line.GetParameters().startWidth, 0.5f);
    EXPECT_FLOAT_EQ(line.GetParameters().endWidth, 0.25f);
    EXPECT_EQ(line.GetParameters().m_StartColor, ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(line.GetParameters().m_EndColor, ColorRGBA32(0, 0, 255, 128));
    EXPECT_EQ(line.GetUseWorldSpace(), worldSpace);
}

void ExpectStoredTrail(const TrailRenderer& trail)
{
    EXPECT_EQ(trail.GetMaterialID(0), 40);
    EXPECT_FLOAT_EQ(trail.GetTime(), 2.5f);
    EXPECT_FLOAT_EQ(trail.GetStartWidth(), 2.0f);
    EXPECT_FLOAT_EQ(trail.GetEndWidth(), 0.5f);
    EXPECT_EQ(trail.GetColor(0), ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(trail.GetColor(3), ColorRGBA32(0x10, 0x20, 0x30, 0x40));
    EXPECT_EQ(trail.GetColor(4), ColorRGBA32(255, 255, 255, 0));
    EXPECT_FLOAT_EQ(trail.GetMinVertexDistance(), 0.25f);
    EXPECT_TRUE(trail.GetAutodestruct());
    // Points are gathered while a trail runs, so one that has just been read has none.
    EXPECT_TRUE(trail.GetPoints().empty());
}

TEST_F(StripTransferTest, LineMatchesItsFixturesInEveryKind)
{
    const std::vector<std::uint8_t> little = LoadHexFixture("linerenderer_le.hex");
    const std::vector<std::uint8_t> big = LoadHexFixture("linerenderer_be.hex");
    LineRenderer& line = NewComponent<LineRenderer>(26);
    // The returned size must equal the fixture's. A smaller one would mean that the end of the
    // record was left unread, even if the values checked next were right.
    ASSERT_EQ(ReadObject<BinaryReader>(line, little), little.size());
    EXPECT_EQ(line.GetGameObjectPtr(), gameObject);
    ExpectStoredLine(line, false);
    // Writing back what was read must give the same bytes, which also covers parts of the record
    // that ExpectStoredLine doesn't look at.
    EXPECT_EQ(WriteObject(line), little);

    // The big-endian fixture holds the same values, so the swapping reader must arrive at the same
    // line.
    LineRenderer& swapped = NewComponent<LineRenderer>(28);
    ASSERT_EQ(ReadObject<SwappedBinaryReader>(swapped, big), big.size());
    ExpectStoredLine(swapped, false);

    // Built through the operations, the same bytes.
    LineRenderer& built = NewComponent<LineRenderer>(30);
    // Attached first, so that the owner reference is written as 18 like in the fixture.
    AttachComponent(*gameObject, built);
    // A slot has to exist before it can be given material 40.
    built.SetMaterialCount(1);
    built.SetMaterialAt(40, 0);
    built.SetUseWorldSpace(false);
    built.SetVertexCount(3);
    built.SetPosition(0, Vector3f(1, 2, 3));
    built.SetPosition(1, Vector3f(-1, 0, 0.5f));
    built.SetPosition(2, Vector3f(0, 4, -2));
    built.SetWidth(0.5f, 0.25f);
    built.SetColors(ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 255, 128));
    EXPECT_EQ(WriteObject(built), little);

    LineRenderer& converted = ReadConvertingWithOwnTree<LineRenderer>(32, little);
    ExpectStoredLine(converted, false);
    // The owner 18 comes first, then material 40, then two empty references. A change in the order
    // or number of references in the record shows up here.
    EXPECT_EQ(RemappedReferences(converted), (std::vector<std::int32_t>{18, 40, 0, 0}));

    ExpectFields(line, {{"m_Positions", "vector", 0x800},
                        {"m_Positions.Array.data", "Vector3f", 0x800},
                        {"m_Parameters", "LineParameters", 0x800},
                        {"m_Parameters.startWidth", "float", 0x800},
                        {"m_Parameters.endWidth", "float", 0x800},
                        {"m_Parameters.m_StartColor", "ColorRGBA", 0x800},
                        {"m_Parameters.m_EndColor.rgba", "unsigned int", 0x800},
                        {"m_UseWorldSpace", "bool", 0}});
    TypeTree tree;
    GenerateTypeTree(line, tree, kTransferNoFlags);
    // The packed colour is stored as version 2 of its type, so the version is part of the format
    // and is checked along with the names.
    EXPECT_EQ(tree.Root().FindChildByPath("m_Parameters.m_StartColor").GetNode().m_Version, 2);
}

TEST_F(StripTransferTest, LineDataStoredAsWorldSpaceLoadsIntoUseWorldSpace)
{
    LineRenderer& line = NewComponent<LineRenderer>(26);
    TypeTree oldTree;
    GenerateTypeTree(line, oldTree, kTransferNoFlags);
    // Only the name of this one node changes. The older layout is otherwise the current one, so a
    // failure points to the name lookup.
    oldTree.SetName(oldTree.Root().FindChildByPath("m_UseWorldSpace"), "m_WorldSpace");
    // The reset value is already true, the same as the stored one. Clearing it first means that
    // the check passes only if the old field was really read.
    line.SetUseWorldSpace(false);
    ReadConvertingWithTree(line, oldTree, LoadHexFixture("linerenderer_worldspace_le.hex"));
    ExpectStoredLine(line, true);
}

TEST_F(StripTransferTest, TrailMatchesItsFixturesInEveryKind)
{
    const std::vector<std::uint8_t> little = LoadHexFixture("trailrenderer_le.hex");
    const std::vector<std::uint8_t> big = LoadHexFixture("trailrenderer_be.hex");
    TrailRenderer& trail = NewComponent<TrailRenderer>(26);
    ASSERT_EQ(ReadObject<BinaryReader>(trail, little), little.size());
    EXPECT_EQ(trail.GetGameObjectPtr(), gameObject);
    ExpectStoredTrail(trail);
    // The byte comparison also covers colours 1 and 2, which ExpectStoredTrail doesn't check.
    EXPECT_EQ(WriteObject(trail), little);

    TrailRenderer& swapped = NewComponent<TrailRenderer>(28);
    ASSERT_EQ(ReadObject<SwappedBinaryReader>(swapped, big), big.size());
    ExpectStoredTrail(swapped);

    TrailRenderer& converted = ReadConvertingWithOwnTree<TrailRenderer>(30, little);
    ExpectStoredTrail(converted);
    // The same list as for the line: both renderers have the same references in the same order.
    EXPECT_EQ(RemappedReferences(converted), (std::vector<std::int32_t>{18, 40, 0, 0}));

    ExpectFields(trail, {{"m_Time", "float", 0x800},
                         {"m_StartWidth", "float", 0x800},
                         {"m_EndWidth", "float", 0x800},
                         {"m_Colors", "Gradient", 0x800},
                         {"m_Colors.m_Color[0]", "ColorRGBA", 0x800},
                         {"m_Colors.m_Color[4].rgba", "unsigned int", 0x800},
                         {"m_MinVertexDistance", "float", 0},
                         {"m_Autodestruct", "bool", 0}});
}

// Cuts each fixture at each length from 0 to one byte short of whole, and reads every piece into a
// fresh object in the fixture's byte order.
TEST_F(StripTransferTest, TruncatedRecordsAreRefusedWithoutReadingPastThem)
{
    const struct
    {
        const char* fixture;
        int classID;
        bool swapped;
    } cases[] = {{"linerenderer_le.hex", LineRenderer::kClassID, false},
                 {"linerenderer_be.hex", LineRenderer::kClassID, true},
                 {"trailrenderer_le.hex", TrailRenderer::kClassID, false},
                 {"trailrenderer_be.hex", TrailRenderer::kClassID, true}};
    for (const auto& c : cases)
    {
        const std::vector<std::uint8_t> whole = LoadHexFixture(c.fixture);
        for (std::size_t length = 0; length < whole.size(); ++length)
        {
            SCOPED_TRACE(::testing::Message() << c.fixture << " cut to " << length);
            // Cleared for every cut, so that the report count below belongs to this read alone.
            s_Messages.clear();
            Object& object =
                *Object::CreateByClassID(c.classID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault);
            object.Reset();
            // A copy of exactly the cut length, so the missing bytes are not in the buffer behind
            // it.
            const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(length));
            if (c.swapped)
                ReadObject<SwappedBinaryReader>(object, cut);
            else
                ReadObject<BinaryReader>(object, cut);
            // Exactly one report for a cut, however many fields were still to be read after it.
            EXPECT_EQ(OutOfBoundsReports(), 1);
            if (c.classID == LineRenderer::kClassID)
            {
                // The fixture stores three points and a reset line has two. A larger count would
                // mean that the line was sized from bytes that are not there.
                EXPECT_LE(static_cast<LineRenderer&>(object).GetVertexCount(), 3);
            }
            // The loader checks an object after reading it, so the check has to cope with a
            // half-filled one too. The object is then destroyed before the next cut makes its own.
            object.CheckConsistency();
            DestroyObjectNow(&object);
        }
    }
}
} // namespace
