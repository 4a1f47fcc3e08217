// Writing evaluated values back: floats through the binding cache with one
// notification per run of changed targets on one object, transforms directly
// or through the comparing setters, the root's own targets and skeleton poses.
#include "Runtime/Animation/AnimatorBinding/AnimatorWriteBack.h"

#include "Runtime/Animation/AnimatorBinding/AnimatorBindingConstant.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Kinevra/ValueArrayConstant.h"
#include "Runtime/Core/Callbacks/IAnimation.h"
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "tests/Runtime/Animation/AnimatorBinding/AnimatorBindingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace
{
using clip_binding_test::TransformCurve;

// Serves for paths as well as attributes: a direct child's path is its bare name, so Hash("a")
// addresses the object "a" right under the root.
std::uint32_t Hash(const char* text)
{
    return CRC32Finish(CRC32Update(CRC32Begin(), text, std::strlen(text)));
}

// The clip gets no constant values, so all of its curves count as animated. The curve count has to
// cover the widths of the bindings: 3 for a position, 4 for a rotation, 3 for a scale and 1 for an
// object reference.
std::vector<std::unique_ptr<clip_binding_test::TestClip>>
OneClip(std::uint32_t curves, std::vector<GenericBinding> bindings)
{
    std::vector<std::unique_ptr<clip_binding_test::TestClip>> clips;
    clips.push_back(std::make_unique<clip_binding_test::TestClip>(curves, std::vector<float>{},
                                                                  std::move(bindings)));
    return clips;
}

// Float values for hand-ordered targets.
struct FloatValues
{
    explicit FloatValues(std::uint32_t count)
        : constant(CreateValueArrayConstant(kValueKindFloat, count, allocator)),
          values(CreateValueArray(*constant, allocator))
    {
    }
    // Goes in reverse order of creation, as the array was made from the constant.
    ~FloatValues()
    {
        DestroyValueArray(values, allocator);
        DestroyValueArrayConstant(constant, allocator);
    }
    // Has to stay the first member: members are initialised in declaration order, and both
    // pointers below are allocated from it, the second also reading the first.
    clip_binding_test::CountingAllocator allocator;
    ValueArrayConstant* constant;
    ValueArray* values;
};

// Compares component by component, so q and -q count as different although they are the same
// rotation. Expected values need the sign the code under test produces.
bool Near(const Quaternionf& q, float x, float y, float z, float w)
{
    return std::fabs(q.x - x) < 1e-6f && std::fabs(q.y - y) < 1e-6f && std::fabs(q.z - z) < 1e-6f &&
           std::fabs(q.w - w) < 1e-6f;
}
} // namespace

// Builds the target lists by hand, so that the order of targets, which decides where a run ends,
// is under the test's control and not left to the sorting of a binding set.
TEST_F(AnimatorBindingTest, FloatWritesNotifyEachChangedObjectOncePerRun)
{
    Transform& root = TransformOf(MakeGameObject("Animator"));
    GameObject& aObject = MakeGameObject("a", &root);
    TestDial& a = AddComponent<TestDial>(aObject);
    TestDial& b = AddComponent<TestDial>(MakeGameObject("b", &root));
    GenericCurveTarget aValue, aOther, bValue;
    AnimationBindingCache& cache = GetAnimationBindingCache();
    // The transform to bind on is passed in directly, which is why path 1 can serve for both
    // objects without being the hash of either name.
    ASSERT_NE(kUnboundCurve,
              cache.BindFloatCurve(DialFloat(1, "m_Value"), TransformOf(aObject), aValue));
    ASSERT_NE(kUnboundCurve,
              cache.BindFloatCurve(DialFloat(1, "m_Other"), TransformOf(aObject), aOther));
    ASSERT_NE(kUnboundCurve, cache.BindFloatCurve(DialFloat(1, "m_Value"),
                                                  *b.GetGameObjectPtr()->GetTransform(), bValue));

    struct Row
    {
        const char* what;
        std::vector<GenericCurveTarget> targets;
        std::vector<float> values;
        int notificationsA, notificationsB;
    };
    // The rows build on each other, since the dials keep their values from row to row. The second
    // row leaves a at (1, 1), so writing 1 and 2 in the third changes only one field. In the
    // fourth, b sits between a's two fields and splits them into two runs, hence 2 notifications.
    // In the last, the unbound target does not end the run, and a gets just 1.
    const Row rows[] = {
        {"unchanged", {aValue, aOther, bValue}, {0.0f, 0.0f, 0.0f}, 0, 0},
        {"two on one component in a row", {aValue, aOther, bValue}, {1.0f, 1.0f, 0.0f}, 1, 0},
        {"one changed of two", {aValue, aOther, bValue}, {1.0f, 2.0f, 0.0f}, 1, 0},
        {"separated by another object", {aValue, bValue, aOther}, {3.0f, 3.0f, 3.0f}, 2, 1},
        {"an unbound target between",
         {aValue, GenericCurveTarget(), aOther},
         {4.0f, 9.0f, 4.0f},
         1,
         0},
    };
    for (const Row& row : rows)
    {
        // Only the counters start again for each row; resetting the values as well would turn "one
        // changed of two" into two changes.
        a.animatedNotifications = b.animatedNotifications = 0;
        std::vector<GenericCurveTarget> targets = row.targets;
        AnimatorBindingConstant constant;
        constant.floatTargetCount = std::uint32_t(targets.size());
        constant.floatTargets = targets.data();
        FloatValues values(std::uint32_t(row.values.size()));
        std::copy(row.values.begin(), row.values.end(), values.values->m_FloatValues.Get());
        WriteFloatValues(constant, *values.values);
        EXPECT_EQ(row.notificationsA, a.animatedNotifications) << row.what;
        EXPECT_EQ(row.notificationsB, b.animatedNotifications) << row.what;
    }
    // What the last rows left behind: a has the 4s of the final row, b still the 3 of the row
    // before, and the 9 meant for the unbound target reached neither.
    EXPECT_EQ(4.0f, a.value);
    EXPECT_EQ(4.0f, a.other);
    EXPECT_EQ(3.0f, b.value);

    // A RectTransform field is written like any other (the position bit it
    // also gets is taken by the rect's own after-load update).
    GameObject& panel = MakeGameObject("panel", &root, true, RectTransform::kClassID);
    RectTransform& rect = RectOf(panel);
    GenericBinding anchored;
    anchored.path = 1;
    // The attribute hashes the full name down to the component, so this one float drives x alone.
    anchored.attribute = Hash("m_AnchoredPosition.x");
    anchored.classID = RectTransform::kClassID;
    GenericCurveTarget rectTarget;
    ASSERT_NE(kUnboundCurve, cache.BindFloatCurve(anchored, rect, rectTarget));
    AnimatorBindingConstant constant;
    constant.floatTargetCount = 1;
    constant.floatTargets = &rectTarget;
    FloatValues values(1);
    values.values->m_FloatValues.Get()[0] = 5.0f;
    WriteFloatValues(constant, *values.values);
    EXPECT_EQ(5.0f, rect.GetAnchoredPosition().x);
}

TEST_F(AnimatorBindingTest, TransformWritesDirectOrThroughTheComparingSetters)
{
    struct Row
    {
        const char* what;
        bool rectRoot;
        Vector3f written;
        float expectedX;
        int expectedMask;
    };
    // The child starts at x = 1. A step of 0.000005 is below the tolerance, so the setters drop it
    // and leave no pending change, while 0.0001 passes. The direct write has no such comparison:
    // it stores the same small step and marks the position as changed.
    const Row rows[] = {
        {"setters, within 1e-5", true, Vector3f(1.000005f, 0.0f, 0.0f), 1.0f, 0},
        {"setters, past 1e-5", true, Vector3f(1.0001f, 0.0f, 0.0f), 1.0001f,
         kTransformChangePosition},
        {"direct, within 1e-5", false, Vector3f(1.000005f, 0.0f, 0.0f), 1.000005f,
         kTransformChangePosition},
    };
    for (const Row& row : rows)
    {
        // Only the root's class differs between the rows. The child is a plain Transform each
        // time, so a rect anywhere in the bound hierarchy, here the root, is enough to choose the
        // setters for it.
        Transform& root = TransformOf(
            MakeGameObject("Animator", nullptr, true,
                           row.rectRoot ? RectTransform::kClassID : Transform::kClassID));
        Transform& a = TransformOf(MakeGameObject("a", &root));
        TestBindingSet set(OneClip(3, {TransformCurve(Hash("a"), 1)}));
        AnimatorBindingConstant& constant = Bind(*set.set, root);
        ASSERT_EQ(row.rectRoot, constant.hasRectTransform) << row.what;
        a.SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
        // Clears what creating and placing the objects left pending. Otherwise the mask checked
        // below could hold the position bit from SetLocalPosition and not from the write under
        // test.
        root.FlushPendingChanges();
        a.FlushPendingChanges();
        // The workspace's default array already has the layout of this binding set, so it doubles
        // as the input. With one position bound, its slot is 0.
        ValueArray& values = *constant.workspace->defaultValues;
        values.m_PositionValues.Get()[0] =
            float4(row.written.x, row.written.y, row.written.z, 0.0f);
        WriteTransformValues(constant, values, nullptr);
        EXPECT_EQ(row.expectedX, a.GetLocalPosition().x) << row.what;
        EXPECT_EQ(row.expectedMask, a.GetPendingChangeMask()) << row.what;
        FlushTransformChanges(root);
        EXPECT_EQ(0, a.GetPendingChangeMask()) << row.what << ": one flush sends the hierarchy's";
    }
}

TEST_F(AnimatorBindingTest, RotationsAreNormalisedAndSkippedTransformsKeepLaterSlots)
{
    Transform& root = TransformOf(MakeGameObject("Animator"));
    Transform& a = TransformOf(MakeGameObject("a", &root));
    Transform& b = TransformOf(MakeGameObject("b", &root));
    // Within one kind, slots are sorted by path hash and not by name or hierarchy, so the test
    // works out which of the two objects holds slot 0.
    const bool aFirst = Hash("a") < Hash("b");
    // Two rotations of 4 curves and two scales of 3 make the 14.
    TestBindingSet set(OneClip(14, {TransformCurve(Hash("a"), 2), TransformCurve(Hash("b"), 2),
                                    TransformCurve(Hash("a"), 3), TransformCurve(Hash("b"), 3)}));
    AnimatorBindingConstant& constant = Bind(*set.set, root);
    ValueArray& values = *constant.workspace->defaultValues;
    float4* rotations = values.m_QuaternionValues.Get();
    // Neither rotation has unit length. The one for a has length 2 and becomes the identity; the
    // one for b, (0, 3, 0, 4), has length 5 and becomes (0, 0.6, 0, 0.8).
    rotations[aFirst ? 0 : 1] = float4(0.0f, 0.0f, 0.0f, 2.0f);
    rotations[aFirst ? 1 : 0] = float4(0.0f, 3.0f, 0.0f, 4.0f);
    values.m_ScaleValues.Get()[aFirst ? 1 : 0] = float4(-2.0f, 2.0f, 2.0f, 1.0f);
    // A half turn that differs from the value waiting in a's slot, so a skipped write can be told
    // from one that happened.
    a.SetLocalRotation(Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));

    // Skipping a: b still takes its own slots.
    WriteTransformValues(constant, values, &a);
    EXPECT_TRUE(Near(a.GetLocalRotation(), 0.0f, 1.0f, 0.0f, 0.0f)) << "skipped";
    // Had skipping a failed to use up its slot, b would have received a's identity rotation
    // whenever a sorts first.
    EXPECT_TRUE(Near(b.GetLocalRotation(), 0.0f, 0.6f, 0.0f, 0.8f));
    EXPECT_EQ(-2.0f, b.GetLocalScale().x);
    // The negative x scale has to change the transform's scale type too, not just the stored
    // vector.
    EXPECT_EQ(int(kTransformScaleNonUniformMirrored), b.GetScaleType()) << "reclassified";

    WriteTransformValues(constant, values, nullptr);
    EXPECT_TRUE(Near(a.GetLocalRotation(), 0.0f, 0.0f, 0.0f, 1.0f)) << "(0, 0, 0, 2) normalised";
}

TEST_F(AnimatorBindingTest, RootMotionLeavesTheRootPositionAndRotationToTheMotion)
{
    Transform& root = TransformOf(MakeGameObject("Animator"));
    // Path 0 addresses the root itself. The 10 curves are its position, rotation and scale, each
    // the only binding of its kind, which is why all three root indices are 0.
    TestBindingSet set(
        OneClip(10, {TransformCurve(0, 1), TransformCurve(0, 2), TransformCurve(0, 3)}));
    AnimatorBindingConstant& constant = Bind(*set.set, root);
    EXPECT_EQ(0, constant.rootPositionIndex);
    EXPECT_EQ(0, constant.rootRotationIndex);
    EXPECT_EQ(0, constant.rootScaleIndex);
    EXPECT_TRUE(HasRootTransformBindings(constant, true));
    EXPECT_TRUE(HasRootTransformBindings(constant, false));

    ValueArray& values = *constant.workspace->defaultValues;
    values.m_PositionValues.Get()[0] = float4(1.0f, 2.0f, 3.0f, 0.0f);
    values.m_QuaternionValues.Get()[0] = float4(0.0f, 1.0f, 0.0f, 0.0f);
    values.m_ScaleValues.Get()[0] = float4(2.0f, 2.0f, 2.0f, 1.0f);
    // With the root motion flag set, position and rotation keep their initial values although the
    // array holds others for them; the scale is still written.
    WriteRootTransformValues(constant, values, root, true);
    EXPECT_EQ(0.0f, root.GetLocalPosition().x);
    EXPECT_TRUE(Near(root.GetLocalRotation(), 0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(2.0f, root.GetLocalScale().x);
    // Unlike the transform write, which leaves its changes pending for a later flush, the root
    // write has already sent its own.
    EXPECT_EQ(0, root.GetPendingChangeMask()) << "flushed";
    // The same values without the flag: now the position and rotation arrive as well.
    WriteRootTransformValues(constant, values, root, false);
    EXPECT_EQ(1.0f, root.GetLocalPosition().x);
    EXPECT_TRUE(Near(root.GetLocalRotation(), 0.0f, 1.0f, 0.0f, 0.0f));

    // Only a root scale: root motion still writes it; nothing bound: nothing.
    TestBindingSet scaleOnly(OneClip(3, {TransformCurve(0, 3)}));
    AnimatorBindingConstant& scaled = Bind(*scaleOnly.set, root);
    EXPECT_TRUE(HasRootTransformBindings(scaled, true));
    // The path belongs to no object in the scene, and it is not 0, so it counts as no root binding
    // with or without root motion.
    TestBindingSet childOnly(OneClip(3, {TransformCurve(Hash("x"), 1)}));
    AnimatorBindingConstant& other = Bind(*childOnly.set, root);
    EXPECT_FALSE(HasRootTransformBindings(other, false));
    EXPECT_FALSE(HasRootTransformBindings(other, true));
}

TEST_F(AnimatorBindingTest, SkeletonPosesReachTheBoundTransformsFromTheFirstNode)
{
    Transform& root = TransformOf(MakeGameObject("Animator"));
    Transform& hips = TransformOf(MakeGameObject("hips", &root));
    // Node 0 is the skeleton root with path 0, node 1 its child hips. The last argument adds a
    // human rig whose bone 0 is node 1.
    TestAvatar avatar({0, Hash("hips")}, {-1, 0}, {1});
    SkeletonTransformBinding& binding =
        Keep(BindSkeletonTransforms(root, &avatar.avatar, m_Allocator));
    std::vector<xform> x(2);
    // Node 0 gets a position the root does not have, so a write to it would show. Node 1 has a
    // rotation of length 2 and a scale of 5 to show that the first is normalised and the second
    // ignored.
    x[0].t = float4(9.0f, 9.0f, 9.0f, 0.0f);
    x[1].t = float4(0.0f, 1.0f, 0.0f, 0.0f);
    x[1].q = float4(0.0f, 0.0f, 0.0f, 2.0f);
    x[1].s = float4(5.0f, 5.0f, 5.0f, 1.0f);
    SkeletonPose pose;
    pose.m_Count = 2;
    pose.m_X.Set(x.data());
    root.FlushPendingChanges();
    // The last argument is the first node to write: 1 starts at hips, and the call with 0 further
    // down includes the root.
    WriteSkeletonPoseToTransforms(binding, pose, 1);
    EXPECT_EQ(0.0f, root.GetLocalPosition().x) << "the skeleton root is left out";
    EXPECT_EQ(1.0f, hips.GetLocalPosition().y);
    EXPECT_TRUE(Near(hips.GetLocalRotation(), 0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(1.0f, hips.GetLocalScale().x) << "scale is not written";
    EXPECT_EQ(int(kTransformChangePositionRotation), hips.GetPendingChangeMask());
    WriteSkeletonPoseToTransforms(binding, pose, 0);
    EXPECT_EQ(9.0f, root.GetLocalPosition().x);
}

namespace
{
// A custom binding keeping one object reference per component.
class ReferenceBinding final : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    void SetPPtrValue(const BoundCurve& bound, std::int32_t value) const override
    {
        // Keeps the order of the calls, so the test can check both which component was reached and
        // how often.
        written.push_back({bound.targetObject, value});
    }
    // A fixed value other than 0, so a default that came through this binding cannot be mistaken
    // for a zeroed slot.
    std::int32_t GetPPtrValue(const BoundCurve&) const override { return 77; }
    bool GenerateBinding(std::string_view, bool, std::uint32_t&) const override { return false; }
    int BindValue(std::uint32_t, BoundCurve&) const override { return 1; }

    // Mutable because the interface's setters are const.
    mutable std::vector<std::pair<Object*, std::int32_t>> written;
};
} // namespace

TEST_F(AnimatorBindingTest, ObjectReferencesGoThroughTheirBindingsWithDefaultsFromThem)
{
    ReferenceBinding custom;
    // Has to come before Bind, which looks the binding up by class and custom type and reads the
    // default value through it.
    GetAnimationBindingCache().RegisterBinding(TestDial::kClassID, 21, &custom);
    Transform& root = TransformOf(MakeGameObject("Animator"));
    TestDial& dial = AddComponent<TestDial>(MakeGameObject("a", &root));
    // Starts as a float binding to get the class and attribute; the custom type and the reference
    // flag then send it to the binding registered above.
    GenericBinding reference = DialFloat(Hash("a"), "m_Value");
    reference.customType = 21;
    reference.isPPtrCurve = 1;
    GenericBinding missing = reference;
    missing.path = Hash("nobody");
    TestBindingSet set(OneClip(2, {reference, missing}));
    AnimatorBindingConstant& constant = Bind(*set.set, root);
    ASSERT_EQ(2u, constant.objectReferenceTargetCount);
    ValueArray& values = *constant.workspace->defaultValues;
    // The two targets are sorted by path hash, so the bound one is found by its object and the
    // other is 1 - bound.
    const int bound = constant.objectReferenceTargets[0].targetObject != nullptr ? 0 : 1;
    EXPECT_EQ(77, values.m_IntValues.Get()[bound]) << "default read through the binding";
    EXPECT_EQ(kCurveTargetUnbound, constant.objectReferenceTargets[1 - bound].kind);

    values.m_IntValues.Get()[bound] = 1234;
    WriteObjectReferenceValues(constant, values);
    ASSERT_EQ(1u, custom.written.size()) << "the unbound target is skipped";
    EXPECT_EQ(&dial, custom.written[0].first);
    EXPECT_EQ(1234, custom.written[0].second);
    // The cache holds a pointer to a local, so the entry is replaced by null while the local still
    // exists.
    GetAnimationBindingCache().RegisterBinding(TestDial::kClassID, 21, nullptr);
}
