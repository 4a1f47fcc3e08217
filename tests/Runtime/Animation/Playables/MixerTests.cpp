/*
 * Checks how the plain mixer and the layer mixer combine several inputs into one output of values,
 * masks, motion and human pose. The inputs are mostly FixedPlayable leaves, which write values
 * chosen by the test and record how they were called, so a test can check the result as well as
 * the output, mask or reference a leaf was given. Plain mixers are evaluated directly, while layer
 * mixers are bound first and run BeginRootEvaluation before each evaluation. Float value 0
 * defaults to 10, which makes default values easy to tell from the small numbers the leaves write.
 */
#include "PlayableTestSupport.h"
#include "Runtime/Animation/Kinevra/Evaluation/AvatarConstant.h"
#include "Runtime/Animation/Kinevra/HumanRig.h"
#include "Runtime/Animation/Playables/AnimationMixers.h"

// One definition of glm's types per program, as the other animation tests.
#define GLM_FORCE_CTOR_INIT
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace
{
// Compares component by component with an absolute tolerance. For quaternions the sign counts: q
// and -q are the same rotation but would not match here.
void ExpectVector(const float4& expected, const float4& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
    EXPECT_NEAR(expected.w, actual.w, 1e-5f) << what;
}

// float4 keeps the scalar part last, whereas glm's constructor takes it first, so w has to move to
// the front.
glm::quat ToGlm(const float4& q)
{
    return glm::quat(q.w, q.x, q.y, q.z);
}

// The oracle: the normalised weighted sum of the rotations.
float4 Blended(std::initializer_list<std::pair<float4, float>> terms)
{
    // Starts from four zeros and not from the identity, which would join the sum as an extra term.
    glm::quat sum(0.0f, 0.0f, 0.0f, 0.0f);
    for (const auto& [q, w] : terms)
        sum = sum + ToGlm(q) * w;
    // Normalising removes the overall scale, so weights adding up to 1.3 need no division first.
    // No term is flipped to the nearer hemisphere; the rotations paired in this file have positive
    // dot products, so that makes no difference to them.
    const glm::quat normalised = glm::normalize(sum);
    return float4(normalised.x, normalised.y, normalised.z, normalised.w);
}

// Sine and cosine of 45 degrees. A quaternion stores half the angle, so (0, 0, kHalf, kHalf) is a
// 90-degree turn about z.
const float kHalf = std::sqrt(0.5f);
} // namespace

// A lone input at full weight needs no blending. Comparing output pointers shows that no temporary
// output was used, which the value 3 alone could not prove, and the input at weight 0 is not
// evaluated at all.
TEST(AnimationMixer, WeightOneAndZeroPassesTheFirstInputThrough)
{
    EvaluationFixture fixture;
    GraphOwner graph;
    auto* mixer = graph.Root<AnimationMixerPlayable>();
    auto* first = graph.Make<FixedPlayable>();
    auto* second = graph.Make<FixedPlayable>();
    first->floatValue = 3.0f;
    Attach(first, mixer, 1.0f);
    Attach(second, mixer, 0.0f);
    mixer->Evaluate(fixture.constant, fixture.input, *fixture.output);
    EXPECT_EQ(fixture.output, first->lastOutput) << "evaluated into the caller's output";
    EXPECT_EQ(0, second->evaluations);
    EXPECT_FLOAT_EQ(3.0f, fixture.output->values->m_FloatValues[0]);
}

TEST(AnimationMixer, WeightedSumsGiveTheMissingWeightToDefaultsAndIdentity)
{
    const float4 quarterTurn(0.0f, 0.0f, kHalf, kHalf);
    const float4 identity(0.0f, 0.0f, 0.0f, 1.0f);
    const float4 sideTurn(kHalf, 0.0f, 0.0f, kHalf);
    const struct
    {
        const char* what;
        std::vector<float> weights;
        // For one input at 0.5 this is 2 + 5 = 7, with the default 10 filling the missing half.
        // For 0.7 and 0.6 it is 2.8 + 4.8 = 7.6: a total above 1 is not scaled back, which would
        // give about 5.85.
        float expectedFloat;
        float4 expectedRotation;
        float4 expectedPoseRotation;
    } cases[] = {
        // 0.5 of the input, 0.5 of the default 10; the default quaternion
        // and the identity pose rotation take the other half.
        {"one input at 0.5",
         {0.5f},
         0.5f * 4.0f + 5.0f,
         Blended({{quarterTurn, 0.5f}, {identity, 0.5f}}),
         Blended({{quarterTurn, 0.5f}, {identity, 0.5f}})},
        // Total 1.3: the plain weighted sum, quaternions normalised.
        {"0.7 and 0.6",
         {0.7f, 0.6f},
         0.7f * 4.0f + 0.6f * 8.0f,
         Blended({{quarterTurn, 0.7f}, {sideTurn, 0.6f}}),
         Blended({{quarterTurn, 0.7f}, {sideTurn, 0.6f}})},
    };
    for (const auto& c : cases)
    {
        EvaluationFixture fixture(true, true);
        GraphOwner graph;
        auto* mixer = graph.Root<AnimationMixerPlayable>();
        for (std::size_t i = 0; i < c.weights.size(); ++i)
        {
            auto* leaf = graph.Make<FixedPlayable>();
            leaf->floatValue = i == 0 ? 4.0f : 8.0f;
            leaf->rotation = i == 0 ? quarterTurn : sideTurn;
            // Leaves are attached in index order, so weight i belongs to the leaf given the i-th
            // value and rotation above.
            Attach(leaf, mixer, c.weights[i]);
        }
        mixer->Evaluate(fixture.constant, fixture.input, *fixture.output);
        EXPECT_NEAR(c.expectedFloat, fixture.output->values->m_FloatValues[0], 1e-5f) << c.what;
        ExpectVector(c.expectedRotation, fixture.output->values->m_QuaternionValues[0], c.what);
        ExpectVector(c.expectedPoseRotation, fixture.output->humanPose->m_RootX.q, c.what);
        EXPECT_TRUE(fixture.output->mask->m_FloatValues[0]) << c.what;
        EXPECT_FALSE(fixture.output->mask->m_ScaleValues[0]) << c.what << ": no input wrote it";
    }
}

// Unlike an input at 0.5, whose missing half is filled from the defaults, a total weight of 0
// fills in nothing. The mask stays clear, so a reader can tell that the value was not written.
TEST(AnimationMixer, NoActiveInputWritesNothing)
{
    EvaluationFixture fixture(true, false);
    GraphOwner graph;
    auto* mixer = graph.Root<AnimationMixerPlayable>();
    auto* leaf = graph.Make<FixedPlayable>();
    Attach(leaf, mixer, 0.0f);
    mixer->Evaluate(fixture.constant, fixture.input, *fixture.output);
    EXPECT_EQ(0, leaf->evaluations);
    EXPECT_FALSE(fixture.output->mask->m_FloatValues[0]);
    EXPECT_FLOAT_EQ(0.0f, fixture.output->motion->gravityWeight);
}

namespace
{
// A layer mixer of the given layers, bound.
struct LayerGraph
{
    // Attaches one leaf per weight in order, so leaves[i] feeds layer i. Binding comes last
    // because the layer records and kept outputs follow the number of inputs.
    LayerGraph(EvaluationFixture& evaluation, std::vector<float> weights) : fixture(evaluation)
    {
        mixer = graph.Root<AnimationLayerMixerPlayable>();
        for (float weight : weights)
        {
            auto* leaf = graph.Make<FixedPlayable>();
            Attach(leaf, mixer, weight);
            leaves.push_back(leaf);
        }
        BindGraph(*mixer, fixture.constant);
    }
    // Can be called again after weights or connections change, since BeginRootEvaluation runs each
    // time. EndRootEvaluation is not called, so tests read the output just as the mixer left it.
    void Evaluate()
    {
        BeginRootEvaluation(fixture.constant, fixture.input, *fixture.output);
        mixer->Evaluate(fixture.constant, fixture.input, *fixture.output);
    }

    // Held by reference, so the fixture must outlive this object. Two layer graphs may share one
    // fixture and then write to the same output.
    EvaluationFixture& fixture;
    GraphOwner graph;
    AnimationLayerMixerPlayable* mixer = nullptr;
    std::vector<FixedPlayable*> leaves;
};
} // namespace

TEST(AnimationLayerMixer, LayerRecordsFollowTheInputCount)
{
    EvaluationFixture fixture;
    LayerGraph layers(fixture, {1.0f, 1.0f});
    ASSERT_NE(nullptr, layers.mixer->GetLayer(1));
    EXPECT_FALSE(layers.mixer->GetLayer(1)->additive);
    EXPECT_EQ(nullptr, layers.mixer->GetLayerForRead(1)->valueMask);
    EXPECT_EQ(nullptr, layers.mixer->GetLayer(2));
    // No evaluation has run yet, so the kept output and its default of 10 already exist once the
    // graph is bound.
    ASSERT_NE(nullptr, layers.mixer->GetKeptOutput(1));
    EXPECT_FLOAT_EQ(10.0f, layers.mixer->GetKeptOutput(1)->values->m_FloatValues[0])
        << "kept outputs start at the defaults";
}

TEST(AnimationLayerMixer, OneLayerEvaluatesAtFullStrength)
{
    EvaluationFixture fixture;
    // The weight of 0.2 must have no effect on a single layer. Blending with the default would
    // give 0.2 x 4 + 0.8 x 10 = 8.8, but 4 is expected, both in the output and in the layer's kept
    // copy.
    LayerGraph layers(fixture, {0.2f});
    layers.leaves[0]->floatValue = 4.0f;
    layers.mixer->GetLayer(0)->additive = true;
    layers.Evaluate();
    EXPECT_EQ(fixture.output, layers.leaves[0]->lastOutput);
    EXPECT_TRUE(layers.leaves[0]->lastAdditive) << "the layer's flag reaches its playables";
    EXPECT_FLOAT_EQ(4.0f, fixture.output->values->m_FloatValues[0]);
    EXPECT_FLOAT_EQ(4.0f, layers.mixer->GetKeptOutput(0)->values->m_FloatValues[0]);
}

TEST(AnimationLayerMixer, AdditiveLayerLeavesRootMotionToLayerZero)
{
    EvaluationFixture fixture(true, false);
    LayerGraph layers(fixture, {1.0f, 1.0f});
    layers.mixer->GetLayer(0)->rootMotion = true;
    // Root motion is switched on for the additive layer too, to show that being additive overrides
    // it: the 5 along y set below must not reach the output.
    layers.mixer->GetLayer(1)->rootMotion = true;
    layers.mixer->GetLayer(1)->additive = true;
    layers.leaves[0]->floatValue = 4.0f;
    layers.leaves[0]->motionT = float4(1.0f, 0.0f, 0.0f, 0.0f);
    layers.leaves[0]->gravityWeight = 1.0f;
    layers.leaves[1]->floatValue = 2.0f;
    layers.leaves[1]->motionT = float4(0.0f, 5.0f, 0.0f, 0.0f);
    layers.Evaluate();
    EXPECT_FLOAT_EQ(6.0f, fixture.output->values->m_FloatValues[0]) << "4 + 1 x 2";
    ExpectVector(float4(1.0f, 0.0f, 0.0f, 0.0f), fixture.output->motion->motionX.t, "motion");
    EXPECT_FLOAT_EQ(1.0f, fixture.output->motion->gravityWeight);
    EXPECT_TRUE(fixture.output->mask->m_FloatValues[0]) << "written after the final inversion";
    EXPECT_FALSE(fixture.output->mask->m_ScaleValues[0]);
}

TEST(AnimationLayerMixer, LayerWithoutTheRootMotionBoneMovesNoMotion)
{
    // Layer 0 alone is given root motion. If layer 1 took part, the motion would become (0.5, 2.5,
    // 0) at weight 0.5 and (0, 5, 0) at weight 1, and the gravity weight would fall to 0.5 or 0.
    for (float weight : {0.5f, 1.0f})
    {
        EvaluationFixture fixture(true, false);
        LayerGraph layers(fixture, {1.0f, weight});
        layers.mixer->GetLayer(0)->rootMotion = true;
        layers.leaves[0]->motionT = float4(1.0f, 0.0f, 0.0f, 0.0f);
        layers.leaves[0]->gravityWeight = 1.0f;
        layers.leaves[1]->motionT = float4(0.0f, 5.0f, 0.0f, 0.0f);
        layers.leaves[1]->gravityWeight = 0.0f;
        layers.Evaluate();
        ExpectVector(float4(1.0f, 0.0f, 0.0f, 0.0f), fixture.output->motion->motionX.t,
                     "transform");
        ExpectVector(float4(1.0f, 0.0f, 0.0f, 0.0f), fixture.output->motion->velocity, "velocity");
        EXPECT_FLOAT_EQ(1.0f, fixture.output->motion->gravityWeight);
    }
}

TEST(AnimationLayerMixer, ValueMaskKeepsWhatEarlierLayersGave)
{
    EvaluationFixture fixture;
    LayerGraph layers(fixture, {1.0f, 1.0f});
    ValueArrayMask* mask = CreateValueArrayMask(*fixture.constant.valueConstant, fixture.memory);
    // A true entry lets the layer write that value. Everything is opened first and float 0 then
    // closed, so the mask blocks exactly one value.
    SetValueArrayMask(*mask, true);
    mask->m_FloatValues[0] = false;
    layers.mixer->GetLayer(1)->valueMask = mask;
    layers.leaves[0]->floatValue = 4.0f;
    // Keeps layer 0 from writing a position, so the position checked below can come from layer 1
    // alone.
    layers.leaves[0]->floatOnly = true;
    layers.leaves[1]->floatValue = 9.0f;
    layers.leaves[1]->position = float4(5.0f, 5.0f, 5.0f, 0.0f);
    layers.Evaluate();
    EXPECT_FLOAT_EQ(4.0f, fixture.output->values->m_FloatValues[0]);
    ExpectVector(float4(5.0f, 5.0f, 5.0f, 0.0f), fixture.output->values->m_PositionValues[0],
                 "the mask lets the position through");
    EXPECT_FALSE(layers.mixer->GetKeptOutput(1)->mask->m_FloatValues[0]);

    // Without layer 0 the masked value stays unwritten.
    layers.mixer->SetInputWeight(0, 0.0f);
    layers.Evaluate();
    EXPECT_FALSE(fixture.output->mask->m_FloatValues[0]);
    EXPECT_TRUE(fixture.output->mask->m_PositionValues[0]);
    // The layer record holds this pointer, so the mask is freed after the last evaluation.
    DestroyValueArrayMask(mask, fixture.memory);
}

TEST(AnimationLayerMixer, HandBitsAreClearedUnlessTheRigHasTheHand)
{
    human::HumanRig rig;
    AvatarConstant avatar;
    avatar.m_Human.Set(&rig);
    for (bool hasLeftHand : {false, true})
    {
        EvaluationFixture fixture(false, true);
        // The avatar points at this rig, so the flag is set before the graph is bound and
        // evaluated in each pass.
        rig.hasLeftHand = hasLeftHand;
        fixture.constant.avatarConstant = &avatar;
        LayerGraph layers(fixture, {1.0f, 1.0f});
        layers.leaves[0]->handDoF = 0.25f;
        layers.leaves[1]->handDoF = 0.75f;
        layers.Evaluate();
        // With a left hand, layer 1 at full weight replaces 0.25 by 0.75. Without one, neither
        // layer's value reaches the output and it stays 0.
        EXPECT_FLOAT_EQ(hasLeftHand ? 0.75f : 0.0f,
                        fixture.output->humanPose->m_LeftHandPose.m_DoFArray[0])
            << "left hand " << hasLeftHand;
        EXPECT_TRUE(layers.leaves[0]->lastMask.Test(kMaskLeftHand))
            << "the layer's own mask is kept";
    }
}

TEST(AnimationLayerMixer, LayerZeroReadsLastFramesValuesUnderATwoInputMixer)
{
    // Layer 0 blends a clip that writes 4 with one that writes defaults off
    // (copies its reference) at 0.5 each; layer 1 reads layer 0's values of
    // this frame.
    EvaluationFixture fixture;
    GraphOwner graph;
    auto* layers = graph.Root<AnimationLayerMixerPlayable>();
    auto* state = graph.Make<AnimationMixerPlayable>();
    auto* writer = graph.Make<FixedPlayable>();
    auto* reader = graph.Make<FixedPlayable>();
    auto* upper = graph.Make<FixedPlayable>();
    writer->floatValue = 4.0f;
    reader->copyReference = true;
    upper->copyReference = true;
    Attach(writer, state, 0.5f);
    Attach(reader, state, 0.5f);
    Attach(state, layers, 1.0f);
    Attach(upper, layers, 1.0f);
    // Bound once, outside the loop. The kept output starts at the default and has to carry its
    // value from one frame to the next.
    BindGraph(*layers, fixture.constant);

    float expected = 10.0f; // the kept output starts at the default
    for (int frame = 0; frame < 3; ++frame)
    {
        BeginRootEvaluation(fixture.constant, fixture.input, *fixture.output);
        layers->Evaluate(fixture.constant, fixture.input, *fixture.output);
        EXPECT_FLOAT_EQ(expected, reader->readReference) << "frame " << frame;
        // The reader sees layer 0's result of the frame before: 10, then 7, then 5.5. The layer
        // itself yields 2 + 0.5 x 10 = 7, then 2 + 3.5 = 5.5, then 4.75, and the upper layer reads
        // those within the same frame.
        const float layer0 = 0.5f * 4.0f + 0.5f * expected;
        EXPECT_FLOAT_EQ(layer0, upper->readReference) << "frame " << frame;
        expected = layer0;
    }
}

TEST(AnimationLayerMixer, EmptyPortsAreSkipped)
{
    EvaluationFixture fixture;
    LayerGraph layers(fixture, {1.0f, 1.0f});
    layers.leaves[0]->floatValue = 4.0f;
    // Fetched before disconnecting, because the mixer can no longer hand out the playable
    // afterwards and the clean-up at the end needs it.
    AnimationPlayable* second = layers.mixer->GetAnimationInput(1);
    DisconnectAnimationPlayable(layers.mixer, 1);
    layers.Evaluate();
    EXPECT_FLOAT_EQ(4.0f, fixture.output->values->m_FloatValues[0]);
    EXPECT_EQ(0, layers.leaves[1]->evaluations);

    // One port left, and empty: nothing written.
    DisconnectAnimationPlayable(layers.mixer, 0);
    AnimationPlayable* first = layers.leaves[0];
    // Shares the fixture, and so the output into which the first graph has just written 4. The
    // clear mask expected below shows that this earlier write does not linger.
    LayerGraph single(fixture, {1.0f});
    AnimationPlayable* only = single.mixer->GetAnimationInput(0);
    DisconnectAnimationPlayable(single.mixer, 0);
    single.Evaluate();
    EXPECT_FALSE(fixture.output->mask->m_FloatValues[0]);
    // Once disconnected, these playables are no longer reachable from their mixers, so the test
    // releases and destroys them itself. Each goes back to the memory of the graph that made it:
    // the last one to single's, the other two to layers'.
    for (AnimationPlayable* node : {second, first, only})
    {
        ReleaseGraph(*node);
        node->DestroyGraph(node == only ? single.graph.memory : layers.graph.memory);
    }
}
