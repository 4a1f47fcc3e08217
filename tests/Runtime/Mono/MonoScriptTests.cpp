// Script assets and text assets: their stored forms (hand-written fixtures
// in both byte orders, the upgrade of version 1 data), how a script asset
// finds its class and holds its cache, and the scripting manager's set of
// script assets.
#include "Runtime/Mono/MonoScript.h"
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include "MonoTestEnvironment.h"
#include "MonoTestReports.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Runtime/Base/Sync/ThreadId.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "tests/Runtime/Core/Support/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
// The mode the persistent manager awakes objects read from files with.
constexpr int kAfterLoadFromFile = 3;

// A script asset as version 1 stored it, to describe and write old data.
struct StoredScriptVersion1
{
    // The fields sit in their stored order, which the tree generated from this struct repeats.
    // Unlike the current form there is no properties hash, and the assembly is given by an
    // identifier instead of a file name.
    std::string m_Name;
    std::int32_t m_ExecutionOrder = 0;
    std::string m_ClassName;
    std::string m_Namespace;
    std::string m_AssemblyIdentifier;
    bool m_IsEditorScript = false;

    static const char* GetTypeString() { return "MonoScript"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The number ends up in the generated tree, where a converting reader can tell this data
        // from the current form, which the first test expects to be version 4.
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder");
        transfer.Transfer(m_ClassName, "m_ClassName");
        transfer.Transfer(m_Namespace, "m_Namespace");
        transfer.Transfer(m_AssemblyIdentifier, "m_AssemblyIdentifier");
        transfer.Transfer(m_IsEditorScript, "m_IsEditorScript");
    }
};

template <class T> T* CreateObject()
{
    // CreateByClassID is asked for T's own class ID, so the downcast holds. The caller owns the
    // object and ends it with DestroyObjectNow, as each test here does.
    return static_cast<T*>(
        Object::CreateByClassID(T::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
}

// Reads the stored bytes into the script through the converting reader.
void ReadScriptConverting(MonoScript& script, const std::vector<std::uint8_t>& stored,
                          const TypeTree& storedTree)
{
    // Declared before the cache and the reader that work over it, so it is destroyed after them.
    const dynamic_array<std::uint8_t> bytes = ToByteArray(stored);
    MemoryCacheReader cache(bytes);
    ConvertingReader reader(kTransferNoFlags, kMemTempAlloc);
    reader.BeginReading(cache, storedTree.Root(), 0, bytes.size());
    // The root node has to be opened before Transfer, because the script's fields are its
    // children. The name and type are the ones the tests give the root when they generate a tree
    // from a MonoScript.
    reader.ConvertingReadField("Base", "MonoScript", nullptr, 0);
    script.Transfer(reader);
    reader.ConvertingReadEndField();
    // EndReading gives the position reached. Anything but the full size means that a stored field
    // was skipped wrongly or read past.
    EXPECT_EQ(bytes.size(), reader.EndReading());
}

ScriptingClassPtr TestClass(const char* namespaceName, const char* name)
{
    // The assembly is fixed, so a class from any other assembly cannot be reached through this
    // helper. Tests that depend on the class being there assert that the result is not null.
    return FindScriptingClass("MonoTests.dll", namespaceName, name);
}

TEST(MonoScriptTransfer, MatchesItsFixturesInBothByteOrders)
{
    // The type tree further down is generated from this object. The byte comparisons use objects
    // read from the fixture, since the editor flag can only be set by reading it.
    MonoScript* script = CreateObject<MonoScript>();
    script->SetName("BaseScript");
    script->SetExecutionOrder(-5);
    Hash128 hash;
    // The bytes are 0 to 15, all different, so a reversed or shifted hash cannot compare equal to
    // this one after reading.
    for (int i = 0; i < 16; ++i)
        hash.bytes[i] = static_cast<std::uint8_t>(i);
    script->SetPropertiesHash(hash);
    script->SetNames("BaseScript", "CacheTests", "MonoTests.dll");
    // The text asset's fields stay out of the stored form.
    script->SetScript("class BaseScript {}");
    script->SetPathName("Assets/BaseScript.cs");
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/MonoScriptBaseScript.hex");
    const std::vector<std::uint8_t> swapped =
        ReadHexFixture("Fixtures/MonoScriptBaseScriptSwapped.hex");
    // Swapping reorders the bytes inside a number but adds none, so both fixtures must have the
    // same length.
    EXPECT_EQ(fixture.size(), swapped.size());
    // The editor flag is only ever read.
    MonoScript* source = CreateObject<MonoScript>();
    EXPECT_EQ(fixture.size(), ReadObject<BinaryReader>(*source, fixture));
    EXPECT_TRUE(source->IsEditorScript());
    EXPECT_EQ(fixture, WriteObject(*source)) << "written back byte for byte";

    for (bool isSwapped : {false, true})
    {
        MonoScript* read = CreateObject<MonoScript>();
        const std::size_t end = isSwapped ? ReadObject<SwappedBinaryReader>(*read, swapped)
                                          : ReadObject<BinaryReader>(*read, fixture);
        EXPECT_EQ(fixture.size(), end) << "read to the object's end";
        EXPECT_STREQ("BaseScript", read->GetName());
        // A negative number shows a missed swap clearly: -5 is 0xFFFFFFFB, and with its four bytes
        // reversed it would read as 0xFBFFFFFF, which is -67108865.
        EXPECT_EQ(-5, read->GetExecutionOrder());
        EXPECT_EQ(hash, read->GetPropertiesHash()) << "the hash keeps its byte order";
        EXPECT_EQ("BaseScript", read->GetScriptClassName());
        EXPECT_EQ("CacheTests", read->GetNamespace());
        EXPECT_EQ("MonoTests.dll", read->GetAssemblyName());
        EXPECT_TRUE(read->IsEditorScript());
        EXPECT_EQ("CacheTests.BaseScript", read->GetScriptFullClassName());
        // The script text is not part of the stored form, so a freshly read asset still has none.
        EXPECT_EQ("", read->GetScript());
        DestroyObjectNow(read);
    }

    TypeTree tree;
    TypeTreeGenerator generator(tree, kTransferNoFlags);
    generator.TypeTreeAddNode("Base", "MonoScript", script, kMetaFlagNone);
    // The same Transfer that reads and writes the asset also describes it, so the tree cannot
    // drift from the stored form. The node added before it and ended after it becomes the root
    // that holds the fields.
    script->Transfer(generator);
    generator.TypeTreeEndNode();
    const TypeTreeCursor root = tree.Root();
    EXPECT_EQ(4, root.GetNode().m_Version);
    struct Field
    {
        const char* name;
        const char* type;
        // The bits a field must carry. The comparison masks with this value, so further bits on
        // the node are accepted, and 0 asks for nothing.
        TransferMetaFlags flags;
    };
    const Field fields[] = {{"m_Name", "string", 0},          {"m_ExecutionOrder", "int", 0x10},
                            {"m_PropertiesHash", "Hash128", 0x10}, {"m_ClassName", "string", 0x10},
                            {"m_Namespace", "string", 0x10},   {"m_AssemblyName", "string", 0x10},
                            {"m_IsEditorScript", "bool", 0x1}};
    TypeTreeCursor child = root.Children();
    for (const Field& field : fields)
    {
        // An assertion and not an expectation: with a field missing the cursor has run out, and
        // the lines below would ask it for a name and a node.
        ASSERT_TRUE(child) << field.name;
        EXPECT_STREQ(field.name, child.Name());
        EXPECT_STREQ(field.type, child.Type()) << field.name;
        EXPECT_EQ(field.flags, child.GetNode().m_MetaFlag & field.flags) << field.name;
        child = child.Next();
    }
    // After the seven listed fields the cursor must be at its end. A further field, such as the
    // script text or the path name, would leave it valid.
    EXPECT_FALSE(child) << "no text asset fields";
    // The masked comparison in the loop would let an extra alignment bit through, so its absence
    // on the last field is checked separately.
    EXPECT_EQ(0u, root.FindChildByPath("m_IsEditorScript").GetNode().m_MetaFlag & kMetaFlagAlignBytes);
    // The hash is described as single bytes, of which bytes[15] is the last. A one-byte field has
    // nothing to swap, which is why the hash reads the same from both fixtures.
    EXPECT_STREQ("UInt8", root.FindChildByPath("m_PropertiesHash.bytes[15]").Type());
    DestroyObjectNow(script);
    DestroyObjectNow(source);
}

TEST(MonoScriptTransfer, VersionOneDataNamesTheAssemblyByItsIdentifier)
{
    StoredScriptVersion1 stored;
    // The tree depends on the fields and not on their values, so the one made from this empty
    // struct also serves the fixture and every case below.
    const TypeTree storedTree = GenerateTree(stored);
    MonoScript* fromFixture = CreateObject<MonoScript>();
    ReadScriptConverting(*fromFixture, ReadHexFixture("Fixtures/MonoScriptVersion1.hex"), storedTree);
    EXPECT_STREQ("Boot", fromFixture->GetName());
    EXPECT_EQ(3, fromFixture->GetExecutionOrder());
    EXPECT_EQ("Object", fromFixture->GetScriptClassName());
    EXPECT_EQ("OrvixEngine.dll", fromFixture->GetAssemblyName());
    EXPECT_EQ("OrvixEngine", fromFixture->GetNamespace());
    DestroyObjectNow(fromFixture);

    struct Case
    {
        const char* identifier;
        const char* assembly;
        const char* namespaceName;
    };
    // An ordinary identifier is put between "Assembly - " and ".dll" and the stored namespace
    // stays: "Game" gives "Assembly - Game.dll" with "Racing". An empty one follows the same rule
    // and leaves nothing between the two parts. The special identifier replaces the assembly and
    // the namespace together.
    const Case cases[] = {
        {"Orvix Editor Special", "OrvixEditor.dll", "OrvixEditor"},
        {"Game", "Assembly - Game.dll", "Racing"},
        {"", "Assembly - .dll", "Racing"},
    };
    for (const Case& c : cases)
    {
        // Each case stores the same namespace, so a result other than "Racing" can only come from
        // the upgrade.
        stored.m_Namespace = "Racing";
        stored.m_AssemblyIdentifier = c.identifier;
        MonoScript* read = CreateObject<MonoScript>();
        ReadScriptConverting(*read, WriteValue(stored), storedTree);
        EXPECT_EQ(c.assembly, read->GetAssemblyName()) << c.identifier;
        EXPECT_EQ(c.namespaceName, read->GetNamespace()) << c.identifier;
        DestroyObjectNow(read);
    }

    // Current data through the converting reader: no upgrade.
    MonoScript* current = CreateObject<MonoScript>();
    current->SetNames("BaseScript", "CacheTests", "MonoTests.dll");
    TypeTree currentTree;
    TypeTreeGenerator generator(currentTree, kTransferNoFlags);
    generator.TypeTreeAddNode("Base", "MonoScript", current, kMetaFlagNone);
    // This tree is made by the script's own Transfer and so carries the current version. The names
    // must come through exactly as they were set.
    current->Transfer(generator);
    generator.TypeTreeEndNode();
    MonoScript* read = CreateObject<MonoScript>();
    ReadScriptConverting(*read, WriteObject(*current), currentTree);
    EXPECT_EQ("MonoTests.dll", read->GetAssemblyName());
    EXPECT_EQ("CacheTests", read->GetNamespace());
    DestroyObjectNow(read);
    DestroyObjectNow(current);
}

TEST(TextAssetTransfer, TheTextKeepsItsNulByteThroughARoundTrip)
{
    TextAsset* asset = CreateObject<TextAsset>();
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/TextAssetWithNul.hex");
    EXPECT_EQ(fixture.size(), ReadObject<BinaryReader>(*asset, fixture));
    EXPECT_STREQ("Beat", asset->GetName());
    // The explicit length of 5 is needed: built from the literal alone, the string would end at
    // the NUL byte and hold just "ab".
    EXPECT_EQ(std::string("ab\0cd", 5), asset->GetScript());
    EXPECT_EQ("beats.txt", asset->GetPathName());
    EXPECT_EQ(fixture, WriteObject(*asset));
    EXPECT_EQ("", asset->GetScriptClassName());
    DestroyObjectNow(asset);
}

TEST(MonoScript, FindsItsClassOnlyInTheListedAssembliesAndHoldsItsCache)
{
    ScriptCacheMap& map = GetMonoManagerPtr()->GetScriptCacheMap();
    // The map may already hold records from elsewhere, so the checks compare with this starting
    // size and not with zero.
    const std::size_t before = map.size();
    ScriptingClassPtr baseScript = TestClass("CacheTests", "BaseScript");
    ASSERT_NE(nullptr, baseScript);
    struct Case
    {
        const char* className;
        const char* namespaceName;
        const char* assembly;
        ScriptingClassPtr klass;
        int kind;
    };
    // The class is looked for only in the assembly the asset names: BaseScript exists, yet the
    // asset that names OrvixEngine.dll finds nothing. Widget is found but is of the wrong kind, so
    // GetClass still returns it and only the kind tells the difference.
    const Case cases[] = {
        {"BaseScript", "CacheTests", "MonoTests.dll", baseScript, kScriptKindMonoBehaviour},
        {"BaseScript", "CacheTests", "Elsewhere.dll", nullptr, kScriptKindNoClass},
        {"BaseScript", "CacheTests", "OrvixEngine.dll", nullptr, kScriptKindNoClass},
        {"Gone", "CacheTests", "MonoTests.dll", nullptr, kScriptKindNoClass},
        {"Widget", "MonoTests", "MonoTests.dll", TestClass("MonoTests", "Widget"),
         kScriptKindNotDerived},
    };
    for (const Case& c : cases)
    {
        MonoScript* script = CreateObject<MonoScript>();
        script->SetNames(c.className, c.namespaceName, c.assembly);
        // Setting the names looks nothing up. The kind stays uninitialized until OnAfterLoad
        // builds the cache.
        EXPECT_EQ(kScriptKindNotInitialized, script->GetScriptKind());
        script->OnAfterLoad(kAfterLoadDefault);
        // A cache is expected even where no class is found. The "no class" kind is a result of its
        // own, distinct from "not initialized".
        ASSERT_NE(nullptr, script->GetScriptCache());
        EXPECT_EQ(c.kind, script->GetScriptKind()) << c.className << " in " << c.assembly;
        EXPECT_EQ(c.klass, script->GetClass());
        DestroyObjectNow(script);
        EXPECT_EQ(before, map.size()) << "deleting the asset releases its cache";
    }

    // Two assets of one class share the record; rebuilding keeps one
    // reference per asset.
    MonoScript* first = CreateObject<MonoScript>();
    MonoScript* second = CreateObject<MonoScript>();
    for (MonoScript* script : {first, second})
    {
        script->SetNames("BaseScript", "CacheTests", "MonoTests.dll");
        script->OnAfterLoad(kAfterLoadDefault);
    }
    // Rebuilding has to give back the reference the asset already holds as it takes the new one. A
    // leaked reference would make the count below 4 instead of 3.
    first->RebuildClass();
    ASSERT_EQ(first->GetScriptCache(), second->GetScriptCache());
    EXPECT_EQ(3, first->GetScriptCache()->m_RefCount.load()) << "the map's and one per asset";
    DestroyObjectNow(first);
    // The second asset still refers to the shared record, so one entry more than at the start
    // remains. It goes when the last asset does.
    EXPECT_EQ(before + 1, map.size());
    DestroyObjectNow(second);
    EXPECT_EQ(before, map.size());
}

// A script asset read from a file (mode 0x2) used to keep no cache: the step
// that builds it was left to the loading thread and never ran. It now runs
// on the main thread, at once or, when a loading thread awakes the asset, at
// the main thread's next integration step.
TEST(MonoScript, LoadedFromAFileItBuildsItsCacheOnTheMainThread)
{
    ASSERT_TRUE(CurrentThreadIsMainThread()) << "the test environment records its main thread";
    ScriptingClassPtr baseScript = TestClass("CacheTests", "BaseScript");
    MonoScript* onMain = CreateObject<MonoScript>();
    onMain->SetNames("BaseScript", "CacheTests", "MonoTests.dll");
    // The class is there as soon as the call returns, with no run of the queue in between.
    onMain->OnAfterLoad(kAfterLoadFromFile);
    EXPECT_EQ(baseScript, onMain->GetClass());

    MonoScript* onLoader = CreateObject<MonoScript>();
    // This asset is queued and then deleted before the queue runs, to check that an entry whose
    // asset is gone does no harm.
    MonoScript* destroyed = CreateObject<MonoScript>();
    for (MonoScript* script : {onLoader, destroyed})
        script->SetNames("BaseScript", "CacheTests", "MonoTests.dll");
    std::thread loader(
        [&]
        {
            onLoader->OnAfterLoad(kAfterLoadFromFile);
            destroyed->OnAfterLoad(kAfterLoadFromFile);
        });
    // Both awakes must be finished before the main thread looks at the assets. The lambda also
    // captures the local pointers by reference, so the thread may not outlive this scope.
    loader.join();
    EXPECT_EQ(nullptr, onLoader->GetScriptCache()) << "not on the loading thread";
    DestroyObjectNow(destroyed);
    RebuildQueuedScriptClasses();
    EXPECT_EQ(baseScript, onLoader->GetClass());
    RebuildQueuedScriptClasses();
    EXPECT_EQ(baseScript, onLoader->GetClass()) << "the queue was emptied";
    DestroyObjectNow(onLoader);
    DestroyObjectNow(onMain);
}

TEST(MonoScript, CreatedForAClassItJoinsTheSetWhichDropsDestroyedAssets)
{
    ScriptingClassPtr derived = TestClass("CacheTests", "DerivedScript");
    ASSERT_NE(nullptr, derived);
    // One call does the whole setup: names, cache and membership in the manager's set are checked
    // below without a call to OnAfterLoad or RegisterMonoScript.
    MonoScript* created = CreateMonoScript(derived);
    ASSERT_NE(nullptr, created);
    EXPECT_LT(created->GetInstanceID(), 0) << "a run-time instance ID";
    EXPECT_EQ("DerivedScript", created->GetScriptClassName());
    EXPECT_EQ("CacheTests", created->GetNamespace());
    EXPECT_EQ("MonoTests.dll", created->GetAssemblyName()) << "the image already names the file";
    EXPECT_EQ(kScriptKindMonoBehaviour, created->GetScriptKind());
    EXPECT_EQ(derived, created->GetClass());
    EXPECT_TRUE(GetMonoManagerPtr()->GetScriptAssets().Contains(created->GetInstanceID()));

    EXPECT_EQ(created, FindMonoScriptByClassName("DerivedScript"));
    EXPECT_EQ(created, FindMonoScriptByClass(derived));
    EXPECT_EQ(nullptr, FindMonoScriptByClassName("Nothing"));
    // The lookup compares the class itself. The asset for DerivedScript is no answer for
    // BaseScript, which has no asset in the set here.
    EXPECT_EQ(nullptr, FindMonoScriptByClass(TestClass("CacheTests", "BaseScript")));

    // Kept in a local because the object cannot be asked for its ID once it is destroyed.
    const InstanceID gone = created->GetInstanceID();
    DestroyObjectNow(created);
    // Destroying the asset does not touch the set. The order of these checks matters, since the
    // lookup on the next line is what drops the stale ID.
    EXPECT_TRUE(GetMonoManagerPtr()->GetScriptAssets().Contains(gone));
    EXPECT_EQ(nullptr, FindMonoScriptByClassName("DerivedScript"));
    EXPECT_FALSE(GetMonoManagerPtr()->GetScriptAssets().Contains(gone))
        << "a destroyed asset leaves the set at the next lookup";

    MonoScript* registered = CreateObject<MonoScript>();
    RegisterMonoScript(registered);
    // Registering the same asset a second time must be accepted and leave it in the set.
    RegisterMonoScript(registered);
    EXPECT_TRUE(GetMonoManagerPtr()->GetScriptAssets().Contains(registered->GetInstanceID()));
    DestroyObjectNow(registered);
}

TEST(ScriptingManagerClasses, FirstNonGenericClassWalksUpToTheStopClass)
{
    ScriptingClassPtr derived = TestClass("CacheTests", "DerivedScript");
    ScriptingClassPtr monoBehaviour = GetMonoManagerPtr()->GetCommonClasses().m_MonoBehaviour;
    // A class that is not generic is its own answer, so the walk ends where it starts.
    EXPECT_EQ(derived, FirstNonGenericClass(derived, monoBehaviour));
    // The stop class itself is never returned. Reaching it ends the walk with null, just as
    // starting from null does.
    EXPECT_EQ(nullptr, FirstNonGenericClass(monoBehaviour, monoBehaviour));
    EXPECT_EQ(nullptr, FirstNonGenericClass(nullptr, monoBehaviour));
    ScriptingClassPtr list = ScriptClassOf<System::Collections::Generic::List<std::int32_t>>();
    EXPECT_TRUE(ScriptingClassIsGeneric(list)) << "an instance of a generic class";
    // The list class is generic, so it is passed over and its parent, System.Object, is the
    // answer. With null as the stop class the walk may go up to the root.
    EXPECT_EQ(ScriptClassOf<System::Object>(), FirstNonGenericClass(list, nullptr));
}
} // namespace
