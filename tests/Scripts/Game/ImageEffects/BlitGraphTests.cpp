// Effects' blit graphs read from the blit journal: the overlay's one pass
// blit, and the accumulation's frame with soften (after the first frame's
// seeding copy): the quarter round trip through one temporary released in
// the same frame, the blend and the copy, in that order.
#include "Scripts/Game/ImageEffects/Colour/ColourEffects.h"
#include "Scripts/Game/ImageEffects/Colour/MotionBlur.h"

#include "Runtime/Camera/ImageFilters/BlitJournal.h"
#include "Scripts/OrvixEngine/Material.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace EffectTests;
namespace Effects = Kelvandor::ImageEffects;

namespace
{
// Renders single frames of two effects with a journal attached, then compares the sequence of
// entry kinds as one string before looking at individual entries. The string check is an
// assertion, so the indexing after it is reached only when the number and order of entries are as
// expected. Instance ids then tie the entries together, showing that what one blit writes is what
// the next one reads.
class BlitGraphs : public EffectWorld
{
protected:
    void SetUp() override { Start(64, 32); }
    void TearDown() override
    {
        // The journal lives in the fixture, so it must be detached before the fixture is
        // destroyed, including after a failed assertion.
        SetBlitJournal(nullptr);
        EffectWorld::TearDown();
    }

    static std::string KindsOf(const BlitJournal& journal)
    {
        // Indexed by the entry's kind, so the names must follow the order of the enumeration's
        // values, and a new kind needs a name here.
        static const char* const kNames[] = {"blit", "pass", "taps", "acquire", "release"};
        std::string kinds;
        for (const BlitJournalEntry& entry : journal.entries)
            kinds += std::string(kinds.empty() ? "" : " ") + kNames[entry.kind];
        return kinds;
    }

    BlitJournal m_Journal;
};
} // namespace

TEST_F(BlitGraphs, OverlayIsOneBlitWithTheBlendModesPass)
{
    auto* overlay = AddEffect<Effects::ScreenOverlay>();
    ASSERT_NE(overlay, nullptr);
    overlay->overlayShader = EffectShader("ImageEffects/Colour/Overlay");
    overlay->blendMode = 2;
    OrvixEngine::RenderTexture* source = NewTarget(64, 32);
    OrvixEngine::RenderTexture* destination = NewTarget(64, 32);
    SetBlitJournal(&m_Journal);
    overlay->OnRenderImage(source, destination);
    SetBlitJournal(nullptr);
    ASSERT_EQ(KindsOf(m_Journal), "pass");
    const BlitJournalEntry& blit = m_Journal.entries[0];
    // The pass equals the blend mode set above, 2 for 2.
    EXPECT_EQ(blit.pass, 2);
    EXPECT_EQ(blit.source, source->GetInstanceID());
    EXPECT_EQ(blit.destination, destination->GetInstanceID());
    EXPECT_EQ(blit.material, ScriptNullCheck(overlay->overlayMaterial)->GetInstanceID());
}

TEST_F(BlitGraphs, SoftenedAccumulationRoundTripsThroughAQuarterThenBlendsAndCopies)
{
    auto* trail = AddEffect<Effects::MotionBlur>();
    ASSERT_NE(trail, nullptr);
    trail->shader = EffectShader("ImageEffects/Colour/Accumulation");
    trail->softenAccumulation = true;
    OrvixEngine::RenderTexture* source = NewTarget(64, 32);
    OrvixEngine::RenderTexture* destination = NewTarget(64, 32);
    SetBlitJournal(&m_Journal);
    trail->OnRenderImage(source, destination);
    // The first frame starts with the seeding copy.
    ASSERT_FALSE(m_Journal.entries.empty());
    EXPECT_EQ(m_Journal.entries[0].kind, BlitJournalEntry::kBlit);
    EXPECT_EQ(m_Journal.entries[0].source, source->GetInstanceID());
    // The journal stays attached across both frames; emptying it makes entry 0 below the first
    // entry of the second frame.
    m_Journal.entries.clear();

    trail->OnRenderImage(source, destination);
    SetBlitJournal(nullptr);
    // Releasing comes before the blend: by then the softened picture is back in the accumulation
    // and the temporary is no longer needed.
    ASSERT_EQ(KindsOf(m_Journal), "acquire blit blit release pass blit");
    const std::vector<BlitJournalEntry>& e = m_Journal.entries;
    const InstanceID accumulation = ScriptNullCheck(trail->accumulation)->GetInstanceID();
    // An acquire entry names the new temporary as its destination; the blits and the release are
    // checked against this id.
    const InstanceID quarter = e[0].destination;
    // A quarter of 64 x 32 is 16 x 8.
    EXPECT_EQ(e[0].destinationWidth, 16);
    EXPECT_EQ(e[0].destinationHeight, 8);
    EXPECT_EQ(e[0].depthBits, 0);
    EXPECT_EQ(e[1].source, accumulation);
    EXPECT_EQ(e[1].destination, quarter);
    EXPECT_EQ(e[2].source, quarter);
    EXPECT_EQ(e[2].destination, accumulation);
    EXPECT_EQ(e[3].destination, quarter);
    EXPECT_EQ(e[4].source, source->GetInstanceID());
    // The blend draws the new frame onto the accumulation, which still holds the earlier ones, and
    // the last blit copies that result out.
    EXPECT_EQ(e[4].destination, accumulation);
    EXPECT_EQ(e[4].pass, -1);
    EXPECT_EQ(e[5].source, accumulation);
    EXPECT_EQ(e[5].destination, destination->GetInstanceID());
}
