/*
 * Registers the two controller classes and implements the controller asset, whose constant and
 * clip bindings both live in the blocks of one allocator. A read ends in FinishReading, which
 * keeps or drops the constant; OnAfterLoad then links the clips and builds the bindings from what
 * was kept. Messages from those clips come back through the handlers here and are passed on to the
 * controller's users. Because the blocks are freed together, the pointers into them are nulled
 * whenever the allocator is released.
 */
#include "Runtime/Animation/Controller/AnimatorController.h"

#include "Runtime/Animation/ClipBinding/ClipBindingConstant.h"
#include "Runtime/Animation/Kinevra/ControllerConstant.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"

#include <new>

namespace
{
// Gives null because this class is registered only as a parent; objects are created through the
// derived class.
Object* CreateRuntimeAnimatorControllerObject(MemoryLabel, ObjectCreationMode)
{
    return nullptr;
}

// Null when the allocation fails, so the constructor never runs on a null address.
Object* CreateAnimatorControllerObject(MemoryLabel label, ObjectCreationMode mode)
{
    void* memory = MemoryAllocate(sizeof(AnimatorController), label, 16, __FILE__, __LINE__);
    return memory != nullptr ? ::new (memory) AnimatorController(label, mode) : nullptr;
}

// A clip the controller plays changed or is going: its users hear of the
// controller instead.
void OnMotionChanged(Object* receiver, int, MessageData&)
{
    static_cast<AnimatorController*>(receiver)->NotifyUsers();
}

// The bindings go before the users are told, so a user that asks for them during the notification
// gets null instead of pointers into the deleted clip.
void OnMotionDeleted(Object* receiver, int, MessageData&)
{
    auto* controller = static_cast<AnimatorController*>(receiver);
    controller->DropClipBindings();
    controller->NotifyUsers();
}

void RegisterRuntimeAnimatorControllerClass()
{
    EnsureClassRegistered(NamedObject::kClassID);
    RegisterClassInfo(RuntimeAnimatorController::kClassID, NamedObject::kClassID,
                      "RuntimeAnimatorController", sizeof(RuntimeAnimatorController),
                      &CreateRuntimeAnimatorControllerObject, true);
}

void RegisterAnimatorControllerClass()
{
    // The parent must be registered first, since the call below names it by class ID.
    EnsureClassRegistered(RuntimeAnimatorController::kClassID);
    RegisterClassInfo(AnimatorController::kClassID, RuntimeAnimatorController::kClassID,
                      "AnimatorController", sizeof(AnimatorController),
                      &CreateAnimatorControllerObject, false);
}

// The motion messages reach the controller through its dependency list.
// Stored data of older layouts names some constant fields differently; the
// Animator relies on these renames too and does not register them again.
void PostInitAnimatorControllerClass()
{
    MessageDispatchTable::RegisterNativeHandler(AnimatorController::kClassID,
                                                kMessageOnDidModifyMotion, &OnMotionChanged,
                                                kMessageOnDidModifyMotion.parameterKind);
    MessageDispatchTable::RegisterNativeHandler(AnimatorController::kClassID,
                                                kMessageOnDidDeleteMotion, &OnMotionDeleted,
                                                kMessageOnDidDeleteMotion.parameterKind);
    RegisterControllerConstantRenames();
}

const EngineClassRegistration
    s_RuntimeAnimatorControllerRegistration(RuntimeAnimatorController::kClassID,
                                            &RegisterRuntimeAnimatorControllerClass, nullptr,
                                            nullptr, nullptr);
const EngineClassRegistration s_AnimatorControllerRegistration(AnimatorController::kClassID,
                                                               &RegisterAnimatorControllerClass,
                                                               &PostInitAnimatorControllerClass,
                                                               nullptr, nullptr);
} // namespace

AnimatorController::AnimatorController(MemoryLabel label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode)
{
}

AnimatorController::~AnimatorController()
{
    // The constant's records have no destructors: they go with the blocks.
    m_ClipBindings = nullptr;
    m_Controller = nullptr;
    m_Allocator.Release();
}

void AnimatorController::PrepareForDelete()
{
    // Users drop what they hold of the constant before it goes.
    RuntimeAnimatorController::PrepareForDelete();
    ReleaseConstantData();
}

// The controller object stays usable but empty: with a null constant, a later OnAfterLoad returns
// at once.
void AnimatorController::ReleaseConstantData()
{
    m_ClipBindings = nullptr;
    m_Controller = nullptr;
    m_TOS.clear();
    m_Allocator.Release();
    m_AnimationClips.clear_dealloc();
    m_StateMachineBehaviours.clear_dealloc();
    m_StateMachineBehaviourVectorDescription.Clear();
}

void AnimatorController::OnAfterLoad(int mode)
{
    // A repeated call does nothing while bindings exist. After DropClipBindings the next call
    // builds a new set in the same allocator, beside the old one, whose blocks are freed only by
    // Release.
    if (m_ClipBindings != nullptr || m_Controller == nullptr)
        return;
    RebuildDependencies();
    // The bindings live in the constant's blocks and go with them.
    m_ClipBindings =
        BuildClipBindingSetFromClipReferences(*m_Controller, m_AnimationClips, m_Allocator);
}

// The text belongs to the string table and is valid only until that table is changed or cleared.
// An unknown ID gives an empty string, never null, and adds no entry.
const char* AnimatorController::GetPathName(std::uint32_t id) const
{
    const auto found = m_TOS.find(id);
    return found != m_TOS.end() ? found->second.c_str() : "";
}

// The caller gets its own list of references and can change it without touching the controller's.
AnimationClipReferences AnimatorController::GetAnimationClips() const
{
    AnimationClipReferences copy(kMemDynamicArray);
    copy.assign(m_AnimationClips.data(), m_AnimationClips.data() + m_AnimationClips.size());
    return copy;
}

ControllerConstant* AnimatorController::AllocateConstant(std::uint32_t size)
{
    // The size covers more than the record allocated next; the remainder is for the data it points
    // to, taken from this allocator later.
    m_Allocator.Reserve(size);
    void* memory = m_Allocator.Allocate(sizeof(ControllerConstant), alignof(ControllerConstant));
    // On failure the function leaves before the assignment, so m_Controller keeps its previous
    // value.
    ORVIX_CHECK(memory != nullptr, nullptr, "no memory for the constant of controller '%s'",
                GetName());
    m_Controller = ::new (memory) ControllerConstant();
    return m_Controller;
}

// Unlike ReleaseConstantData, this keeps the clip list, the string table and the behaviours, so a
// refused controller still has them.
void AnimatorController::DropConstant()
{
    m_ClipBindings = nullptr;
    m_Controller = nullptr;
    m_Allocator.Release();
}

void AnimatorController::FinishReading(bool readFailed)
{
    if (m_Controller == nullptr)
        return;
    if (readFailed)
    {
        // A failed read can leave the constant partly filled, so it is dropped without being
        // validated and without a second error.
        DropConstant();
        return;
    }
    std::string error;
    // The clip count is passed in because the constant refers to clips by index into
    // m_AnimationClips, so that list must already be read.
    if (ValidateControllerConstant(*m_Controller,
                                   static_cast<std::uint32_t>(m_AnimationClips.size()), error))
        return;
    const std::string message =
        FormatString("AnimatorController '%s' is refused: %s", GetName(), error.c_str());
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
    DropConstant();
}
