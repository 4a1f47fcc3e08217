// The asset-bundle cache without a transfer: keys keep the URL and the
// version apart, a cached key makes the download yield once and finish
// without a request, Unload forgets the key (also of an entry without a
// bundle), and the coroutine's reset and dispose.
#include "Scripts/Game/Foundation/AssetBundleCache.h"

#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace KelvandorTests;
using Kelvandor::AssetBundleCache;
using Kelvandor::CachedBundleEntry;

class AssetBundleCacheTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        AssetBundleCache::entries->Clear();
    }
    // An entry as a finished download leaves it when its request had no bundle.
    static void CacheWithoutBundle(const char* url, std::int32_t version)
    {
        auto* entry = ScriptNew<CachedBundleEntry>(ScriptStringNew(url), version);
        AssetBundleCache::entries->Add(AssetBundleCache::KeyOf(ScriptStringNew(url), version),
                                       entry);
    }
};

TEST_F(AssetBundleCacheTest, UrlAndVersionThatRunTogetherAreTwoEntries)
{
    CacheWithoutBundle("a1", 2);
    EXPECT_FALSE(
        AssetBundleCache::entries->ContainsKey(AssetBundleCache::KeyOf(ORVIX_STR("a"), 12)));
    CacheWithoutBundle("a", 12);
    EXPECT_EQ(2, AssetBundleCache::entries->get_Count());
}

TEST_F(AssetBundleCacheTest, ACachedKeyYieldsOneEmptyStepWithoutARequest)
{
    CacheWithoutBundle("http://127.0.0.1:1/none", 3);
    System::Collections::IEnumerator* download =
        AssetBundleCache::Download(ORVIX_STR("http://127.0.0.1:1/none"), 3);
    auto* coroutine =
        static_cast<Kelvandor::BundleDownload*>(static_cast<System::Object*>(download));
    EXPECT_TRUE(download->MoveNext());
    EXPECT_EQ(nullptr, download->get_Current());
    EXPECT_EQ(nullptr, coroutine->request);
    EXPECT_FALSE(download->MoveNext());
    EXPECT_FALSE(download->MoveNext());
    EXPECT_EQ("System.NotSupportedException", RaisedClass([&] { download->Reset(); }));
}

TEST_F(AssetBundleCacheTest, UnloadForgetsTheKeyAlsoOfAnEntryWithoutABundle)
{
    CacheWithoutBundle("u", 1);
    AssetBundleCache::Unload(ORVIX_STR("u"), 1, true);
    EXPECT_EQ(0, AssetBundleCache::entries->get_Count());
    EXPECT_EQ(nullptr, AssetBundleCache::Get(ORVIX_STR("u"), 1));
    AssetBundleCache::Unload(ORVIX_STR("u"), 1, true); // not cached: nothing
}

TEST_F(AssetBundleCacheTest, DisposingBeforeTheFirstStepOnlyFinishesIt)
{
    System::Collections::IEnumerator* download = AssetBundleCache::Download(ORVIX_STR("u"), 1);
    static_cast<System::IDisposable*>(static_cast<System::Object*>(download))->Dispose();
    EXPECT_FALSE(download->MoveNext());
    EXPECT_EQ(0, AssetBundleCache::entries->get_Count());
}
} // namespace
