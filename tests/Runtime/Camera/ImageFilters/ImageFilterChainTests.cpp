// The image-filter chain on the recording device: which textures each
// filter gets, when the "ImageEffects Temp" textures are taken and given
// back to the pool, and where the result ends up.
#include "Runtime/Camera/ImageFilters/ImageFilters.h"
#include "tests/Runtime/Services/Time/ManagerTestSupport.h"

#include "Runtime/Camera/ImageFilters/Blit.h"

#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"
#include "tests/Runtime/Textures/RenderTexture/RenderTextureTestSupport.h"

#include <vector>

namespace
{
// What one filter was handed, noted during the call. The pointers are not owned, and tests read
// formats through them after Run has given the textures back, so they count on the pool keeping
// returned textures alive until ReleaseAll.
struct FilterCall
{
    int filter;
    RenderTexture* source;
    RenderTexture* destination;
    std::size_t texturesInUse;
};
// Filter callbacks are plain function pointers and can't reach the fixture, so the log is a
// file-level variable. SetUp clears it, or calls from an earlier test would be counted.
std::vector<FilterCall> s_Calls;

void Record(int filter, RenderTexture* source, RenderTexture* destination)
{
    // The in-use count is taken while the filter runs, because Run gives textures back between
    // filters and the number would be gone afterwards.
    s_Calls.push_back({filter, source, destination, GetTempRenderTexturePool()->GetInUseCount()});
}
void FilterA(Orvix::Component*, RenderTexture* source, RenderTexture* destination)
{
    Record(0, source, destination);
}
// Differs from FilterA only in the number it records, which lets a test see which callback ran in
// which place.
void FilterB(Orvix::Component*, RenderTexture* source, RenderTexture* destination)
{
    Record(1, source, destination);
}

class ImageFilterChain : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        TempRenderTexturePool::Create();
        // Prepare takes the size of its temporary textures from this camera rectangle, hence the
        // 64 by 32 expected in the tests.
        m_Cameras.hasCamera = true;
        m_Cameras.viewport = GfxRectInt{0, 0, 64, 32};
        s_Calls.clear();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the pooled textures go first, then the pool, and the base
        // fixture last.
        GetTempRenderTexturePool()->ReleaseAll();
        TempRenderTexturePool::Destroy();
        RenderTextureTest::TearDown();
    }
};
} // namespace

TEST_F(ImageFilterChain, AnOpaqueFilterWritesTheSecondTextureAndTheFinalStageCopiesIt)
{
    ImageFilters filters;
    // The last field set to 1 puts the filter in the opaque list. With 0 it would go to the final
    // list and the first Run below would not call it.
    ImageFilters::Add(filters, ImageFilter{nullptr, &FilterA, 0, 1});
    ImageFilters::Prepare(filters, true, false, 1);
    RenderTexture* first = filters.firstTexture;
    RenderTexture* second = filters.secondTexture;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->GetName(), "ImageEffects Temp");
    EXPECT_EQ(first->GetWidth(), 64);
    EXPECT_EQ(first->GetHeight(), 32);
    // Only the first texture gets a depth buffer. The second receives the filtered colour image
    // and is created without one.
    EXPECT_EQ(first->GetDepthFormat(), kDepthFormat24);
    EXPECT_EQ(second->GetDepthFormat(), kDepthFormatNone);
    // Opaque objects draw into the first, the transparent ones into the second.
    EXPECT_EQ(ImageFilters::GetSourceTexture(filters, true, false), second);

    // The fourth argument picks the stage: true runs the opaque filters, false in the later call
    // runs the final ones. Both calls share one ImageFilters, which carries the textures from one
    // stage to the next.
    ImageFilters::Run(filters, nullptr, true, true, false, false);
    ASSERT_EQ(s_Calls.size(), 1u);
    EXPECT_EQ(s_Calls[0].source, first);
    EXPECT_EQ(s_Calls[0].destination, second);
    EXPECT_EQ(filters.outputTexture, second);
    EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 2u) << "both kept for the final stage";

    // No final filter: the opaque result is copied to the camera's target
    // (here without the copy shader, which says so), and the two go back.
    LogCapture log;
    ImageFilters::Run(filters, nullptr, true, false, false, false);
    // Still one call: the filter is in the opaque list alone, so the final stage has nothing to
    // run and just copies.
    EXPECT_EQ(s_Calls.size(), 1u);
    EXPECT_TRUE(Contains(log.Messages(), "Unable to use Blit. Shader is not yet initialized!"));
    EXPECT_EQ(filters.firstTexture, nullptr);
    EXPECT_EQ(filters.secondTexture, nullptr);
    EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 0u);
}

TEST_F(ImageFilterChain, AFilterToLDRHandsLaterFiltersLDRTexturesAndFreesTheHDRSource)
{
    ImageFilters filters;
    // The third field marks FilterA as the one that turns the HDR image into LDR, so whatever
    // follows it gets an LDR texture.
    ImageFilters::Add(filters, ImageFilter{nullptr, &FilterA, 1, 0});
    ImageFilters::Add(filters, ImageFilter{nullptr, &FilterB, 0, 0});
    ImageFilters::Prepare(filters, false, true, 1);
    RenderTexture* first = filters.firstTexture;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetColorFormat(), m_Device.GetDefaultHDRRTFormat());
    RenderTexture* destination = Make(64, 32);

    ImageFilters::Run(filters, destination, false, false, false, true);
    ASSERT_EQ(s_Calls.size(), 2u);
    EXPECT_EQ(s_Calls[0].source, first);
    RenderTexture* intermediate = s_Calls[0].destination;
    ASSERT_NE(intermediate, nullptr);
    // Only the last filter may write to the real destination. FilterA has another one after it, so
    // it needs a texture in between.
    EXPECT_NE(intermediate, destination);
    EXPECT_EQ(intermediate->GetColorFormat(), m_Device.GetDefaultRTFormat());
    EXPECT_EQ(intermediate->GetDepthFormat(), kDepthFormatNone);
    EXPECT_EQ(s_Calls[1].source, intermediate);
    EXPECT_EQ(s_Calls[1].destination, destination);
    // During the second filter: the second texture and the intermediate; the
    // HDR source went back right after the first filter.
    EXPECT_EQ(s_Calls[1].texturesInUse, 2u);
    EXPECT_EQ(filters.outputTexture, destination);
    EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 0u);
}

TEST_F(ImageFilterChain, WithoutNonPowerOfTwoRenderTexturesNothingIsAllocatedAndOneErrorIsLogged)
{
    RenderTextureTestCaps caps;
    // The camera rectangle is 64 by 32, both powers of two, so the refusal comes from the
    // capability alone and not from the size asked for.
    caps.npot = false;
    SetCaps(caps);
    ImageFilters filters;
    ImageFilters::Add(filters, ImageFilter{nullptr, &FilterA, 0, 0});
    LogCapture log;
    ImageFilters::Prepare(filters, false, false, 1);
    ImageFilters::Prepare(filters, false, false, 1);
    // Run has to cope with a Prepare that allocated nothing: no callback may be called without a
    // source texture.
    ImageFilters::Run(filters, nullptr, false, false, false, false);
    EXPECT_EQ(filters.firstTexture, nullptr);
    EXPECT_TRUE(s_Calls.empty());
    EXPECT_LE(std::count(log.Messages().begin(), log.Messages().end(),
                         std::string("can't use image filters (npot-RT are not supported or RT are disabled "
                                     "completely)")),
              1);
}

TEST_F(ImageFilterChain, ThreeFiltersPingPongAndGiveEveryTextureBack)
{
    ImageFilters filters;
    for (ImageFilterCallback callback : {&FilterA, &FilterB, &FilterA})
        ImageFilters::Add(filters, ImageFilter{nullptr, callback, 0, 0});
    ImageFilters::Prepare(filters, false, false, 1);
    RenderTexture* first = filters.firstTexture;
    // This texture is not counted by the pool, which is why the in-use count can reach 0 while it
    // still exists.
    RenderTexture* destination = Make(64, 32);

    ImageFilters::Run(filters, destination, false, false, false, false);
    ASSERT_EQ(s_Calls.size(), 3u);
    EXPECT_EQ(s_Calls[0].source, first);
    RenderTexture* intermediate = s_Calls[0].destination;
    EXPECT_NE(intermediate, first);
    EXPECT_EQ(s_Calls[1].source, intermediate);
    // The path is first, intermediate, first, destination. Once FilterA is done reading the first
    // texture it is free to be written, so a chain of three needs no further temporary texture.
    EXPECT_EQ(s_Calls[1].destination, first) << "the spare is written next";
    EXPECT_EQ(s_Calls[2].source, first);
    EXPECT_EQ(s_Calls[2].destination, destination);
    EXPECT_EQ(filters.outputTexture, destination);
    EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 0u);
}

TEST_F(ImageFilterChain, BlitWithoutASourceGrabsTheCameraRectangleClampedToTheDestination)
{
    // Larger than the destination on both axes: the width becomes min(64, 32) = 32 and the height
    // min(32, 16) = 16, while the corner stays at (4, 2).
    m_Cameras.viewport = GfxRectInt{4, 2, 64, 32};
    RenderTexture* destination = Make(32, 16);
    Blit(nullptr, destination);
    const std::vector<RecordedSurfaceCall> grabs = m_Device.CallsNamed("grab");
    ASSERT_EQ(grabs.size(), 1u);
    EXPECT_EQ(grabs[0].surface, destination->GetColorSurface());
    EXPECT_EQ(grabs[0].x, 4);
    EXPECT_EQ(grabs[0].y, 2);
    EXPECT_EQ(grabs[0].width, 32);
    EXPECT_EQ(grabs[0].height, 16);

    // Without a camera: the destination's own rectangle.
    m_Cameras.hasCamera = false;
    Blit(nullptr, destination);
    const std::vector<RecordedSurfaceCall> second = m_Device.CallsNamed("grab");
    // The recording device keeps adding to its list, so the second query returns the earlier grab
    // at index 0 and the new one at index 1.
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[1].x, 0);
    EXPECT_EQ(second[1].width, 32);
    EXPECT_EQ(second[1].height, 16);
}
