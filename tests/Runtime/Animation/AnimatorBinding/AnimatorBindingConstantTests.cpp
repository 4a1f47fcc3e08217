// Binding an Animator's merged clip bindings and skeleton to the scene below
// it. Path hashes are checked against zlib's crc32.
#include "Runtime/Animation/AnimatorBinding/AnimatorBindingConstant.h"

#include "Runtime/Animation/AnimatorBinding/AnimatorWriteBack.h"
#include "Runtime/Animation/AnimatorBinding/TransformPathHash.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipBindingSet.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Kinevra/ValueArrayConstant.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "tests/Runtime/Animation/AnimatorBinding/AnimatorBindingTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

namespace
{
using clip_binding_test::TransformCurve;

// Hashes the characters without a terminating null, starting from 0. It is independent of the
// engine's own CRC code, so the expected values don't repeat a mistake made there.
std::uint32_t ZlibHash(const std::string& text)
{
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

// Builds the vector by moving, because an initializer list would have to copy the unique_ptrs. A
// null second clip is left out rather than stored as an empty entry.
std::vector<std::unique_ptr<clip_binding_test::TestClip>>
Clips(std::unique_ptr<clip_binding_test::TestClip> a,
      std::unique_ptr<clip_binding_test::TestClip> b = nullptr)
{
    std::vector<std::unique_ptr<clip_binding_test::TestClip>> clips;
    clips.push_back(std::move(a));
    if (b != nullptr)
        clips.push_back(std::move(b));
    return clips;
}
} // namespace

TEST_F(AnimatorBindingTest, PathHashesContinueOneCrcBelowTheAnimator)
{
    Transform& root = TransformOf(MakeGameObject("Animator"));
    Transform& child = TransformOf(MakeGameObject("child", &root));
    Transform& grandchild = TransformOf(MakeGameObject("grandchild", &child));
    Transform& sibling = TransformOf(MakeGameObject("sibling", &root));

    // The Animator's transform itself hashes to 0, and its name never enters a path. That is why
    // the test avatars give 0 as the ID of their first node.
    EXPECT_EQ(0u, TransformPathHash(root, &root));
    EXPECT_EQ(ZlibHash("child"), TransformPathHash(child, &root));
    EXPECT_EQ(ZlibHash("child/grandchild"), TransformPathHash(grandchild, &root));
    // The skinned renderer hashes the text BuildRelativePath makes.
    const std::string relative = BuildRelativePath(grandchild, &root);
    EXPECT_EQ(CRC32Finish(CRC32Update(CRC32Begin(), relative.data(), relative.size())),
              TransformPathHash(grandchild, &root));

    // Depth first in child order, the Animator's transform first; skeleton
    // nodes by ID.
    TestAvatar avatar({0, ZlibHash("sibling")}, {-1, 0});
    std::vector<TransformPathEntry> entries;
    // The walk starts from the root CRC and should give each transform the same hash as the single
    // lookup, with the avatar's node index beside it.
    CollectTransformPathHashes(root, kPathHashRootCrc, entries, &avatar.avatar,
                               SkeletonLookup::kSkeletonIDs);
    ASSERT_EQ(4u, entries.size());
    // Sibling comes after grandchild because a child's whole subtree is visited before the next
    // child. The -1 entries are transforms whose path is not in the avatar; sibling matches node
    // 1.
    const Transform* order[] = {&root, &child, &grandchild, &sibling};
    const std::int32_t nodes[] = {0, -1, -1, 1};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(order[i], entries[i].transform) << i;
        EXPECT_EQ(TransformPathHash(*order[i], &root), entries[i].pathHash) << i;
        EXPECT_EQ(nodes[i], entries[i].skeletonIndex) << i;
    }
}

TEST_F(AnimatorBindingTest, TheFirstOfTwoSiblingsWithOneNameIsBoundAndRenamingDoesNotRebind)
{
    Transform& root = TransformOf(MakeGameObject("Animator"));
    Transform& first = TransformOf(MakeGameObject("twin", &root));
    Transform& second = TransformOf(MakeGameObject("twin", &root));
    GameObject& dialObject = MakeGameObject("dial", &root);
    TestDial& dial = AddComponent<TestDial>(dialObject);
    dial.value = 0.25f;
    const std::uint32_t twin = ZlibHash("twin");
    // Position and scale of the twin (the scale constant), a dial float, a
    // missing transform's rotation.
    TestBindingSet set(
        Clips(Clip(7, {2.0f, 2.0f, 2.0f},
                   {TransformCurve(twin, 1), TransformCurve(ZlibHash("gone"), 2),
                    DialFloat(ZlibHash("dial"), "m_Value"), TransformCurve(twin, 3)})));

    // Both twins have the same path hash, so the curve alone can't tell them apart; the binding
    // settles on the first in child order.
    AnimatorBindingConstant& constant = Bind(*set.set, root);
    ASSERT_EQ(3u, constant.transformTargetCount);
    EXPECT_EQ(&first, constant.transformTargets[0].targetObject);
    EXPECT_EQ(1, constant.transformTargets[0].kind);
    // The curve without a transform keeps its slot with a null target, so the scale target after
    // it stays at index 2 and still lines up with its values.
    EXPECT_EQ(nullptr, constant.transformTargets[1].targetObject) << "no such transform";
    EXPECT_EQ(&first, constant.transformTargets[2].targetObject);
    // The expected mask names rotation too, although the only rotation curve found no transform.
    EXPECT_EQ(std::uint32_t(kTransformChangePositionRotationScale), constant.changeMask);
    EXPECT_FALSE(constant.hasRectTransform);
    EXPECT_EQ(-1, constant.rootPositionIndex);
    ASSERT_EQ(1u, constant.floatTargetCount);
    EXPECT_EQ(&dial, constant.floatTargets[0].targetObject);

    // Defaults come from the scene.
    const ValueArray& defaults = *constant.workspace->defaultValues;
    // Changed after binding on purpose: reading the defaults again must pick up 3 from the scene,
    // not the 2 that the clip holds as a constant.
    first.SetLocalScale(Vector3f(3.0f, 3.0f, 3.0f));
    ReadDefaultValues(constant, false);
    EXPECT_EQ(3.0f, defaults.m_ScaleValues.Get()[0].x);
    EXPECT_EQ(1.0f, defaults.m_ScaleValues.Get()[0].w);
    EXPECT_EQ(0.25f, defaults.m_FloatValues.Get()[0]);

    // Renamed, the first twin stays bound.
    first.GetGameObjectPtr()->SetName("renamed");
    // The defaults array doubles as the frame's values here, so only the position needs changing
    // before the write.
    ValueArray& values = *constant.workspace->defaultValues;
    values.m_PositionValues.Get()[0] = float4(4.0f, 5.0f, 6.0f, 0.0f);
    WriteTransformValues(constant, values, nullptr);
    // The write goes through the transform stored at bind time, not through a new path lookup. The
    // second twin stays at 0 even though it is now the only child with that name.
    EXPECT_EQ(4.0f, first.GetLocalPosition().x);
    EXPECT_EQ(0.0f, second.GetLocalPosition().x);
}

TEST_F(AnimatorBindingTest, ConstantsEqualToTheSceneAreDroppedUntilTheSceneChanges)
{
    Transform& root = TransformOf(MakeGameObject("Animator"));
    Transform& a = TransformOf(MakeGameObject("a", &root));
    Transform& b = TransformOf(MakeGameObject("b", &root));
    a.SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    b.SetLocalPosition(Vector3f(7.0f, 0.0f, 0.0f));
    // a's position constant at (1, 2, 3), b's scale animated.
    TestBindingSet set(
        Clips(Clip(3, {1.0f, 2.0f, 3.0f},
                   {TransformCurve(ZlibHash("b"), 3), TransformCurve(ZlibHash("a"), 1)})));
    // The clip's three animated values belong to b's scale and its three constants to a's
    // position, so just one of the two transform curves counts as animated.
    ASSERT_EQ(1u, set.set->animatedTransformCount);

    // With the last argument false the constant stays bound even though it equals the scene; only
    // true lets it be dropped.
    AnimatorBindingConstant& kept = Bind(*set.set, root, false);
    EXPECT_EQ(2u, kept.transformTargetCount);
    EXPECT_FALSE(kept.constantsTrimmed);

    AnimatorBindingConstant& trimmed = Bind(*set.set, root, true);
    EXPECT_EQ(1u, trimmed.transformTargetCount);
    EXPECT_TRUE(trimmed.constantsTrimmed);
    // Dropping a's position removes one entry from the value layout as well. It was the only
    // position curve, so no position slot remains, and indexes taken from the clip set's own
    // layout no longer fit this constant.
    EXPECT_EQ(set.set->animationSet->valueConstant->m_Count - 1,
              trimmed.workspace->valueConstant->m_Count);
    EXPECT_EQ(0u, trimmed.workspace->defaultValues->m_PositionCount);

    // Within 0.00001 still counts as equal.
    a.SetLocalPosition(Vector3f(1.0f, 2.0f, 3.000005f));
    // The difference in z is 0.000005, below the tolerance, so the constant is dropped again.
    EXPECT_EQ(1u, Bind(*set.set, root, true).transformTargetCount);
    // Now z differs by 0.5, so the next binding has to keep the constant; otherwise a would never
    // be moved to the clip's value.
    a.SetLocalPosition(Vector3f(1.0f, 2.0f, 3.5f));
    AnimatorBindingConstant& back = Bind(*set.set, root, true);
    ASSERT_EQ(2u, back.transformTargetCount);
    EXPECT_FALSE(back.constantsTrimmed);
    // The animated scale of b holds slot 0 and the constant follows it. The default beside it is
    // the scene's 3.5, not the clip's 3.
    EXPECT_EQ(&a, back.transformTargets[1].targetObject);
    EXPECT_EQ(3.5f, back.workspace->defaultValues->m_PositionValues.Get()[0].z);
}

TEST_F(AnimatorBindingTest, SkeletonBindsMarkedNodesToTheFirstTransformWithTheirPath)
{
    Transform& root = TransformOf(MakeGameObject("Animator"));
    Transform& hips = TransformOf(MakeGameObject("hips", &root));
    Transform& spine = TransformOf(MakeGameObject("spine", &hips));
    TransformOf(MakeGameObject("hips", &root)); // a later twin of hips
    TransformOf(MakeGameObject("prop", &root));
    hips.SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
    // Nodes: root, hips, hips/spine, prop; the human bones are hips and spine.
    TestAvatar avatar({0, ZlibHash("hips"), ZlibHash("hips/spine"), ZlibHash("prop")},
                      {-1, 0, 1, 0}, {1, 2});

    // Binding starts from the bones the avatar lists, nodes 1 and 2 here. A node that is neither
    // one of them nor an ancestor keeps its index with a null transform, so prop is left empty
    // although the scene has it.
    SkeletonTransformBinding& human =
        Keep(BindSkeletonTransforms(root, &avatar.avatar, m_Allocator));
    ASSERT_EQ(4u, human.nodeCount);
    EXPECT_EQ(&root, human.transforms[0]) << "an ancestor of the first bone";
    EXPECT_EQ(&hips, human.transforms[1]);
    EXPECT_EQ(&spine, human.transforms[2]);
    EXPECT_EQ(nullptr, human.transforms[3]) << "not marked";
    EXPECT_EQ(3u, human.changeMask);
    EXPECT_EQ(root.GetGameObjectPtr()->GetInstanceID(), human.rootInstanceID);
    ASSERT_NE(nullptr, human.defaultPose);
    // Matches the local position given to hips before binding, stored at the node's own index.
    EXPECT_EQ(1.0f, human.defaultPose->m_X.Get()[1].t.y);

    // A generic avatar marks nothing.
    TestAvatar generic({0, ZlibHash("hips")}, {-1, 0});
    SkeletonTransformBinding& none =
        Keep(BindSkeletonTransforms(root, &generic.avatar, m_Allocator));
    EXPECT_EQ(nullptr, none.transforms[1]);
    EXPECT_EQ(0u, none.changeMask);

    // The human bones' transform curves are left to the pose; a prop's is bound.
    TestBindingSet set(Clips(
        Clip(6, {}, {TransformCurve(ZlibHash("hips"), 1), TransformCurve(ZlibHash("prop"), 1)})));
    // Passing the avatar makes the binding leave out human bones. The hips curve still takes slot
    // 0 with a null target, so prop stays at slot 1.
    AnimatorBindingConstant& constant = Bind(*set.set, root, false, &avatar.avatar);
    ASSERT_EQ(2u, constant.transformTargetCount);
    EXPECT_EQ(nullptr, constant.transformTargets[0].targetObject);
    EXPECT_NE(nullptr, constant.transformTargets[1].targetObject);
    // Slot triples by node.
    EXPECT_EQ(0, constant.workspace->nodeBindings[1].m_PositionIndex);
    // Maps avatar nodes to value slots: node 3 is prop, whose position is the second position
    // curve. An index of -1 means that the node has no curve of that kind.
    EXPECT_EQ(1, constant.workspace->nodeBindings[3].m_PositionIndex);
    EXPECT_EQ(-1, constant.workspace->nodeBindings[3].m_RotationIndex);
    ASSERT_EQ(1u, constant.workspace->layerCount);
    EXPECT_TRUE(constant.workspace->layerFlags[0]);
}

TEST_F(AnimatorBindingTest, OptimizedHierarchiesExposeOnlyDirectChildren)
{
    Transform& root = TransformOf(MakeGameObject("Animator"));
    Transform& hand = TransformOf(MakeGameObject("hand", &root));
    TransformOf(MakeGameObject("finger", &hand));
    TransformOf(MakeGameObject("loose", &root));
    // Nodes: root, hand, hand/finger; the hand's scale is animated.
    TestAvatar avatar({0, ZlibHash("hand"), ZlibHash("hand/finger")}, {-1, 0, 1});

    // Here only the Animator's direct children that match an avatar node are exposed. Each keeps
    // the node's index, 1 for hand, to find its entry in the pose later.
    SkeletonTransformBinding& binding =
        Keep(BindOptimizedTransforms(root, &avatar.avatar, m_Allocator));
    EXPECT_EQ(0u, binding.nodeCount);
    ASSERT_EQ(1u, binding.exposedCount) << "finger is not a direct child, loose no node";
    EXPECT_EQ(&hand, binding.exposed[0].transform);
    EXPECT_EQ(1, binding.exposed[0].poseIndex);

    TestBindingSet set(Clips(Clip(3, {}, {TransformCurve(ZlibHash("hand"), 3)})));
    AnimatorBindingConstant* constant = CreateOptimizedAnimatorBindingConstant(
        *set.set, root, &avatar.avatar, nullptr, binding, false, m_Allocator);
    ASSERT_NE(nullptr, constant);
    // This constant was created directly rather than through Bind, so it has to be added to the
    // fixture's list by hand.
    m_Bound.push_back({nullptr, constant});
    // No scene transform is bound as a curve target. The animated scale is recorded as a flag for
    // the exposed child instead, while node 1 still points to scale slot 0 in the workspace.
    EXPECT_EQ(0u, constant->transformTargetCount);
    ASSERT_EQ(1u, constant->exposedScaleCount);
    EXPECT_EQ(1, constant->exposedScaleFlags[0]);
    EXPECT_EQ(0, constant->workspace->nodeBindings[1].m_ScaleIndex);
    EXPECT_EQ(1.0f, constant->workspace->defaultValues->m_ScaleValues.Get()[0].x)
        << "from the avatar's default pose";

    // The pose reaches the exposed child in world space.
    std::vector<xform> global(3);
    global[1].t = float4(1.0f, 2.0f, 3.0f, 0.0f);
    global[1].s = float4(2.0f, 2.0f, 2.0f, 1.0f);
    SkeletonPose pose;
    pose.m_Count = 3;
    pose.m_X.Set(global.data());
    WriteExposedTransforms(binding, *constant, pose);
    EXPECT_EQ(2.0f, hand.GetPosition().y);
    // The scale comes from the same pose entry; the flag checked above marks this child as having
    // an animated scale.
    EXPECT_EQ(2.0f, hand.GetLocalScale().x);
}

TEST_F(AnimatorBindingTest, DestroyingABoundObjectUnbindsItAtOnce)
{
    Transform& root = TransformOf(MakeGameObject("Animator"));
    GameObject& doomed = MakeGameObject("a", &root);
    Transform& kept = TransformOf(MakeGameObject("b", &root));
    AddComponent<TestDial>(doomed);
    TestBindingSet set(
        Clips(Clip(7, {},
                   {TransformCurve(ZlibHash("a"), 1), TransformCurve(ZlibHash("b"), 1),
                    DialFloat(ZlibHash("a"), "m_Value")})));
    AnimatorBindingConstant& constant = Bind(*set.set, root);
    TestAvatar avatar({0, ZlibHash("a")}, {-1, 0});
    // A second binding refers to the same object, so the test covers both the curve targets and
    // the exposed transforms when it is destroyed.
    SkeletonTransformBinding& skeleton =
        Keep(BindOptimizedTransforms(root, &avatar.avatar, m_Allocator));
    ASSERT_EQ(1u, skeleton.exposedCount);

    // Targets sort by path hash.
    const int doomedAt = ZlibHash("a") < ZlibHash("b") ? 0 : 1;
    // The checks that follow run without another bind or write in between: the pointers must
    // already be cleared when this call returns.
    DestroyGameObjectHierarchy(doomed);
    EXPECT_EQ(nullptr, constant.transformTargets[doomedAt].targetObject);
    EXPECT_EQ(1, constant.transformTargets[doomedAt].kind) << "keeps its slot";
    EXPECT_EQ(&kept, constant.transformTargets[1 - doomedAt].targetObject);
    // Unlike the transform target, which keeps its kind, a float target is marked unbound as well
    // as losing its object.
    EXPECT_EQ(kCurveTargetUnbound, constant.floatTargets[0].kind);
    EXPECT_EQ(nullptr, constant.floatTargets[0].targetObject);
    EXPECT_EQ(nullptr, skeleton.exposed[0].transform);

    // The next write skips it and keeps b on its own slot.
    ValueArray& values = *constant.workspace->defaultValues;
    // The two slots get different values so that a shift would show: if the write closed the gap
    // left by the destroyed object, b would end up at 1 instead of 2.
    values.m_PositionValues.Get()[doomedAt] = float4(1.0f, 0.0f, 0.0f, 0.0f);
    values.m_PositionValues.Get()[1 - doomedAt] = float4(2.0f, 0.0f, 0.0f, 0.0f);
    values.m_FloatValues.Get()[0] = 5.0f;
    WriteTransformValues(constant, values, nullptr);
    // The dial went with its object, so this call has just an unbound target to deal with and must
    // not reach for the old component.
    WriteFloatValues(constant, values);
    EXPECT_EQ(2.0f, kept.GetLocalPosition().x);
}

TEST_F(AnimatorBindingTest, ARectTransformAnimatorSetsTheFlagWithoutTransformBindings)
{
    Transform& rectRoot =
        TransformOf(MakeGameObject("Panel", nullptr, true, RectTransform::kClassID));
    Transform& plainRoot = TransformOf(MakeGameObject("Plain"));
    TransformOf(MakeGameObject("label", &plainRoot, true, RectTransform::kClassID));
    // With no curves at all, the flag can come only from the Animator's own transform.
    TestBindingSet empty(Clips(Clip(0, {}, {})));
    AnimatorBindingConstant& rect = Bind(*empty.set, rectRoot);
    EXPECT_EQ(0u, rect.transformTargetCount);
    EXPECT_TRUE(rect.hasRectTransform);
    // The RectTransform child named label is already in place here, and its presence alone doesn't
    // set the flag.
    EXPECT_FALSE(Bind(*empty.set, plainRoot).hasRectTransform);

    // A bound RectTransform below a plain Animator sets it too.
    TestBindingSet set(Clips(Clip(3, {}, {TransformCurve(ZlibHash("label"), 1)})));
    // Same root as before; the difference is a position curve whose path hash resolves to label.
    // Code that relies on the flag therefore needs a new binding when the curves change.
    EXPECT_TRUE(Bind(*set.set, plainRoot).hasRectTransform);
}
