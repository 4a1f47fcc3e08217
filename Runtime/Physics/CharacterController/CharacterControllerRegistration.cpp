// What the character-controller library registers: CharacterController
// (143, a Collider) and its "OnAnimatorMoveBuiltin" handler.
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/Messages/RootMotionRecord.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Physics/CharacterController/CharacterController.h"

namespace
{
// Hands a fresh instance back as an Object, the type the class registry's factory expects.
Object* CreateCharacterController(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<CharacterController>(label, mode);
}

// The receiver is cast without a check: the handler is registered under CharacterController's
// class ID. A message without a record is dropped.
void ControllerAnimatorMoveHandler(Object* receiver, int, MessageData& data)
{
    if (auto* motion = static_cast<RootMotionRecord*>(data.GetPointer()))
        static_cast<CharacterController*>(receiver)->OnAnimatorMoveBuiltin(*motion);
}

// The base class goes first, because the entry below names Collider as its parent.
void RegisterCharacterControllerClass()
{
    EnsureClassRegistered(Collider::kClassID);
    RegisterClassInfo(CharacterController::kClassID, Collider::kClassID, "CharacterController",
                      sizeof(CharacterController), &CreateCharacterController, false);
}

// Binds the handler with the message's own parameter kind, so the record pointer arrives in the
// form the handler reads.
void PostInitCharacterControllerClass()
{
    MessageDispatchTable::RegisterNativeHandler(CharacterController::kClassID, kMessageOnAnimatorMoveBuiltin,
                                                &ControllerAnimatorMoveHandler,
                                                kMessageOnAnimatorMoveBuiltin.parameterKind);
}

// Constructed during static initialisation: it passes on both functions, the class step and the
// message step that follows it.
const EngineClassRegistration s_CharacterController(CharacterController::kClassID, &RegisterCharacterControllerClass,
                                                    &PostInitCharacterControllerClass, nullptr, nullptr);
} // namespace
