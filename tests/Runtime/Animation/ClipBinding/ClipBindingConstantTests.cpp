/*
 * Checks how the bindings of several clips are merged into one set: sorted target lists shared by
 * all clips, plus a map per clip from each shared slot to that clip's own curve offset. Hand-made
 * clips supply the sources, and a small holder builds the set, gives access to its parts and frees
 * it with the allocator that made it. The cases cover ordering and constant defaults, absent or
 * unusable bindings, controller parameters with muscle curves, layer masks, and a long list of
 * sources. The expected offsets follow from adding up curve widths in each clip's own binding
 * order.
 */
#include "Runtime/Animation/ClipBinding/ClipBindingConstant.h"

#include "Runtime/Animation/Kinevra/ControllerConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipBindingSet.h"
#include "Runtime/Animation/Kinevra/PredefinedNames.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Kinevra/ValueArrayConstant.h"
#include "tests/Runtime/Animation/ClipBinding/ClipBindingTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using namespace clip_binding_test;

// The maps store signed 16-bit offsets. A slot the clip has no curve for holds -1, which reads as
// this value after the cast in At.
constexpr std::uint16_t kNone = 0xFFFF;

struct Built
{
    Built(const std::vector<ClipBindingSource>& sources, std::uint32_t layers = 1,
          const ValueArrayConstant* parameters = nullptr)
        : constant(BuildClipBindingSetFromSources(sources.data(), std::uint32_t(sources.size()),
                                                  layers, parameters, allocator))
    {
        EXPECT_NE(nullptr, constant);
    }
    ~Built() { DestroyClipBindingConstant(constant, allocator); }
    const ClipBindingSet& Set() const { return *constant->animationSet; }
    // The index is the position in the source list, and empty sources keep their place in it.
    const ClipBindingMap& Map(int clip) const { return Set().clips[clip].bindingMap; }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Transforms() const
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> result;
        // Keeps the order of the constant, so a comparison with Pairs checks the sorting as well
        // as the contents.
        for (std::uint32_t i = 0; i < constant->transformBindingCount; ++i)
            result.push_back(
                {constant->transformBindings[i].path, constant->transformBindings[i].attribute});
        return result;
    }
    // Declared before the constant because the constructor's initialiser builds from it, and
    // members are initialised in declaration order.
    CountingAllocator allocator;
    ClipBindingConstant* constant;
};

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

std::uint16_t At(const OffsetPtr<std::int16_t>& map, int i)
{
    return static_cast<std::uint16_t>(map.Get()[i]);
}
} // namespace

TEST(ClipBindingConstantTest, TransformsConstantInEveryClipWithEqualValuesFollowTheAnimatedOnes)
{
    // Clip a: position of 10 animated; rotation of 20 and scale of 30 constant.
    TestClip a(3, {0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 2.0f, 2.0f},
               {TransformCurve(10, 1), TransformCurve(20, 2), TransformCurve(30, 3)});
    // Clip b: rotation of 20 the same constant; position of 10 constant; the
    // scale of 30 constant with another value.
    TestClip b(0, {0.0f, 0.0f, 0.0f, 1.0f, 5.0f, 5.0f, 5.0f, 4.0f, 4.0f, 4.0f},
               {TransformCurve(20, 2), TransformCurve(10, 1), TransformCurve(30, 3)});
    // In a clip's curve numbering the constants follow the animated curves. Clip a has 3 animated
    // curves, so its rotation starts at 3 and its scale at 7. Clip b has constants only: rotation
    // at 0, position at 4, scale at 7.
    Built built({a.Source(), b.Source()});
    const ClipBindingConstant& c = *built.constant;

    // Being animated in one clip is enough for the position of 10. The scale of 30 is constant in
    // both, but 2 in one and 4 in the other, so no single default fits and it joins the animated
    // ones. Only the rotation of 20 agrees, and it goes last although its attribute 2 would sort
    // before 3.
    EXPECT_EQ((Pairs{{10, 1}, {30, 3}, {20, 2}}), built.Transforms());
    EXPECT_EQ(2u, c.animatedTransformCount);
    // The single constant transform is a rotation, so the defaults are its four components.
    ASSERT_EQ(4u, c.defaultValueCount);
    EXPECT_EQ((std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f}),
              std::vector<float>(c.defaultValues, c.defaultValues + 4));

    // Each clip's maps hold its own curve offsets.
    EXPECT_EQ(0, At(built.Map(0).m_PositionIndices, 0));
    EXPECT_EQ(3, At(built.Map(0).m_QuaternionIndices, 0));
    EXPECT_EQ(7, At(built.Map(0).m_ScaleIndices, 0));
    EXPECT_EQ(4, At(built.Map(1).m_PositionIndices, 0));
    EXPECT_EQ(0, At(built.Map(1).m_QuaternionIndices, 0));
    EXPECT_EQ(7, At(built.Map(1).m_ScaleIndices, 0));
    // Curves to evaluate: up to the last animated binding's end.
    EXPECT_EQ(10, built.Set().clips[0].curveCount);
    // The scale counts as animated in the merged set, and it starts at 7 in both clips, so 7 + 3
    // gives 10 even for clip b, which has no animated curves of its own.
    EXPECT_EQ(10, built.Set().clips[1].curveCount);
    EXPECT_EQ(4, built.Set().discreteStride);

    // The value constant: transforms by kind with per-kind indices.
    const ValueArrayConstant& values = *built.Set().valueConstant;
    ASSERT_EQ(3u, values.m_Count);
    const ValueConstant* v = values.m_ValueArray.Get();
    EXPECT_EQ(10u, v[0].m_ID);
    EXPECT_EQ(std::uint32_t(kValueKindPosition), v[0].m_Type);
    EXPECT_EQ(std::uint32_t(kValueKindScale), v[1].m_Type);
    EXPECT_EQ(std::uint32_t(kValueKindRotation), v[2].m_Type);
    // The rotation is third in the list but the first of its kind, and the index counts within the
    // kind.
    EXPECT_EQ(0u, v[2].m_Index);

    // A transform constant in one clip and animated in another is animated;
    // one constant alone keeps its values.
    TestClip animated(4, {}, {TransformCurve(20, 2)});
    Built mixed({b.Source(), animated.Source()});
    // The second clip has no binding for 10 or 30. Being absent there does not make them animated,
    // so they stay constant and follow the rotation.
    EXPECT_EQ((Pairs{{20, 2}, {10, 1}, {30, 3}}), mixed.Transforms());
    EXPECT_EQ(1u, mixed.constant->animatedTransformCount);
    // The defaults lie in the order of the bindings: the three 5s of the position, then the three
    // 4s of the scale.
    EXPECT_EQ(
        (std::vector<float>{5.0f, 5.0f, 5.0f, 4.0f, 4.0f, 4.0f}),
        std::vector<float>(mixed.constant->defaultValues,
                           mixed.constant->defaultValues + mixed.constant->defaultValueCount));
}

TEST(ClipBindingConstantTest, AnimatedTransformsSortByAttributeThenPath)
{
    // The 16 curves in the order given: scale of 5 at 0, position of 9 at 3, rotation of 2 at 6,
    // position of 3 at 10, scale of 1 at 13. The sorting below changes the slots but not these
    // offsets.
    TestClip clip(
        16, {},
        {TransformCurve(5, 3), TransformCurve(9, 1), TransformCurve(2, 2), TransformCurve(3, 1), TransformCurve(1, 3)});
    Built built({clip.Source()});
    EXPECT_EQ((Pairs{{3, 1}, {9, 1}, {2, 2}, {1, 3}, {5, 3}}), built.Transforms());
    EXPECT_EQ(5u, built.constant->animatedTransformCount);
    EXPECT_EQ(0u, built.constant->defaultValueCount);
    // Slot per kind, offset per curve order.
    EXPECT_EQ(10, At(built.Map(0).m_PositionIndices, 0)); // path 3 at offset 10
    EXPECT_EQ(3, At(built.Map(0).m_PositionIndices, 1));  // path 9 at offset 3
    EXPECT_EQ(13, At(built.Map(0).m_ScaleIndices, 0));    // path 1
    EXPECT_EQ(0, At(built.Map(0).m_ScaleIndices, 1));     // path 5
    EXPECT_EQ(16, built.Set().clips[0].curveCount);

    // Other classes follow the transforms, object references after floats.
    std::vector<GenericBinding> order = {Float(1, 7, 114, 0, 1), Float(1, 7, 114), Float(2, 1, 23),
                                         TransformCurve(100, 3)};
    // The transform comes first although its path 100 is the highest, and class 23 precedes 114
    // although its path is higher too: the class weighs more than the path. Between the last two
    // only the reference flag differs.
    EXPECT_TRUE(GenericBindingLess(order[3], order[2]));
    EXPECT_TRUE(GenericBindingLess(order[2], order[1]));
    EXPECT_TRUE(GenericBindingLess(order[1], order[0]));
    // A binding is not less than itself, as a strict ordering for sorting requires.
    EXPECT_FALSE(GenericBindingLess(order[1], order[1]));
}

TEST(ClipBindingConstantTest, BindingsMissingFromAClipAndBindingsWithoutSlots)
{
    const std::uint32_t property = GetNameID("m_Intensity");
    // Float, muscle curve, unknown transform attribute, object reference,
    // position: the muscle and unknown ones take no slot but take a curve.
    TestClip a(8, {},
               {Float(7, property), Float(0, 0x1234, 95, 8), TransformCurve(7, 9),
                Float(7, 0x55, 212, 0, 1), TransformCurve(7, 1)});
    TestClip b(3, {}, {TransformCurve(7, 1)});
    TestClip none(0, {}, {});
    std::vector<ClipBindingSource> sources = {a.Source(), b.Source(), {}, {nullptr, nullptr, 0}};
    sources[2].bindings = a.bindings.data(); // bindings but no muscle clip: skipped
    sources[2].bindingCount = 2;
    // Clip a's offsets are float 0, muscle curve 1, unknown attribute 2, object reference 3 and
    // position 4 to 6. The two without a slot still move the later ones along.
    Built built(sources);
    const ClipBindingConstant& c = *built.constant;

    ASSERT_EQ(1u, c.floatBindingCount);
    EXPECT_EQ(property, c.floatBindings[0].attribute);
    ASSERT_EQ(1u, c.objectReferenceBindingCount);
    EXPECT_EQ(0x55u, c.objectReferenceBindings[0].attribute);
    EXPECT_EQ((Pairs{{7, 1}}), built.Transforms());
    // One value each for the position, the float and the object reference.
    EXPECT_EQ(3u, built.Set().valueConstant->m_Count);

    EXPECT_EQ(0, At(built.Map(0).m_FloatIndices, 0));
    EXPECT_EQ(3, At(built.Map(0).m_IntIndices, 0));
    EXPECT_EQ(4, At(built.Map(0).m_PositionIndices, 0));
    // The count ends with the position, 4 + 3, and not at the 8 curves the clip has.
    EXPECT_EQ(7, built.Set().clips[0].curveCount);
    EXPECT_EQ(kNone, At(built.Map(1).m_FloatIndices, 0));
    EXPECT_EQ(kNone, At(built.Map(1).m_IntIndices, 0));
    EXPECT_EQ(0, At(built.Map(1).m_PositionIndices, 0));
    // Empty slots: no clip, no maps.
    for (int i : {2, 3})
    {
        EXPECT_EQ(nullptr, built.Set().clips[i].clip);
        EXPECT_TRUE(built.Map(i).m_PositionIndices.IsNull());
    }
    // No clip binds the gravity weight, so there is no slot to point to.
    EXPECT_EQ(-1, built.Set().gravityWeightIndex);
    EXPECT_FALSE(built.Set().hasRootCurves);
}

TEST(ClipBindingConstantTest, ParametersGravityWeightMotionAndMuscleCurveCount)
{
    const std::uint32_t speed = GetNameID("Speed");
    const std::uint32_t gravity = AnimatorAttributeHash(kPredefinedGravityWeight);
    // Curve 1 drives the motion translation x, curve 5 a muscle slot.
    TestClip clip(6, {}, {Float(0, 0x99), Float(0, gravity, 95), Float(0, speed, 95)},
                  {{0, 1}, {60, 5}});
    CountingAllocator parameterMemory;
    ValueArrayConstant* parameters = CreateValueArrayConstant(kValueKindFloat, 3, parameterMemory);
    parameters->m_ValueArray.Get()[0].m_ID = GetNameID("Jump");
    parameters->m_ValueArray.Get()[1].m_ID = speed;
    parameters->m_ValueArray.Get()[2].m_ID = 0x99; // not an Animator binding
    {
        // The inner scope destroys the set before the parameters it was built with are freed
        // below.
        Built built({clip.Source()}, 1, parameters);
        const ClipBindingSet& set = built.Set();
        // The two Animator floats (class 95) come first, by attribute hash.
        ASSERT_EQ(3u, built.constant->floatBindingCount);
        // Which of the two comes first depends on their hashes, so the test finds out and derives
        // the other index.
        const std::int32_t gravityIndex =
            built.constant->floatBindings[0].attribute == gravity ? 0 : 1;
        const std::int32_t speedIndex = 1 - gravityIndex;
        EXPECT_EQ(speed, built.constant->floatBindings[speedIndex].attribute);
        // There is one entry per parameter, in the parameters' order: "Jump" has no binding and
        // gets -1, "Speed" gets its float slot. The third matches a bound attribute, but that
        // binding is not of class 95, so it gets -1 too.
        ASSERT_EQ(3u, set.indexCount);
        EXPECT_EQ(-1, set.indices[0]);
        EXPECT_EQ(speedIndex, set.indices[1]);
        EXPECT_EQ(-1, set.indices[2]);
        EXPECT_EQ(gravityIndex, set.gravityWeightIndex);
        EXPECT_TRUE(set.hasRootCurves);
        // The three float bindings alone would end at curve 3.
        EXPECT_EQ(6, set.clips[0].curveCount) << "one past the muscle slot's curve 5";
    }
    DestroyValueArrayConstant(parameters, parameterMemory);
}

TEST(ClipBindingConstantTest, LayerMasksFollowTheSkeletonMasks)
{
    // Positions of 10 and 20, a float.
    TestClip clip(7, {}, {TransformCurve(10, 1), TransformCurve(20, 1), Float(0, 0x77)});
    // Layer 0 without a mask, layer 1 masking in 20, layer 2 with 10 at
    // weight 0 and an empty mask on layer 3.
    SkeletonMaskElement elements[2];
    elements[0].m_PathHash = 20;
    elements[0].m_Weight = 1.0f;
    elements[1].m_PathHash = 10;
    elements[1].m_Weight = 0.0f;
    SkeletonMask masks[3];
    masks[0].m_Count = 1;
    masks[0].m_Data.Set(&elements[0]);
    masks[1].m_Count = 1;
    masks[1].m_Data.Set(&elements[1]);
    LayerConstant layers[4];
    // Layer 0 is left unset on purpose, to compare a layer without a mask with layer 3, whose mask
    // has no elements.
    layers[1].m_SkeletonMask.Set(&masks[0]);
    layers[2].m_SkeletonMask.Set(&masks[1]);
    layers[3].m_SkeletonMask.Set(&masks[2]);
    OffsetPtr<LayerConstant> layerArray[4];
    for (int i = 0; i < 4; ++i)
        layerArray[i].Set(&layers[i]);
    ControllerConstant controller;
    controller.m_LayerCount = 4;
    controller.m_LayerArray.Set(layerArray);

    // No clips: a mask per layer all the same.
    std::vector<ClipBindingSource> sources = {clip.Source()};
    CountingAllocator allocator;
    ClipBindingConstant* built =
        BuildClipBindingSetForController(controller, nullptr, 0, allocator);
    ASSERT_NE(nullptr, built);
    // The masks are made per controller layer, so their number does not depend on the clips.
    EXPECT_EQ(4u, built->animationSet->maskCount);
    DestroyClipBindingConstant(built, allocator);

    ClipBindingConstant* withClip =
        BuildClipBindingSetFromSourcesForController(controller, sources.data(), 1, allocator);
    ASSERT_NE(nullptr, withClip);
    const ClipBindingSet& set = *withClip->animationSet;
    ASSERT_EQ(4u, set.maskCount);
    struct Row
    {
        int layer;
        bool position10, position20;
    };
    // A mask with elements lets through only paths it lists with a weight above 0. Layer 1 lists
    // 20, so 10 is out. Layer 2 lists 10 at weight 0 and does not list 20, so both are out. The
    // empty mask of layer 3 blocks nothing, like having no mask.
    for (const Row& row :
         {Row{0, true, true}, Row{1, false, true}, Row{2, false, false}, Row{3, true, true}})
    {
        const ValueArrayMask& mask = *set.masks[row.layer];
        ASSERT_EQ(2u, mask.m_PositionCount);
        // Positions are sorted by path, so slot 0 is 10 and slot 1 is 20.
        EXPECT_EQ(row.position10, mask.m_PositionValues.Get()[0]) << row.layer;
        EXPECT_EQ(row.position20, mask.m_PositionValues.Get()[1]) << row.layer;
        ASSERT_EQ(1u, mask.m_FloatCount);
        EXPECT_TRUE(mask.m_FloatValues.Get()[0]) << "floats are never masked";
    }
    DestroyClipBindingConstant(withClip, allocator);
}

TEST(ClipBindingConstantTest, ManyClipsTakeTheHeapPathAlike)
{
    // 300 clips (past what the stack arrays hold), every other one missing.
    std::vector<std::unique_ptr<TestClip>> clips;
    std::vector<ClipBindingSource> sources(300);
    for (int i = 0; i < 300; i += 2)
    {
        clips.push_back(std::make_unique<TestClip>(3, std::vector<float>{},
                                                   std::vector<GenericBinding>{TransformCurve(1, 1)}));
        // The source refers to data inside the clip. Each clip sits in its own allocation, so the
        // growing vector moves only the pointers and earlier sources stay valid.
        sources[i] = clips.back()->Source();
    }
    Built built(sources);
    EXPECT_EQ(300u, built.Set().clipCount);
    // Index 298 is the last clip present and 299 an empty entry, so both kinds are checked at the
    // far end of the list.
    EXPECT_EQ(0, At(built.Map(298).m_PositionIndices, 0));
    EXPECT_EQ(nullptr, built.Set().clips[299].clip);
}
