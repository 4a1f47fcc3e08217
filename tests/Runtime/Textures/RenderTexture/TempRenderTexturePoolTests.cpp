/*
 * Exercises the pool of temporary render textures through its whole cycle: a request either finds
 * a matching free texture or creates one, a release makes it free again, and ageing passes destroy
 * what stays free too long. The fixture builds the pool on top of the render texture fixture,
 * whose camera and recording device the tests adjust to steer sizes, formats and colour space.
 * Reuse is proved by comparing pointers, destruction by looking up instance IDs.
 */
#include "RenderTextureTestSupport.h"

#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"

namespace
{
class TempRenderTexturePoolTest : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        // The pool is created after the base fixture is up and destroyed before it goes down, so
        // its textures live entirely inside the base fixture's lifetime.
        RenderTextureTest::SetUp();
        TempRenderTexturePool::Create();
        m_Pool = GetTempRenderTexturePool();
    }
    void TearDown() override
    {
        // Textures still in use when a test ends are destroyed here as well, so tests need not
        // release what they acquire.
        m_Pool->ReleaseAll();
        TempRenderTexturePool::Destroy();
        RenderTextureTest::TearDown();
    }

    RenderTexture* Acquire(int width, int height, std::uint32_t flags = 0,
                           RenderTextureReadWrite readWrite = kRTReadWriteDefault,
                           int antiAliasing = 1)
    {
        return m_Pool->Acquire(width, height, kDepthFormatNone, kRTFormatDefault, flags, readWrite,
                               antiAliasing);
    }
    // Looks the object up by ID instead of through its pointer, which would dangle once the pool
    // has destroyed the texture.
    bool IsAlive(InstanceID instanceID) const
    {
        return FindObjectInInstanceIDMap(instanceID) != nullptr;
    }

    TempRenderTexturePool* m_Pool = nullptr;
};
} // namespace

TEST_F(TempRenderTexturePoolTest, CameraRelativeSizesComeFromTheCurrentCamera)
{
    m_Cameras.hasCamera = true;
    m_Cameras.viewport = {0, 0, 1136, 640};
    m_Device.defaultRTFormat = kRTFormatColor565;
    RenderTexture* full = Acquire(-1, -1);
    ASSERT_NE(full, nullptr);
    EXPECT_STREQ(full->GetName(), "TempBuffer 1 1136x640");
    EXPECT_EQ(full->GetColorFormat(), kRTFormatColor565);
    EXPECT_EQ(full->GetHideFlags(), 61);
    EXPECT_TRUE(full->IsCreated());
    // Negative sizes divide the viewport: -1 gives 1136x640 and -2 gives 1136 / 2 = 568 by 640 / 2
    // = 320.
    RenderTexture* half = Acquire(-2, -2);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->GetWidth(), 568);
    EXPECT_EQ(half->GetHeight(), 320);
    EXPECT_STREQ(half->GetName(), "TempBuffer 2 568x320");
    // A zero height makes the whole request camera-relative, so the width of 100 is dropped and
    // both sizes come from the viewport.
    RenderTexture* mixed = Acquire(100, 0);
    ASSERT_NE(mixed, nullptr);
    EXPECT_EQ(mixed->GetWidth(), 1136);
    EXPECT_EQ(mixed->GetHeight(), 640);
}

TEST_F(TempRenderTexturePoolTest, InvalidRequestsGiveNullWithoutAMessage)
{
    LogTypeCapture log;
    // The three requests fail for different reasons: 3 samples, a cube whose faces are not square,
    // and square cube faces of 48, which is not a power of two.
    EXPECT_EQ(Acquire(64, 64, 0, kRTReadWriteDefault, 3), nullptr);
    EXPECT_EQ(Acquire(64, 32, kTempRTCube), nullptr);
    EXPECT_EQ(Acquire(48, 48, kTempRTCube), nullptr);
    // Camera-relative without a camera, and for a cube even with one.
    EXPECT_EQ(Acquire(-1, -1), nullptr);
    m_Cameras.hasCamera = true;
    m_Cameras.viewport = {0, 0, 64, 64};
    EXPECT_EQ(Acquire(-1, -1, kTempRTCube), nullptr);
    EXPECT_TRUE(log.Messages().empty());
    // Refused requests must not count as created textures.
    EXPECT_EQ(m_Pool->GetCreatedCount(), 0);
    RenderTexture* cube = Acquire(64, 64, kTempRTCube);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetDimension(), 4);
}

TEST_F(TempRenderTexturePoolTest, AReleasedTextureIsReusedWithItsSettingsReset)
{
    RenderTexture* texture = Acquire(64, 64);
    const InstanceID id = texture->GetInstanceID();
    const std::size_t surfaces = m_Device.createdSurfaces.size();
    // These values differ from the 1, 1 and 0 expected after reuse, so a missing reset would show.
    texture->SetFilterMode(0);
    texture->SetWrapMode(0);
    texture->SetAnisoLevel(4);
    m_Pool->Release(texture);
    EXPECT_EQ(m_Pool->GetFreeCount(), 1u);
    m_Pool->AgeFreeTextures(15);
    RenderTexture* again = Acquire(64, 64);
    EXPECT_EQ(again, texture);
    EXPECT_EQ(again->GetInstanceID(), id);
    EXPECT_EQ(again->GetFilterMode(), 1);
    EXPECT_EQ(again->GetWrapMode(), 1);
    EXPECT_EQ(again->GetAnisoLevel(), 0);
    // An unchanged surface count shows that reuse kept the existing surfaces instead of rebuilding
    // them.
    EXPECT_EQ(m_Device.createdSurfaces.size(), surfaces);
    EXPECT_EQ(m_Pool->GetFreeCount(), 0u);
    EXPECT_EQ(m_Pool->GetCreatedCount(), 1);
}

TEST_F(TempRenderTexturePoolTest, TheOldestMatchingReleaseIsReusedFirst)
{
    RenderTexture* first = Acquire(32, 32);
    RenderTexture* second = Acquire(32, 32);
    RenderTexture* other = Acquire(16, 16);
    // The 16x16 texture is the oldest free one, yet the 32x32 requests must pass over it, so age
    // decides only among textures that match.
    m_Pool->Release(other);
    m_Pool->Release(first);
    m_Pool->Release(second);
    EXPECT_EQ(Acquire(32, 32), first);
    EXPECT_EQ(Acquire(32, 32), second);
    EXPECT_EQ(Acquire(16, 16), other);
}

TEST_F(TempRenderTexturePoolTest, TheDepthSurfaceOptionMustMatchOnReuse)
{
    RenderTexture* plain = Acquire(32, 32);
    m_Pool->Release(plain);
    RenderTexture* withOption = Acquire(32, 32, kTempRTDepthSurfaceOption);
    EXPECT_NE(withOption, plain);
    EXPECT_TRUE(withOption->GetDepthSurfaceFlag());
    m_Pool->Release(withOption);
    // Both textures are free now and differ only in the option, so the two requests must sort them
    // out by it.
    EXPECT_EQ(Acquire(32, 32), plain);
    EXPECT_EQ(Acquire(32, 32, kTempRTDepthSurfaceOption), withOption);
}

TEST_F(TempRenderTexturePoolTest, FreeTexturesAreDestroyedOnTheSixteenthAgeingPass)
{
    RenderTexture* texture = Acquire(32, 32);
    const InstanceID id = texture->GetInstanceID();
    m_Pool->Release(texture);
    for (int pass = 1; pass <= 15; ++pass)
    {
        // A free texture survives as many passes as the limit given: with 15 it dies on the
        // sixteenth, with 0 on the first.
        m_Pool->AgeFreeTextures(15);
        ASSERT_TRUE(IsAlive(id)) << pass;
    }
    m_Pool->AgeFreeTextures(15);
    EXPECT_FALSE(IsAlive(id));
    EXPECT_EQ(m_Pool->GetFreeCount(), 0u);

    // After a scene load every free texture goes at once; textures in use stay.
    RenderTexture* inUse = Acquire(8, 8);
    RenderTexture* freeOne = Acquire(8, 8);
    const InstanceID freeID = freeOne->GetInstanceID();
    m_Pool->Release(freeOne);
    m_Pool->AgeFreeTextures(0);
    EXPECT_FALSE(IsAlive(freeID));
    EXPECT_TRUE(IsAlive(inUse->GetInstanceID()));
}

TEST_F(TempRenderTexturePoolTest, ReleasingWhatThePoolDidNotHandOutIsReported)
{
    // Null is released before the capture starts, so the two messages counted below belong to the
    // other two calls.
    m_Pool->Release(nullptr);
    RenderTexture* own = Make(16, 16);
    RenderTexture* pooled = Acquire(16, 16);
    m_Pool->Release(pooled);
    LogTypeCapture log;
    m_Pool->Release(own);
    // A second release is reported like a foreign texture, and the free count of 1 shows that it
    // was not listed twice.
    m_Pool->Release(pooled);
    const std::string message =
        "Attempting to release RenderTexture that were not gotten as a temp buffer";
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{message, message}));
    EXPECT_EQ(m_Pool->GetFreeCount(), 1u);
}

TEST_F(TempRenderTexturePoolTest, ScriptRequestsCreateLazilyAndDiscardOnReuse)
{
    RenderTexture* texture = Acquire(32, 32, kTempRTFromScript);
    EXPECT_FALSE(texture->IsCreated());
    ASSERT_TRUE(texture->Create());
    m_Pool->Release(texture);
    RenderTexture* again = Acquire(32, 32, kTempRTFromScript);
    ASSERT_EQ(again, texture);
    EXPECT_TRUE(again->IsCreatedFromScript());
    EXPECT_EQ(m_Device.CallsNamed("discard").size(), 2u);
    m_Pool->Release(again);
    // The only free texture carried the script mark, so a request without the flag must not pass
    // that mark on.
    EXPECT_FALSE(Acquire(32, 32)->IsCreatedFromScript());
}

TEST_F(TempRenderTexturePoolTest, SRGBRequestsInGammaSpaceNeverMatchAFreeTexture)
{
    // In gamma space the texture stores no sRGB although the request asks for it. Matching the
    // request's true against the stored false fails, so a second texture is made.
    RenderTexture* first = Acquire(32, 32, 0, kRTReadWriteSRGB);
    EXPECT_FALSE(first->GetSRGB());
    m_Pool->Release(first);
    RenderTexture* second = Acquire(32, 32, 0, kRTReadWriteSRGB);
    EXPECT_NE(second, first);

    // In linear space the same request stores sRGB and is reused.
    s_ColorSpace = 1;
    // The default read-write mode resolves to sRGB in linear space, which is why the explicit sRGB
    // request below can take this texture.
    RenderTexture* linear = Acquire(32, 32);
    EXPECT_TRUE(linear->GetSRGB());
    m_Pool->Release(linear);
    EXPECT_EQ(Acquire(32, 32, 0, kRTReadWriteSRGB), linear);
}

TEST_F(TempRenderTexturePoolTest, ReleaseAllDestroysTexturesInUseAndFree)
{
    RenderTexture* inUse = Acquire(8, 8);
    RenderTexture* freeOne = Acquire(16, 16);
    // IDs are copied out first because both pointers are dead after ReleaseAll.
    const InstanceID ids[2] = {inUse->GetInstanceID(), freeOne->GetInstanceID()};
    m_Pool->Release(freeOne);
    m_Pool->ReleaseAll();
    EXPECT_FALSE(IsAlive(ids[0]));
    EXPECT_FALSE(IsAlive(ids[1]));
    EXPECT_EQ(m_Pool->GetFreeCount(), 0u);
    EXPECT_EQ(m_Pool->GetInUseCount(), 0u);
    EXPECT_EQ(m_Device.GetRenderTextureMemory(), 0);
}
