// Sampling: weights normalised layer by layer, the masked and the per-curve
// blends, rotation signs, rebinding after a target is destroyed, and the
// after-load step of animated fields.
#include "tests/Runtime/Animation/Legacy/LegacyAnimationTestSupport.h"

#include "Runtime/Core/Lifecycle/DestroyObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// Checks how Sample turns the layers and weights of states into one pose. A test builds clips with
// values that are easy to tell apart, puts them on a fresh GameObject and either sets the states
// up by hand or calls Play. Sample or UpdateAnimation then binds the curves, blends the states and
// writes the targets, and the test compares the result with a value worked out by hand. The states
// must exist before that step, for example through GetState, because Sample creates none itself.
class AnimationSamplingTest : public LegacyAnimationTest
{
protected:
    // A clip named name holding x of "" at value.
    AnimationClip& ConstantClip(const std::string& name, float value)
    {
        AnimationClip& clip = MakeClip(name.c_str());
        // With a single key the curve has the same value at whatever time the state stands, so the
        // sampled x depends on the weights alone.
        AddPositionX(clip, "", {{0.0f, value}});
        return clip;
    }
    // Sets the state directly instead of through Play, so several states can be active together at
    // exact weights, with no fade changing them.
    static void Enable(AnimationState& state, float weight, int layer)
    {
        state.SetLayer(layer);
        state.SetEnabled(true);
        state.SetWeight(weight);
    }
};

TEST_F(AnimationSamplingTest, WeightsAreNormalisedLayerByLayer)
{
    const struct
    {
        float weightA;
        int layerA;
        float weightB;
        int layerB;
        // A holds 1 and B holds 3, so the expected x is 1 + 2 * B's share. The 2.6 of the last row
        // means a share of 0.8: 0.5 / (0.5 + 0.125).
        float expected;
    } cases[] = {
        {1.0f, 0, 1.0f, 0, 2.0f},  // one layer: half and half
        {0.3f, 0, 0.0f, 0, 1.0f},  // one state drives fully
        {1.0f, 1, 1.0f, 2, 3.0f},  // the higher layer takes everything
        {1.0f, 1, 0.5f, 2, 2.0f},  // 0.5 above leaves 0.5 below
        // Below: 0.25 times the 0.5 left, then all normalised: 0.8 and 0.2.
        {0.25f, 1, 0.5f, 2, 2.6f},
    };
    for (const auto& c : cases)
    {
        // A new GameObject for each case keeps the pose and states of the case before out of the
        // result.
        GameObject& hero = MakeGameObject("Hero");
        Animation& animation = AddAnimation(hero, {&ConstantClip("A", 1.0f), &ConstantClip("B", 3.0f)});
        Enable(*animation.GetState("A"), c.weightA, c.layerA);
        Enable(*animation.GetState("B"), c.weightB, c.layerB);
        animation.Sample();
        EXPECT_NEAR(TransformOf(hero).GetLocalPosition().x, c.expected, 1e-5f)
            << c.weightA << "@" << c.layerA << " " << c.weightB << "@" << c.layerB;
    }
}

TEST_F(AnimationSamplingTest, SamplingStatesNeverCreatedWritesNothing)
{
    GameObject& hero = MakeGameObject("Hero");
    Animation& animation = AddAnimation(hero, {&ConstantClip("A", 1.0f)});
    animation.Sample();
    EXPECT_TRUE(animation.GetStatesInternal().empty());
    EXPECT_EQ(TransformOf(hero).GetLocalPosition().x, 0.0f);
}

TEST_F(AnimationSamplingTest, OppositeSignQuaternionsBlendToTheirRotation)
{
    GameObject& hero = MakeGameObject("Hero");
    const float half = std::sqrt(0.5f);
    AnimationClip& a = MakeClip("A");
    AnimationClip& b = MakeClip("B");
    for (auto [clip, sign] : {std::pair{&a, 1.0f}, std::pair{&b, -1.0f}})
    {
        AnimationClip::QuaternionCurve curve;
        // A quarter turn about y, once as q and once as -q. Both are the same rotation, but adding
        // them with equal weights would cancel to zero unless one sign is flipped first.
        const KeyframeTpl<Quaternionf> key(0.0f, Quaternionf(0.0f, sign * half, 0.0f, sign * half));
        curve.curve.AssignKeys(&key, 1);
        clip->GetRotationCurves().push_back(curve);
        Reload(*clip);
    }
    Animation& animation = AddAnimation(hero, {&a, &b});
    Enable(*animation.GetState("A"), 1.0f, 0);
    Enable(*animation.GetState("B"), 1.0f, 0);
    animation.Sample();
    const Quaternionf rotation = TransformOf(hero).GetLocalRotation();
    // Either sign of the result is right, so the sizes are compared first. The product of y and w
    // then tells the quarter turn from its opposite, where the two would differ in sign.
    EXPECT_NEAR(std::fabs(rotation.y), half, 1e-5f);
    EXPECT_NEAR(std::fabs(rotation.w), half, 1e-5f);
    EXPECT_GT(rotation.y * rotation.w, 0.0f);
}

TEST_F(AnimationSamplingTest, ADestroyedAnimatedChildIsDroppedAndTheBindingsRebuilt)
{
    GameObject& hero = MakeGameObject("Hero");
    GameObject& arm = MakeGameObject("Arm", &TransformOf(hero));
    AnimationClip& wave = MakeClip("Wave");
    AddPositionX(wave, "Arm", {{0.0f, 2.0f}});
    AddPositionX(wave, "", {{0.0f, 1.0f}});
    Animation& animation = AddAnimation(hero, {&wave});
    Enable(*animation.GetState("Wave"), 1.0f, 0);
    animation.Sample();
    EXPECT_EQ(TransformOf(arm).GetLocalPosition().x, 2.0f);
    ASSERT_EQ(animation.GetAnimatedTransforms().size(), 1u) << "the child sits below the animated root";

    DestroyGameObjectHierarchy(arm);
    animation.Sample();
    // The clip still has both curves, so the rebuilt list keeps two entries. The one for the lost
    // child has no bind word and no target, while the one after it is bound to the root as before.
    ASSERT_EQ(animation.GetBoundCurves().size(), 2u);
    EXPECT_EQ(animation.GetBoundCurves()[0].bindWord, 0u);
    EXPECT_EQ(animation.GetBoundCurves()[0].targetObject, nullptr);
    EXPECT_EQ(GetCurveBindKind(animation.GetBoundCurves()[1].bindWord), kCurveBindLocalPosition);
}

TEST_F(AnimationSamplingTest, FloatCurvesNamingAWholeTransformFieldAreLeftOut)
{
    // Such a curve would share its key with a position curve and be read as one.
    GameObject& hero = MakeGameObject("Hero");
    AnimationClip& clip = MakeClip("Odd");
    AddFloat(clip, "", Transform::kClassID, "m_LocalPosition", {{0.0f, 5.0f}});
    // A single component is a proper float target, so this curve must survive although the one
    // before it is dropped.
    AddFloat(clip, "", Transform::kClassID, "m_LocalScale.y", {{0.0f, 3.0f}});
    Animation& animation = AddAnimation(hero, {&clip});
    animation.Play("Odd", Animation::kStopSameLayer);
    animation.Sample();
    ASSERT_EQ(animation.GetBoundCurves().size(), 1u);
    EXPECT_EQ(GetCurveBindKind(animation.GetBoundCurves()[0].bindWord), kCurveBindFloat);
    EXPECT_EQ(TransformOf(hero).GetLocalPosition().x, 0.0f);
    EXPECT_EQ(TransformOf(hero).GetLocalScale().y, 3.0f);
    EXPECT_EQ(animation.GetAnimatedTransformMask(), 8u);
}

TEST_F(AnimationSamplingTest, FieldsAreWrittenAndTheirObjectToldOnce)
{
    GameObject& hero = MakeGameObject("Hero");
    TestSwing& swing = AddComponent<TestSwing>(hero);
    AnimationClip& clip = MakeClip("Swing");
    AddFloat(clip, "", TestSwing::kClassID, "m_Speed", {{0.0f, 0.0f}, {1.0f, 4.0f}});
    AddFloat(clip, "", TestSwing::kClassID, "m_On", {{0.0f, 1.0f}});
    Animation& animation = AddAnimation(hero, {&clip});
    animation.Play("Swing", Animation::kStopSameLayer);
    // Read after Play, so that the difference below counts just the calls made by the update.
    const int before = swing.afterLoads;
    // Halfway between the keys 0 and 4 the speed is 2. Two fields of one object are written, yet
    // its after-load step must run once, not once per curve.
    animation.UpdateAnimation(0.5);
    EXPECT_NEAR(swing.speed, 2.0f, 1e-5f);
    EXPECT_TRUE(swing.on);
    EXPECT_EQ(swing.afterLoads, before + 1);
}

TEST_F(AnimationSamplingTest, MoreThanThirtyTwoStatesBlendPerCurveWithLayerNormalisedWeights)
{
    GameObject& hero = MakeGameObject("Hero");
    GameObject& tail = MakeGameObject("Tail", &TransformOf(hero));
    std::vector<AnimationClip*> clips;
    // Layer 1: two states of weight 0.25 at 10 and 20; the first also moves
    // the tail. Layer 0: 31 states of weight 1 at 1..31.
    clips.push_back(&ConstantClip("High0", 10.0f));
    AddPositionX(*clips.back(), "Tail", {{0.0f, 7.0f}});
    clips.push_back(&ConstantClip("High1", 20.0f));
    // Low101 holds 1 and Low131 holds 31; the offset of 100 gives the names equal length, so their
    // text order is also their number order.
    for (int i = 1; i <= 31; ++i)
        clips.push_back(&ConstantClip("Low" + std::to_string(100 + i), static_cast<float>(i)));
    Animation& animation = AddAnimation(hero, clips);
    // One state more than the masks can serve, which forces the per-curve blend.
    ASSERT_EQ(animation.GetStateCount(), 33);
    // Done before the first Sample, since sampling may sort the states. Until then indices 0 and 1
    // are the two High clips, in the order they were passed.
    for (int i = 0; i < 33; ++i)
        Enable(*animation.GetStateAtIndex(i), i < 2 ? 0.25f : 1.0f, i < 2 ? 1 : 0);
    animation.Sample();
    // Layer 1 fills 0.5 and leaves 0.5 to layer 0, shared by 31 states:
    // 0.25 * 10 + 0.25 * 20 + (0.5 / 31) * (1 + ... + 31) = 7.5 + 8.
    EXPECT_NEAR(TransformOf(hero).GetLocalPosition().x, 15.5f, 1e-4f);
    // Only one state animates the tail: it drives it fully.
    EXPECT_NEAR(TransformOf(tail).GetLocalPosition().x, 7.0f, 1e-5f);
    for (const CurveTarget& target : animation.GetBoundCurves())
        EXPECT_EQ(target.stateMask, 0u) << "masks are not used past 32 states";

    // At 32 eligible states the masks serve, with the same weights: 30 low
    // states share the 0.5 left.
    animation.GetState("Low101")->SetWeight(0.0f);
    animation.Sample();
    // Low101 is still enabled, but weight 0 takes it out of the blend. The others sum to 2 + ... +
    // 31 = 495, so x is 7.5 + 8.25 = 15.75.
    EXPECT_NEAR(TransformOf(hero).GetLocalPosition().x, 7.5f + 0.5f / 30.0f * 495.0f, 1e-4f);
    EXPECT_NEAR(TransformOf(tail).GetLocalPosition().x, 7.0f, 1e-5f);
    bool anyMask = false;
    for (const CurveTarget& target : animation.GetBoundCurves())
        anyMask = anyMask || target.stateMask != 0;
    EXPECT_TRUE(anyMask);
}
} // namespace
