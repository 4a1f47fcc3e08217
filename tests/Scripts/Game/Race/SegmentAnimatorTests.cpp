// The segment animator's pulses (plain, single-axis and relative), its
// activity and its effect parts, and the texture sheet animator's steps,
// run in the game tests' engine with 20 ms frames (the tween kit's driver).
#include "Scripts/Game/Race/SegmentAnimator.h"
#include "Scripts/Game/Race/TextureSheetAnimator.h"

#include "Platform/TweenKit/Tweens.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Scripts/Game/Boot/DeviceProfile.h"
#include "Scripts/Game/Foundation/TweenTargets.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/Race/TestShaders.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Support/MemoryBufferGfxDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace KelvandorTests;
using Kelvandor::DeviceProfile;
using Kelvandor::ScaleGroup;
using Kelvandor::SegmentAnimator;
using Kelvandor::SegmentEffect;
using Kelvandor::TextureSheetAnimator;
using OrvixEngine::GameObject;
using Tf = OrvixEngine::Transform;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;

// Compares the three axes within 1e-3, which absorbs the tween's float arithmetic; `when` goes
// into the failure message, since one test checks the same target at several moments.
void ExpectScale(Vector3 expected, Tf* target, const char* when)
{
    const Vector3 scale = target->get_localScale();
    EXPECT_NEAR(expected.x, scale.x, 1e-3f) << when;
    EXPECT_NEAR(expected.y, scale.y, 1e-3f) << when;
    EXPECT_NEAR(expected.z, scale.z, 1e-3f) << when;
}

// A segment with one scale group of two targets, so a test can see that a pulse reaches the whole
// group and not just its first target. Tests change the group's fields between pulses, and the
// next Pulse works from the new values.
class SegmentAnimatorTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        Kelvandor::TweenTargets::Register();
        // A static that outlives the fixture, so it is set both here and in TearDown; a test that
        // turns it on would otherwise switch off the effects in the next one.
        DeviceProfile::lowEndDevice = false;
        GameObject* segment = Keep(Make("Segment"));
        m_Rail = Make("Rail", segment->get_transform())->get_transform();
        m_Post = Make("Post", segment->get_transform())->get_transform();
        // The segment is already active, so the animator wakes during this call, before it has any
        // groups. That is enough, because the groups are read when a pulse starts.
        m_Animator = segment->AddComponent<SegmentAnimator>();
        m_Group = ScriptNew<ScaleGroup>();
        m_Group->targets = ScriptArrayNew<Tf*>(2);
        m_Group->targets->At(0) = m_Rail;
        m_Group->targets->At(1) = m_Post;
        m_Animator->groups = ScriptArrayNew<ScaleGroup*>(1);
        m_Animator->groups->At(0) = m_Group;
    }

    void TearDown() override
    {
        // Tweens are killed while their targets still exist, and the update of zero seconds runs
        // the tween kit once more without moving time. The base TearDown has to come after both.
        m_Animator->KillTweens();
        TweenKit::Tweens::Update(0.0f);
        DeviceProfile::lowEndDevice = false;
        GameScriptTest::TearDown();
    }

    Tf* m_Rail = nullptr;
    Tf* m_Post = nullptr;
    SegmentAnimator* m_Animator = nullptr;
    ScaleGroup* m_Group = nullptr;
};

TEST_F(SegmentAnimatorTest, AWakingAnimatorIsActiveAndResetMakesItInactive)
{
    EXPECT_TRUE(m_Animator->active) << "woken on an active object";
    m_Animator->ResetComponent();
    EXPECT_FALSE(m_Animator->active);
    // A scale that an accepted pulse would not leave alone: it would set the rail to its base of 1
    // at once. Finding 3 on each axis shows that Pulse returned before touching the target.
    m_Rail->set_localScale(Vector3{3.0f, 3.0f, 3.0f});
    m_Animator->Pulse(0.2f, 2.0f);
    RunSeconds(0.1);
    ExpectScale(Vector3{3.0f, 3.0f, 3.0f}, m_Rail, "an inactive animator does not pulse");
    m_Animator->Begin();
    EXPECT_TRUE(m_Animator->active);
}

// The end scale is reached at the yoyo's turn (one duration in) and the
// second loop brings the target back to the base scale.
TEST_F(SegmentAnimatorTest, APulseGoesOutToItsEndScaleAndBackToTheBase)
{
    // The height at the turn is baseScale * growFactor * factor: 2 * 1 * 1.5 = 3 in the second
    // case, 2 * 0.5 * 3 = 3 in the third. Without `uniform`, x and z stay at the base.
    struct Case
    {
        float baseScale, growFactor, factor;
        bool uniform;
        Vector3 atTurn;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f, false, {1.0f, 1.0f, 1.0f}}, // no visible change
        {2.0f, 1.0f, 1.5f, false, {2.0f, 3.0f, 2.0f}}, // only y
        {2.0f, 0.5f, 3.0f, true, {3.0f, 3.0f, 3.0f}},  // every axis
    };
    for (const Case& c : cases)
    {
        m_Group->baseScale = c.baseScale;
        m_Group->growFactor = c.growFactor;
        m_Group->uniform = c.uniform;
        // An uneven scale that matches no case, so the check right after Pulse passes only if the
        // pulse overwrites it with the base instead of growing from it.
        m_Rail->set_localScale(Vector3{0.25f, 7.0f, 0.5f});
        m_Animator->Pulse(0.2f, c.factor);
        const Vector3 base{c.baseScale, c.baseScale, c.baseScale};
        ExpectScale(base, m_Rail, "set to the base at once");
        // The duration given to Pulse is that of one loop, so the turn comes after 0.2 s, ten
        // frames, and the whole pulse takes 0.4 s.
        RunSeconds(0.2);
        ExpectScale(c.atTurn, m_Rail, "at the turn");
        ExpectScale(c.atTurn, m_Post, "the group's second target");
        RunSeconds(0.2);
        ExpectScale(base, m_Rail, "back at the base");
        // Past the second loop: a yoyo that kept looping would be on its way up again by now.
        RunSeconds(0.1);
        ExpectScale(base, m_Rail, "and left there");
    }
}

// A plain pulse first kills the tweens of its targets and then sets the base scale. Without the
// kill two tweens would write the same scale, and KillTweensOf, which returns how many it ended,
// would give 2 per target.
TEST_F(SegmentAnimatorTest, APulseDuringAPulseRestartsFromTheBase)
{
    m_Group->baseScale = 1.0f;
    m_Animator->Pulse(0.2f, 2.0f);
    RunSeconds(0.2);
    ExpectScale(Vector3{1.0f, 2.0f, 1.0f}, m_Rail, "first pulse at its turn");
    m_Animator->Pulse(0.2f, 2.0f);
    ExpectScale(Vector3{1.0f, 1.0f, 1.0f}, m_Rail, "the second starts from the base");
    // One tween per target: the first pulse's were killed.
    EXPECT_EQ(1, TweenKit::Tweens::KillTweensOf(m_Rail));
    EXPECT_EQ(1, TweenKit::Tweens::KillTweensOf(m_Post));
}

// Kept as it is: a relative pulse that starts while another runs aims at a
// tenth above the partly grown height.
TEST_F(SegmentAnimatorTest, OverlappingRelativePulsesGrowTheTargetFurther)
{
    // From here pulses are relative: they neither return to the base first nor use the factor, so
    // the 5 passed below has no effect on the height.
    m_Animator->EnablePulseMode();
    m_Rail->set_localScale(Vector3{1.0f, 1.0f, 1.0f});
    m_Animator->Pulse(0.2f, 5.0f);
    RunSeconds(0.2);
    ExpectScale(Vector3{1.0f, 1.1f, 1.0f}, m_Rail, "a tenth up, whatever the factor");
    // The first pulse is at its turn with its way back still to run. The new end is 1.1 * 1.1 =
    // 1.21, not 1.2; the tolerance of 1e-3 is fine enough to tell the two apart.
    m_Animator->Pulse(0.2f, 5.0f);
    RunSeconds(0.2);
    ExpectScale(Vector3{1.0f, 1.21f, 1.0f}, m_Rail, "a tenth above the grown height");
    RunSeconds(0.2);
    ExpectScale(Vector3{1.0f, 1.1f, 1.0f}, m_Rail, "back to where the second began");
}

// Killing neither completes nor rewinds a tween. The 0.2 s after the kill would have brought the
// rail back to 1, so a height of 2 shows that nothing moves it any more.
TEST_F(SegmentAnimatorTest, KillTweensStopsEveryTargetWhereItIs)
{
    m_Animator->Pulse(0.2f, 2.0f);
    RunSeconds(0.2);
    m_Animator->KillTweens();
    RunSeconds(0.2);
    ExpectScale(Vector3{1.0f, 2.0f, 1.0f}, m_Rail, "held at the turn");
    EXPECT_EQ(0, TweenKit::Tweens::KillTweensOf(m_Post));
}

// A null entry in the group is an error, not something Pulse skips. Raised gives the exception as
// text beginning with its type, so the text is cut to the length of the type name before
// comparing.
TEST_F(SegmentAnimatorTest, AMissingTargetRaisesNullReference)
{
    m_Group->targets->At(1) = nullptr;
    EXPECT_EQ("System.NullReferenceException",
              Raised([&] { m_Animator->Pulse(0.2f, 1.0f); })
                  .substr(0, std::string("System.NullReferenceException").size()));
}

// The base effect serves as a probe: any call to its Play or Stop raises, so an exception out of
// PlayEffects proves that the part was reached, and silence on a low-end device proves that it was
// not.
TEST_F(SegmentAnimatorTest, TheBaseEffectsPlayAndStopRaiseNotImplemented)
{
    auto* effect = Keep(Make("Effect"))->AddComponent<SegmentEffect>();
    const std::string play = Raised([&] { effect->Play(); });
    const std::string stop = Raised([&] { effect->Stop(); });
    EXPECT_EQ(0u, play.find("System.NotImplementedException")) << play;
    EXPECT_EQ(0u, stop.find("System.NotImplementedException")) << stop;
    // Begin and ResetComponent are the scene components' and do nothing.
    EXPECT_EQ("", Raised(
                      [&]
                      {
                          effect->Begin();
                          effect->ResetComponent();
                      }));
    m_Animator->partEffects = ScriptArrayNew<SegmentEffect*>(1);
    m_Animator->partEffects->At(0) = effect;
    EXPECT_EQ(0u,
              Raised([&] { m_Animator->PlayEffects(); }).find("System.NotImplementedException"));
    DeviceProfile::lowEndDevice = true;
    EXPECT_EQ("", Raised(
                      [&]
                      {
                          m_Animator->PlayEffects();
                          m_Animator->StopEffects();
                      }))
        << "a low-end device never reaches the parts";
}

// Adds a texture sheet with two animated properties on a material of its own. It builds on the
// segment fixture because the last test has the segment animator drive the sheet as one of its
// parts.
class TextureSheetTest : public SegmentAnimatorTest
{
protected:
    void SetUp() override
    {
        SegmentAnimatorTest::SetUp();
        // Kept past the test: materials may go after it.
        static MemoryBufferGfxDevice s_Device;
        // The device is in place before the shader and the material are made.
        SetGfxDevice(&s_Device);
        SetRealGfxDevice(&s_Device);
        // The shader declares both names the sheet is given below, so the material has a texture
        // offset to read back for each.
        OrvixEngine::Shader* shader = MakeTestShader(
            "Tests/Sheet",
            "_MainTex (\"Sheet\", 2D) = \"white\" {} _GlowTex (\"Glow\", 2D) = \"white\" {}");
        // Created inactive so that the property names are set before the sheet wakes; waking is
        // what starts the stepping, and each test chooses when, or whether, that happens.
        m_Object = Keep(Make("Sheet", nullptr, false));
        auto* renderer = m_Object->AddComponent<OrvixEngine::MeshRenderer>();
        m_Material = ScriptNew<OrvixEngine::Material>(shader);
        // Offset() reads m_Material itself, so the sheet's writes have to land on this shared
        // object and not on a copy made for the renderer.
        renderer->set_sharedMaterial(m_Material);
        m_Sheet = m_Object->AddComponent<TextureSheetAnimator>();
        m_Sheet->propertyNames = ScriptArrayNew<System::String*>(2);
        m_Sheet->propertyNames->At(0) = ScriptStringNew("_MainTex");
        m_Sheet->propertyNames->At(1) = ScriptStringNew("_GlowTex");
    }

    std::pair<float, float> Offset(const char* property)
    {
        const Vector2 offset = m_Material->GetTextureOffset(ScriptStringNew(property));
        return {offset.x, offset.y};
    }

    // Sheet steps over `seconds` of 20 ms frames (a frame may hold two).
    int StepsOver(double seconds)
    {
        // Counts steps from the change of the cell number, modulo the four cells: going from 3 to
        // 0 gives (0 - 3 + 4) % 4 = 1. This holds for up to three steps in a frame.
        int steps = 0;
        // Adding 0.5 rounds to the nearest frame count, so that a quotient just under 50 is not
        // cut to 49.
        for (int frame = 0; frame < static_cast<int>(seconds / 0.02 + 0.5); ++frame)
        {
            const std::int32_t before = m_Sheet->frame;
            RunTestFrame(0.02);
            steps += (m_Sheet->frame - before + 4) % 4;
        }
        return steps;
    }

    GameObject* m_Object = nullptr;
    OrvixEngine::Material* m_Material = nullptr;
    TextureSheetAnimator* m_Sheet = nullptr;
};

using Offsets = std::vector<std::pair<float, float>>;

// The default grid is two by two, so cell 1 is at (0.5, 0) and cell 2 at (0, 0.5). Only changes of
// offset are recorded; after cell 3 the sheet wraps to cell 0.
TEST_F(TextureSheetTest, AWakingSheetStepsThroughItsFourCellsTenTimesASecond)
{
    m_Object->SetActive(true);
    EXPECT_EQ(2, m_Sheet->propertyCount);
    Offsets seen{Offset("_MainTex")};
    for (int frame = 0; frame < 25; ++frame)
    {
        RunTestFrame(0.02);
        if (Offset("_MainTex") != seen.back())
            seen.push_back(Offset("_MainTex"));
    }
    // The first cell shown is cell 1, at once; then a cell per 0.1 s.
    EXPECT_EQ((Offsets{{0.5f, 0.0f}, {0.0f, 0.5f}, {0.5f, 0.5f}, {0.0f, 0.0f}, {0.5f, 0.0f}}),
              seen);
    EXPECT_EQ(Offset("_MainTex"), Offset("_GlowTex")) << "every named property";
}

TEST_F(TextureSheetTest, ASecondPlayStepsTwicePerIntervalUntilStop)
{
    m_Object->SetActive(true); // the first routine, at cell 1
    // A wait of 0.1 s may end a frame late, after 0.12 s, which leaves room for only 8 steps in
    // the second; without any lateness there are 10.
    const int alone = StepsOver(1.0);
    // Ten intervals, each ending on the first 20 ms frame past it.
    EXPECT_GE(alone, 8);
    EXPECT_LE(alone, 10);
    const std::int32_t before = m_Sheet->frame;
    // Play does not replace the running routine. Both advance the same cell counter, which is why
    // the rate doubles, and a single Stop ends the two together.
    m_Sheet->Play(); // the second steps at once
    EXPECT_EQ((before + 1) % 4, m_Sheet->frame);
    EXPECT_NEAR(2 * alone, StepsOver(1.0), 2) << "two steps per interval";
    m_Sheet->Stop();
    EXPECT_EQ(0, StepsOver(0.5));
}

// On a low-end device ResetComponent and Begin both return without effect, so a sheet that is
// already running keeps its offset and its pace.
TEST_F(TextureSheetTest, ResetClearsTheOffsetsAndStopsExceptOnALowEndDevice)
{
    m_Object->SetActive(true);
    // Less than one interval, so the sheet still shows the cell it took on waking.
    RunSeconds(0.05);
    ASSERT_EQ((std::pair{0.5f, 0.0f}), Offset("_MainTex"));
    const int alone = StepsOver(1.0);
    const std::pair<float, float> shown = Offset("_MainTex");
    DeviceProfile::lowEndDevice = true;
    m_Sheet->ResetComponent();
    EXPECT_EQ(shown, Offset("_MainTex")) << "left alone";
    const std::int32_t frame = m_Sheet->frame;
    // Starting a routine steps the sheet at once, so an unchanged cell number is enough to show
    // that none was started; the count over the next second confirms it.
    m_Sheet->Begin();
    EXPECT_EQ(frame, m_Sheet->frame) << "Begin started no second routine";
    EXPECT_NEAR(alone, StepsOver(1.0), 1) << "still stepping, once per interval";

    DeviceProfile::lowEndDevice = false;
    m_Sheet->ResetComponent();
    EXPECT_EQ((std::pair{0.0f, 0.0f}), Offset("_MainTex"));
    EXPECT_EQ((std::pair{0.0f, 0.0f}), Offset("_GlowTex"));
    EXPECT_EQ(0, StepsOver(0.5)) << "stopped";
}

// On other devices the sheet is at cell 1 as soon as it wakes; here neither the counter nor the
// offset moves, even after three intervals.
TEST_F(TextureSheetTest, ALowEndDeviceStartsNoSheetOnWaking)
{
    DeviceProfile::lowEndDevice = true;
    m_Object->SetActive(true);
    RunSeconds(0.3);
    EXPECT_EQ(0, m_Sheet->frame);
    EXPECT_EQ((std::pair{0.0f, 0.0f}), Offset("_MainTex"));
}

// The column is index % columns and the row index / columns, each divided by its count. In a grid
// of 4 by 2, cell 5 is column 1 of row 1: (1/4, 1/2).
TEST_F(TextureSheetTest, TheCellOffsetIsTheColumnAndRowFractions)
{
    m_Sheet->columns = 4;
    m_Sheet->rows = 2;
    EXPECT_EQ((Vector2{0.75f, 0.0f}), m_Sheet->CellOffset(3));
    EXPECT_EQ((Vector2{0.25f, 0.5f}), m_Sheet->CellOffset(5));
    m_Sheet->columns = 1;
    m_Sheet->rows = 3;
    EXPECT_EQ((Vector2{0.0f, 2.0f / 3.0f}), m_Sheet->CellOffset(2));
}

TEST_F(TextureSheetTest, TheSegmentAnimatorStartsItsPartsInOrder)
{
    m_Object->SetActive(true);
    // Waking started a routine in each sheet. Both are stopped first, so the single step that Play
    // makes at once is the only change left to measure.
    m_Sheet->Stop();
    auto* second = Keep(Make("Second"))->AddComponent<TextureSheetAnimator>();
    second->Stop();
    m_Animator->partEffects = ScriptArrayNew<SegmentEffect*>(2);
    m_Animator->partEffects->At(0) = m_Sheet;
    m_Animator->partEffects->At(1) = second;
    const std::int32_t first = m_Sheet->frame;
    const std::int32_t other = second->frame;
    m_Animator->PlayEffects();
    EXPECT_EQ((first + 1) % 4, m_Sheet->frame);
    EXPECT_EQ((other + 1) % 4, second->frame) << "a part without property names only counts";
    m_Animator->StopEffects();
    RunSeconds(0.3);
    EXPECT_EQ((first + 1) % 4, m_Sheet->frame);
    EXPECT_EQ((other + 1) % 4, second->frame);
}
} // namespace
