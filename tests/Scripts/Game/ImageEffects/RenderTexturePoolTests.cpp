// The post effect's texture pool: which free texture a request gets, what a
// release and a reset do, and that only exact matches are reused.
#include "Scripts/Game/ImageEffects/PostEffect/RenderTexturePool.h"

#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "tests/Scripts/Game/ImageEffects/PostEffectTestSupport.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectWorld.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace EffectTests;
namespace Effects = Kelvandor::ImageEffects;
using Format = OrvixEngine::RenderTextureFormat;

namespace
{
// Drives the pool through acquire, release, replace, reset and destroy, and checks the result in
// its two lists, its log output and the native textures. Each test starts with a new pool made on
// top of EffectWorld, so the counts begin at nothing. A texture stays in allTextures from the
// acquire that makes it until DestroyAll, and is in freeTextures as well while nobody uses it.
// Tests that acquire textures first assert that there is a graphics device.
class RenderTexturePool : public EffectWorld
{
protected:
    void SetUp() override
    {
        EffectWorld::SetUp();
        m_Pool = ScriptNew<Effects::RenderTexturePool>();
    }
    void TearDown() override
    {
        // The textures go first, while the world that the pool was made in still stands.
        DestroyPoolTextures(m_Pool);
        EffectWorld::TearDown();
    }

    int FreeCount() const
    {
        // The list may not exist yet, and a missing list counts as empty, so a count can be asked
        // before anything was released.
        return m_Pool->freeTextures == nullptr ? 0 : m_Pool->freeTextures->get_Count();
    }
    int AllCount() const
    {
        return m_Pool->allTextures == nullptr ? 0 : m_Pool->allTextures->get_Count();
    }

    bool Has(const std::string& text) const
    {
        return m_Console.Text().find(text) != std::string::npos;
    }

    Effects::RenderTexturePool* m_Pool = nullptr;
};

::RenderTexture* Native(OrvixEngine::RenderTexture* texture)
{
    // Two classes share the name RenderTexture: the leading :: picks the engine's own object,
    // which the script wrapper reaches through its cached pointer.
    return static_cast<::RenderTexture*>(ScriptNullCheck(texture)->GetCachedPtr());
}
} // namespace

TEST_F(RenderTexturePool, TheLaterOfTwoMatchingFreeTexturesIsHandedOutWithItsContentsDiscarded)
{
    ASSERT_TRUE(HasDevice());
    OrvixEngine::RenderTexture* first = m_Pool->AcquireTexture(32, 16, 0, Format::ARGB32);
    OrvixEngine::RenderTexture* second = m_Pool->AcquireTexture(32, 16, 0, Format::ARGB32);
    ASSERT_NE(first, second);
    EXPECT_TRUE(Native(first)->IsCreated()) << "made on the device at once";
    EXPECT_EQ(FreeCount(), 0);
    // The order of these two releases decides the test: second goes into the free list after
    // first, so it is the one expected back.
    m_Pool->ReleaseTexture(first);
    m_Pool->ReleaseTexture(second);
    RenderSurfaceBase* surface = Native(second)->GetColorSurface();
    ASSERT_NE(surface, nullptr);
    // A load action no discard writes, so the test sees the discard.
    constexpr std::uint8_t kUntouched = 7;
    // Written after the release and before the acquire, so a changed value can only come from
    // handing the texture out again.
    surface->loadAction = kUntouched;
    EXPECT_EQ(m_Pool->AcquireTexture(32, 16, 0, Format::ARGB32), second);
    EXPECT_NE(surface->loadAction, kUntouched) << "its contents were discarded";
    EXPECT_EQ(FreeCount(), 1);
    m_Pool->ReleaseTexture(second);
    EXPECT_EQ(m_Pool->AcquireTexture(32, 16, 0, Format::ARGB32), second)
        << "acquire, release, acquire gives the same texture";
    // Four acquires so far have made just two textures.
    EXPECT_EQ(AllCount(), 2);
}

TEST_F(RenderTexturePool, ReleasesAreCountedOnceAndReleaseAllFreesEveryTexture)
{
    ASSERT_TRUE(HasDevice());
    OrvixEngine::RenderTexture* a = m_Pool->AcquireTexture(8, 8, 0, Format::ARGB32);
    OrvixEngine::RenderTexture* b = m_Pool->AcquireTexture(4, 4, 0, Format::ARGB32);
    OrvixEngine::RenderTexture* c = m_Pool->AcquireTexture(2, 2, 16, Format::ARGB32);
    m_Pool->ReleaseTexture(a);
    m_Pool->ReleaseTexture(a);
    EXPECT_EQ(FreeCount(), 1) << "a second release is ignored";
    m_Pool->ReleaseTexture(nullptr);
    EXPECT_EQ(FreeCount(), 1) << "a missing texture is ignored";

    // ReplaceTexture gives the current one back and stores the new one.
    OrvixEngine::RenderTexture* current = b;
    m_Pool->ReplaceTexture(current, current);
    EXPECT_EQ(FreeCount(), 1) << "the same texture: nothing happens";
    // The first argument is taken by reference: current changes from b to c, and b joins a in the
    // free list while c stays in use.
    m_Pool->ReplaceTexture(current, c);
    EXPECT_EQ(current, c);
    EXPECT_TRUE(m_Pool->freeTextures->Contains(b));

    m_Pool->ReleaseAll();
    // a and b were free already, so a total of 3 shows that ReleaseAll added c without listing the
    // other two twice.
    EXPECT_EQ(FreeCount(), 3);
    for (OrvixEngine::RenderTexture* t : {a, b, c})
        EXPECT_TRUE(m_Pool->freeTextures->Contains(t));
    m_Pool->LogUsage(ORVIX_STR("frame "));
    EXPECT_TRUE(Has("frame in use 0 of 3")) << m_Console.Text();
    m_Pool->LogContents();
    EXPECT_TRUE(Has("Render-texture pool: 3 textures\n8 x 8, depth 0, ARGB32")) << m_Console.Text();
}

TEST_F(RenderTexturePool, OnlyAnExactMatchIsReusedAndDestroyAllForgetsEveryTexture)
{
    ASSERT_TRUE(HasDevice());
    OrvixEngine::RenderTexture* base = m_Pool->AcquireTexture(16, 16, 0, Format::ARGB32);
    m_Pool->ReleaseTexture(base);
    // Each row differs from the free 16 x 16 texture in one property: depth, format, height, then
    // width. One mismatch is enough to rule out reuse.
    const struct
    {
        int width, height, depth;
        Format format;
    } others[] = {{16, 16, 16, Format::ARGB32},
                  {16, 16, 0, Format::ARGBHalf},
                  {16, 8, 0, Format::ARGB32},
                  {8, 16, 0, Format::ARGB32}};
    for (const auto& o : others)
    {
        OrvixEngine::RenderTexture* t =
            m_Pool->AcquireTexture(o.width, o.height, o.depth, o.format);
        EXPECT_NE(t, base) << o.width << "x" << o.height << " depth " << o.depth;
        EXPECT_EQ(t->get_width(), o.width);
        EXPECT_EQ(t->get_height(), o.height);
        EXPECT_EQ(t->get_depth(), o.depth);
        EXPECT_EQ(t->get_format(), o.format);
    }
    EXPECT_EQ(FreeCount(), 1) << "the first texture stayed free";

    m_Pool->DestroyAll();
    EXPECT_EQ(AllCount(), 0);
    EXPECT_EQ(FreeCount(), 0);
    // The native object can still be asked after DestroyAll, which is how the test sees that its
    // surfaces are gone.
    EXPECT_FALSE(Native(base)->IsCreated()) << "its graphics memory is freed";
    OrvixEngine::RenderTexture* fresh = m_Pool->AcquireTexture(16, 16, 0, Format::ARGB32);
    EXPECT_NE(fresh, base);
    EXPECT_EQ(AllCount(), 1);
}

TEST_F(RenderTexturePool, DestroyedTexturesInTheFreeListAreSkipped)
{
    ASSERT_TRUE(HasDevice());
    OrvixEngine::RenderTexture* a = m_Pool->AcquireTexture(8, 8, 0, Format::ARGB32);
    m_Pool->ReleaseTexture(a);
    // Destroyed behind the pool's back: the free list still holds the entry, and its size and
    // format would match the next request.
    OrvixEngine::Object::DestroyImmediate(a);
    OrvixEngine::RenderTexture* b = m_Pool->AcquireTexture(8, 8, 0, Format::ARGB32);
    EXPECT_NE(b, a);
    EXPECT_TRUE(OrvixEngine::Object::op_Implicit(b));
    m_Pool->LogContents();
    // The dead entry is passed over by the acquire but stays listed, so the log has to cope with
    // it.
    EXPECT_TRUE(Has("(missing)")) << m_Console.Text();
}

TEST_F(RenderTexturePool, TheSharedInstanceIsMadeOnce)
{
    Effects::RenderTexturePool* shared = Effects::RenderTexturePool::get_Instance();
    EXPECT_NE(shared, nullptr);
    EXPECT_EQ(Effects::RenderTexturePool::get_Instance(), shared);
}
