/*
 * Checks the functions that create, copy and destroy the records used in animation evaluation:
 * which optional parts a record gets, what a new one contains and what is freed with it. Records
 * are handed back to the allocator they were created from. Some build on others: clip memories
 * follow the contents of a binding set, while rig poses and workspaces follow an avatar constant.
 * The last test also covers the old field names accepted for avatar constants.
 */
#include "Runtime/Animation/Kinevra/Evaluation/EvaluationRecords.h"

#include "Runtime/Animation/Kinevra/Evaluation/AvatarConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipBindingSet.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipSampleCache.h"
#include "Runtime/Animation/Kinevra/Evaluation/MotionOutput.h"
#include "Runtime/Animation/Kinevra/HumanPoseOperations.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Transfer/Kinds/NameConversion.h"
#include "tests/Runtime/Animation/Kinevra/Evaluation/EvaluationTestSupport.h"
#include "tests/Runtime/Animation/Kinevra/ValueArrayTestSupport.h"
#include "tests/Support/SyntheticHumanoid.h"

#include <gtest/gtest.h>

TEST(EvaluationRecords, EvaluationOutputHoldsWhatItsFlagsAskFor)
{
    CountingAnimationAllocator allocator;
    ValueArrayConstant* constant =
        MakeValueConstant(allocator, {kValueKindFloat, kValueKindPosition});
    const struct
    {
        bool rootMotion, humanoid, noSecondHumanPose;
        bool motion, humanPose, secondHumanPose;
    } rows[] = {
        {false, false, false, false, false, false},
        {true, false, false, true, false, false},
        {false, true, true, true, true, false},
        {false, true, false, true, true, true},
    };
    for (const auto& row : rows)
    {
        PlayableEvaluationOutput* output = CreateEvaluationOutput(
            *constant, row.rootMotion, row.humanoid, row.noSecondHumanPose, allocator);
        ASSERT_NE(nullptr, output);
        EXPECT_NE(nullptr, output->values);
        EXPECT_NE(nullptr, output->mask);
        EXPECT_EQ(row.motion, output->motion != nullptr);
        EXPECT_EQ(row.humanPose, output->humanPose != nullptr);
        EXPECT_EQ(row.secondHumanPose, output->secondHumanPose != nullptr);
        if (output->motion != nullptr)
        {
            EXPECT_EQ(1.0f, output->motion->previousMotionX.q.w)
                << "a new motion record is all identity";
        }
        DestroyEvaluationOutput(output, allocator);
    }

    // A humanoid copy into an output without a second pose copies the rest.
    PlayableEvaluationOutput* source =
        CreateEvaluationOutput(*constant, true, true, false, allocator);
    PlayableEvaluationOutput* destination =
        CreateEvaluationOutput(*constant, true, true, true, allocator);
    source->values->m_FloatValues[0] = 3.0f;
    source->mask->m_FloatValues[0] = true;
    source->motion->motionX.t.x = 4.0f;
    source->humanPose->m_DoFArray[0] = 5.0f;
    source->secondHumanPose->m_DoFArray[0] = 6.0f;
    // Both flags are on, so the absent second pose can only be noticed from the destination's null
    // pointer. The 6 has nowhere to go, and the copy must not create a place for it.
    CopyEvaluationOutput(*source, *destination, true, true, FullHumanPoseMask());
    EXPECT_EQ(3.0f, destination->values->m_FloatValues[0]);
    EXPECT_TRUE(destination->mask->m_FloatValues[0]);
    EXPECT_EQ(4.0f, destination->motion->motionX.t.x);
    EXPECT_EQ(5.0f, destination->humanPose->m_DoFArray[0]);
    EXPECT_EQ(nullptr, destination->secondHumanPose);
    DestroyEvaluationOutput(destination, allocator);
    DestroyEvaluationOutput(source, allocator);
    DestroyEvaluationOutput(nullptr, allocator);
    DestroyValueArrayConstant(constant, allocator);
}

TEST(EvaluationRecords, ClipBindingSetAndClipMemories)
{
    CountingAnimationAllocator allocator;
    MuscleClipDescription description;
    // One streamed curve and three constants make four curves. The streamed one comes first, so
    // curve 0 is the key and curves 1 to 3 are the constants.
    description.streamedCurves = {{Key(0.0f, 1.0f)}};
    description.constants = {1.0f, 2.0f, 3.0f};
    BuiltMuscleClip built(description);
    ClipMuscleConstant clipless;

    ClipBindingSet* set = CreateClipBindingSet(3, 2, 4, allocator);
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(3u, set->clipCount);
    EXPECT_EQ(2u, set->maskCount);
    // The fill has to be -1 because 0 is a valid curve index.
    for (std::uint32_t i = 0; i < set->indexCount; ++i)
        EXPECT_EQ(-1, set->indices[i]);
    EXPECT_EQ(nullptr, set->masks[1]);
    EXPECT_EQ(nullptr, set->valueConstant);
    EXPECT_EQ(-1, set->gravityWeightIndex);
    EXPECT_EQ(-1, set->discreteStride);
    EXPECT_FALSE(set->hasRootCurves);
    EXPECT_EQ(nullptr, set->clips[2].clip);

    // Without muscle constants: no caches and no shared buffer.
    set->clips[1].clip = &clipless;
    ClipMemorySet* empty = CreateClipMemorySet(*set, false, allocator);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(3u, empty->count);
    for (std::uint32_t i = 0; i < empty->count; ++i)
        EXPECT_EQ(nullptr, empty->caches[i]);
    EXPECT_EQ(nullptr, empty->output);
    DestroyClipMemorySet(empty, allocator);

    // One clip of four curves, bound with a count of two.
    set->clips[0].clip = built.constant;
    set->clips[0].curveCount = 2;
    // With binding counts in use, two curves are kept: the streamed one and a single constant.
    // Otherwise the clip's own size applies and all three constants are cached.
    for (bool useBindingCurveCounts : {false, true})
    {
        ClipMemorySet* memories = CreateClipMemorySet(*set, useBindingCurveCounts, allocator);
        ASSERT_NE(nullptr, memories);
        ASSERT_NE(nullptr, memories->caches[0]);
        EXPECT_EQ(useBindingCurveCounts ? 1 : 3, memories->caches[0]->m_ConstantCount);
        EXPECT_EQ(nullptr, memories->caches[1]);
        ASSERT_NE(nullptr, memories->output);
        // Caches are held per clip, while the output buffer belongs to the whole set. Index 1 is
        // the first constant and the last curve inside the reduced count, so it can be read in
        // both passes.
        SampleClip(built.GetClip(), 0.0f, *memories->caches[0], memories->output);
        EXPECT_EQ(1.0f, memories->output[1]);
        DestroyClipMemorySet(memories, allocator);
    }

    // What the binding code hangs on the set goes with it.
    set->valueConstant = MakeValueConstant(allocator, {kValueKindFloat});
    set->masks[0] = CreateValueArrayMask(*set->valueConstant, allocator);
    // The array must come from the allocator the set is destroyed with, because the set takes it
    // over and frees it there.
    std::int16_t* indices =
        static_cast<std::int16_t*>(allocator.Allocate(2 * sizeof(std::int16_t), 2));
    set->clips[0].bindingMap.m_FloatIndices.Set(indices);
    // The clips themselves are not freed with the set: clipless lives on this stack and the other
    // constant belongs to built.
    DestroyClipBindingSet(set, allocator);
    DestroyClipBindingSet(nullptr, allocator);
}

TEST(EvaluationRecords, AvatarConstantMapsNodesByRigOrRootMotion)
{
    CountingAnimationAllocator allocator;
    SyntheticHumanoid humanoid;
    const SkeletonConstant& skeleton = humanoid.GetSkeleton();
    xform boneX;
    boneX.t = float4(0, 1, 0, 0);

    // Human: both rig maps, no root-motion map even with a bone index.
    AvatarConstant* human =
        CreateAvatarConstant(&skeleton, &humanoid.GetReferencePose(), nullptr, &humanoid.GetRig(),
                             &skeleton, 2, &boneX, allocator);
    ASSERT_NE(nullptr, human);
    EXPECT_EQ(&skeleton, human->m_AvatarSkeleton.Get());
    EXPECT_EQ(skeleton.m_NodeCount, human->m_HumanToAvatarMapCount);
    EXPECT_EQ(skeleton.m_NodeCount, human->m_AvatarToHumanMapCount);
    // Avatar and rig share one skeleton here, so a node maps to itself in both directions.
    for (std::uint32_t i = 0; i < skeleton.m_NodeCount; ++i)
    {
        EXPECT_EQ(std::int32_t(i), human->m_HumanToAvatarMap[i]);
        EXPECT_EQ(std::int32_t(i), human->m_AvatarToHumanMap[i]);
    }
    // Bone index 2 was passed, yet a human avatar gets no root-motion map. The bone transform is
    // stored all the same.
    EXPECT_EQ(0u, human->m_RootMotionMapCount);
    EXPECT_TRUE(human->m_RootMotionMap.IsNull());
    EXPECT_EQ(1.0f, human->m_RootMotionBoneX.t.y);

    // Generic with a root-motion bone: the root-motion map only.
    AvatarConstant* generic = CreateAvatarConstant(&skeleton, nullptr, nullptr, nullptr, &skeleton,
                                                   0, nullptr, allocator);
    ASSERT_NE(nullptr, generic);
    EXPECT_EQ(0u, generic->m_HumanToAvatarMapCount);
    EXPECT_EQ(skeleton.m_NodeCount, generic->m_RootMotionMapCount);
    // The same skeleton is passed on both sides, so this map is an identity too. Bone index 0
    // counts as a real bone; only the -1 below means none.
    EXPECT_EQ(3, generic->m_RootMotionMap[3]);
    EXPECT_EQ(1.0f, generic->m_RootMotionBoneX.q.w) << "identity when not given";

    AvatarConstant* none =
        CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, nullptr, allocator);
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(-1, none->m_RootMotionBoneIndex);

    // Rig poses and workspaces follow the avatar.
    RigPoses* humanPoses = CreateRigPoses(*human, allocator);
    // A generic avatar gets a record as well, but its local pose is null, so users must check that
    // pointer before reading a pose.
    RigPoses* genericPoses = CreateRigPoses(*generic, allocator);
    ASSERT_NE(nullptr, humanPoses);
    ASSERT_NE(nullptr, humanPoses->scratch);
    EXPECT_EQ(skeleton.m_NodeCount, humanPoses->local->m_Count);
    EXPECT_EQ(nullptr, genericPoses->local);
    EXPECT_FALSE(humanPoses->hintsFromPose || humanPoses->ikEnabled || humanPoses->writePending);
    DestroyRigPoses(humanPoses, allocator);
    DestroyRigPoses(genericPoses, allocator);

    // The skeleton pose exists for a human, or for a skeleton without a transform hierarchy:
    // generic has one in row five but not in row two, and none has no skeleton to pose. Motion
    // needs a human, a root-motion bone or applyRootMotion, which alone gives it to none in row
    // four. The human poses depend on the rig only.
    const struct
    {
        const AvatarConstant* avatar;
        bool hasTransformHierarchy, applyRootMotion;
        bool pose, motion, humanPoses;
    } rows[] = {
        {human, true, false, true, true, true},     {generic, true, false, false, true, false},
        {none, true, false, false, false, false},   {none, true, true, false, true, false},
        {generic, false, false, true, true, false}, {none, false, false, false, false, false},
    };
    for (const auto& row : rows)
    {
        AvatarWorkspace* workspace = CreateAvatarWorkspace(*row.avatar, row.hasTransformHierarchy,
                                                           row.applyRootMotion, allocator);
        ASSERT_NE(nullptr, workspace);
        EXPECT_EQ(nullptr, workspace->values);
        EXPECT_EQ(row.pose, workspace->avatarSkeletonPose != nullptr);
        EXPECT_EQ(row.motion, workspace->motion != nullptr);
        EXPECT_EQ(row.humanPoses,
                  workspace->humanPose != nullptr && workspace->secondHumanPose != nullptr);
        DestroyAvatarWorkspace(workspace, allocator);
    }

    // The skeleton is shared by human and generic and owned by humanoid, so destroying an avatar
    // constant must leave it alone.
    DestroyAvatarConstant(human, allocator);
    DestroyAvatarConstant(generic, allocator);
    DestroyAvatarConstant(none, allocator);
}

TEST(EvaluationRecords, NewMemoryAndInputAndTheAvatarRenames)
{
    CountingAnimationAllocator allocator;
    AvatarMemory* memory = CreateAvatarMemory(allocator);
    ASSERT_NE(nullptr, memory);
    // Zeroed memory would not pass: the pivot weight starts at one half, the first-evaluation flag
    // is set and the foot rotation is an identity with w = 1.
    EXPECT_EQ(0.5f, memory->m_PivotWeight);
    EXPECT_TRUE(memory->m_FirstEval);
    EXPECT_FALSE(memory->m_SkeletonPoseOutputReady);
    EXPECT_EQ(1.0f, memory->m_RightFootX.q.w);
    EXPECT_EQ(0.0f, memory->m_Pivot.w);
    DestroyAvatarMemory(memory, allocator);

    AnimatorInput* input = CreateAnimatorInput(allocator);
    ASSERT_NE(nullptr, input);
    EXPECT_EQ(0.0f, input->deltaTime);
    EXPECT_EQ(-1, input->targetIndex);
    EXPECT_EQ(1.0f, input->targetTime);
    EXPECT_EQ(1.0f, input->spare);
    // The flags are summed, so a single set one makes the result nonzero.
    EXPECT_EQ(0, input->stabilizeFeet + input->noSecondHumanPose + input->linearVelocityBlending);
    DestroyAnimatorInput(input, allocator);

    RunStartupCallbacks();
    RegisterAvatarConstantRenames();
    const NameConversionTable* renames = GetAllowedNameConversions();
    ASSERT_NE(nullptr, renames);
    EXPECT_TRUE(renames->IsAllowedOldName("AvatarConstant", "m_AvatarSkeleton", "m_Skeleton"));
    EXPECT_TRUE(
        renames->IsAllowedOldName("AvatarConstant", "m_AvatarSkeletonPose", "m_SkeletonPose"));
    // Both names are known but belong to different pairs. Old names are matched per field,
    // otherwise data stored as a pose could be taken for the skeleton.
    EXPECT_FALSE(renames->IsAllowedOldName("AvatarConstant", "m_AvatarSkeleton", "m_SkeletonPose"));
}
