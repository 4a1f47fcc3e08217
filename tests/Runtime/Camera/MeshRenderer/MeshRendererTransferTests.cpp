// The stored forms of the mesh filter and the mesh renderer against
// hand-written byte fixtures in both byte orders, through the converting
// reader (with the filter's old field name), the reference remapper and the
// type-tree generator.
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/Transfer/Kinds/GenerateIDFunctor.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "tests/Runtime/Camera/MeshRenderer/MeshRendererTestWorld.h"

#include <string>
#include <vector>

namespace
{
using Orvix::GameObject;

// Records the references a remapping pass is shown and maps 40 to 46.
class RecordingIDFunctor : public GenerateIDFunctor
{
public:
    // Logs the ID before mapping it, so seen holds the original references in the order the
    // remapper met them. The remapper stores the returned value back in the object, which is how
    // 40 becomes 46.
    std::int32_t GenerateInstanceID(std::int32_t instanceID, TransferMetaFlags) override
    {
        seen.push_back(instanceID);
        return instanceID == 40 ? 46 : instanceID;
    }
    std::vector<std::int32_t> seen;
};

// A filter as older data stored it.
struct OldStoredMeshFilter
{
    PPtr<GameObject> gameObject;
    PPtr<Mesh> lodMesh;
    static const char* GetTypeString() { return "MeshFilter"; }
    // The names passed here become the field names of the generated tree, and their order has to
    // match the order of the values in the fixture.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(lodMesh, "m_LodMesh");
    }
};

struct Field
{
    const char* name;
    const char* type;
    std::uint32_t flags; // without the align bits
};

// Checks the last fields.size() top-level children of the object's tree, so a caller can list just
// the tail and leave out inherited fields before it.
void ExpectFields(Object& object, const std::vector<Field>& fields)
{
    TypeTree tree;
    GenerateTypeTree(object, tree, kTransferNoFlags);
    std::vector<std::string> names;
    for (TypeTreeCursor child = tree.Root().Children(); child; child = child.Next())
        names.push_back(child.Name());
    // Has to stop here on a short tree: the sizes are unsigned, so the subtraction below would
    // wrap to a huge index.
    ASSERT_GE(names.size(), fields.size());
    // The class's own fields come last.
    const std::size_t first = names.size() - fields.size();
    for (std::size_t i = 0; i < fields.size(); ++i)
    {
        // The lookup by name serves the type and flag checks; the position is checked separately
        // through names[first + i].
        const TypeTreeCursor node = tree.Root().FindChildByPath(fields[i].name);
        EXPECT_EQ(names[first + i], fields[i].name);
        EXPECT_STREQ(node.Type(), fields[i].type) << fields[i].name;
        EXPECT_EQ(node.GetNode().m_MetaFlag & ~0xC000u, fields[i].flags) << fields[i].name;
    }
}

// The fixtures store their owner as ID 18, so the GameObject is created under that fixed ID for
// the stored reference to resolve to it.
class MeshTransferTest : public MeshRendererWorld
{
protected:
    void SetUp() override
    {
        MeshRendererWorld::SetUp();
        gameObject = static_cast<GameObject*>(
            Object::CreateByClassID(GameObject::kClassID, 18, kMemBaseObject, kCreateObjectDefault));
        gameObject->Reset();
        gameObject->SetName("Stored");
    }
    // The component is left unattached; a test that does not read its owner from stored data must
    // call AttachComponent itself.
    template <class T> T& NewComponent(InstanceID instanceID)
    {
        auto& made = *static_cast<T*>(
            Object::CreateByClassID(T::kClassID, instanceID, kMemBaseObject, kCreateObjectDefault));
        made.Reset();
        return made;
    }
    // Uses a tree made from the same class as the reader's description of the bytes, so each
    // stored field has a counterpart of the same name and type.
    template <class T> T& ReadConvertingWithOwnTree(InstanceID instanceID, const std::vector<std::uint8_t>& stored)
    {
        T& read = NewComponent<T>(instanceID);
        TypeTree tree;
        GenerateTypeTree(read, tree, kTransferNoFlags);
        ReadConvertingWithTree(read, tree, stored);
        return read;
    }
    // The tree describes how the bytes were written, not how the object looks now. The byte array
    // must outlive the cache and the reader, which work on it until EndReading.
    static void ReadConvertingWithTree(Object& object, const TypeTree& tree, const std::vector<std::uint8_t>& stored)
    {
        const dynamic_array<std::uint8_t> bytes = ToByteArray(stored);
        MemoryCacheReader cache(bytes);
        ConvertingReader reader(kTransferNoFlags, kMemBaseObject);
        reader.BeginReading(cache, tree.Root(), 0, bytes.size());
        TransferObjectConverting(object, reader);
        reader.EndReading();
    }

    GameObject* gameObject = nullptr;
};

TEST_F(MeshTransferTest, FilterMatchesItsFixturesInEveryKind)
{
    const std::vector<std::uint8_t> little = LoadHexFixture("meshfilter_le.hex");
    const std::vector<std::uint8_t> big = LoadHexFixture("meshfilter_be.hex");
    MeshFilter& filter = NewComponent<MeshFilter>(26);
    // The returned count must equal the fixture size, which shows that the read neither stopped
    // early nor ran past the data.
    ASSERT_EQ(ReadObject<BinaryReader>(filter, little), little.size());
    EXPECT_EQ(filter.GetGameObjectPtr(), gameObject);
    EXPECT_EQ(filter.GetSharedMeshID(), 40);
    EXPECT_EQ(WriteObject(filter), little);

    MeshFilter& swapped = NewComponent<MeshFilter>(28);
    ASSERT_EQ(ReadObject<SwappedBinaryReader>(swapped, big), big.size());
    EXPECT_EQ(swapped.GetGameObjectPtr(), gameObject);
    EXPECT_EQ(swapped.GetSharedMeshID(), 40);

    MeshFilter& converted = ReadConvertingWithOwnTree<MeshFilter>(30, little);
    EXPECT_EQ(converted.GetSharedMeshID(), 40);

    RecordingIDFunctor functor;
    PPtrRemapper remapper(kTransferNoFlags, functor, true);
    converted.Transfer(remapper);
    // The owner is shown before the mesh, in transfer order. Just 40 is mapped, so 18 comes back
    // unchanged.
    EXPECT_EQ(functor.seen, (std::vector<std::int32_t>{18, 40}));
    EXPECT_EQ(converted.GetSharedMeshID(), 46);

    ExpectFields(filter, {{"m_GameObject", "PPtr<GameObject>", 0x10041}, {"m_Mesh", "PPtr<Mesh>", 0x800}});
}

TEST_F(MeshTransferTest, FilterDataStoredAsLodMeshLoadsIntoTheMesh)
{
    // Its references stay unset; the object serves solely to generate a tree with m_LodMesh in
    // place of m_Mesh.
    OldStoredMeshFilter old;
    const TypeTree oldTree = GenerateTree(old);
    MeshFilter& filter = NewComponent<MeshFilter>(26);
    ReadConvertingWithTree(filter, oldTree, LoadHexFixture("meshfilter_lodmesh_le.hex"));
    EXPECT_EQ(filter.GetGameObjectPtr(), gameObject);
    EXPECT_EQ(filter.GetSharedMeshID(), 44);
}

TEST_F(MeshTransferTest, RendererMatchesItsFixturesInEveryKind)
{
    const std::vector<std::uint8_t> little = LoadHexFixture("meshrenderer_le.hex");
    const std::vector<std::uint8_t> big = LoadHexFixture("meshrenderer_be.hex");
    // The expected value is a pointer, so a mesh with the stored ID 50 must exist before any
    // renderer is compared.
    Mesh& streams = *static_cast<Mesh*>(
        Object::CreateByClassID(Mesh::kClassID, 50, kMemBaseObject, kCreateObjectDefault));
    streams.Reset();

    // A failed ASSERT in this lambda leaves the lambda alone; the calling test carries on.
    auto expectValues = [&](const MeshRenderer& read) {
        EXPECT_EQ(read.GetGameObjectPtr(), gameObject);
        ASSERT_EQ(read.GetMaterialCount(), 2);
        EXPECT_EQ(read.GetMaterialID(1), 42);
        EXPECT_EQ(read.GetSubsetIndexCount(), 0);
        EXPECT_EQ(read.GetAdditionalVertexStreams(), &streams);
    };
    MeshRenderer& renderer = NewComponent<MeshRenderer>(26);
    ASSERT_EQ(ReadObject<BinaryReader>(renderer, little), little.size());
    expectValues(renderer);
    EXPECT_EQ(WriteObject(renderer), little);

    MeshRenderer& swapped = NewComponent<MeshRenderer>(28);
    ASSERT_EQ(ReadObject<SwappedBinaryReader>(swapped, big), big.size());
    expectValues(swapped);

    // Built through the setters, the same bytes.
    MeshRenderer& built = NewComponent<MeshRenderer>(30);
    // This renderer reads nothing, so its m_GameObject reference has to come from attaching it.
    AttachComponent(*gameObject, built);
    built.SetMaterialCount(2);
    built.SetMaterialAt(40, 0);
    built.SetMaterialAt(42, 1);
    built.SetAdditionalVertexStreams(&streams);
    EXPECT_EQ(WriteObject(built), little);

    MeshRenderer& converted = ReadConvertingWithOwnTree<MeshRenderer>(32, little);
    expectValues(converted);
    RecordingIDFunctor functor;
    PPtrRemapper remapper(kTransferNoFlags, functor, true);
    converted.Transfer(remapper);
    // Null references are shown too: the two zeros are the static batch root and the probe anchor,
    // between the materials 40 and 42 and the vertex streams 50.
    EXPECT_EQ(functor.seen, (std::vector<std::int32_t>{18, 40, 42, 0, 0, 50}));
    EXPECT_EQ(converted.GetMaterialID(0), 46);

    // Naming the sorting order as well pins the streams field directly behind it, at the end of
    // the tree.
    ExpectFields(renderer, {{"m_SortingOrder", "SInt16", 1}, {"m_AdditionalVertexStreams", "PPtr<Mesh>", 1}});
}
} // namespace
