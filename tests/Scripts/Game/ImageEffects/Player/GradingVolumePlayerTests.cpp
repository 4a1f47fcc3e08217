// The grading volumes in the whole player: the camera moved through trigger
// boxes of a test scene (Fixtures/grading-volumes.json), the physics firing
// the volumes' trigger messages for the effect's proxy sphere, at a steady 60
// frames per second. Volume A and B overlap (x 9 to 12), Lowest has the
// smallest priority, High (priority 5) overlaps Base (priority 1) at x 50 to
// 54, Layered is for the layer mask.
#include "Scripts/Game/ImageEffects/Grading/Blending/BlendFlags.h"
#include "Scripts/Game/ImageEffects/Grading/Blending/ValueRecords.h"
#include "Scripts/Game/ImageEffects/Grading/GradingEffectBase.h"
#include "Scripts/Game/ImageEffects/Grading/GradingVolume.h"

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Physics/Rigidbody/Rigidbody.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Rigidbody.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/Sample/Spinner.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Scripts/Game/ImageEffects/Grading/GradingReference.h"
#include "tests/Scripts/Game/ImageEffects/Support/GradingStrips.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

using namespace EffectTests;
namespace Effects = Kelvandor::ImageEffects;

namespace
{
// One frame in seconds, about 0.0167. It must match the capture rate set in StartVolumeScene,
// since the transition test counts frames with it.
constexpr float kFrame = 1.0f / 60.0f;

// What the tests need from the running scene. The pointers are found by name, are not owned, and
// may be null if the scene lacks the object, so the tests assert on them before use.
struct VolumeScene
{
    Effects::GradingEffect* effect = nullptr;
    Sample::Spinner* spinner = nullptr;

    // Searches anew at each call.
    Effects::GradingVolume* Volume(const char* name) const
    {
        return KelvandorTests::FindBehaviour<Effects::GradingVolume>(name);
    }
    // Places the camera on the x axis, with y and z at 0. This alone enters no volume: the physics
    // has to run first, so frames must be stepped before the effect's state is read.
    void MoveCamera(float x) const
    {
        effect->get_transform()->set_position(OrvixEngine::Vector3{x, 0.0f, 0.0f});
    }
};

// The frame rate is fixed before the first step, so every frame the tests step lasts 1/60 second.
// The three frames at the end let the scene settle; the tests read the effect's proxy straight
// afterwards.
VolumeScene StartVolumeScene()
{
    InProcessPlayer::Start(ORVIX_GRADING_VOLUMES_BUNDLE, 32, 32);
    GetTimeManager()->SetCaptureFramerate(60);
    VolumeScene scene;
    scene.effect = KelvandorTests::FindBehaviour<Effects::GradingEffect>("Main Camera");
    scene.spinner = KelvandorTests::FindBehaviour<Sample::Spinner>("Main Camera");
    KelvandorTests::StepFrames(3);
    return scene;
}

// Frames until done holds (checked after each), at most limit; -1 if never.
int StepUntil(const std::function<bool()>& done, int limit = 20)
{
    // The count starts at 1 and a frame is stepped before the first check, so a condition that
    // already holds still costs a frame. Callers test for more than 0. Since done runs once per
    // frame, it may also note values as it goes, which two tests use to keep the state of the
    // frame before a change.
    for (int frame = 1; frame <= limit; ++frame)
    {
        KelvandorTests::StepFrames(1);
        if (done())
            return frame;
    }
    return -1;
}

// Unpacks the generator's three bytes a pixel and sets alpha to 1, to give the CPU look-up the
// same strip the player was built with.
ReferenceImage StripOfBytes(GradingStripKind kind)
{
    const std::vector<std::uint8_t> bytes = GradingStripPixels(kind);
    ReferenceImage strip(kGradingStripWidth, kGradingStripHeight);
    for (int y = 0; y < kGradingStripHeight; ++y)
        for (int x = 0; x < kGradingStripWidth; ++x)
        {
            const std::uint8_t* p =
                &bytes[static_cast<std::size_t>((y * kGradingStripWidth + x) * 3)];
            strip.At(x, y) = Rgba{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f};
        }
    return strip;
}

ReferenceImage ReadTarget(OrvixEngine::RenderTexture* target)
{
    const int width = ScriptNullCheck(target)->get_width();
    const int height = target->get_height();
    // ReadPixels copies from whichever target is active, so the target is made active first and
    // released again once the copy is done.
    OrvixEngine::RenderTexture::set_active(target);
    auto* copy =
        ScriptNew<OrvixEngine::Texture2D>(width, height, OrvixEngine::TextureFormat::ARGB32, false);
    copy->ReadPixels(
        OrvixEngine::Rect{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)}, 0, 0);
    copy->Apply();
    OrvixEngine::RenderTexture::set_active(nullptr);
    ScriptArray<OrvixEngine::Color>* colours = copy->GetPixels();
    ReferenceImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const OrvixEngine::Color& c = colours->AtUnchecked(y * width + x);
            image.At(x, y) = Rgba{c.r, c.g, c.b, c.a};
        }
    // The texture was made just for this read, so it is destroyed here, after its colours have
    // been copied into the image.
    OrvixEngine::Object::DestroyImmediate(copy);
    return image;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, and that
// has to be the test itself. The caller supplies the closing semicolon.
#define SKIP_IF_STARTED()                                                                          \
    if (InProcessPlayer::StartedBefore())                                                          \
    GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess
} // namespace

// Walks the camera through x = 8.5 (A), 10 (A and B), 8.5 and 0, and checks after each move which
// volume the effect has chosen. At the end the list of volumes is driven by hand.
TEST(GradingVolume, OfEqualPrioritiesTheLaterEnteredWinsAndLeavingItTargetsTheOther)
{
    SKIP_IF_STARTED();
    const VolumeScene scene = StartVolumeScene();
    ASSERT_TRUE(scene.effect != nullptr && scene.Volume("Volume A") != nullptr);
    Effects::GradingVolume* a = scene.Volume("Volume A");
    Effects::GradingVolume* b = scene.Volume("Volume B");
    OrvixEngine::Texture2D* sceneLut = scene.effect->gradingLut;
    // The proxy: a hidden, named, tiny kinematic trigger sphere.
    Effects::GradingTriggerProxy* proxy = scene.effect->triggerProxy;
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(ScriptStringToUTF8(proxy->get_gameObject()->get_name()), "Main Camera Grading Proxy");
    EXPECT_EQ(static_cast<int>(
                  static_cast<::Object*>(proxy->get_gameObject()->GetCachedPtr())->GetHideFlags()),
              61);
    ASSERT_TRUE(proxy->probeSphere != nullptr && proxy->probeBody != nullptr);
    EXPECT_EQ(proxy->probeSphere->get_radius(), 0.01f);
    EXPECT_TRUE(proxy->probeSphere->get_isTrigger());
    EXPECT_FALSE(static_cast<::Rigidbody*>(proxy->probeBody->GetCachedPtr())->GetUseGravity());
    EXPECT_TRUE(proxy->probeBody->get_isKinematic());
    EXPECT_EQ(proxy->followTarget, scene.effect->get_transform());
    EXPECT_EQ(scene.effect->sceneLut, sceneLut);
    scene.MoveCamera(8.5f); // A only
    // The trigger message arrives some frames after the move, so the test waits for the result
    // instead of counting on a fixed frame.
    EXPECT_GT(StepUntil([&] { return scene.effect->activeVolume == a; }), 0);
    EXPECT_TRUE(scene.effect->volumeTransitionActive);
    EXPECT_EQ(scene.effect->volumeTargetLut, a->volumeLut);
    scene.MoveCamera(10.0f); // A and B
    EXPECT_GT(StepUntil([&] { return scene.effect->activeVolume == b; }), 0);
    ASSERT_EQ(scene.effect->volumesInside->get_Count(), 2);
    // The later arrival stands at the front of the list, ahead of A.
    EXPECT_EQ(scene.effect->volumesInside->get_Item(0), b);
    scene.MoveCamera(8.5f); // out of B, still in A
    EXPECT_GT(StepUntil([&] { return scene.effect->activeVolume == a; }), 0);
    EXPECT_EQ(scene.effect->volumesInside->get_Count(), 1);
    // Out of both: back to the scene's strip, which it reaches.
    scene.MoveCamera(0.0f);
    EXPECT_GT(StepUntil([&] { return scene.effect->activeVolume == nullptr; }), 0);
    // Fading back takes longer than the default 20 frames: the leave time is one second, or 60
    // frames, and 130 leaves ample room.
    EXPECT_GT(StepUntil([&] { return !scene.effect->volumeTransitionActive; }, 130), 0);
    EXPECT_EQ(scene.effect->gradingLut, sceneLut);

    // The list itself: once each, and leaving an unknown volume is nothing.
    scene.effect->NoteVolumeEntered(a);
    scene.effect->NoteVolumeEntered(a);
    scene.effect->NoteVolumeLeft(b);
    EXPECT_EQ(scene.effect->volumesInside->get_Count(), 1);
    scene.effect->NoteVolumeLeft(a);
    EXPECT_EQ(scene.effect->volumesInside->get_Count(), 0);
    InProcessPlayer::Forget();
}

// The volume must be entered and still not be chosen, so the test first waits until the list holds
// it. Without that wait a null active volume would also pass if the trigger had not fired yet. The
// extra three frames give a wrong choice time to show.
TEST(GradingVolume, AVolumeOfTheSmallestPriorityIsNeverChosen)
{
    SKIP_IF_STARTED();
    const VolumeScene scene = StartVolumeScene();
    ASSERT_NE(scene.effect, nullptr);
    Effects::GradingVolume* lowest = scene.Volume("Lowest");
    ASSERT_NE(lowest, nullptr);
    EXPECT_EQ(lowest->priority, INT_MIN);
    scene.MoveCamera(30.0f);
    EXPECT_GT(StepUntil([&] { return scene.effect->volumesInside->Contains(lowest); }), 0);
    KelvandorTests::StepFrames(3);
    EXPECT_EQ(scene.effect->activeVolume, nullptr);
    EXPECT_FALSE(scene.effect->volumeTransitionActive);
    InProcessPlayer::Forget();
}

// Enters A, leaves it about a quarter of the way through the transition, and checks that the blend
// turns round from the point it had reached instead of starting over.
TEST(GradingVolume, LeavingAQuarterOfTheWayInReversesFromWhereTheTransitionWas)
{
    SKIP_IF_STARTED();
    const VolumeScene scene = StartVolumeScene();
    ASSERT_NE(scene.effect, nullptr);
    Effects::GradingVolume* a = scene.Volume("Volume A");
    OrvixEngine::Texture2D* sceneLut = scene.effect->gradingLut;
    scene.MoveCamera(8.5f);
    ASSERT_GT(StepUntil([&] { return scene.effect->volumeTransitionActive; }), 0);
    // A quarter of the second the volume takes.
    ASSERT_GT(
        StepUntil([&] { return scene.effect->volumeTransitionRemaining <= 0.75f + 1e-4f; }, 40), 0);
    scene.MoveCamera(0.0f);
    // The physics needs a few frames to notice the camera has gone, and the transition keeps
    // running meanwhile. The time left is therefore noted after each frame, and the last note is
    // the value just before the turn.
    float remainingBefore = 0.0f;
    ASSERT_GT(StepUntil(
                  [&]
                  {
                      if (scene.effect->activeVolume == nullptr)
                          return true;
                      remainingBefore = scene.effect->volumeTransitionRemaining;
                      return false;
                  }),
              0);
    // The weight of that frame was taken before its count-down, then mirrored;
    // the time left is the leave time times the part done.
    EXPECT_NEAR(scene.effect->volumeTransitionWeight, remainingBefore, 1e-5f);
    // Say 0.75 was left before the turn. The weight was then 0.25 and is mirrored to 0.75. The
    // frame's count-down brings the time left to 0.7333, so the part done is 0.2667, which is 1 -
    // 0.75 plus one frame. That is why the weight and the time differ by a frame.
    EXPECT_NEAR(scene.effect->volumeTransitionRemaining, 1.0f - remainingBefore + kFrame, 1e-4f);
    EXPECT_EQ(scene.effect->volumeTransitionSeconds, 1.0f);
    // The two strips change places. Both ends of the blend are still whole strips, so no frozen
    // mixture is needed.
    EXPECT_EQ(scene.effect->gradingLut, a->volumeLut);
    EXPECT_EQ(scene.effect->volumeTargetLut, sceneLut);
    EXPECT_FALSE(scene.effect->fromFrozenLut);
    // The snapshot values carry on from the mirrored weight as well: with 0.75 left this is 1 -
    // 0.25 = 0.75.
    EXPECT_NEAR(scene.effect->snapshotWeightOffset, 1.0f - (1.0f - remainingBefore), 1e-5f);
    // About a quarter of a second to the scene's strip.
    const float left = scene.effect->volumeTransitionRemaining;
    const int frames = StepUntil([&] { return !scene.effect->volumeTransitionActive; }, 40);
    // The cast drops the fraction: 0.275 seconds left is 16.5 frames, cut to 16, so 16 to 18
    // frames are accepted. The slack of two covers the rounding and the frame that ends the
    // transition.
    EXPECT_GE(frames, static_cast<int>(left / kFrame));
    EXPECT_LE(frames, static_cast<int>(left / kFrame) + 2);
    EXPECT_EQ(scene.effect->gradingLut, sceneLut);
    InProcessPlayer::Forget();
}

// Enters Base, then High halfway through Base's transition. The effect then stands between two
// strips and two sets of values, so it must store that mixture and blend on from there. The test
// rebuilds the mixture on the CPU and compares.
TEST(GradingVolume, AHigherPriorityHalfwayFreezesTheHalfMixedStripAndTheHalfwayValues)
{
    SKIP_IF_STARTED();
    const VolumeScene scene = StartVolumeScene();
    ASSERT_TRUE(scene.effect != nullptr && scene.spinner != nullptr);
    Effects::GradingVolume* base = scene.Volume("Base");
    Effects::GradingVolume* high = scene.Volume("High");
    // The camera's spinner speed blends: 0 in the scene, 100 inside Base.
    Effects::EffectBlendFlags* flags = scene.effect->blendFlags;
    // Both the component's flag and the field's flag are switched on, and this comes before any
    // snapshot below is taken, so that the captures include the speed.
    flags->AddComponentFlags(scene.spinner);
    Effects::ComponentBlendFlags* spinnerFlags =
        flags->FindComponentFlags(ScriptStringNew("Sample.Spinner"));
    ASSERT_NE(spinnerFlags, nullptr);
    spinnerFlags->enabled = true;
    spinnerFlags->FindFieldFlag(ScriptStringNew("speed"))->enabled = true;
    // The scene's snapshot is retaken with the speed still at 0, and both ends of the current
    // blend are pointed at it so that none holds an older capture.
    scene.effect->sceneSnapshot = flags->CaptureSnapshot(scene.effect);
    scene.effect->fromSnapshot = scene.effect->sceneSnapshot;
    scene.effect->toSnapshot = scene.effect->sceneSnapshot;
    // The speed is raised just long enough for Base to capture 100, then put back before any frame
    // runs.
    scene.spinner->speed = 100.0f;
    base->snapshots->CaptureForEffect(scene.effect);
    scene.spinner->speed = 0.0f;

    scene.MoveCamera(49.0f); // Base only
    ASSERT_GT(StepUntil([&] { return scene.effect->activeVolume == base; }), 0);
    // The time left falls by 1/60 a frame, so half a second is 30 steps, inside the limit of 40.
    // The small margin catches rounding that would leave the sum a hair above 0.5.
    ASSERT_GT(
        StepUntil([&] { return scene.effect->volumeTransitionRemaining <= 0.5f + 1e-4f; }, 40), 0);
    // Halfway the values are halfway.
    EXPECT_NEAR(scene.spinner->speed, 100.0f * scene.effect->SnapshotWeight(), 2.0f);
    scene.MoveCamera(53.0f); // Base and High
    // As the switch to High comes some frames after the move, the blend is by then a little past
    // half. The last time left before it gives the exact weight: 0.45 left means w = 0.55.
    float remainingBefore = 0.0f;
    ASSERT_GT(StepUntil(
                  [&]
                  {
                      if (scene.effect->activeVolume == high)
                          return true;
                      remainingBefore = scene.effect->volumeTransitionRemaining;
                      return false;
                  }),
              0);
    const float w = 1.0f - remainingBefore; // the weight of the freezing frame
    EXPECT_TRUE(scene.effect->fromFrozenLut);
    // High brings no strip, so the target is null, and its values are the scene's own snapshot.
    EXPECT_EQ(scene.effect->volumeTargetLut, nullptr);
    EXPECT_EQ(scene.effect->toSnapshot, scene.effect->sceneSnapshot);
    // The frozen start must hold the mixed speed, neither end's: with w = 0.55 that is 55, between
    // the scene's 0 and Base's 100.
    Effects::FieldValueRecord* from =
        scene.effect->fromSnapshot->FindComponentRecord(ScriptStringNew("Sample.Spinner"))
            ->FindFieldRecord(ScriptStringNew("speed"));
    EXPECT_NEAR(from->storedFloat, 100.0f * w, 1e-3f);

    const ReferenceImage warm = StripOfBytes(GradingStripKind::kWarm);
    const ReferenceImage cold = StripOfBytes(GradingStripKind::kCold);
    // The strip is 32 slices of 32 x 32 laid side by side. Red runs along a slice, green up the
    // rows, and blue goes up by one from slice to slice. Pixel (69, 31) is 69 % 32 = 5 and 69 / 32
    // = 2, so its colour is (5/31, 1, 2/31).
    ReferenceImage expected(1024, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 1024; ++x)
        {
            const Rgba colour{(x % 32) / 31.0f, y / 31.0f, (x / 32) / 31.0f, 1.0f};
            // The mixture runs from the scene's warm strip to Base's cold one: w = 0.55 gives 45
            // parts warm to 55 parts cold.
            expected.At(x, y) = Lerp(LookUp(warm, colour, true), LookUp(cold, colour, true), w);
        }
    const ReferenceImage frozen = ReadTarget(scene.effect->frozenLut);
    const ImageComparison comparison = CompareImages(expected.Quantized8(), frozen, 3);
    EXPECT_TRUE(comparison.Within(kTolerance + 1e-5f)) << comparison.Describe();
    // Then from the frozen strip and values towards High's.
    KelvandorTests::StepFrames(1);
    // The blend now heads for the scene's speed of 0, so one frame later the speed may not have
    // risen above the frozen value.
    EXPECT_LT(scene.spinner->speed, 100.0f * w + 1e-3f);
    // The transition to High has to end within 70 frames, a little over a second.
    EXPECT_GT(StepUntil([&] { return !scene.effect->volumeTransitionActive; }, 70), 0);
    EXPECT_FALSE(scene.effect->fromFrozenLut);
    EXPECT_EQ(scene.effect->gradingLut, nullptr); // High's is the identity
    EXPECT_EQ(scene.spinner->speed, 0.0f);
    InProcessPlayer::Forget();
}

// With an override set, the proxy follows that transform in place of the camera, so the probe's
// position alone decides which volumes are entered.
TEST(GradingVolume, AnOverrideTransformIsFollowedAndLendsTheProxyItsLayer)
{
    SKIP_IF_STARTED();
    const VolumeScene scene = StartVolumeScene();
    ASSERT_NE(scene.effect, nullptr);
    auto* probe = ScriptNew<OrvixEngine::GameObject>(ScriptStringNew("Test Probe"));
    probe->set_layer(9);
    // Far below the camera's path, so that the probe starts outside the volume it is later moved
    // into.
    probe->get_transform()->set_position(OrvixEngine::Vector3{0.0f, -20.0f, 0.0f});
    scene.effect->triggerTransformOverride = probe->get_transform();
    KelvandorTests::StepFrames(2);
    ASSERT_NE(scene.effect->triggerProxy, nullptr);
    EXPECT_EQ(scene.effect->triggerProxy->followTarget, probe->get_transform());
    EXPECT_EQ(scene.effect->triggerProxy->get_gameObject()->get_layer(), 9);
    // The camera in A counts for nothing; the probe in A does.
    scene.MoveCamera(8.5f);
    // Nothing is expected to happen here, so there is no condition to wait for; the test gives the
    // trigger four frames to fire wrongly.
    KelvandorTests::StepFrames(4);
    EXPECT_EQ(scene.effect->activeVolume, nullptr);
    probe->get_transform()->set_position(OrvixEngine::Vector3{8.5f, 0.0f, 0.0f});
    EXPECT_GT(StepUntil([&] { return scene.effect->activeVolume == scene.Volume("Volume A"); }), 0);
    InProcessPlayer::Forget();
}

// The same volume is approached twice, first on a layer the mask leaves out and then on one it
// includes, so the layer is what makes the difference.
TEST(GradingVolume, AVolumeOnALayerOutsideTheMaskIsIgnored)
{
    SKIP_IF_STARTED();
    const VolumeScene scene = StartVolumeScene();
    ASSERT_NE(scene.effect, nullptr);
    Effects::GradingVolume* layered = scene.Volume("Layered");
    layered->get_gameObject()->set_layer(8);
    // Bit n of the mask stands for layer n. 1 << 8 is 256, and its complement has every bit set
    // but that one, so layer 8 is left out and layer 0 still counts.
    scene.effect->volumeLayers = OrvixEngine::LayerMask::FromInt32(~(1 << 8));
    scene.MoveCamera(70.0f);
    KelvandorTests::StepFrames(6);
    EXPECT_EQ(scene.effect->volumesInside->get_Count(), 0);
    EXPECT_EQ(scene.effect->activeVolume, nullptr);
    // On a counted layer the same volume is entered.
    scene.MoveCamera(0.0f);
    // The camera goes out and the physics gets four frames to see it before the layer changes.
    // Entering is reported on crossing into the box, so the second visit has to start from
    // outside.
    KelvandorTests::StepFrames(4);
    layered->get_gameObject()->set_layer(0);
    scene.MoveCamera(70.0f);
    EXPECT_GT(StepUntil([&] { return scene.effect->activeVolume == layered; }), 0);
    InProcessPlayer::Forget();
}
