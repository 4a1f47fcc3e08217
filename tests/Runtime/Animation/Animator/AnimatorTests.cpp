// The Animator over the real scene graph, controller playable and director:
// binding and unbinding, the two batches, each entry's own frame delta,
// culling, root motion and its receivers, and the module's queries.
#include "Runtime/Animation/AnimatorBinding/AnimatorBindingConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/AvatarConstant.h"
#include "Runtime/Animation/Kinevra/PredefinedNames.h"
#include "Runtime/Animation/Kinevra/Skeleton.h"
#include "Runtime/Animation/Legacy/AnimationModule.h"
#include "Runtime/Animation/Legacy/AnimatorSkinMatrices.h"
#include "Runtime/Animation/Playables/AnimationMixers.h"
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Sync/Clock.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/Messages/RootMotionRecord.h"
#include "Runtime/Meshes/Skinning/SkinningHooks.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/Mesh/SharedMeshData.h"
#include "Runtime/Meshes/Skinning/SkinnedMeshRenderer.h"
#include "tests/Support/MemoryBufferGfxDevice.h"
#include "tests/Support/MesaTestDevice.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Animation/Animator/AnimatorTestSupport.h"
#include "tests/Support/SyntheticHumanoid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <zlib.h>

namespace
{
// Unsigned, as the nameID of the state records is; the signed form that scripts see has the same
// bits.
std::uint32_t Crc(const char* text)
{
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(text), static_cast<uInt>(std::strlen(text))));
}

// The length stays at ClipSpec's 1 second, so seconds and normalized time are the same number for
// these clips.
ClipSpec Rising(const char* name, float from, float to)
{
    ClipSpec spec;
    spec.name = name;
    spec.from = from;
    spec.to = to;
    return spec;
}

// Each clip starts at the height where the other ends, so the loop has no jump and repeats every 2
// seconds. Wave is the same motion as a formula; change the two together.
LoopSpec LiftSpec()
{
    LoopSpec spec;
    spec.clips = {Rising("LiftRise", 0.5f, 2.0f), Rising("LiftSink", 2.0f, 0.5f)};
    return spec;
}

// 0.5 + 1.5 t while the whole seconds are even, 2.0 - 1.5 t while odd.
float Wave(double time)
{
    // Split while still a double, so the fraction stays exact enough after many seconds. For 1.25
    // s the whole part 1 is odd and the height is 2.0 - 1.5 * 0.25 = 1.625.
    const double whole = std::floor(time);
    const auto fraction = static_cast<float>(time - whole);
    return static_cast<long long>(whole) % 2 == 0 ? 0.5f + 1.5f * fraction : 2.0f - 1.5f * fraction;
}
} // namespace

TEST_F(AnimatorTest, ATwoStateLoopMovesTheRootAlongTheWaveOfItsPlayStateTime)
{
    GameObject& lift = MakeGameObject("Lift");
    Animator& animator = AddAnimator(lift, &MakeLoopController(LiftSpec()));
    ASSERT_TRUE(animator.IsBound());
    ASSERT_TRUE(animator.HasControllerBindings());
    ASSERT_NE(nullptr, animator.GetPlayState());
    std::vector<std::uint32_t> names;
    // 150 frames of 1/60 s make 2.5 s: one rise, one sink and half of the next rise, hence three
    // names in the list.
    for (int frame = 1; frame <= 150; ++frame)
    {
        Frame(animator, 1.0 / 60.0);
        // The height is compared at the Animator's own time, so rounding that adds up over the
        // frames does not count as an error.
        const double time = animator.GetTime();
        EXPECT_NEAR(Wave(time), LocalY(lift), 1e-4) << "frame " << frame << " time " << time;
        // A name is noted only when it differs from the last one, which turns 150 samples into the
        // order of the states.
        const std::uint32_t name = CurrentStateName(animator);
        if (names.empty() || names.back() != name)
            names.push_back(name);
    }
    EXPECT_EQ((std::vector<std::uint32_t>{Crc("LiftRise"), Crc("LiftSink"), Crc("LiftRise")}),
              names);
}

// A state that plays one clip lasts that clip's length, whatever it is.
TEST_F(AnimatorTest, AClipStateLastsItsClipsLength)
{
    // Each delta is a quarter of its clip's length, so the normalized time is 0.25 in all three
    // cases. If a state lasted a fixed second, the first case would give 0.125.
    const struct
    {
        float length;
        double delta;
    } cases[] = {{0.5f, 0.125}, {2.0f, 0.5}, {1.0f, 0.25}};
    for (const auto& c : cases)
    {
        ClipSpec shortClip;
        shortClip.name = "Short";
        shortClip.length = c.length;
        // Keeps the default length and is not reached: no case plays past a quarter of the first
        // clip.
        ClipSpec other;
        other.name = "Other";
        LoopSpec spec;
        spec.clips = {shortClip, other};
        GameObject& gameObject = MakeGameObject("Timed");
        Animator& animator = AddAnimator(gameObject, &MakeLoopController(spec));
        Frame(animator, c.delta);
        AnimatorStateInfo info;
        ASSERT_TRUE(animator.GetControllerPlayable()->GetAnimatorStateInfo(0, 0, info));
        EXPECT_EQ(Crc("Short"), info.nameID) << c.length;
        EXPECT_NEAR(c.length, info.length, 1e-6f);
        EXPECT_NEAR(0.25f, info.normalizedTime, 1e-5f)
            << "a quarter of a clip of " << c.length << " s";
    }
}

TEST_F(AnimatorTest, EachAnimatorOfABatchTakesItsOwnPlayStatesDelta)
{
    // Both orders: the fault gave every Animator the first entry's delta.
    for (bool fastFirst : {true, false})
    {
        SCOPED_TRACE(fastFirst ? "fast first" : "slow first");
        AnimatorController& controller = MakeLoopController(LiftSpec());
        GameObject& first = MakeGameObject("first");
        GameObject& second = MakeGameObject("second");
        Animator& a = AddAnimator(first, &controller);
        Animator& b = AddAnimator(second, &controller);
        // Only the roles change between the rounds: "first" is bound before "second" in both, so
        // the fast one is once the earlier and once the later of the two.
        Animator& fast = fastFirst ? a : b;
        Animator& slow = fastFirst ? b : a;
        Frame({{&fast, 0.1}, {&slow, 0.05}});
        EXPECT_FLOAT_EQ(0.1f, fast.GetAnimatorInput()->deltaTime);
        EXPECT_FLOAT_EQ(0.05f, slow.GetAnimatorInput()->deltaTime);
        // The heights tell the two deltas apart as well: 0.5 + 1.5 * 0.1 = 0.65 for the fast one
        // and 0.575 for the slow one.
        EXPECT_NEAR(Wave(0.1), LocalY(*fast.GetGameObjectPtr()), 1e-4);
        EXPECT_NEAR(Wave(0.05), LocalY(*slow.GetGameObjectPtr()), 1e-4);
        // Both objects go before the next round, so that its frame holds only its own two
        // Animators.
        DestroyGameObjectHierarchy(first);
        DestroyGameObjectHierarchy(second);
    }
}

TEST_F(AnimatorTest, AControllerChangeLeavesItUnboundUntilTheNextUpdate)
{
    GameObject& lift = MakeGameObject("Lift");
    AnimatorController& controller = MakeLoopController(LiftSpec());
    Animator& animator = AddAnimator(lift, &controller);
    ASSERT_TRUE(animator.IsBound());
    // The bindings are dropped at once, before any frame runs.
    controller.NotifyUsers();
    EXPECT_FALSE(animator.IsBound());
    EXPECT_FALSE(animator.HasControllerBindings());
    // This frame spends itself on binding again: the new state machine shows its first value, 0.5,
    // and the quarter second does not reach it.
    Frame(animator, 0.25);
    EXPECT_TRUE(animator.IsBound());
    EXPECT_NEAR(0.5f, LocalY(lift), 1e-4) << "rebound: the state machine starts again";
    // Only the second frame moves the new state machine on, to 0.5 + 1.5 * 0.25 = 0.875.
    Frame(animator, 0.25);
    EXPECT_NEAR(Wave(0.25), LocalY(lift), 1e-4);
}

TEST_F(AnimatorTest, BadReferencesAndInactiveObjectsLeaveItUnboundAndSkipped)
{
    struct Case
    {
        const char* name;
        bool active;
        bool controller;
    };
    // Each case has just one thing wrong: an active object without a controller, then an inactive
    // one with a good controller.
    for (const Case& c : {Case{"no controller", true, false}, Case{"inactive", false, true}})
    {
        SCOPED_TRACE(c.name);
        GameObject& object = MakeGameObject(c.name, nullptr, c.active);
        Animator& animator = AddComponent<Animator>(object);
        if (c.controller)
            animator.SetRuntimeController(&MakeLoopController(LiftSpec()));
        EXPECT_FALSE(animator.EnsureBound());
        const Vector3f before = object.GetTransform()->GetLocalPosition();
        dynamic_array<PlayEntry> entries(kMemTempAlloc);
        // The entry is made by hand, so the batch is given an Animator that it would not get from
        // a play state, and has to skip it by its unbound state.
        entries.push_back(PlayEntry{nullptr, &animator, -1, nullptr, 0});
        AnimatorUpdateBatch(entries, true, true, false);
        EXPECT_EQ(before, object.GetTransform()->GetLocalPosition());
    }
}

TEST_F(AnimatorTest, TheStringHashIsTheCrcOfTheBytesAndTheEmptyStringGivesZero)
{
    EXPECT_EQ(0, AnimatorStringToHash(""));
    // The same bits as a state's nameID, read as signed.
    EXPECT_EQ(static_cast<std::int32_t>(Crc("Rise")), AnimatorStringToHash("Rise"));
    EXPECT_EQ(static_cast<std::int32_t>(Crc("Base Layer.Sink")),
              AnimatorStringToHash("Base Layer.Sink"));
}

TEST_F(AnimatorTest, TransformChangesCopyPositionRotationOrScaleByTheirBits)
{
    GameObject& lift = MakeGameObject("Lift");
    Animator& animator = AddAnimator(lift, &MakeLoopController(LiftSpec()));
    ASSERT_TRUE(animator.IsBound());
    Transform& transform = *lift.GetTransform();
    struct Case
    {
        int mask;
        bool position, rotation, scale;
    };
    // Bit 1 is the position, 2 the rotation and 8 the scale. Mask 3 shows that bits combine:
    // position and rotation are copied while the scale keeps its 5.
    for (const Case& c : {Case{1, true, false, false}, Case{2, false, true, false},
                          Case{8, false, false, true}, Case{3, true, true, false}})
    {
        SCOPED_TRACE(c.mask);
        // The quaternion (0, 1, 0, 0) is a half turn about y, so a copied rotation shows as 1 in
        // the y component.
        transform.SetPositionAndRotation(Vector3f(1.0f, 2.0f, 3.0f),
                                         Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
        transform.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
        AvatarMemory& memory = *animator.GetAvatarMemory();
        // Written after the Transform was set, so anything those setters passed on is overwritten
        // and only the call below can bring the Transform's values back.
        memory.m_AvatarX.t = float4(9.0f, 9.0f, 9.0f, 0.0f);
        memory.m_AvatarX.q = float4(0.0f, 0.0f, 0.0f, 1.0f);
        memory.m_AvatarX.s = float4(5.0f, 5.0f, 5.0f, 1.0f);
        animator.OnTransformChanged(c.mask);
        EXPECT_EQ(c.position ? 1.0f : 9.0f, memory.m_AvatarX.t.x);
        // A quaternion and its negative are the same rotation, so the sign is dropped.
        EXPECT_EQ(c.rotation ? 1.0f : 0.0f, std::fabs(memory.m_AvatarX.q.y));
        EXPECT_EQ(c.scale ? 2.0f : 5.0f, memory.m_AvatarX.s.x);
    }
}

TEST_F(AnimatorTest, RenderersOnlyUnderChildrenMakeItVisibleWhenOneIs)
{
    GameObject& root = MakeGameObject("Root");
    GameObject& child = MakeGameObject("Child", root.GetTransform());
    // The renderer sits two levels down, so collecting only the object itself or its direct
    // children would miss it.
    GameObject& grandChild = MakeGameObject("GrandChild", child.GetTransform());
    MeshRenderer& renderer = AddComponent<MeshRenderer>(grandChild);
    Animator& animator = AddAnimator(root, &MakeLoopController(LiftSpec()));
    animator.SetCullingMode(kCullAll);
    ASSERT_EQ(1u, animator.GetCullingRenderers().size());
    EXPECT_TRUE(animator.IsVisible()) << "kept until the renderers report";
    // Visibility follows the renderers' reports, so the test makes the reports itself instead of
    // moving a camera.
    renderer.BecameInvisible();
    EXPECT_FALSE(animator.IsVisible());
    renderer.BecameVisible();
    EXPECT_TRUE(animator.IsVisible());
    renderer.BecameInvisible();
    EXPECT_FALSE(animator.IsVisible());

    // No renderer at all: never visible under culling 1 or 2.
    for (int mode : {kCullWrites, kCullAll})
    {
        GameObject& bare = MakeGameObject("Bare");
        Animator& alone = AddAnimator(bare, &MakeLoopController(LiftSpec()));
        alone.SetCullingMode(mode);
        EXPECT_FALSE(alone.IsVisible()) << mode;
        // Without culling the renderers are not asked, so even an object with none counts as
        // visible.
        alone.SetCullingMode(kCullNone);
        EXPECT_TRUE(alone.IsVisible());
    }
}

TEST_F(AnimatorTest, AddingARendererRecollectsAndAnotherComponentDoesNot)
{
    GameObject& root = MakeGameObject("Root");
    Animator& animator = AddAnimator(root, &MakeLoopController(LiftSpec()));
    animator.SetCullingMode(kCullWrites);
    EXPECT_TRUE(animator.GetCullingRenderers().empty());
    // A component that is no renderer must leave the list as it is.
    AddComponent<TestComponent>(root);
    EXPECT_TRUE(animator.GetCullingRenderers().empty());
    // No frame runs in between: the list is collected again as soon as the renderer is added.
    AddComponent<MeshRenderer>(root);
    EXPECT_EQ(1u, animator.GetCullingRenderers().size());
}

TEST_F(AnimatorTest, CullAllWhileInvisibleIsEvaluatedOnceAndThenNot)
{
    GameObject& root = MakeGameObject("Root");
    MeshRenderer* renderer = nullptr;
    Animator& animator =
        AddHiddenAnimator(root, MakeLoopController(LiftSpec()), kCullAll, renderer);
    // Being invisible does not hold back the very first evaluation, so the delta arrives in the
    // input.
    Frame(animator, 0.25);
    EXPECT_FLOAT_EQ(0.25f, animator.GetAnimatorInput()->deltaTime) << "the first evaluation";
    // A mark that an evaluation would overwrite with 0.25; finding it untouched proves that the
    // second frame was skipped.
    animator.GetAnimatorInput()->deltaTime = -1.0f;
    Frame(animator, 0.25);
    EXPECT_FLOAT_EQ(-1.0f, animator.GetAnimatorInput()->deltaTime) << "first evaluation is kept";
}

TEST_F(AnimatorTest, CullWritesWhileInvisibleWritesNothing)
{
    GameObject& root = MakeGameObject("Root");
    MeshRenderer* renderer = nullptr;
    Animator& animator =
        AddHiddenAnimator(root, MakeLoopController(LiftSpec()), kCullWrites, renderer);
    // Taken after the Animator was bound and hidden, so the comparison covers the two frames
    // alone.
    const Vector3f before = root.GetTransform()->GetLocalPosition();
    Frame(animator, 0.25);
    // The second frame shows that evaluation goes on past the first one here, unlike under
    // kCullAll.
    Frame(animator, 0.25);
    EXPECT_FLOAT_EQ(0.25f, animator.GetAnimatorInput()->deltaTime) << "still evaluated";
    EXPECT_EQ(before, root.GetTransform()->GetLocalPosition());
}

TEST_F(AnimatorTest, UpdateOnADisabledAnimatorEvaluates)
{
    GameObject& lift = MakeGameObject("Lift");
    Animator& animator = AddAnimator(lift, &MakeLoopController(LiftSpec()));
    animator.SetEnabled(false);
    // The Animator is disabled, so this quarter second must not count; the heights below show that
    // it does not.
    Frame(animator, 0.25);
    const float resting = LocalY(lift);
    // A delta of 0 still evaluates and writes: the start of the first clip, 0.5.
    AnimatorManualUpdate(animator, 0.0f);
    EXPECT_NEAR(0.5f, LocalY(lift), 1e-4) << "evaluated at its state's time " << resting;
    // Gives Wave(0.5) = 1.25. Had the frame while disabled counted, it would be Wave(0.75) =
    // 1.625.
    AnimatorManualUpdate(animator, 0.5f);
    EXPECT_NEAR(Wave(0.5), LocalY(lift), 1e-4);
}

TEST_F(AnimatorTest, FixedStepAnimatorsRunAtPointsZeroAndOne)
{
    GameObject& lift = MakeGameObject("Lift");
    AnimatorController& controller = MakeLoopController(LiftSpec());
    Animator& animator = AddComponent<Animator>(lift);
    // The mode is set before binding, so the play state made there already belongs to the fixed
    // step's points.
    animator.SetUpdateMode(kUpdateFixedStep);
    animator.SetRuntimeController(&controller);
    ASSERT_TRUE(animator.EnsureBound());
    ASSERT_NE(nullptr, animator.GetPlayState());
    EXPECT_EQ(kDirectorFixedAfterScripts, animator.GetPlayState()->updatePoint);
    DirectorManager::Advance(*animator.GetPlayState(), 0.25);
    // The play state has moved on, but the frame points pass it by: the height is the object's own
    // 0, not even the clip's starting 0.5.
    GetDirectorManagerPtr()->RunUpdatePoint(kDirectorBeforeAnimation);
    GetDirectorManagerPtr()->RunUpdatePoint(kDirectorAfterAnimation);
    EXPECT_FLOAT_EQ(0.0f, LocalY(lift)) << "nothing at points 3 and 4";
    // The advance made above is evaluated now, so the height is that of 0.25 s, 0.875.
    GetDirectorManagerPtr()->RunUpdatePoint(kDirectorFixedAfterScripts);
    GetDirectorManagerPtr()->RunUpdatePoint(kDirectorFixedAfterPhysics);
    EXPECT_NEAR(Wave(0.25), LocalY(lift), 1e-4);
}

namespace
{
// The avatar class of these tests (a spare engine class ID: Avatar is not
// one of this engine's classes) with a two-node skeleton.
struct TestAvatarData
{
    // The constants are pointed at members of this same object, so it must not be copied or moved
    // and must outlive every use of the avatar. The IDs run parallel to the nodes, with 0 for the
    // root, and the pose needs as many entries as there are nodes.
    TestAvatarData()
    {
        ids = {0, GetNameID("Hips")};
        nodes[1].m_ParentId = 0;
        skeleton.m_NodeCount = 2;
        skeleton.m_Node.Set(nodes);
        skeleton.m_IDCount = 2;
        skeleton.m_ID.Set(ids.data());
        pose.m_Count = 2;
        pose.m_X.Set(poseX);
        avatar.m_AvatarSkeleton.Set(&skeleton);
        avatar.m_AvatarSkeletonPose.Set(&pose);
    }
    std::vector<std::uint32_t> ids;
    SkeletonNode nodes[2];
    xform poseX[2];
    SkeletonConstant skeleton;
    SkeletonPose pose;
    AvatarConstant avatar;
};
} // namespace

TEST_F(AnimatorTest, TheModuleQueriesGoThroughTheAnimator)
{
    TestAvatarData data;
    GameObject& object = MakeGameObject("Rigged");
    Animator& animator = AddAnimator(object, &MakeLoopController(LiftSpec()));
    AnimationClip& avatarObject = MakeClip(Rising("Avatar", 0.0f, 1.0f));
    // The clip's class stands in for the avatar asset.
    static TestAvatarData* s_Data = nullptr;
    // The getter captures nothing, so it reaches the local data through this static pointer. The
    // pointer has to be set before anything asks for the avatar.
    s_Data = &data;
    SetAvatarConstantGetter(AnimationClip::kClassID,
                            [](Object&) -> const AvatarConstant* { return &s_Data->avatar; });
    animator.SetAvatarReference(avatarObject.GetInstanceID());
    KinevraAnimation module;
    const std::uint32_t bones[] = {GetNameID("Hips")};
    std::uint16_t indices[1] = {0};
    EXPECT_FALSE(module.MapBonesToSkeleton(animator, bones, 1, indices))
        << "refused while the hierarchy is kept";
    // Mapping bones by name is for an Animator that has given up its transform hierarchy, so the
    // same request succeeds from here on.
    animator.SetHasTransformHierarchy(false);
    // A request for no bones succeeds.
    EXPECT_TRUE(module.MapBonesToSkeleton(animator, bones, 0, indices));
    EXPECT_TRUE(module.MapBonesToSkeleton(animator, bones, 1, indices));
    // "Hips" is node 1 of the skeleton. The array started at 0, so the value was really written.
    EXPECT_EQ(1, indices[0]);
    // Cleared so that the one message counted below belongs to the missing bone alone.
    m_Log.Clear();
    const std::uint32_t missing[] = {GetNameID("Tail")};
    EXPECT_FALSE(module.MapBonesToSkeleton(animator, missing, 1, indices));
    EXPECT_EQ(1, m_Log.CountContaining("skeleton of the Avatar(Avatar)"));
    // The addresses are compared: the module hands out the Animator's own fence and not a copy.
    EXPECT_EQ(&animator.GetJobFence(), module.GetPoseJobFence(animator));
    // The class clean-up takes them away again.
    CleanupAllClasses();
    // The calls that worked above now answer null and false, although the Animator object is still
    // there.
    EXPECT_EQ(nullptr, module.GetPoseJobFence(animator));
    EXPECT_FALSE(module.MapBonesToSkeleton(animator, bones, 1, indices));
    // The getter points at a local of this test, so it is taken out before the test ends.
    SetAvatarConstantGetter(AnimationClip::kClassID, nullptr);
}

namespace
{
// A three-node avatar skeleton: the root, "Hips" 1 above it and "Spine" a
// quarter turn about z and 0.5 further up.
struct ThreeBoneAvatar
{
    // As in TestAvatarData, the constants point into this object, so it has to stay where it is
    // while in use.
    ThreeBoneAvatar()
    {
        ids = {0, GetNameID("Hips"), GetNameID("Spine")};
        nodes[1].m_ParentId = 0;
        nodes[2].m_ParentId = 1;
        skeleton.m_NodeCount = 3;
        skeleton.m_Node.Set(nodes);
        skeleton.m_IDCount = 3;
        skeleton.m_ID.Set(ids.data());
        // The offsets are relative to the parent, so "Spine" ends up at 1 + 0.5 = 1.5 above the
        // root. With z and w both at the square root of one half, its quaternion is a 90 degree
        // turn about z.
        poseX[1].t = float4(0.0f, 1.0f, 0.0f, 0.0f);
        poseX[2].t = float4(0.0f, 0.5f, 0.0f, 0.0f);
        poseX[2].q = float4(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f));
        pose.m_Count = 3;
        pose.m_X.Set(poseX);
        avatar.m_AvatarSkeleton.Set(&skeleton);
        avatar.m_AvatarSkeletonPose.Set(&pose);
    }
    std::vector<std::uint32_t> ids;
    SkeletonNode nodes[3];
    xform poseX[3];
    SkeletonConstant skeleton;
    SkeletonPose pose;
    AvatarConstant avatar;
};
// Lets the getters, which capture nothing, reach the avatar of the running test; each test points
// it at its own local before it registers the getter.
ThreeBoneAvatar* s_ThreeBones = nullptr;
} // namespace

// With the module registered, the skinning code's binding maps bone names to
// the Animator's skeleton and its pose hook, run as a job on a worker, gives
// each bone's matrix from the Animator's pose relative to the root.
TEST_F(AnimatorTest, TheModulesPoseHookSkinsFromTheAnimatorsPoseOnAWorker)
{
    // The fixed processor count makes the scheduler set up the same way on any machine. It is put
    // back right after creation, so later schedulers do not take it over.
    SetJobSchedulerProcessorCountOverride(3);
    JobSchedulerCreate();
    SetJobSchedulerProcessorCountOverride(-1);
    ThreeBoneAvatar data;
    s_ThreeBones = &data;
    SetAvatarConstantGetter(AnimationClip::kClassID,
                            [](Object&) -> const AvatarConstant* { return &s_ThreeBones->avatar; });
    GameObject& object = MakeGameObject("Rigged");
    // Moves the object away from the origin; the matrices below must not contain this 2.
    object.GetTransform()->SetLocalPosition(Vector3f(2.0f, 0.0f, 0.0f));
    Animator& animator = AddAnimator(object, &MakeLoopController(LiftSpec()));
    animator.SetHasTransformHierarchy(false);
    animator.SetAvatarReference(MakeClip(Rising("Avatar", 0.0f, 1.0f)).GetInstanceID());
    // AddAnimator already bound it with its hierarchy and without an avatar, so it is bound again
    // after those two changes.
    ASSERT_TRUE(animator.EnsureBound());

    AnimationModuleRegister();
    const SkinningAnimationInterface* animation = GetSkinningAnimationInterface();
    ASSERT_NE(nullptr, animation);
    // Asked for in the reverse of the skeleton's order, so the right answer is {2, 1}; an answer
    // in the order asked would not pass.
    const std::uint32_t hashes[] = {GetNameID("Spine"), GetNameID("Hips")};
    std::uint16_t indices[2] = {};
    ASSERT_TRUE(animation->bindBones(&animator, hashes, 2, indices));
    EXPECT_EQ(2, indices[0]);
    EXPECT_EQ(1, indices[1]);
    // The skinning code has to wait on the Animator's own fence, so the address is compared here
    // as well.
    ASSERT_EQ(&animator.GetJobFence(), animation->animatorFence(&animator));

    Matrix4x4f out[2];
    void* block = MemoryAllocate(sizeof(SkeletonPoseJob), kMemTempJobAlloc, 16, "", __LINE__);
    // The job is constructed in raw job memory. Its skeletonIndices and output point at locals of
    // this test, so the test must not leave before the job is done.
    auto* job = new (block) SkeletonPoseJob();
    job->animator = &animator;
    job->skeletonIndices = indices;
    // Node 0 is the root that the matrices are made relative to.
    job->rootSkeletonIndex = 0;
    job->boneCount = 2;
    job->meshData = nullptr;
    job->output = out;
    JobWaitHandle done;
    ScheduleJob(done, GetSkeletonPoseHook(), job, kJobScheduleQueued);
    // The matrices are written on a worker and may be read only after this wait.
    SyncFence(done);
    // Spine: a quarter turn about z at 1.5 above the root.
    EXPECT_NEAR(0.0f, out[0].Get(0, 0), 1e-5f);
    // A quarter turn about z sends x to y and y to -x: 0 on the diagonal, -1 at row 0, column 1
    // and 1 at row 1, column 0.
    EXPECT_NEAR(-1.0f, out[0].Get(0, 1), 1e-5f);
    EXPECT_NEAR(1.0f, out[0].Get(1, 0), 1e-5f);
    EXPECT_NEAR(0.0f, out[0].Get(0, 3), 1e-5f) << "relative to the root, wherever the object is";
    EXPECT_NEAR(1.5f, out[0].Get(1, 3), 1e-5f);
    // "Hips" has no rotation and stands 1 above the root. It is the second matrix because it was
    // the second name asked for.
    EXPECT_NEAR(1.0f, out[1].Get(0, 0), 1e-5f);
    EXPECT_NEAR(1.0f, out[1].Get(1, 3), 1e-5f);
    EXPECT_EQ(0, m_Log.CountContaining("no animated pose"));

    // The module is unregistered while the scheduler still exists, which also takes the hook away;
    // the scheduler goes last.
    AnimationModuleUnregister();
    EXPECT_EQ(nullptr, GetSkeletonPoseHook());
    SetAvatarConstantGetter(AnimationClip::kClassID, nullptr);
    JobSchedulerDestroy();
}

namespace
{
// Vertex buffers in plain memory; skinning jobs on the real scheduler.
class AnimatorSkinDevice : public MemoryBufferGfxDevice
{
public:
    // Jobs may still be writing into this device's buffers, so they are finished while the device
    // and its declarations are whole.
    ~AnimatorSkinDevice() override { CompleteAllSkinningJobs(); }
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override
    {
        // Held through unique_ptr, so the pointers handed out stay valid when the vector grows.
        m_Declarations.push_back(std::make_unique<VertexDeclaration>(layout));
        return m_Declarations.back().get();
    }
    // Offers no GPU pose buffer; the test reads the vertices that the jobs skinned from plain
    // memory.
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override { return nullptr; }

private:
    std::vector<std::unique_ptr<VertexDeclaration>> m_Declarations;
};
} // namespace

// A skinned mesh whose bones are no transforms, under an Animator with the
// three-bone avatar: with the module registered its bones bind to the
// skeleton by name and its vertices land where the Animator's pose puts
// them, skinned through the module's hook on the job workers.
TEST_F(AnimatorTest, ASkinnedMeshWithoutBoneTransformsFollowsTheAnimatorsPose)
{
    SetJobSchedulerProcessorCountOverride(3);
    JobSchedulerCreate();
    SetJobSchedulerProcessorCountOverride(-1);
    AnimatorSkinDevice device;
    // Both global pointers refer to a local device, so both are cleared at the end of the test,
    // before it is destroyed.
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    ResetDeviceCaps();
    AnimationModuleRegister();
    ThreeBoneAvatar data;
    s_ThreeBones = &data;
    SetAvatarConstantGetter(AnimationClip::kClassID,
                            [](Object&) -> const AvatarConstant* { return &s_ThreeBones->avatar; });
    GameObject& object = MakeGameObject("Rigged");
    Animator& animator = AddAnimator(object, &MakeLoopController(LiftSpec()));
    animator.SetHasTransformHierarchy(false);
    animator.SetAvatarReference(MakeClip(Rising("Avatar", 0.0f, 1.0f)).GetInstanceID());
    ASSERT_TRUE(animator.EnsureBound());

    // Vertex 0 on Spine, vertex 1 on Hips, each wholly; bind poses identity.
    Mesh* mesh = NewObjectOfClass<Mesh>(kMemBaseObject, kCreateObjectDefault);
    mesh->AllocateInstanceID();
    SharedMeshData& meshData = mesh->GetWritableMeshData();
    Matrix4x4f identity;
    identity.SetIdentity();
    // One bind pose per entry of the mesh's bone list, which has two names.
    meshData.bindPose.resize(2, identity);
    // The bone index counts in the mesh's own list, where 0 is "Spine" and 1 is "Hips", and not in
    // the skeleton, where they are nodes 2 and 1.
    meshData.skin.push_back(BoneInfluence{{1.0f, 0.0f, 0.0f, 0.0f}, {0, 0, 0, 0}});
    meshData.skin.push_back(BoneInfluence{{1.0f, 0.0f, 0.0f, 0.0f}, {1, 0, 0, 0}});
    const std::uint32_t bones[] = {GetNameID("Spine"), GetNameID("Hips")};
    mesh->SetBoneNameHashes(bones, 2);
    // Both vertices rest at the same point, so any difference afterwards comes from their bones.
    const Vector3f positions[] = {Vector3f(1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)};
    mesh->ResizeVertices(2, 1u << kShaderChannelVertex);
    mesh->SetVertices(positions, 2);
    {
        // The inner block destroys the renderer before the mesh it uses and before the device
        // behind its output buffer.
        SkinnedMeshRenderer renderer(InstanceID(4000), &object, object.GetTransform());
        renderer.SetMesh(mesh);
        renderer.SetQuality(1);
        // The update below goes through this list, so the renderer has to be on it, and off it
        // again before it is destroyed.
        AddToSkinnedRendererList(renderer);
        UpdateSkinnedRenderers(false, nullptr);
        // The buffer is filled by jobs, so they are finished before its bytes are read.
        device.CompleteAllSkinningJobs();
        const std::vector<std::uint8_t>& bytes = MemoryBufferGfxDevice::Bytes(renderer.GetOutputBuffer());
        // Two vertices of three 4-byte floats are 24 bytes. The check is fatal because the copy
        // below reads that many.
        ASSERT_GE(bytes.size(), 24u);
        float skinned[6];
        std::memcpy(skinned, bytes.data(), sizeof(skinned));
        // Spine: a quarter turn about z at 1.5 above the root takes (1, 0, 0)
        // to (0, 2.5, 0); Hips moves it up by 1.
        EXPECT_NEAR(0.0f, skinned[0], 1e-5f);
        EXPECT_NEAR(2.5f, skinned[1], 1e-5f);
        EXPECT_NEAR(1.0f, skinned[3], 1e-5f);
        EXPECT_NEAR(1.0f, skinned[4], 1e-5f);
        RemoveFromSkinnedRendererList(renderer);
    }
    EXPECT_EQ(0, m_Log.CountContaining("no animated pose"));
    EXPECT_EQ(0, m_Log.CountContaining("do not match"));
    // Goes after the renderer that was using it, while the device is still set.
    DestroyObjectNow(mesh);
    AnimationModuleUnregister();
    SetAvatarConstantGetter(AnimationClip::kClassID, nullptr);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    ResetDeviceCaps();
    JobSchedulerDestroy();
}

// On Mesa: the skinned triangle, skinned on the job workers through the
// module's hook, draws where the Animator's "Hips" lifts it (1 up in clip
// space) and leaves its rest place to the background.
TEST_F(AnimatorTest, OnMesaTheSkinnedMeshDrawsWhereTheAnimatorsPosePutsItsBone)
{
    constexpr int kSize = 32;
    SetJobSchedulerProcessorCountOverride(3);
    JobSchedulerCreate();
    SetJobSchedulerProcessorCountOverride(-1);
    MesaDrawingDevice mesa;
    GfxDeviceGLES* gles = mesa.Create(kSize);
    // GTEST_SKIP returns at once, so what was set up so far is undone here first.
    if (gles == nullptr)
    {
        mesa.Destroy();
        JobSchedulerDestroy();
        GTEST_SKIP() << "no Mesa context";
    }
    AnimationModuleRegister();
    ThreeBoneAvatar data;
    s_ThreeBones = &data;
    SetAvatarConstantGetter(AnimationClip::kClassID,
                            [](Object&) -> const AvatarConstant* { return &s_ThreeBones->avatar; });
    GameObject& object = MakeGameObject("Rigged");
    Animator& animator = AddAnimator(object, &MakeLoopController(LiftSpec()));
    animator.SetHasTransformHierarchy(false);
    animator.SetAvatarReference(MakeClip(Rising("Avatar", 0.0f, 1.0f)).GetInstanceID());
    ASSERT_TRUE(animator.EnsureBound());

    // A triangle in the lower half, wholly on "Hips", with normals (0, 1, 0)
    // drawn as its colour: green.
    Mesh* mesh = NewObjectOfClass<Mesh>(kMemBaseObject, kCreateObjectDefault);
    mesh->AllocateInstanceID();
    SharedMeshData& meshData = mesh->GetWritableMeshData();
    Matrix4x4f identity;
    identity.SetIdentity();
    meshData.bindPose.resize(1, identity);
    for (int v = 0; v < 3; ++v)
        meshData.skin.push_back(BoneInfluence{{1.0f, 0.0f, 0.0f, 0.0f}, {0, 0, 0, 0}});
    // The mesh has one bone, so influence index 0 means "Hips", which the binding has to turn into
    // node 1 of the skeleton.
    const std::uint32_t bones[] = {GetNameID("Hips")};
    mesh->SetBoneNameHashes(bones, 1);
    // At rest y runs from -0.9 to -0.1; lifted by 1 it runs from 0.1 to 0.9. The two places do not
    // overlap, so one pixel in each tells them apart.
    const Vector3f positions[] = {Vector3f(-0.6f, -0.9f, 0.0f), Vector3f(0.6f, -0.9f, 0.0f),
                                  Vector3f(0.0f, -0.1f, 0.0f)};
    const Vector3f normals[] = {Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
                                Vector3f(0.0f, 1.0f, 0.0f)};
    // The channels are laid out first; the setters below then fill them.
    mesh->ResizeVertices(3, (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal));
    mesh->SetVertices(positions, 3);
    mesh->SetNormals(normals, 3);
    const std::uint16_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles, Mesh::kIndicesUInt16));
    mesh->UploadMeshData();
    {
        SkinnedMeshRenderer renderer(InstanceID(4002), &object, object.GetTransform());
        renderer.SetMesh(mesh);
        renderer.SetQuality(1);
        AddToSkinnedRendererList(renderer);
        gles->BeginFrame();
        UpdateSkinnedRenderers(false, nullptr);
        // Zero would mean that no job was started and there is nothing to wait for.
        ASSERT_NE(0u, renderer.GetDeviceSkinFence()) << "skinned by a job";
        // The triangle is drawn from the output buffer further down, so the skinning has to be
        // complete by then.
        gles->CompleteSkinningJob(renderer.GetDeviceSkinFence());
        gles->EndFrame();
        const std::vector<std::uint8_t> pixels = DrawPositionColourTriangle(mesa, renderer.GetOutputBuffer(), kSize);
        // Clip y 0.5 (lifted, inside) is row 24; clip y -0.5 (its rest) row 8.
        EXPECT_EQ((std::vector<int>{0, 255, 0}), PixelOf(pixels, kSize, 16, 24)) << "where Hips puts it";
        // Blue is the background. A row comes from clip y as (y + 1) * 16: -0.5 gives 8, and 0.5
        // gives 24.
        EXPECT_EQ((std::vector<int>{0, 0, 255}), PixelOf(pixels, kSize, 16, 8)) << "its rest place";
        RemoveFromSkinnedRendererList(renderer);
    }
    EXPECT_EQ(0, m_Log.CountContaining("no animated pose"));
    DestroyObjectNow(mesh);
    AnimationModuleUnregister();
    // The avatar is a local of this test, so the getter goes before the test ends.
    SetAvatarConstantGetter(AnimationClip::kClassID, nullptr);
    mesa.Destroy();
    JobSchedulerDestroy();
}

namespace
{
// Class GUILayer (92) here, spare in this program: a behaviour that handles
// the Animator's three messages when asked to, records them and runs a hook.
class AnimatorListener : public Behaviour
{
public:
    static constexpr int kClassID = 92;
    AnimatorListener(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    int GetClassID() const override { return kClassID; }
    // Left empty together with RemoveFromManager: the listener only answers messages and joins no
    // manager.
    void AddToManager() override {}
    void RemoveFromManager() override {}

    // The messages in order of arrival, so a test checks order and number with one comparison.
    std::vector<std::string> received;
    // Shared by both move messages: the record is null for "OnAnimatorMove" and the message's own
    // for the built-in one, so a hook used with the first must not dereference it.
    std::function<void(AnimatorListener&, RootMotionRecord*)> onMove;
};

// Which messages the listener's class handles; fixed before the dispatch
// table is built, so every listener of a program handles all three and the
// hooks decide.
void ListenerMove(Object* receiver, int, MessageData&)
{
    auto& listener = *static_cast<AnimatorListener*>(receiver);
    listener.received.push_back("OnAnimatorMove");
    if (listener.onMove)
        listener.onMove(listener, nullptr);
}

void ListenerIK(Object* receiver, int, MessageData& data)
{
    // The message's integer goes into the text, so the order of the layers can be read from the
    // list.
    static_cast<AnimatorListener*>(receiver)->received.push_back("OnAnimatorIK:" +
                                                                 std::to_string(data.GetInt()));
}

void ListenerBuiltin(Object* receiver, int, MessageData& data)
{
    auto& listener = *static_cast<AnimatorListener*>(receiver);
    listener.received.push_back("OnAnimatorMoveBuiltin");
    // The hook gets the sender's record itself, not a copy, so setting "handled" in it is how it
    // answers the Animator.
    if (listener.onMove)
        listener.onMove(listener, static_cast<RootMotionRecord*>(data.GetPointer()));
}

Object* CreateListener(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<AnimatorListener>(label, mode);
}

// Read by PostInitListener when the class is set up; changing it later has no effect on handlers
// already registered.
bool s_ListenerHandlesMove = false;

void RegisterListener()
{
    // The base class must be known before a class deriving from it is registered.
    EnsureClassRegistered(Behaviour::kClassID);
    RegisterClassInfo(AnimatorListener::kClassID, Behaviour::kClassID, "GUILayer",
                      sizeof(AnimatorListener), &CreateListener, false);
}

void PostInitListener()
{
    // Having a handler for "OnAnimatorMove" is enough to keep the built-in motion from being sent,
    // whatever the handler does, so it is registered only for the fixture that asks for it.
    if (s_ListenerHandlesMove)
        MessageDispatchTable::RegisterNativeHandler(AnimatorListener::kClassID,
                                                    kMessageOnAnimatorMove, &ListenerMove, 0);
    MessageDispatchTable::RegisterNativeHandler(AnimatorListener::kClassID, kMessageOnAnimatorIK,
                                                &ListenerIK, kMessageOnAnimatorIK.parameterKind);
    MessageDispatchTable::RegisterNativeHandler(AnimatorListener::kClassID,
                                                kMessageOnAnimatorMoveBuiltin, &ListenerBuiltin,
                                                kMessageOnAnimatorMoveBuiltin.parameterKind);
}

// A static object, so the class is announced before main runs and is there for each fixture that
// sets the classes up.
const EngineClassRegistration s_Listener(AnimatorListener::kClassID, &RegisterListener,
                                         &PostInitListener, nullptr, nullptr);

// The scene fixture with the listener's class handling "OnAnimatorMove".
class AnimatorMoveTest : public AnimatorTest
{
protected:
    // The flag has to be set before the base SetUp, which sets up the classes and with them the
    // handlers.
    void SetUp() override
    {
        s_ListenerHandlesMove = true;
        AnimatorTest::SetUp();
    }
    void TearDown() override
    {
        AnimatorTest::TearDown();
        // Put back, so that tests of the plain fixture that run afterwards see a listener without
        // the move handler.
        s_ListenerHandlesMove = false;
    }
};
} // namespace

TEST_F(AnimatorMoveTest, AnOnAnimatorMoveHandlerSuppressesRootWritesAndTheAvatarRootFollows)
{
    GameObject& lift = MakeGameObject("Lift");
    AnimatorListener& listener = AddComponent<AnimatorListener>(lift);
    // SetPosition sends its change notification, and that is how the avatar root comes to follow
    // to x = 3.
    listener.onMove = [](AnimatorListener& self, RootMotionRecord*)
    { self.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(3.0f, 0.0f, 0.0f)); };
    Animator& animator = AddAnimator(lift, &MakeLoopController(LiftSpec()));
    animator.SetApplyRootMotion(true);
    Frame(animator, 0.25);
    EXPECT_EQ((std::vector<std::string>{"OnAnimatorMove"}), listener.received)
        << "the built-in motion is not sent";
    // Had the root channels been written, y would be 0.875 after this quarter second.
    EXPECT_EQ(Vector3f(3.0f, 0.0f, 0.0f), lift.GetTransform()->GetLocalPosition())
        << "the root channels are not written";
    EXPECT_EQ(3.0f, animator.GetAvatarMemory()->m_AvatarX.t.x);
    // No flag may stay set once the frame is over.
    EXPECT_EQ(0u, animator.GetBusyFlags());
}

TEST_F(AnimatorTest, TheBuiltinMotionGoesToAReceiverAndOnlyAnUnhandledOneMovesTheTransform)
{
    struct Case
    {
        const char* name;
        bool handles;
        float expectedX;
    };
    for (const Case& c : {Case{"handled", true, 5.0f}, Case{"not handled", false, 0.0f}})
    {
        SCOPED_TRACE(c.name);
        GameObject& body = MakeGameObject(c.name);
        AnimatorListener& listener = AddComponent<AnimatorListener>(body);
        // Copied so that the stored hook keeps a value and no reference to the loop's case.
        const bool handles = c.handles;
        listener.onMove = [handles](AnimatorListener& self, RootMotionRecord* record)
        {
            ASSERT_NE(nullptr, record);
            EXPECT_EQ(0, record->handled);
            // The clips of LiftSpec have no motion curves, so the record carries no movement.
            EXPECT_EQ(Vector3f(), record->deltaPosition);
            EXPECT_EQ(0.0f, record->gravityWeight);
            // Moved without a notification, so the Animator does not hear of it and only the
            // "handled" mark decides what happens next.
            self.GetGameObjectPtr()->GetTransform()->SetPositionWithoutNotification(
                Vector3f(5.0f, 0.0f, 0.0f));
            record->handled = handles ? 1 : 0;
        };
        Animator& animator = AddAnimator(body, &MakeLoopController(LiftSpec()));
        animator.SetApplyRootMotion(true);
        Frame(animator, 0.25);
        EXPECT_EQ((std::vector<std::string>{"OnAnimatorMoveBuiltin"}), listener.received);
        // When handled, the 5 stays and the avatar root takes it over. When not, the Animator
        // writes the Transform from its avatar root, which is still at 0, and the 5 is lost.
        EXPECT_EQ(c.expectedX, body.GetTransform()->GetPosition().x);
        EXPECT_EQ(c.expectedX, animator.GetAvatarMemory()->m_AvatarX.t.x);
    }
}

TEST_F(AnimatorTest, AUIAnimatorWithoutRootMotionLeavesItsPositionAndRotationAlone)
{
    struct Case
    {
        const char* name;
        int transformClass;
        float expectedX;
    };
    for (const Case& c :
         {Case{"plain transform: set from the avatar root", Transform::kClassID, 0.0f},
          Case{"rect transform: left alone", RectTransform::kClassID, 7.0f}})
    {
        SCOPED_TRACE(c.name);
        // The last argument picks the Transform's class, which is the only difference between the
        // two cases.
        GameObject& object = MakeGameObject(c.name, nullptr, true, c.transformClass);
        Animator& animator = AddAnimator(object, &MakeLoopController(LiftSpec()));
        animator.SetApplyRootMotion(true);
        Frame(animator, 0.25);
        // Moved behind the Animator's back: its avatar root still says 0.
        object.GetTransform()->SetPositionWithoutNotification(Vector3f(7.0f, 0.0f, 0.0f));
        // The plain Transform is set back to the avatar root's 0 by this frame; the rect transform
        // keeps its 7.
        Frame(animator, 0.25);
        EXPECT_EQ(c.expectedX, object.GetTransform()->GetPosition().x);
    }
}

// Run under ThreadSanitizer: the evaluations of two Animators sharing one
// controller and its clips run on two workers at once.
TEST_F(AnimatorTest, TwoAnimatorsSharingAControllerEvaluateOnTwoWorkers)
{
    SetJobSchedulerProcessorCountOverride(3);
    JobSchedulerCreate();
    SetJobSchedulerProcessorCountOverride(-1);
    ASSERT_TRUE(JobSchedulerExists());
    AnimatorController& controller = MakeLoopController(LiftSpec());
    GameObject& first = MakeGameObject("first");
    GameObject& second = MakeGameObject("second");
    Animator& a = AddAnimator(first, &controller);
    Animator& b = AddAnimator(second, &controller);
    double timeA = 0.0, timeB = 0.0;
    for (int frame = 1; frame <= 90; ++frame)
    {
        // The second Animator runs at twice the speed of the first, so the two are often in
        // different states of the shared controller. State kept in the controller and not per
        // Animator would show as a wrong height.
        Frame({{&a, 1.0 / 60.0}, {&b, 1.0 / 30.0}});
        timeA += 1.0 / 60.0;
        timeB += 1.0 / 30.0;
        EXPECT_NEAR(Wave(a.GetTime()), LocalY(first), 1e-4) << "frame " << frame;
        EXPECT_NEAR(Wave(b.GetTime()), LocalY(second), 1e-4) << "frame " << frame;
    }
    // The sums are built up with the same additions as the play states, so a very small tolerance
    // is enough.
    EXPECT_NEAR(timeA, a.GetTime(), 1e-9);
    EXPECT_NEAR(timeB, b.GetTime(), 1e-9);
    JobSchedulerDestroy();
}

namespace
{
// Holds copies of what is needed, so nothing refers to the dispatcher's records after its call has
// returned.
struct FiredEvent
{
    std::string function;
    std::uint32_t stateName;
    std::int32_t clipInstanceID;
    float weight;
};
std::vector<FiredEvent> s_Fired;

void RecordFiredEvent(AnimationEvent& event, Object&, const void* stateInfo, const void* clipInfo)
{
    // The dispatcher passes untyped pointers; for an Animator's events they are read as the
    // state's and the clip's record. A null one is noted as 0 and would fail the comparisons
    // later.
    const auto* state = static_cast<const AnimatorStateInfo*>(stateInfo);
    const auto* clip = static_cast<const AnimatorClipInfo*>(clipInfo);
    s_Fired.push_back({event.functionName, state != nullptr ? state->nameID : 0,
                       clip != nullptr ? clip->clipInstanceID : 0,
                       clip != nullptr ? clip->weight : 0});
}
} // namespace

// Events of the playing clip go out with the state's and the clip's records;
// a CullWrites Animator out of sight still fires them.
TEST_F(AnimatorTest, ClipEventsGoOutWithThePlayingStateAndClipEvenWhileCulledForWrites)
{
    LoopSpec spec = LiftSpec();
    // One event inside the first clip, and two at the very edges of the second: at 0 and at its
    // full length of 1 second, where the state is already being left.
    spec.clips[0].events = {{0.5f, "Half"}};
    spec.clips[1].events = {{0.0f, "SinkStart"}, {1.0f, "SinkEnd"}};
    AnimatorController& controller = MakeLoopController(spec);
    GameObject& root = MakeGameObject("Root");
    MeshRenderer* renderer = nullptr;
    Animator& animator = AddHiddenAnimator(root, controller, kCullWrites, renderer);
    // The list is static, so whatever an earlier run left behind is dropped first.
    s_Fired.clear();
    AnimationClip::SetEventDispatcher(&RecordFiredEvent);
    // Twelve quarter seconds make 3 s: the rise, the sink and the rise again, so "Half" can come
    // round a second time.
    for (int frame = 0; frame < 12; ++frame)
        Frame(animator, 0.25);
    // Taken out before the first fatal check, which could leave the test early with the dispatcher
    // still set.
    AnimationClip::SetEventDispatcher(nullptr);
    // The references stand in the order of the spec's clips: rise first, then sink.
    const std::int32_t rise = controller.GetClipReferences()[0].GetInstanceID();
    const std::int32_t sink = controller.GetClipReferences()[1].GetInstanceID();
    ASSERT_GE(s_Fired.size(), 2u);
    EXPECT_EQ("Half", s_Fired[0].function);
    EXPECT_EQ(Crc("LiftRise"), s_Fired[0].stateName);
    EXPECT_EQ(rise, s_Fired[0].clipInstanceID);
    // The clip plays alone, without a blend, so it has full weight.
    EXPECT_EQ(1.0f, s_Fired[0].weight);
    std::vector<std::string> functions;
    for (const FiredEvent& fired : s_Fired)
    {
        functions.push_back(fired.function);
        // "Half" belongs to the rising clip; every other event must carry the sinking state and
        // clip.
        if (fired.function != "Half")
        {
            EXPECT_EQ(Crc("LiftSink"), fired.stateName) << fired.function;
            EXPECT_EQ(sink, fired.clipInstanceID) << fired.function;
        }
    }
    EXPECT_NE(std::find(functions.begin(), functions.end(), "SinkEnd"), functions.end())
        << "the event at the clip's end fires";
    // The object was created at the origin, so an unwritten position is still zero.
    EXPECT_EQ(Vector3f(), root.GetTransform()->GetLocalPosition()) << "nothing written";
}

// Kept as the engine has it: becoming visible brings the Animator up to date
// at once by advancing its play state a frame delta on top of the advance of
// frame begin.
TEST_F(AnimatorTest, BecomingVisibleAdvancesThePlayStateAgainAndUpdatesAtOnce)
{
    auto* time = static_cast<TimeManager*>(Object::CreateByClassID(
        TimeManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    time->Reset();
    time->ResetTime(true);
    // At a capture rate of 10 each frame counts as 0.1 s, whatever the real clock does.
    time->SetCaptureFramerate(10);
    SetGlobalManager(kManagerTimeManager, time);
    // Updated twice, because the first update has a frame of its own; the assertion makes sure
    // that the delta has settled at 0.1.
    time->Update();
    time->Update();
    ASSERT_FLOAT_EQ(0.1f, time->GetDeltaTime());

    GameObject& root = MakeGameObject("Root");
    MeshRenderer* renderer = nullptr;
    Animator& animator =
        AddHiddenAnimator(root, MakeLoopController(LiftSpec()), kCullWrites, renderer);
    Frame(animator, 0.1);
    Frame(animator, 0.1);
    ASSERT_DOUBLE_EQ(0.2, animator.GetTime());
    EXPECT_EQ(Vector3f(), root.GetTransform()->GetLocalPosition()) << "invisible: not written";
    // Nothing but this report happens between the checks: no frame is run, so both the extra
    // advance and the write come from it.
    renderer->BecameVisible();
    // About 0.3 s. The delta is a float, so it is widened here in the same way instead of adding a
    // literal 0.1, which would not match to double precision.
    EXPECT_DOUBLE_EQ(0.2 + double(time->GetDeltaTime()), animator.GetTime())
        << "advanced again by the frame delta";
    EXPECT_NE(0.0f, LocalY(root)) << "written at once";
    // Taken out so that later tests do not find this time manager.
    SetGlobalManager(kManagerTimeManager, nullptr);
}

// Generic root motion: without a receiver the Animator moves the Transform
// by the clip's motion, with the delta and velocity it reports.
TEST_F(AnimatorTest, RootMotionWithoutAReceiverMovesTheTransformByTheClipsMotion)
{
    LoopSpec spec = LiftSpec();
    // Both clips move at the same speed, so the result does not depend on which state is playing.
    spec.clips[0].motionSpeed = 2.0f;
    spec.clips[1].motionSpeed = 2.0f;
    GameObject& walker = MakeGameObject("Walker");
    Animator& animator = AddAnimator(walker, &MakeLoopController(spec));
    animator.SetApplyRootMotion(true);
    ASSERT_TRUE(animator.EnsureBound());
    Frame(animator, 0.25);
    Frame(animator, 0.25);
    // One frame of 0.25 s at 2 units per second is 0.5; divided by the frame's time that gives the
    // velocity of 2.
    EXPECT_NEAR(0.5f, animator.GetDeltaPosition().x, 1e-4);
    EXPECT_NEAR(2.0f, animator.GetVelocity().x, 1e-4);
    EXPECT_NEAR(1.0f, walker.GetTransform()->GetPosition().x, 1e-3) << "two quarter seconds at 2/s";
    EXPECT_EQ(0.0f, LocalY(walker)) << "root motion on: the root's position channel is not written";
}

// A graph whose inputs changed is rebound, and the values go back to their
// defaults first so nothing keeps a value the new bindings no longer write.
TEST_F(AnimatorTest, AGraphChangeWritesTheDefaultsBackAndRebinds)
{
    GameObject& lift = MakeGameObject("Lift");
    // Set before binding, when the defaults are read. 0.25 is neither zero nor a height the clips
    // reach, so the value restored later can be told from both.
    lift.GetTransform()->SetLocalPosition(Vector3f(0.0f, 0.25f, 0.0f));
    Animator& animator = AddAnimator(lift, &MakeLoopController(LiftSpec()));
    Frame(animator, 0.25);
    ASSERT_NEAR(Wave(0.25), LocalY(lift), 1e-4);
    AnimationLayerMixerPlayable* layers = animator.GetControllerPlayable()->GetLayerMixer();
    ASSERT_NE(nullptr, layers);
    // Connects the input that is already there once more: the graph stays the same but counts as
    // changed.
    layers->SetInputConnection(layers->GetAnimationInput(0), 0);
    ASSERT_TRUE(animator.GetGraphRoot()->HasInputsChanged());
    FrameData frame;
    // Called by hand with an empty frame, so the restored default can be seen before an evaluation
    // writes over it.
    animator.OnGraphChanged(frame, animator.GetGraphRoot(), 0);
    EXPECT_NEAR(0.25f, LocalY(lift), 1e-4) << "the value read from the scene at binding";
    EXPECT_TRUE(animator.HasControllerBindings());
    // The controller has been rebuilt already, so this frame does move it on: to Wave(0.25) =
    // 0.875, where a controller that went on would be at Wave(0.5) = 1.25.
    Frame(animator, 0.25);
    EXPECT_TRUE(animator.IsBound());
    EXPECT_NEAR(Wave(0.25), LocalY(lift), 1e-4) << "the rebuilt controller starts again";
}

namespace
{
// A humanoid avatar over the synthetic rig: the rig's skeleton is the
// avatar's, its reference pose the default pose.
struct HumanoidAvatar
{
    HumanoidAvatar()
    {
        // The constant is built from parts that belong to "humanoid", so the two are kept together
        // and the rig lives as long as the constant.
        constant = CreateAvatarConstant(&humanoid.GetSkeleton(), &humanoid.GetReferencePose(),
                                        &humanoid.GetReferencePose(), &humanoid.GetRig(), nullptr,
                                        -1, nullptr, allocator);
    }
    // Returned to the allocator it was made with; the members are destroyed only after this body
    // has run.
    ~HumanoidAvatar() { DestroyAvatarConstant(constant, allocator); }
    SyntheticHumanoid humanoid;
    kinevra::memory::KinevraAllocator allocator{kMemAnimation};
    AvatarConstant* constant = nullptr;
};
// The avatar of the running test, for the getter that captures nothing.
HumanoidAvatar* s_Humanoid = nullptr;
} // namespace

TEST_F(AnimatorTest, TwoIKLayersOfAHumanoidGetOnAnimatorIKWithZeroThenOneInAFrame)
{
    HumanoidAvatar avatar;
    ASSERT_NE(nullptr, avatar.constant);
    s_Humanoid = &avatar;
    // The clip's class stands in for the avatar asset.
    SetAvatarConstantGetter(AnimationClip::kClassID,
                            [](Object&) -> const AvatarConstant* { return s_Humanoid->constant; });
    LoopSpec spec = LiftSpec();
    // Two layers, both with the IK pass on, so one message is due for each.
    spec.layers = 2;
    spec.ikPass = true;
    GameObject& body = MakeGameObject("Body");
    AnimatorListener& listener = AddComponent<AnimatorListener>(body);
    // Added directly and not through AddAnimator, which binds at once: here the avatar is in place
    // before the first binding.
    Animator& animator = AddComponent<Animator>(body);
    animator.SetAvatarReference(MakeClip(Rising("Avatar", 0.0f, 1.0f)).GetInstanceID());
    animator.SetRuntimeController(&MakeLoopController(spec));
    ASSERT_TRUE(animator.EnsureBound());
    // The rest rests on the avatar being taken as a humanoid, so the test stops here if it is not.
    ASSERT_TRUE(animator.IsHuman());
    Frame(animator, 0.25);
    // Comparing the whole list shows the order and also that each layer sends its message just
    // once in the frame.
    EXPECT_EQ((std::vector<std::string>{"OnAnimatorIK:0", "OnAnimatorIK:1"}), listener.received);
    EXPECT_EQ(0u, animator.GetBusyFlags());
    SetAvatarConstantGetter(AnimationClip::kClassID, nullptr);
}

namespace
{
// Time stands still until a test adds to "now", and both readings give the same value. It starts
// at 1 second instead of 0.
class SteppedClock final : public ClockSource
{
public:
    std::uint64_t MonotonicNanoseconds() override { return now; }
    std::int64_t RealTimeNanoseconds() override { return static_cast<std::int64_t>(now); }
    std::uint64_t now = 1000000000ull;
};
} // namespace

// Time scale 0 stops the scaled Animator; the unscaled one animates on with
// the unscaled frame delta, both advanced by frame begin.
TEST_F(AnimatorTest, AnUnscaledAnimatorAnimatesAtTimeScaleZero)
{
    SteppedClock clock;
    // The clock is a local of the test, so the previous source is kept and put back at the end.
    ClockSource* previous = SetClockSource(&clock);
    auto* time = static_cast<TimeManager*>(Object::CreateByClassID(
        TimeManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    time->Reset();
    time->ResetTime(true);
    SetGlobalManager(kManagerTimeManager, time);
    time->SetTimeScale(0.0f);
    AnimatorController& controller = MakeLoopController(LiftSpec());
    GameObject& scaledObject = MakeGameObject("scaled");
    GameObject& unscaledObject = MakeGameObject("unscaled");
    Animator& scaled = AddAnimator(scaledObject, &controller);
    Animator& unscaled = AddComponent<Animator>(unscaledObject);
    // Set before binding; the play state then takes its time from the unscaled source, as the
    // assertion below makes sure.
    unscaled.SetUpdateMode(kUpdateFrameUnscaled);
    unscaled.SetRuntimeController(&controller);
    ASSERT_TRUE(unscaled.EnsureBound());
    ASSERT_EQ(kDirectorTimeUnscaled, unscaled.GetPlayState()->timeSource);
    DirectorManager& manager = *GetDirectorManagerPtr();
    // The time manager's first update has a frame of its own; get past it.
    clock.now += 100000000ull;
    time->Update();
    // Taken after the first update and before any frame begins, as the point the scaled Animator
    // must stay at.
    const double scaledStart = scaled.GetTime();
    for (int frame = 0; frame < 3; ++frame)
    {
        // 100000000 ns are 0.1 s of real time for each frame.
        clock.now += 100000000ull;
        // The order is that of a real frame: the time manager works out the deltas, FrameBegin
        // advances the play states with them, and the update points evaluate.
        time->Update();
        manager.FrameBegin();
        manager.RunUpdatePoint(kDirectorBeforeAnimation);
        manager.RunUpdatePoint(kDirectorAfterAnimation);
    }
    EXPECT_EQ(0.0f, time->GetDeltaTime());
    EXPECT_NEAR(0.1, time->GetUnscaledDeltaTime(), 1e-6);
    EXPECT_EQ(scaledStart, scaled.GetTime());
    // Three frames of 0.1 s would make 0.3; the loose bound only asks that more than one of them
    // counted.
    EXPECT_GT(unscaled.GetTime(), 0.15);
    EXPECT_NEAR(0.1f, unscaled.GetAnimatorInput()->deltaTime, 1e-5);
    EXPECT_NEAR(Wave(unscaled.GetTime()), LocalY(unscaledObject), 1e-4);
    EXPECT_NEAR(Wave(scaledStart), LocalY(scaledObject), 1e-4) << "held where it was";
    // The manager is taken out before the clock is put back, so neither is left for the next test.
    SetGlobalManager(kManagerTimeManager, nullptr);
    SetClockSource(previous);
}

// Scaled and unscaled Animators share an update point; at time scale 0.5
// each takes its own delta whichever comes first in the batch.
TEST_F(AnimatorTest, AScaledAndAnUnscaledAnimatorAtHalfTimeScaleEachTakeTheirOwnDelta)
{
    // Run in both orders, as a delta shared through the first entry would go unnoticed in one of
    // them only if the values happened to agree.
    for (bool unscaledFirst : {true, false})
    {
        SCOPED_TRACE(unscaledFirst ? "unscaled first" : "scaled first");
        SteppedClock clock;
        ClockSource* previous = SetClockSource(&clock);
        auto* time = static_cast<TimeManager*>(Object::CreateByClassID(
            TimeManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        time->Reset();
        time->ResetTime(true);
        SetGlobalManager(kManagerTimeManager, time);
        time->SetTimeScale(0.5f);
        AnimatorController& controller = MakeLoopController(LiftSpec());
        GameObject& firstObject = MakeGameObject("first");
        GameObject& secondObject = MakeGameObject("second");
        Animator& first = AddComponent<Animator>(firstObject);
        Animator& second = AddComponent<Animator>(secondObject);
        // "first" is bound first in both rounds; the roles are what changes.
        Animator& unscaled = unscaledFirst ? first : second;
        Animator& scaled = unscaledFirst ? second : first;
        // Has to come before the loop below, which binds both.
        unscaled.SetUpdateMode(kUpdateFrameUnscaled);
        for (Animator* animator : {&first, &second})
        {
            animator->SetRuntimeController(&controller);
            ASSERT_TRUE(animator->EnsureBound());
        }
        DirectorManager& manager = *GetDirectorManagerPtr();
        // The time manager's first update has a frame of its own; get past it.
        clock.now += 100000000ull;
        time->Update();
        for (int frame = 0; frame < 3; ++frame)
        {
            clock.now += 100000000ull;
            time->Update();
            manager.FrameBegin();
            manager.RunUpdatePoint(kDirectorBeforeAnimation);
            manager.RunUpdatePoint(kDirectorAfterAnimation);
        }
        // 0.1 s of real time at scale 0.5 is 0.05 s; the unscaled Animator keeps the full 0.1.
        EXPECT_NEAR(0.05f, time->GetDeltaTime(), 1e-6);
        EXPECT_NEAR(0.05f, scaled.GetAnimatorInput()->deltaTime, 1e-5);
        EXPECT_NEAR(0.1f, unscaled.GetAnimatorInput()->deltaTime, 1e-5);
        EXPECT_NEAR(Wave(scaled.GetTime()), LocalY(*scaled.GetGameObjectPtr()), 1e-4);
        EXPECT_NEAR(Wave(unscaled.GetTime()), LocalY(*unscaled.GetGameObjectPtr()), 1e-4);
        // Everything of this round goes before the next: the objects with their play states, the
        // time manager and the clock, which is a local of the loop.
        DestroyGameObjectHierarchy(firstObject);
        DestroyGameObjectHierarchy(secondObject);
        SetGlobalManager(kManagerTimeManager, nullptr);
        SetClockSource(previous);
    }
}

// An object made inactive, or switched off and on again, collects its
// culling renderers when it becomes active, so it is seen and written.
TEST_F(AnimatorTest, ActivationCollectsTheCullingRenderersAgain)
{
    GameObject& lift = MakeGameObject("Lift", nullptr, false);
    AddComponent<MeshRenderer>(MakeGameObject("Child", lift.GetTransform()));
    Animator& animator = AddComponent<Animator>(lift);
    // The object is inactive, so this cannot bind yet. The test does not call EnsureBound:
    // activation has to do it.
    animator.SetRuntimeController(&MakeLoopController(LiftSpec()));
    lift.Activate();
    EXPECT_TRUE(animator.IsVisible()) << "culling none";
    // Without culling this shows that activation alone left the Animator bound and playing.
    Frame(animator, 0.25);
    EXPECT_NEAR(Wave(0.25), LocalY(lift), 1e-4);

    // From here on the collected renderers matter.
    animator.SetCullingMode(kCullWrites);
    ASSERT_EQ(1u, animator.GetCullingRenderers().size());
    // Going inactive empties the list, and coming back has to fill it again without any new
    // component being added.
    lift.SetActive(false);
    EXPECT_TRUE(animator.GetCullingRenderers().empty());
    lift.SetActive(true);
    EXPECT_EQ(1u, animator.GetCullingRenderers().size());
}
