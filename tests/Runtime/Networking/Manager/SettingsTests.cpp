/*
 * Checks how the manager's stored settings travel between objects and bytes: the debug level, the
 * send rate and the map from GUIDs to prefabs. One manager is filled and written against a hex
 * fixture, then fresh managers read those bytes back through the plain, swapped and converting
 * readers, the last guided by a type tree. Other tests walk that tree, spoil the map count and run
 * a remapper over the prefab references. The fixtures, the setters in the first test and the
 * shared expected values describe one record, so they have to change together.
 */
#include "Runtime/Networking/Manager/NetworkManager.h"
#include "tests/Runtime/Networking/Manager/NetworkTestSupport.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Keys that differ in d alone are enough for the order checks: 1, 2, 3, 4 sorts before 1, 2, 3, 5.
NetworkPrefabGUID MakeGUID(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    NetworkPrefabGUID guid;
    guid.data[0] = a;
    guid.data[1] = b;
    guid.data[2] = c;
    guid.data[3] = d;
    return guid;
}

// The converting reader against the class's own tree; false when the record
// was refused.
bool ReadThroughOwnTree(Object& object, const std::vector<std::uint8_t>& bytes)
{
    // The outcome is judged by the log: once a message has been captured, the read counts as
    // refused. The capture has to be empty before the call, or an older message turns a good read
    // into false.
    TypeTree tree;
    GenerateTypeTree(object, tree, kTransferNoFlags);
    ReadConverting(object, tree, bytes);
    return SceneLogCapture::Messages().empty();
}

class NetworkSettingsTest : public NetworkManagerTest
{
protected:
    NetworkManager* MakeManager()
    {
        return static_cast<NetworkManager*>(Object::CreateByClassID(
            NetworkManager::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    }
    // A failed ASSERT leaves this helper but not the calling test. 15 is also the default send
    // rate, so the debug level, 2 against a default of 0, is the number that shows the record was
    // read.
    void ExpectFixtureValues(NetworkManager& manager)
    {
        EXPECT_EQ(2, manager.GetDebugLevel());
        EXPECT_EQ(15.0f, manager.GetSendrate());
        ASSERT_EQ(2u, manager.GetAssetToPrefab().size());
        EXPECT_EQ(12, manager.GetAssetToPrefab().at(MakeGUID(1, 2, 3, 4)).GetInstanceID());
        EXPECT_EQ(14, manager.GetAssetToPrefab().at(MakeGUID(1, 2, 3, 5)).GetInstanceID());
    }
};
} // namespace

TEST_F(NetworkSettingsTest, FixturesWriteAndReadThroughEveryReader)
{
    m_Manager->SetDebugLevel(2);
    m_Manager->SetSendrate(15.0f);
    // Inserted out of order: the map orders its keys.
    m_Manager->GetAssetToPrefab()[MakeGUID(1, 2, 3, 5)] = PPtr<GameObject>(InstanceID(14));
    m_Manager->GetAssetToPrefab()[MakeGUID(1, 2, 3, 4)] = PPtr<GameObject>(InstanceID(12));
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/settings.hex");
    EXPECT_EQ(fixture, Written(*m_Manager));

    NetworkManager* plain = MakeManager();
    ASSERT_TRUE(ReadPlain(*plain, fixture));
    ExpectFixtureValues(*plain);
    // The reverse map is looked at after OnAfterLoad has run; two GUIDs with different prefabs
    // give it two entries.
    plain->OnAfterLoad(0);
    EXPECT_EQ(2u, plain->GetPrefabToAsset().size());

    NetworkManager* swapped = MakeManager();
    ASSERT_TRUE(ReadSwapped(*swapped, ReadHexFixture("Fixtures/settings_swapped.hex")));
    ExpectFixtureValues(*swapped);

    TypeTree tree;
    // The tree comes from the manager that wrote the record, so it describes the layout these
    // bytes follow. The same tree serves the swapped record too; there the flag asks for the
    // swapping.
    GenerateTypeTree(*m_Manager, tree, kTransferNoFlags);
    NetworkManager* converted = MakeManager();
    ReadConverting(*converted, tree, fixture);
    ExpectFixtureValues(*converted);
    NetworkManager* convertedSwapped = MakeManager();
    ReadConverting(*convertedSwapped, tree, ReadHexFixture("Fixtures/settings_swapped.hex"),
                   kTransferSwapEndianness);
    ExpectFixtureValues(*convertedSwapped);
}

TEST_F(NetworkSettingsTest, TypeTreeNamesTheStoredFields)
{
    TypeTree tree;
    GenerateTypeTree(*m_Manager, tree, kTransferNoFlags);
    const TypeTreeCursor root = tree.Root();
    EXPECT_STREQ("NetworkManager", root.Type());
    ASSERT_EQ(3, root.CountChildren());
    TypeTreeCursor field = root.Children();
    EXPECT_STREQ("m_DebugLevel", field.Name());
    EXPECT_STREQ("int", field.Type());
    field = field.Next();
    EXPECT_STREQ("m_Sendrate", field.Name());
    EXPECT_STREQ("float", field.Type());
    field = field.Next();
    EXPECT_STREQ("m_AssetToPrefab", field.Name());
    EXPECT_STREQ("map", field.Type());
    // The map is stored through an Array node whose second child, data, describes one element: a
    // pair of GUID and prefab reference.
    const TypeTreeCursor array = field.Children();
    EXPECT_STREQ("Array", array.Name());
    const TypeTreeCursor data = array.Children().Next();
    EXPECT_STREQ("data", data.Name());
    EXPECT_STREQ("pair", data.Type());
    const TypeTreeCursor first = data.Children();
    EXPECT_STREQ("first", first.Name());
    EXPECT_STREQ("GUID", first.Type());
    ASSERT_EQ(4, first.CountChildren());
    // Three steps on from the first of four children reach the last word of the GUID.
    EXPECT_STREQ("data[3]", first.Children().Next().Next().Next().Name());
    EXPECT_STREQ("unsigned int", first.Children().Type());
    const TypeTreeCursor second = first.Next();
    EXPECT_STREQ("second", second.Name());
    EXPECT_STREQ("PPtr<GameObject>", second.Type());
    EXPECT_STREQ("m_FileID", second.Children().Name());
    EXPECT_STREQ("int", second.Children().Type());
    EXPECT_STREQ("m_PathID", second.Children().Next().Name());
    EXPECT_STREQ("SInt64", second.Children().Next().Type());
}

TEST_F(NetworkSettingsTest, RecordsWithABadMapCountAreRefused)
{
    std::vector<std::uint8_t> negative = ReadHexFixture("Fixtures/settings.hex");
    // The debug level and send rate take bytes 0 to 7, so the map count sits in bytes 8 to 11. All
    // ones is -1 in either byte order, which lets this record serve both the plain and the swapped
    // reader.
    negative[8] = 0xFF;
    negative[9] = 0xFF;
    negative[10] = 0xFF;
    negative[11] = 0xFF;
    std::vector<std::uint8_t> tooLong = ReadHexFixture("Fixtures/settings.hex");
    // The fixture holds two pairs, so a count of 3 asks for one more than the data has. The
    // count's low byte is byte 8 here and byte 11 in the swapped record.
    tooLong[8] = 3;
    std::vector<std::uint8_t> swappedTooLong = ReadHexFixture("Fixtures/settings_swapped.hex");
    swappedTooLong[11] = 3;
    struct Case
    {
        const char* what;
        const std::vector<std::uint8_t>* record;
        bool (*read)(Object&, const std::vector<std::uint8_t>&);
    };
    const Case cases[] = {{"negative count", &negative, &ReadPlain},
                          {"count beyond the data", &tooLong, &ReadPlain},
                          {"negative count, swapped", &negative, &ReadSwapped},
                          {"count beyond the data, swapped", &swappedTooLong, &ReadSwapped},
                          {"count beyond the data, converting", &tooLong, &ReadThroughOwnTree}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        NetworkManager* manager = MakeManager();
        // These values differ from the defaults, so the checks below can tell a reset from fields
        // left untouched.
        manager->SetDebugLevel(1);
        manager->SetSendrate(30.0f);
        manager->GetAssetToPrefab()[MakeGUID(9, 9, 9, 9)] = PPtr<GameObject>(InstanceID(20));
        // The log is cleared for each case because the message must appear exactly once, and
        // because the converting read takes an empty capture as success.
        m_Log.Clear();
        EXPECT_FALSE(c.read(*manager, *c.record));
        // Left at the defaults, not with the fields read before the map.
        EXPECT_EQ(0, manager->GetDebugLevel());
        EXPECT_EQ(15.0f, manager->GetSendrate());
        EXPECT_TRUE(manager->GetAssetToPrefab().empty());
        EXPECT_EQ(1, m_Log.CountContaining("settings record is cut short or holds a bad prefab "
                                           "count: the defaults are kept"));
    }
}

TEST_F(NetworkSettingsTest, TheRemapperVisitsEachPrefabReference)
{
    m_Manager->GetAssetToPrefab()[MakeGUID(1, 2, 3, 5)] = PPtr<GameObject>(InstanceID(14));
    m_Manager->GetAssetToPrefab()[MakeGUID(1, 2, 3, 4)] = PPtr<GameObject>(InstanceID(12));
    // The functor notes the IDs it is given and answers with the ID plus 100, so 12 becomes 112
    // and 14 becomes 114. The new IDs land in the map's values; the GUID keys stay as they were.
    RecordingIDFunctor functor(100);
    PPtrRemapper remapper(kTransferNoFlags, functor, true);
    m_Manager->Transfer(remapper);
    EXPECT_EQ((std::vector<std::int32_t>{12, 14}), functor.seen) << "in GUID order";
    EXPECT_EQ(112, m_Manager->GetAssetToPrefab().at(MakeGUID(1, 2, 3, 4)).GetInstanceID());
    EXPECT_EQ(114, m_Manager->GetAssetToPrefab().at(MakeGUID(1, 2, 3, 5)).GetInstanceID());
}
