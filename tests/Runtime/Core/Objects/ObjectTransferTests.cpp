// The transfer operations of the object model's classes: NamedObject's name,
// RuntimeInitializeOnLoadManager's lists, and PPtr fields.
#include "Runtime/Core/Objects/NamedObject.h"
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include "ObjectTestSupport.h"
#include "Runtime/Core/Objects/Managers/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "tests/Runtime/Core/Support/SerializationTestSupport.h"

#include <vector>

namespace
{
// Builds the type tree by running the object's own Transfer against a generator, so the tree comes
// from the same code that writes the bytes. Transfer adds only the fields, so the root node is
// opened and closed around it.
TypeTree Describe(Object& object, const char* className)
{
    TypeTree tree;
    TypeTreeGenerator generator(tree, kTransferNoFlags);
    generator.TypeTreeAddNode("Base", className, &object, kMetaFlagNone);
    object.Transfer(generator);
    generator.TypeTreeEndNode();
    return tree;
}

// One class record and one method record, run before the first scene: the
// manager of RuntimeInitializeOnLoadManagerOneMethod.hex.
void FillOneClassOneMethod(RuntimeInitializeOnLoadManager& manager)
{
    manager.m_AssemblyNames.push_back("OrvixEngine.dll");
    manager.m_NamespaceNames.push_back("Race");
    RuntimeInitializeOnLoadManager::ClassInfo info;
    info.m_ClassName = "Boot";
    // The numbers 2, 5 and 7 differ from each other and from zero, so a field read from the wrong
    // place shows up. The index fields not set here keep their defaults.
    info.m_NumOfMethods = 2;
    info.m_MethodIndex = 5;
    info.m_IsOrvixClass = true;
    manager.m_ClassInfos.push_back(info);
    RuntimeInitializeOnLoadManager::ClassMethodInfo method;
    method.m_MethodName = "Start";
    method.m_OrderNumber = 7;
    manager.m_ClassMethodInfos.push_back(method);
    // The only one of the four order lists that gets an entry; the others cover the empty case.
    manager.m_BeforeMethodExecutionOrders.push_back(0);
}

// A name of five bytes: length 5, the bytes, three zero bytes.
const std::vector<std::uint8_t> kHeroesName = {0x05, 0x00, 0x00, 0x00, 'H',  'e',
                                               'r',  'o',  'e',  0x00, 0x00, 0x00};

class ObjectTransfer : public ObjectModelTest
{
protected:
    void TearDown() override
    {
        // m_Object is not heap memory: it leaves the registry here, not
        // through the fixture's destruction of leftovers.
        if (m_Object.GetInstanceID() != kInstanceIDNone)
        {
            // Unregistering changes the map shared by all threads, so the registry lock is held
            // for it.
            ObjectCreationAutoLock lock;
            m_Object.UnregisterForDestruction();
        }
        // Has to come after the removal above, because it destroys whatever is still registered
        // and then the registry itself.
        ObjectModelTest::TearDown();
    }

    // Constructed before SetUp makes the fresh registry, and without an ID. Only a test that calls
    // AllocateInstanceID puts it in the map.
    TestNamedObject m_Object{kMemBaseObject, kCreateObjectDefault};
};

TEST_F(ObjectTransfer, NamedObjectNameIsLengthBytesAndPadding)
{
    m_Object.SetName("Heroe");
    EXPECT_EQ(kHeroesName, WriteObject(m_Object));

    // The local objects never get an instance ID, so the registry does not know them and they can
    // simply go out of scope.
    TestNamedObject read(kMemBaseObject, kCreateObjectDefault);
    // The result is the number of bytes consumed: 4 for the length, 5 for the text and 3 of
    // padding make 12, so the padding has to be read too.
    EXPECT_EQ(kHeroesName.size(), ReadObject<BinaryReader>(read, kHeroesName));
    EXPECT_STREQ("Heroe", read.GetName());
    EXPECT_TRUE(read.Name().IsHeapText());

    std::vector<std::uint8_t> swapped = kHeroesName;
    // Turns the length 05 00 00 00 into 00 00 00 05, the same number in the other byte order. The
    // text is single bytes and stays as it is.
    std::swap(swapped[0], swapped[3]);
    TestNamedObject readSwapped(kMemBaseObject, kCreateObjectDefault);
    ReadObject<SwappedBinaryReader>(readSwapped, swapped);
    EXPECT_STREQ("Heroe", readSwapped.GetName());
}

TEST_F(ObjectTransfer, NamedObjectTreeIsAnAlignedStringWithMetaFlag1)
{
    const TypeTree tree = Describe(m_Object, "NamedObject");
    // The root, the string, its array, and the array's size and character nodes.
    ASSERT_EQ(5u, tree.Nodes().size());
    const TypeTreeCursor name = tree.Root().Children();
    EXPECT_STREQ("m_Name", name.Name());
    EXPECT_STREQ("string", name.Type());
    // The string node only says that something below it aligns; the alignment itself is flagged on
    // the array node.
    EXPECT_EQ(kMetaFlagNotEditable | kMetaFlagAnyChildAlignsBytes, name.GetNode().m_MetaFlag);
    const TypeTreeCursor array = name.Children();
    EXPECT_STREQ("Array", array.Type());
    EXPECT_EQ(kMetaFlagNotEditable | kMetaFlagAlignBytes, array.GetNode().m_MetaFlag);
    // An array's first child is its element count, so the element type is the second.
    EXPECT_STREQ("char", array.Children().Next().Type());
    // The string's length varies, so the object has no fixed size, which -1 stands for.
    EXPECT_EQ(-1, tree.Root().GetNode().m_ByteSize);
    // "m_Name" is a common string: nothing in the tree's own buffer but
    // "NamedObject" (which the block does not hold).
    EXPECT_EQ(427u | kCommonStringOffsetBit, name.GetNode().m_NameStrOffset);
}

TEST_F(ObjectTransfer, NamedObjectConvertingReadKeepsTheNameWhenItIsNotStored)
{
    m_Object.SetName("Kept");
    // A tree with a bare root: it describes stored data in which m_Name does not exist.
    TypeTree emptyTree;
    emptyTree.SetName(emptyTree.Root(), "Base");
    dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
    bytes.resize(4);
    MemoryCacheReader cache(bytes);
    ConvertingReader reader(kTransferNoFlags, kMemTempAlloc);
    reader.BeginReading(cache, emptyTree.Root(), 0, bytes.size());
    // Transfer reads only the fields, so the enclosing Base field is opened here and has to be
    // closed before EndReading.
    reader.ConvertingReadField("Base", "NamedObject", nullptr, 0);
    // The reader finds no m_Name in the tree and leaves the member alone instead of emptying it.
    m_Object.Transfer(reader);
    reader.ConvertingReadEndField();
    reader.EndReading();
    EXPECT_STREQ("Kept", m_Object.GetName());

    // Against its own tree the name is read and interned.
    TestNamedObject source(kMemBaseObject, kCreateObjectDefault);
    source.SetName("Converted");
    const TypeTree tree = Describe(source, "NamedObject");
    const std::vector<std::uint8_t> stored = WriteObject(source);
    bytes.assign(stored.data(), stored.data() + stored.size());
    MemoryCacheReader storedCache(bytes);
    ConvertingReader converting(kTransferNoFlags, kMemTempAlloc);
    converting.BeginReading(storedCache, tree.Root(), 0, bytes.size());
    converting.ConvertingReadField("Base", "NamedObject", nullptr, 0);
    // The object still holds "Kept" at this point, so the new name can only come from the stored
    // bytes.
    m_Object.Transfer(converting);
    converting.ConvertingReadEndField();
    converting.EndReading();
    EXPECT_STREQ("Converted", m_Object.GetName());
}

TEST_F(ObjectTransfer, RuntimeInitializeOnLoadManagerListsRoundTripInOrder)
{
    RuntimeInitializeOnLoadManager source(kMemBaseObject, kCreateObjectDefault);
    FillOneClassOneMethod(source);

    RuntimeInitializeOnLoadManager read(kMemBaseObject, kCreateObjectDefault);
    const std::vector<std::uint8_t> bytes = WriteObject(source);
    EXPECT_EQ(bytes.size(), ReadObject<BinaryReader>(read, bytes));
    ASSERT_EQ(1u, read.m_ClassInfos.size());
    EXPECT_EQ("Boot", read.m_ClassInfos[0].m_ClassName);
    EXPECT_TRUE(read.m_ClassInfos[0].m_IsOrvixClass);
    EXPECT_EQ("Start", read.m_ClassMethodInfos[0].m_MethodName);
    EXPECT_EQ("Race", read.m_NamespaceNames[0]);
    EXPECT_EQ(1u, read.m_BeforeMethodExecutionOrders.size());

    const TypeTree tree = Describe(source, "RuntimeInitializeOnLoadManager");
    std::vector<std::string> fields;
    for (TypeTreeCursor child = tree.Root().Children(); child; child = child.Next())
        fields.push_back(child.Name());
    // The order counts as much as the names: a reader without a type tree takes the fields in just
    // this sequence.
    EXPECT_EQ((std::vector<std::string>{
                  "m_AssemblyNames", "m_NamespaceNames", "m_ClassInfos", "m_ClassMethodInfos",
                  "m_BeforeOrvixMethodExecutionOrders", "m_AfterOrvixMethodExecutionOrders",
                  "m_BeforeMethodExecutionOrders", "m_AfterMethodExecutionOrders"}),
              fields);
    EXPECT_STREQ("ClassInfo", tree.Root().FindChildByPath("m_ClassInfos.Array.data").Type());
}

// Without type trees the reader relies on the alignment points alone: one
// missing pad after the record's bool shifts every later field.
TEST_F(ObjectTransfer, RuntimeInitializeOnLoadManagerMatchesItsFixtureInBothByteOrders)
{
    RuntimeInitializeOnLoadManager source(kMemBaseObject, kCreateObjectDefault);
    FillOneClassOneMethod(source);

    const std::vector<std::uint8_t> fixture =
        ReadHexFixture("Fixtures/RuntimeInitializeOnLoadManagerOneMethod.hex");
    // A round trip cannot notice a mistake that writer and reader share; comparing with stored
    // bytes can.
    EXPECT_EQ(fixture, WriteObject(source));

    // A failing ASSERT returns only from this lambda, so the remaining reads of the test still
    // run.
    auto expectLoaded = [](const RuntimeInitializeOnLoadManager& read)
    {
        ASSERT_EQ(1u, read.m_AssemblyNames.size());
        EXPECT_EQ("OrvixEngine.dll", read.m_AssemblyNames[0]);
        ASSERT_EQ(1u, read.m_ClassInfos.size());
        EXPECT_EQ("Boot", read.m_ClassInfos[0].m_ClassName);
        EXPECT_EQ(2, read.m_ClassInfos[0].m_NumOfMethods);
        EXPECT_EQ(5, read.m_ClassInfos[0].m_MethodIndex);
        EXPECT_TRUE(read.m_ClassInfos[0].m_IsOrvixClass);
        ASSERT_EQ(1u, read.m_ClassMethodInfos.size());
        EXPECT_EQ("Start", read.m_ClassMethodInfos[0].m_MethodName);
        EXPECT_EQ(7, read.m_ClassMethodInfos[0].m_OrderNumber);
        EXPECT_TRUE(read.m_BeforeOrvixMethodExecutionOrders.empty());
        ASSERT_EQ(1u, read.m_BeforeMethodExecutionOrders.size());
        EXPECT_EQ(0, read.m_BeforeMethodExecutionOrders[0]);
        EXPECT_TRUE(read.m_AfterMethodExecutionOrders.empty());
    };
    RuntimeInitializeOnLoadManager plain(kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(fixture.size(), ReadObject<BinaryReader>(plain, fixture))
        << "read to the object's end";
    expectLoaded(plain);

    // The byte order changes each multi-byte number, so the swapped form has a fixture of its own.
    const std::vector<std::uint8_t> swappedFixture =
        ReadHexFixture("Fixtures/RuntimeInitializeOnLoadManagerOneMethodSwapped.hex");
    RuntimeInitializeOnLoadManager swapped(kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(swappedFixture.size(), ReadObject<SwappedBinaryReader>(swapped, swappedFixture));
    expectLoaded(swapped);
    // The type tree's alignment points agree with the bytes: a converting
    // read along the tree lands on the same values and the object's end.
    TypeTree tree;
    GenerateTypeTree(source, tree, kTransferNoFlags);
    const dynamic_array<std::uint8_t> bytes = ToByteArray(fixture);
    MemoryCacheReader cache(bytes);
    ConvertingReader reader(kTransferNoFlags, kMemTempAlloc);
    reader.BeginReading(cache, tree.Root(), 0, bytes.size());
    RuntimeInitializeOnLoadManager converted(kMemBaseObject, kCreateObjectDefault);
    TransferObjectConverting(converted, reader);
    // EndReading gives the position reached. Equality with the fixture's size means that no
    // trailing padding was left unread.
    EXPECT_EQ(fixture.size(), reader.EndReading());
    expectLoaded(converted);
}

TEST_F(ObjectTransfer, RuntimeInitializeOnLoadManagerTypeTreeMarksItsTenAlignmentPoints)
{
    RuntimeInitializeOnLoadManager manager(kMemBaseObject, kCreateObjectDefault);
    const TypeTree tree = Describe(manager, "RuntimeInitializeOnLoadManager");
    const TypeTreeCursor root = tree.Root();
    EXPECT_EQ(1, root.GetNode().m_Version);
    const char* aligned[] = {"m_NamespaceNames",
                             "m_ClassInfos",
                             "m_ClassMethodInfos",
                             "m_AfterMethodExecutionOrders",
                             "m_ClassInfos.Array.data.m_NamespaceIndex",
                             "m_ClassInfos.Array.data.m_ClassName",
                             "m_ClassInfos.Array.data.m_MethodIndex",
                             "m_ClassInfos.Array.data.m_IsOrvixClass",
                             "m_ClassMethodInfos.Array.data.m_MethodName",
                             "m_ClassMethodInfos.Array.data.m_OrderNumber"};
    for (const char* path : aligned)
    {
        const TypeTreeCursor node = root.FindChildByPath(path);
        // A path that does not exist gives an empty cursor, so a renamed field stops the test here
        // and is named in the message.
        ASSERT_TRUE(node) << path;
        EXPECT_NE(0, node.GetNode().m_MetaFlag & kMetaFlagAlignBytes) << path;
    }
    // The counter-check: a tree that flagged every field as aligned would pass the loop above but
    // fail here.
    for (const char* path :
         {"m_AssemblyNames", "m_ClassInfos.Array.data.m_AssemblyNameIndex",
          "m_ClassInfos.Array.data.m_NumOfMethods", "m_ClassMethodInfos.Array.data.m_ClassIndex",
          "m_BeforeMethodExecutionOrders"})
        EXPECT_EQ(0, root.FindChildByPath(path).GetNode().m_MetaFlag & kMetaFlagAlignBytes) << path;
}

// The type name and the Transfer template let the generator treat this struct like a serialized
// class, so PPtr fields can be described without a real object.
struct ReferenceHolder
{
    PPtr<NamedObject> named;
    PPtr<Object> any;
    static const char* GetTypeString() { return "ReferenceHolder"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Transferred first, so it becomes the first child of the root, which the tree checks
        // below rely on.
        transfer.Transfer(named, "named");
        transfer.Transfer(any, "any");
    }
};

TEST_F(ObjectTransfer, PPtrNamesItsClassAndResolvesOnlyToThatClass)
{
    // This fixture does not register the engine's classes by itself, and creating by class ID
    // needs them.
    InitializeEngineClasses();
    EXPECT_STREQ("PPtr<Object>", PPtr<Object>::GetTypeString());
    EXPECT_STREQ("PPtr<NamedObject>", PPtr<NamedObject>::GetTypeString());

    // A PPtr finds its target through the instance ID, so m_Object has to be registered before it
    // can be referenced. TearDown takes it out of the map again.
    m_Object.AllocateInstanceID();
    Object* plain = Object::CreateByClassID(EditorExtension::kClassID, kInstanceIDNone,
                                            kMemBaseObject, kCreateObjectDefault);
    ReferenceHolder holder;
    holder.named = PPtr<NamedObject>(&m_Object);
    holder.any = PPtr<Object>(plain);
    EXPECT_EQ(&m_Object, holder.named.Get());
    EXPECT_EQ(plain, holder.any.Get());
    // A reference of the wrong class resolves to null.
    EXPECT_EQ(nullptr, PPtr<NamedObject>(plain->GetInstanceID()).Get());

    TypeTree tree;
    TypeTreeGenerator generator(tree, kTransferNoFlags);
    generator.Transfer(holder, "Base");
    EXPECT_STREQ("PPtr<NamedObject>", tree.Root().Children().Type());
    // 4 bytes for the 32-bit file index and 8 for the 64-bit path ID, with no padding between
    // them.
    EXPECT_EQ(12, tree.Root().Children().GetNode().m_ByteSize);
    // The holder is not told of the destruction. It keeps the old ID, and the next Get looks that
    // up in vain instead of following a stale pointer.
    DestroyObjectNow(plain);
    // Dereferencing a run-time ID that is gone yields null.
    EXPECT_EQ(nullptr, holder.any.Get());
}
} // namespace
