// The AssetBundle object: its byte form in every reader against hand-written
// bytes of the three layouts, its type tree, and the path look-up over its
// container.
#include "Runtime/Services/AssetBundles/AssetBundle.h"

#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"
#include "tests/Runtime/Services/SceneManager/SceneLoadTestSupport.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/HexFixture.h"

#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The stored layouts the older versions had, to build their type trees with.
struct StoredEntryVersion1
{
    std::string first;
    // A bare reference: this layout had no preload index or size beside the asset.
    PPtr<Object> second;
    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // These names become the names of the tree's nodes, by which the converting read finds the
        // fields.
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};
// A type of its own, so that the traits below can call the entries a map while they are held in an
// array.
template <class Entry> struct StoredBundleMap
{
    dynamic_array<Entry> entries{kMemTempAlloc};
};
} // namespace

// Stands outside the unnamed namespace because a specialization has to be declared in a namespace
// that encloses its template. The type is named map but its entries transfer as an array, which
// puts each pair at m_Container.Array.data.
template <class Entry> struct SerializeTraits<StoredBundleMap<Entry>>
{
    static const char* GetTypeString() { return "map"; }
    template <class TransferFunction>
    static void Transfer(StoredBundleMap<Entry>& data, TransferFunction& transfer)
    {
        transfer.TransferArray(data.entries, kMetaFlagNone);
    }
    static constexpr bool kIsBasicType = false;
    // True because the entries hold references to objects.
    static constexpr bool kMightContainPPtr = true;
};

namespace
{
class AssetBundleObjectTest : public SceneLoadTest
{
protected:
    // The caller owns the bundle: unlike the manifest tests, no TearDown here collects them, so
    // each test destroys its own.
    AssetBundle* NewBundle()
    {
        Object* object = Object::CreateByClassID(AssetBundle::kClassID, kInstanceIDNone,
                                                 kMemBaseObject, kCreateObjectDefault);
        return static_cast<AssetBundle*>(object);
    }
};

// The instance IDs 7 to 11 occur once each, so a reference read into the wrong field shows up.
void ExpectVersion3Fields(const AssetBundle& bundle)
{
    EXPECT_STREQ("b", bundle.GetName());
    ASSERT_EQ(2u, bundle.m_PreloadTable.size());
    EXPECT_EQ(7, bundle.m_PreloadTable[0].GetInstanceID());
    EXPECT_EQ(8, bundle.m_PreloadTable[1].GetInstanceID());
    const AssetBundle::Range all = bundle.GetAllEntries();
    // Asserted and not just expected, because the next lines index into the range.
    ASSERT_EQ(2u, all.size());
    EXPECT_EQ("a.png", all.first[0].first);
    EXPECT_EQ(0, all.first[0].second.preloadIndex);
    EXPECT_EQ(2, all.first[0].second.preloadSize);
    EXPECT_EQ(9, all.first[0].second.asset.GetInstanceID());
    EXPECT_EQ("b", all.first[1].first);
    EXPECT_EQ(1, all.first[1].second.preloadIndex);
    EXPECT_EQ(10, all.first[1].second.asset.GetInstanceID());
    EXPECT_EQ(1, bundle.m_MainAsset.preloadIndex);
    EXPECT_EQ(1, bundle.m_MainAsset.preloadSize);
    EXPECT_EQ(11, bundle.m_MainAsset.asset.GetInstanceID());
    EXPECT_EQ(1u, bundle.m_RuntimeCompatibility);
    EXPECT_EQ("core", bundle.m_AssetBundleName.view());
    ASSERT_EQ(2u, bundle.m_Dependencies.size());
    EXPECT_EQ("dep", bundle.m_Dependencies[0].view());
    EXPECT_EQ("other", bundle.m_Dependencies[1].view());
    EXPECT_TRUE(bundle.m_IsStreamedSceneAssetBundle);
}

// Fields a reader must replace, not add to.
void FillWithStaleFields(AssetBundle& bundle)
{
    // The fixture holds neither 99 nor "stale". A reader that appended would end up with three
    // preload entries instead of two, and with three dependencies instead of two.
    bundle.m_PreloadTable.push_back(PPtr<Object>(99));
    bundle.SetContainer({AssetBundleEntry{"stale", AssetInfo{0, 0, PPtr<Object>(99)}}});
    bundle.m_Dependencies.emplace_back();
    bundle.m_Dependencies.back().Create("stale", kMemString);
}
} // namespace

TEST_F(AssetBundleObjectTest, AFreshBundleIsCompatibleHiddenAndEmpty)
{
    AssetBundle* bundle = NewBundle();
    ASSERT_NE(nullptr, bundle);
    // Starts at 1, which the reads of the older layouts have to bring down to 0.
    EXPECT_EQ(1u, bundle->m_RuntimeCompatibility);
    EXPECT_EQ(61, bundle->GetHideFlags());
    EXPECT_TRUE(bundle->GetAllEntries().empty());
    EXPECT_TRUE(bundle->m_AssetBundleName.empty());
    EXPECT_FALSE(bundle->m_IsStreamedSceneAssetBundle);
    EXPECT_TRUE(bundle->IsReachabilityLeaf());
    DestroyObjectNow(bundle);
}

TEST_F(AssetBundleObjectTest, MatchesTheCurrentLayoutsBytesInEveryReader)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/AssetBundleVersion3.hex");

    AssetBundle* plain = NewBundle();
    FillWithStaleFields(*plain);
    ASSERT_TRUE(ReadPlain(*plain, fixture));
    ExpectVersion3Fields(*plain);
    EXPECT_EQ(fixture, Written(*plain)) << "what was read writes the same bytes";

    TypeTree tree;
    // This tree gives the layout to the swapped copy and to both converting reads below.
    GenerateTypeTree(*plain, tree, kTransferNoFlags);
    AssetBundle* swapped = NewBundle();
    FillWithStaleFields(*swapped);
    ASSERT_TRUE(ReadSwapped(*swapped, SwappedCopy(tree, fixture)));
    ExpectVersion3Fields(*swapped);

    AssetBundle* converted = NewBundle();
    FillWithStaleFields(*converted);
    ReadConverting(*converted, tree, fixture);
    ExpectVersion3Fields(*converted);
    AssetBundle* convertedSwapped = NewBundle();
    // Both difficulties at once: fields are matched through the stored tree while the flag has the
    // bytes of each value turned.
    ReadConverting(*convertedSwapped, tree, SwappedCopy(tree, fixture), kTransferSwapEndianness);
    ExpectVersion3Fields(*convertedSwapped);

    for (AssetBundle* bundle : {plain, swapped, converted, convertedSwapped})
        DestroyObjectNow(bundle);
}

TEST_F(AssetBundleObjectTest, TypeTreeRecordsVersionThreeWithItsAlignedFields)
{
    AssetBundle* bundle = NewBundle();
    TypeTree tree;
    GenerateTypeTree(*bundle, tree, kTransferNoFlags);
    const TypeTreeCursor root = tree.Root();
    EXPECT_STREQ("AssetBundle", root.Type());
    EXPECT_EQ(3, root.GetNode().m_Version);

    struct Case
    {
        const char* path;
        const char* type;
        int byteSize;
        bool aligned;
    };
    // A size of -1 marks a node of varying length, and a pair with a string key is one too.
    // AssetInfo has a fixed 20 bytes: two ints of 4 and a reference of 12. Only the one-byte flag
    // at the end is aligned itself.
    const Case cases[] = {
        {"m_Name", "string", -1, false},
        {"m_PreloadTable", "vector", -1, false},
        {"m_PreloadTable.Array.data", "PPtr<Object>", 12, false},
        {"m_Container", "map", -1, false},
        {"m_Container.Array.data", "pair", -1, false},
        {"m_Container.Array.data.first", "string", -1, false},
        {"m_Container.Array.data.second", "AssetInfo", 20, false},
        {"m_Container.Array.data.second.preloadIndex", "int", 4, false},
        {"m_Container.Array.data.second.preloadSize", "int", 4, false},
        {"m_Container.Array.data.second.asset", "PPtr<Object>", 12, false},
        {"m_MainAsset", "AssetInfo", 20, false},
        {"m_RuntimeCompatibility", "unsigned int", 4, false},
        {"m_AssetBundleName", "string", -1, false},
        {"m_Dependencies", "vector", -1, false},
        {"m_Dependencies.Array.data", "string", -1, false},
        {"m_IsStreamedSceneAssetBundle", "bool", 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const TypeTreeCursor node = root.FindChildByPath(c.path);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(c.type, node.Type());
        EXPECT_EQ(c.byteSize, node.GetNode().m_ByteSize);
        // Masked, so that other meta flags on the node do not disturb the comparison.
        EXPECT_EQ(c.aligned, (node.GetNode().m_MetaFlag & kMetaFlagAlignBytes) != 0);
    }
    // Strings align on their character array.
    for (const char* path : {"m_Name.Array", "m_Container.Array.data.first.Array",
                             "m_AssetBundleName.Array", "m_Dependencies.Array.data.Array"})
    {
        SCOPED_TRACE(path);
        EXPECT_NE(0u, root.FindChildByPath(path).GetNode().m_MetaFlag & kMetaFlagAlignBytes);
    }
    DestroyObjectNow(bundle);
}

TEST_F(AssetBundleObjectTest, OlderLayoutsReadWithCompatibilityZero)
{
    // Version 1: the trees of its three fields.
    TypeTree versionOne;
    {
        // Driven by hand, since GenerateTypeTree describes the current layout only. The locals
        // below lend their types, so they can stay empty. The inner scope ends the generator
        // before the tree is used.
        TypeTreeGenerator generator(versionOne, kTransferNoFlags);
        generator.TypeTreeAddNode("Base", "AssetBundle", nullptr, kMetaFlagNone);
        generator.SetVersion(1);
        std::string name;
        StoredBundleMap<StoredEntryVersion1> container;
        PPtr<Object> mainAsset;
        generator.Transfer(name, "m_Name");
        generator.Transfer(container, "m_Container");
        generator.Transfer(mainAsset, "m_MainAsset");
        generator.TypeTreeEndNode();
    }
    AssetBundle* one = NewBundle();
    // Stale rows go in although version 1 stores neither a preload table nor dependencies: the
    // reader has to clear what the file does not mention.
    FillWithStaleFields(*one);
    ReadConverting(*one, versionOne, ReadHexFixture("Fixtures/AssetBundleVersion1.hex"));
    EXPECT_STREQ("b", one->GetName());
    // Nothing in this layout stores the value, so the 0 comes from the reader and replaces the 1
    // of a new bundle.
    EXPECT_EQ(0u, one->m_RuntimeCompatibility);
    EXPECT_TRUE(one->m_PreloadTable.empty());
    EXPECT_TRUE(one->m_Dependencies.empty());
    const AssetBundle::Range entries = one->GetAllEntries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("a", entries.first[0].first);
    EXPECT_EQ(10, entries.first[0].second.asset.GetInstanceID());
    EXPECT_EQ("x", entries.first[1].first);
    EXPECT_EQ(9, entries.first[1].second.asset.GetInstanceID());
    for (const AssetBundleEntry& entry : entries)
    {
        // With no preload range stored, index and size both come out as 0, an empty range.
        EXPECT_EQ(0, entry.second.preloadIndex);
        EXPECT_EQ(0, entry.second.preloadSize);
    }
    EXPECT_EQ(0, one->m_MainAsset.preloadSize);
    EXPECT_EQ(11, one->m_MainAsset.asset.GetInstanceID());

    // Version 2: today's tree with the older version number.
    AssetBundle* current = NewBundle();
    TypeTree versionTwo;
    GenerateTypeTree(*current, versionTwo, kTransferNoFlags);
    // Only the number on the root changes and the fields stay the same, so what differs in the
    // result comes from the version.
    const_cast<TypeTreeNode&>(versionTwo.Root().GetNode()).m_Version = 2;
    AssetBundle* two = NewBundle();
    ReadConverting(*two, versionTwo, ReadHexFixture("Fixtures/AssetBundleVersion2.hex"));
    EXPECT_EQ(0u, two->m_RuntimeCompatibility) << "stored 1, never looked up";
    EXPECT_EQ("core", two->m_AssetBundleName.view());
    ASSERT_EQ(1u, two->GetAllEntries().size());
    // Unlike version 1, this layout carries preload ranges, and they are kept.
    EXPECT_EQ(1, two->GetAllEntries().first->second.preloadSize);
    EXPECT_EQ(11, two->m_MainAsset.asset.GetInstanceID());
    ASSERT_EQ(1u, two->m_PreloadTable.size());

    for (AssetBundle* bundle : {one, current, two})
        DestroyObjectNow(bundle);
}

TEST_F(AssetBundleObjectTest, PathRangesResolveFullPathsAndShortNames)
{
    AssetBundle* bundle = NewBundle();
    // In file order: a texture and its two sprites under one key.
    bundle->SetContainer({
        {"assets/prefabs/hero.prefab", {0, 0, PPtr<Object>(20)}},
        {"assets/a.png", {0, 0, PPtr<Object>(1)}},
        {"assets/y/b.png", {0, 0, PPtr<Object>(31)}},
        {"assets/a.png", {0, 0, PPtr<Object>(2)}},
        {"assets/x/b.png", {0, 0, PPtr<Object>(30)}},
        {"assets/textures/c.png", {0, 0, PPtr<Object>(40)}},
        {"assets/a.png", {0, 0, PPtr<Object>(3)}},
    });
    struct Case
    {
        const char* name;
        std::vector<InstanceID> assets;
    };
    // Assets under one path keep the order they were given in, 1, 2, 3, so sorting the container
    // must not reorder equal keys. The name b gives 30 although 31 was listed first:
    // assets/x/b.png sorts before assets/y/b.png, and a short name takes only the first path it
    // matches. A partial path like textures/c.png finds nothing; it takes the full path or the
    // bare file name. An extension has to match when given, so a.jpg fails.
    const Case cases[] = {
        {"a", {1, 2, 3}},
        {"a.PNG", {1, 2, 3}},
        {"A", {1, 2, 3}},
        {"assets/a.png", {1, 2, 3}},
        {"textures/c.png", {}},
        {"Assets/Textures/C.png", {40}},
        {"Assets\\Textures\\c.png", {40}},
        {"b", {30}},
        {"b.png", {30}},
        {"Hero", {20}},
        {"hero.prefab", {20}},
        {"Assets/Prefabs/Hero.prefab", {20}},
        {"a.jpg", {}},
        {"missing", {}},
        {"", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<InstanceID> found;
        // Collects the whole range, so a surplus entry or a wrong order fails as much as a missing
        // one.
        for (const AssetBundleEntry& entry : bundle->GetPathRange(c.name))
            found.push_back(entry.second.asset.GetInstanceID());
        EXPECT_EQ(c.assets, found);
    }
    DestroyObjectNow(bundle);
}

TEST_F(AssetBundleObjectTest, PreloadRangesOutsideTheTableAreRefused)
{
    AssetBundle* bundle = NewBundle();
    // Only the length counts here; the three references keep their default value.
    bundle->m_PreloadTable.resize(3);
    struct Case
    {
        AssetInfo info;
        bool accepted;
        std::size_t begin;
        std::size_t end;
    };
    // 3 + 0 is accepted as an empty range at the very end, while 2 + 2 would end at 4, past the
    // table's 3. In the last row the sum does not fit a 32-bit int, so a bound check that simply
    // added the two could wrap round and let it through.
    const Case cases[] = {
        {{0, 3, {}}, true, 0, 3},
        {{2, 1, {}}, true, 2, 3},
        {{3, 0, {}}, true, 3, 3},
        {{2, 2, {}}, false, 0, 0},
        {{-1, 1, {}}, false, 0, 0},
        {{1, -1, {}}, false, 0, 0},
        {{0x7fffffff, 0x7fffffff, {}}, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.info.preloadIndex << "+" << c.info.preloadSize);
        m_Log.Clear();
        // 99 is the result of no case, so an output left unwritten is noticed. A refusal has to
        // set both to 0.
        std::size_t begin = 99;
        std::size_t end = 99;
        EXPECT_EQ(c.accepted, bundle->GetPreloadRange(c.info, begin, end));
        EXPECT_EQ(c.begin, begin);
        EXPECT_EQ(c.end, end);
        // Exactly one message for a refused range and none for an accepted one; the log is cleared
        // before each case so that counts do not add up.
        EXPECT_EQ(c.accepted ? 0 : 1, m_Log.CountContaining("outside its preload table"));
    }
    DestroyObjectNow(bundle);
}
