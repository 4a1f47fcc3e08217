// What the Animator library registers: Animator (95, base DirectorPlayer),
// its engine-message handlers, the name tables and renames of the records it
// reads, and the animation module's Animator queries; its clean-up clears the
// queries and releases the name tables.
#include "Runtime/Animation/Animator/Animator.h"

#include "Runtime/Animation/Kinevra/Evaluation/AvatarConstant.h"
#include "Runtime/Animation/Kinevra/HumanNameTables.h"
#include "Runtime/Animation/Kinevra/MuscleCurveTables.h"
#include "Runtime/Animation/Kinevra/Skeleton.h"
#include "Runtime/Animation/Legacy/AnimationModule.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"

namespace
{
Object* CreateAnimator(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<Animator>(label, mode);
}

// The cast is unchecked. It relies on the message handlers here being registered under
// Animator::kClassID alone, so a handler reused for another class would read a foreign object as
// an Animator.
Animator& AsAnimator(Object* receiver)
{
    return *static_cast<Animator*>(receiver);
}

// The message's integer is passed on as the bit mask of what changed. By the mapping in
// Animator.h, a mask of 9 (bits 0 and 3) copies position and scale, while 4 (bit 2) copies
// nothing.
void TransformChangedHandler(Object* receiver, int, MessageData& data)
{
    AsAnimator(receiver).OnTransformChanged(data.GetInt());
}

// Shared by four asset messages. The payload is ignored, so bindings are dropped whichever
// controller, motion or avatar the message was about.
void ClearBindingsHandler(Object* receiver, int, MessageData&)
{
    AsAnimator(receiver).ClearAnimatorBindings();
}

void ComponentAddedHandler(Object* receiver, int, MessageData& data)
{
    Object* added = data.GetObject();
    // Derived renderer classes count too. Any other component, or a message without an object,
    // leaves the culling list as it was.
    if (added != nullptr && added->IsDerivedFrom(Renderer::kClassID))
        AsAnimator(receiver).RefreshCullingRenderers();
}

// Comparing the exact class ID is enough because Animator is final. The queries below accept any
// Object and turn the null returned here into their own default.
Animator* AnimatorOf(Object& object)
{
    return object.GetClassID() == Animator::kClassID ? static_cast<Animator*>(&object) : nullptr;
}

// Goes through the referenced avatar asset, not the Animator's bound set, so the answer doesn't
// depend on the Animator being bound. Null also covers an avatar object for whose class no
// constant getter is registered.
const SkeletonConstant* AvatarSkeletonOf(Object& object)
{
    Animator* animator = AnimatorOf(object);
    const AvatarConstant* avatar =
        animator != nullptr ? GetAvatarConstant(animator->GetAvatar()) : nullptr;
    return avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
}

// False only for an Animator whose m_HasTransformHierarchy is off; an object of another class
// answers true.
bool QueryMappingDisabled(Object& object)
{
    Animator* animator = AnimatorOf(object);
    return animator == nullptr || animator->GetHasTransformHierarchy();
}

bool QueryHasAvatarSkeleton(Object& object)
{
    return AvatarSkeletonOf(object) != nullptr;
}

int QuerySkeletonIndexOfBone(Object& object, std::uint32_t boneHash)
{
    const SkeletonConstant* skeleton = AvatarSkeletonOf(object);
    // Without a skeleton the index is -1, so callers must test it before indexing nodes.
    return skeleton != nullptr ? FindSkeletonNode(*skeleton, boneHash) : -1;
}

const char* QueryAvatarName(Object& object)
{
    Animator* animator = AnimatorOf(object);
    Object* avatar = animator != nullptr ? animator->GetAvatar() : nullptr;
    return avatar != nullptr ? avatar->GetName() : nullptr;
}

// Returns the stored ID without looking up the object, so a nonzero result doesn't prove that the
// avatar exists.
std::int32_t QueryAvatarInstanceID(Object& object)
{
    Animator* animator = AnimatorOf(object);
    return animator != nullptr ? animator->GetAvatarReference() : 0;
}

// The pointer leads to the Animator's own fence member, not a copy, and is valid only while that
// Animator lives.
JobWaitHandle* QueryPoseJobFence(Object& object)
{
    Animator* animator = AnimatorOf(object);
    return animator != nullptr ? &animator->GetJobFence() : nullptr;
}

SkeletonPose* QueryGlobalSkeletonPose(Object& object, SkeletonPose*& temporary)
{
    // Cleared first because the path for other classes never writes it. A caller that finds it
    // non-null afterwards must hand it to QueryReleaseTemporaryPose.
    temporary = nullptr;
    Animator* animator = AnimatorOf(object);
    return animator != nullptr ? animator->GetGlobalSkeletonPose(temporary) : nullptr;
}

void QueryReleaseTemporaryPose(SkeletonPose* pose)
{
    Animator::ReleaseTemporaryPose(pose);
}

void RegisterAnimatorClass()
{
    // The base comes first because the registration below names DirectorPlayer as Animator's
    // parent.
    EnsureClassRegistered(DirectorPlayer::kClassID);
    RegisterClassInfo(Animator::kClassID, DirectorPlayer::kClassID, "Animator", sizeof(Animator),
                      &CreateAnimator, false);
}

void PostInitAnimatorClass()
{
    MessageDispatchTable::RegisterNativeHandler(Animator::kClassID, kMessageOnTransformChanged,
                                                &TransformChangedHandler,
                                                kMessageOnTransformChanged.parameterKind);
    for (const EngineMessageInfo* message :
         {&kMessageOnDidModifyAnimatorController, &kMessageOnDidModifyMotion,
          &kMessageOnDidDeleteMotion, &kMessageOnDidModifyAvatar})
        MessageDispatchTable::RegisterNativeHandler(Animator::kClassID, *message,
                                                    &ClearBindingsHandler, message->parameterKind);
    MessageDispatchTable::RegisterNativeHandler(Animator::kClassID, kMessageOnDidAddComponent,
                                                &ComponentAddedHandler,
                                                kMessageOnDidAddComponent.parameterKind);
    RegisterAvatarConstantRenames();
    InitializeMuscleCurveTables();
    RegisterAnimationNameTables();

    // The table is filled locally and installed with one call, so the module never receives it
    // half filled.
    AnimatorQueries queries;
    queries.isSkeletonMappingDisabled = &QueryMappingDisabled;
    queries.hasAvatarSkeleton = &QueryHasAvatarSkeleton;
    queries.skeletonIndexOfBone = &QuerySkeletonIndexOfBone;
    queries.avatarName = &QueryAvatarName;
    queries.avatarInstanceID = &QueryAvatarInstanceID;
    queries.poseJobFence = &QueryPoseJobFence;
    queries.globalSkeletonPose = &QueryGlobalSkeletonPose;
    queries.releaseTemporaryPose = &QueryReleaseTemporaryPose;
    SetAnimatorQueries(queries);
}

void CleanupAnimatorClass()
{
    // Queries are withdrawn before the globals go, so the module can't reach these functions once
    // the tables are released.
    SetAnimatorQueries(AnimatorQueries());
    ReleaseAnimationGlobals();
}

// Nothing refers to this object by name: constructing it during static initialization hands over
// the callbacks, so this translation unit must be linked in for class 95 to be registered.
const EngineClassRegistration s_Animator(Animator::kClassID, &RegisterAnimatorClass,
                                         &PostInitAnimatorClass, nullptr, &CleanupAnimatorClass);
} // namespace
