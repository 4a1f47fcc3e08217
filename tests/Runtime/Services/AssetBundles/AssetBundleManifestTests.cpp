// The bundle manifest: its byte form in every reader against hand-written
// bytes, its type tree, and its four queries over names, variants, hashes
// and the dependency closure.
#include "Runtime/Services/AssetBundles/AssetBundleManifest.h"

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
// Fills manifests from fixture bytes or directly through their name and info records, then puts
// the public queries to them. The test class owns each manifest until TearDown, so tests only pass
// raw pointers around. The expected answers for the fixture are kept in one function, which the
// plain, swapped and converting reads must all satisfy. The plain read has to come first, because
// the type tree the other two need is generated from its manifest.
typedef std::vector<std::string> Names;

class AssetBundleManifestTest : public SceneLoadTest
{
protected:
    void TearDown() override
    {
        for (AssetBundleManifest* manifest : m_Manifests)
            DestroyObjectNow(manifest);
        SceneLoadTest::TearDown();
    }

    // Files the pointer for TearDown, so a test must not destroy the manifest itself or it would
    // be destroyed twice.
    AssetBundleManifest* NewManifest()
    {
        m_Manifests.push_back(static_cast<AssetBundleManifest*>(Object::CreateByClassID(
            AssetBundleManifest::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault)));
        return m_Manifests.back();
    }

    // Names by index 0, 1, ...; dependencies by index.
    AssetBundleManifest* ManifestOf(const Names& names,
                                    const std::vector<std::vector<std::int32_t>>& dependencies)
    {
        AssetBundleManifest* manifest = NewManifest();
        for (std::size_t i = 0; i < names.size(); ++i)
        {
            AssetBundleNameRecord name;
            name.first = static_cast<std::int32_t>(i);
            name.second.Create(names[i].c_str(), kMemString);
            // Keys rise with i, so the entries end up in index order without a sort.
            manifest->AssetBundleNames.entries.push_back(name);
        }
        // Infos are counted apart from names: an empty dependencies list gives a manifest with
        // names and no info records.
        for (std::size_t i = 0; i < dependencies.size(); ++i)
        {
            AssetBundleInfoRecord info;
            info.first = static_cast<std::int32_t>(i);
            info.second.AssetBundleDependencies = dependencies[i];
            manifest->AssetBundleInfos.entries.push_back(info);
        }
        return manifest;
    }

    std::vector<AssetBundleManifest*> m_Manifests;
};

// Consecutive bytes from first: 0x20 gives 0x20, 0x21 and so on to 0x2f, so a byte out of place
// shows in the comparison.
Hash128 HashFrom(std::uint8_t first)
{
    Hash128 hash;
    for (int i = 0; i < 16; ++i)
        hash.bytes[i] = static_cast<std::uint8_t>(first + i);
    return hash;
}

void ExpectFixtureQueries(const AssetBundleManifest& manifest)
{
    EXPECT_STREQ("m", manifest.GetName());
    EXPECT_EQ((Names{"alpha", "dir/b", "zeta"}), manifest.GetAllAssetBundles());
    EXPECT_EQ((Names{"dir/b"}), manifest.GetAllAssetBundlesWithVariant());
    // Asked for as ZETA and Dir\B but listed as zeta and dir/b: neither case nor slash direction
    // may matter.
    EXPECT_EQ(HashFrom(0x00), manifest.GetAssetBundleHash("ZETA"));
    EXPECT_EQ(HashFrom(0x20), manifest.GetAssetBundleHash("Dir\\B"));
    // Closures nest: zeta reaches alpha, alpha reaches dir/b, and dir/b needs nothing. None of the
    // three lies on a cycle, so none lists itself.
    EXPECT_EQ((Names{"alpha", "dir/b"}), manifest.GetAllDependencies("zeta"));
    EXPECT_EQ((Names{"dir/b"}), manifest.GetAllDependencies("alpha"));
    EXPECT_EQ(Names{}, manifest.GetAllDependencies("dir/b"));
}
} // namespace

TEST_F(AssetBundleManifestTest, MatchesItsHandWrittenBytesInEveryReader)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/AssetBundleManifest.hex");
    AssetBundleManifest* plain = NewManifest();
    EXPECT_EQ(61, plain->GetHideFlags());
    ASSERT_TRUE(ReadPlain(*plain, fixture));
    ExpectFixtureQueries(*plain);
    // Writing back must give the fixture byte for byte, which holds reader and writer to one
    // layout.
    EXPECT_EQ(fixture, Written(*plain));

    TypeTree tree;
    GenerateTypeTree(*plain, tree, kTransferNoFlags);
    // Containers keep their elements under Array.data, so a map's key is at Array.data.first.
    const std::pair<const char*, const char*> nodes[] = {
        {"AssetBundleNames", "map"},
        {"AssetBundleNames.Array.data", "pair"},
        {"AssetBundleNames.Array.data.first", "int"},
        {"AssetBundleNames.Array.data.second", "string"},
        {"AssetBundlesWithVariant", "set"},
        {"AssetBundlesWithVariant.Array.data", "int"},
        {"AssetBundleInfos.Array.data.second", "AssetBundleInfo"},
        {"AssetBundleInfos.Array.data.second.AssetBundleHash", "Hash128"},
        {"AssetBundleInfos.Array.data.second.AssetBundleDependencies", "set"},
    };
    for (const auto& [path, type] : nodes)
    {
        const TypeTreeCursor node = tree.Root().FindChildByPath(path);
        ASSERT_FALSE(node.IsNull()) << path;
        EXPECT_STREQ(type, node.Type()) << path;
    }
    EXPECT_EQ(16, tree.Root()
                      .FindChildByPath("AssetBundleInfos.Array.data.second.AssetBundleHash")
                      .GetNode()
                      .m_ByteSize);

    // A new manifest for each reader, so no answer can be left over from an earlier read.
    AssetBundleManifest* swapped = NewManifest();
    ASSERT_TRUE(ReadSwapped(*swapped, SwappedCopy(tree, fixture)));
    ExpectFixtureQueries(*swapped);
    AssetBundleManifest* converted = NewManifest();
    ReadConverting(*converted, tree, fixture);
    ExpectFixtureQueries(*converted);
}

TEST_F(AssetBundleManifestTest, UnknownNamesGiveAZeroHashWithAWarningAndNoDependencies)
{
    // The inner braces are one empty list: core has an info record without dependencies.
    AssetBundleManifest* manifest = ManifestOf({"core"}, {{}});
    m_Log.Clear();
    // The warning quotes the name as the caller wrote it, with its capitals and backslash.
    EXPECT_EQ(Hash128(), manifest->GetAssetBundleHash("Missing\\Name"));
    EXPECT_EQ(1, m_Log.CountContaining(
                     "AssetBundle with name \"Missing\\Name\" doesn't exist in the AssetBundleManifest."));
    m_Log.Clear();
    // Only the hash query warns. This one stays silent, so the log must hold no message at all.
    EXPECT_EQ(Names{}, manifest->GetAllDependencies("missing"));
    EXPECT_EQ(0, static_cast<int>(SceneLogCapture::Messages().size()));
    // A prefix is no match and gives -1, while a difference in case alone still finds index 0.
    EXPECT_EQ(-1, manifest->FindBundleIndex("cor"));
    EXPECT_EQ(0, manifest->FindBundleIndex("CORE"));
}

TEST_F(AssetBundleManifestTest, ClosuresEndOnCyclesAndLongChainsAndNamesSortByBytes)
{
    // A cycle leads back to the bundle itself.
    AssetBundleManifest* cycle = ManifestOf({"a", "b"}, {{1}, {0}});
    // a leads to b and b back to a, so a is in its own closure and the walk has to stop there.
    EXPECT_EQ((Names{"a", "b"}), cycle->GetAllDependencies("a"));

    // Byte order: upper case before lower case.
    AssetBundleManifest* mixed = ManifestOf({"alpha", "Zeta", "beta"}, {});
    // Z is 0x5A and a is 0x61, so Zeta comes first; an order blind to case would put it last.
    EXPECT_EQ((Names{"Zeta", "alpha", "beta"}), mixed->GetAllAssetBundles());

    // A chain far deeper than a stack would take.
    const int length = 200000;
    Names names;
    std::vector<std::vector<std::int32_t>> dependencies;
    // Bundle i depends on i + 1 alone and the last on nothing, so n0 reaches all the others.
    for (int i = 0; i < length; ++i)
    {
        names.push_back("n" + std::to_string(i));
        dependencies.push_back(i + 1 < length ? std::vector<std::int32_t>{i + 1}
                                              : std::vector<std::int32_t>{});
    }
    AssetBundleManifest* chain = ManifestOf(names, dependencies);
    EXPECT_EQ(static_cast<std::size_t>(length - 1), chain->GetAllDependencies("n0").size());
}
