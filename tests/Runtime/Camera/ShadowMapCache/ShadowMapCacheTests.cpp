/*
 * Checks a cache that keeps one shadow map record per light ID: lookup, inserting the same light
 * twice, clearing through a release callback, and destruction. Records carry fake texture
 * pointers, and the callback logs what it receives in a file-wide vector. That vector outlives
 * each test, so a test that checks it empties it first.
 */
#include "Runtime/Camera/ShadowMapCache/ShadowMapCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
std::vector<RenderTexture*> s_Released;

void RecordRelease(RenderTexture* texture)
{
    s_Released.push_back(texture);
}

// Stand-ins for pool textures: only their addresses are used.
RenderTexture* FakeTexture(int index)
{
    // Static storage gives each index one fixed address, so two calls with the same index compare
    // equal. The index must be 0 to 3.
    static std::uint64_t storage[4];
    return reinterpret_cast<RenderTexture*>(&storage[index]);
}

CachedShadowMap Record(RenderTexture* texture, int cascades)
{
    CachedShadowMap record;
    record.shadowMap = texture;
    record.shadowMatrices[0].SetTranslate(Vector3f(1, 2, 3));
    record.splitSpheres[3] = Vector4f(4, 5, 6, 7);
    record.cascadeCount = cascades;
    return record;
}
} // namespace

TEST(ShadowMapCache, FindsTheFirstRecordOfEachLight)
{
    ShadowMapCache cache;
    EXPECT_EQ(cache.Find(10), nullptr);
    cache.Insert(Record(FakeTexture(0), 1), 10);
    cache.Insert(Record(FakeTexture(1), 4), 10); // discarded: light 10 has one
    cache.Insert(Record(FakeTexture(2), 2), -3);
    EXPECT_EQ(cache.GetCount(), 2u);

    const CachedShadowMap* found = cache.Find(10);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->shadowMap, FakeTexture(0));
    EXPECT_EQ(found->cascadeCount, 1);
    // SetTranslate(1, 2, 3) puts y in row 1, column 3, hence 2.
    EXPECT_EQ(found->shadowMatrices[0].Get(1, 3), 2.0f);
    EXPECT_EQ(found->splitSpheres[3], Vector4f(4, 5, 6, 7));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(found) % 16, 0u);
    ASSERT_NE(cache.Find(-3), nullptr);
    EXPECT_EQ(cache.Find(-3)->shadowMap, FakeTexture(2));
    EXPECT_EQ(cache.Find(0), nullptr);
    cache.Clear(RecordRelease);
}

TEST(ShadowMapCache, ClearReleasesEachTextureOnceAndEmpties)
{
    s_Released.clear();
    ShadowMapCache cache;
    cache.Clear(RecordRelease);
    EXPECT_TRUE(s_Released.empty());

    cache.Insert(Record(FakeTexture(0), 1), 1);
    cache.Insert(Record(FakeTexture(0), 1), 1);
    cache.Insert(Record(nullptr, 1), 2); // a light without a texture
    cache.Insert(Record(FakeTexture(1), 1), 3);
    cache.Clear(RecordRelease);
    // Four inserts give two releases, in insertion order: the second record of light 1 was
    // discarded, and the null texture of light 2 is not passed to the callback.
    EXPECT_EQ(s_Released, (std::vector<RenderTexture*>{FakeTexture(0), FakeTexture(1)}));
    EXPECT_TRUE(cache.IsEmpty());
    EXPECT_EQ(cache.Find(1), nullptr);

    cache.Clear(RecordRelease);
    EXPECT_EQ(s_Released.size(), 2u);
}

TEST(ShadowMapCache, DestroyFreesWithoutReleasing)
{
    s_Released.clear();
    ShadowMapCache* cache = ShadowMapCache::Create(kMemShadow);
    ASSERT_NE(cache, nullptr);
    cache->Insert(Record(FakeTexture(3), 1), 7);
    // Destroy takes no callback, so the log stays empty; null is accepted.
    ShadowMapCache::Destroy(cache);
    ShadowMapCache::Destroy(nullptr);
    EXPECT_TRUE(s_Released.empty());
}
