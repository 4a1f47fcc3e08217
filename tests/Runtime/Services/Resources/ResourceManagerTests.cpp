/*
 * Tests the two tables of the resource manager: the container, which leads from a path to objects,
 * and the dependency records, which say what an asset needs loaded. The fixture makes one manager
 * on top of SceneLoadTest and registers it as the global one. Tests fill the tables through the
 * setters or by reading a stored object, then query them by path, by record index, or by
 * preloading from a file they wrote.
 */
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Services/Resources/ResourceManager.h"
#include "tests/Runtime/Services/SceneManager/SceneLoadTestSupport.h"

#include <string>
#include <vector>

namespace
{
class ResourceManagerTest : public SceneLoadTest
{
protected:
    void SetUp() override
    {
        SceneLoadTest::SetUp();
        m_Manager = static_cast<ResourceManager*>(Object::CreateByClassID(
            ResourceManager::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Manager);
        SetGlobalManager(kManagerResourceManager, m_Manager);
    }
    void TearDown() override
    {
        // Taken out of the global table before it is destroyed, so that the table does not point
        // at a dead object.
        SetGlobalManager(kManagerResourceManager, nullptr);
        DestroyObjectNow(m_Manager);
        SceneLoadTest::TearDown();
    }
    std::vector<InstanceID> Found(const std::string& path) const
    {
        std::vector<InstanceID> ids;
        // Keeps the order of the range, so comparing the result also checks the order of assets
        // that share a path. An unknown path gives an empty range and so an empty vector.
        for (const ResourceContainerEntry& entry : m_Manager->GetPathRange(path))
            ids.push_back(entry.second.GetInstanceID());
        return ids;
    }

    ResourceManager* m_Manager = nullptr;
};

// Builds a record from bare IDs; the objects they name need not exist, which the table tests rely
// on.
ResourceManager_Dependency Record(InstanceID object, const std::vector<InstanceID>& needs)
{
    ResourceManager_Dependency record;
    record.m_Object = PPtr<Object>(object);
    for (InstanceID id : needs)
        record.m_Dependencies.push_back(PPtr<Object>(id));
    return record;
}

TEST_F(ResourceManagerTest, PathLookupsFoldOnlyASCIIAndUseThePathWhole)
{
    dynamic_array<ResourceContainerEntry> entries;
    // The keys are given unsorted, and 10 stands apart from 2 and 4 although all three share a
    // path. SetContainer has to bring them together for one range to cover them.
    for (const auto& [key, id] : std::vector<std::pair<std::string, InstanceID>>{
             {"textures/car", 2}, {"textures/car", 4}, {"sounds/beat.ogg", 6},
             {"m\xc3\xa9nu", 8}, {"textures/car", 10}, {"a", 12}})
        entries.push_back(ResourceContainerEntry{key, PPtr<Object>(id)});
    m_Manager->SetContainer(entries);

    // The accented names are UTF-8: the bytes c3 a9 are the small letter and c3 89 the capital.
    // Folding changes only A to Z, so the query with c3 89 keeps those bytes and does not match.
    const struct
    {
        const char* path;
        std::vector<InstanceID> found;
    } cases[] = {
        {"textures/car", {2, 4, 10}},  // several assets under one path, stored order
        {"Textures/CAR", {2, 4, 10}},  // ASCII letters fold
        {"sounds/beat.ogg", {6}},      // a stored extension must be given
        {"sounds/beat", {}},
        {"SOUNDS/BEAT.OGG", {6}},
        {"m\xc3\xa9nu", {8}},
        {"M\xc3\x89NU", {}},           // other letters do not fold
        {"textures\\car", {}},         // separators are not rewritten
        {"textures/car/", {}},
        {"", {}},
        {"b", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.found, Found(c.path)) << c.path;
}

TEST_F(ResourceManagerTest, ReadSortsBothTablesAndReplacesTheirContents)
{
    dynamic_array<ResourceContainerEntry> oldEntries;
    // Contents that the read must throw away: neither the path "old" nor a record for object 1 may
    // be found afterwards.
    oldEntries.push_back(ResourceContainerEntry{"old", PPtr<Object>(1)});
    m_Manager->SetContainer(oldEntries);
    dynamic_array<ResourceManager_Dependency> oldRecords;
    oldRecords.push_back(Record(1, {2}));
    m_Manager->SetDependentAssets(oldRecords);

    const std::vector<std::uint8_t> stored = LoadHexFixture("ResourceManager.hex");
    // A result equal to the stored size means that the read consumed the fixture to its last byte.
    EXPECT_EQ(stored.size(), ReadObject<BinaryReader>(*m_Manager, stored));

    EXPECT_EQ(std::vector<InstanceID>{}, Found("old"));
    EXPECT_EQ((std::vector<InstanceID>{5, 7}), Found("UI/Logo.png"));
    EXPECT_EQ(std::vector<InstanceID>{6}, Found("icon"));
    // The records were stored as 9, 3: bisection finds both after the read.
    const struct
    {
        InstanceID object;
        int record;
    } records[] = {{3, 0}, {9, 1}, {1, -1}, {5, -1}, {10, -1}};
    for (const auto& r : records)
        EXPECT_EQ(r.record, m_Manager->FindDependencyRecord(r.object)) << r.object;
    ASSERT_EQ(2u, m_Manager->GetDependentAssets()[0].m_Dependencies.size());
    EXPECT_EQ(7, m_Manager->GetDependentAssets()[0].m_Dependencies[1].GetInstanceID());

    // Written back, the tables come out sorted and read again the same.
    const std::vector<std::uint8_t> written = WriteObject(*m_Manager);
    EXPECT_EQ(stored.size(), written.size());
    ResourceManager* copy = static_cast<ResourceManager*>(Object::CreateByClassID(
        ResourceManager::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    EXPECT_EQ(written.size(), ReadObject<BinaryReader>(*copy, written));
    // Three entries: 5 and 7 under the logo's path and 6 under "icon".
    EXPECT_EQ(3u, copy->GetContainer().size());
    EXPECT_EQ(0, copy->FindDependencyRecord(3));
    DestroyObjectNow(copy);
}

TEST_F(ResourceManagerTest, TypeTreeNamesTheStoredFields)
{
    TypeTree tree;
    GenerateTypeTree(*m_Manager, tree, kTransferNoFlags);
    const TypeTreeCursor root = tree.Root();
    EXPECT_STREQ("ResourceManager", root.Type());
    // The paths spell out how the container is nested: a map holds an Array, whose data is a pair
    // with the path in first and the object reference in second.
    EXPECT_STREQ("string", root.FindChildByPath("m_Container.Array.data.first").Type());
    EXPECT_STREQ("PPtr<Object>", root.FindChildByPath("m_Container.Array.data.second").Type());
    EXPECT_STREQ("ResourceManager_Dependency",
                 root.FindChildByPath("m_DependentAssets.Array.data").Type());
    EXPECT_STREQ("vector",
                 root.FindChildByPath("m_DependentAssets.Array.data.m_Dependencies").Type());
    EXPECT_STREQ("map", root.FindChildByPath("m_Container").Type());
    EXPECT_STREQ("vector", root.FindChildByPath("m_DependentAssets").Type());
    EXPECT_TRUE(m_Manager->IsReachabilityLeaf());
    EXPECT_EQ(m_Manager, GetResourceManager());
}

// Dependencies load from their file; the asset itself does not. A cycle and
// a record-less or unloadable dependency end the walk without harm.
TEST_F(ResourceManagerTest, PreloadDependenciesLoadsTheClosureOnce)
{
    const std::string file = PathOf("resources.assets");
    std::vector<Object*> objects;
    for (const char* name : {"asset", "a", "b", "c", "lone"})
        objects.push_back(&MakeMesh(name));
    ASSERT_TRUE(WriteObjectsToFile(file, objects));
    // Destroyed after writing, so that any of them found in memory later was loaded by the
    // preload.
    for (Object* object : objects)
        DestroyObjectNow(object);

    PersistentManager& persistent = GetPersistentManager();
    std::vector<InstanceID> ids;
    // Path IDs 1 to 5 are the objects in the order they were written. Nothing was written at 6,
    // which gives an ID that cannot be loaded.
    for (std::int64_t pathID = 1; pathID <= 6; ++pathID)
        ids.push_back(persistent.PathAndPathIDToInstanceID(file.c_str(), pathID));
    const InstanceID asset = ids[0], a = ids[1], b = ids[2], c = ids[3], lone = ids[4],
                     missing = ids[5];
    dynamic_array<ResourceManager_Dependency> records;
    records.push_back(Record(asset, {a, missing}));
    records.push_back(Record(a, {b}));
    records.push_back(Record(b, {a, c})); // a cycle back to a
    records.push_back(Record(missing, {c}));
    m_Manager->SetDependentAssets(records);

    // The walk goes from asset to a and missing, from a to b, and from b back to a and on to c. So
    // a, b and c must be in memory afterwards, while missing stays absent even though it has a
    // record of its own.
    m_Manager->PreloadDependencies(asset);
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(asset));
    // No record leads to "lone", so it stays unloaded although it is in the same file.
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(lone));
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(missing));
    for (InstanceID id : {a, b, c})
        EXPECT_NE(nullptr, FindObjectInInstanceIDMap(id)) << id;

    // No record: nothing happens.
    m_Manager->PreloadDependencies(lone);
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(lone));
}
} // namespace
