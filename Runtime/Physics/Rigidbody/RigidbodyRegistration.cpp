// What the rigid-body library registers: Rigidbody (54) with its
// "OnTransformChanged" and "OnAnimatorMoveBuiltin" handlers.
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/Messages/RootMotionRecord.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Physics/Rigidbody/Rigidbody.h"

namespace
{
Object* CreateRigidbody(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<Rigidbody>(label, mode);
}

// The cast is unchecked: it holds because the handler is registered under the Rigidbody class ID.
// The integer in the message is the change mask.
void RigidbodyTransformChangedHandler(Object* receiver, int, MessageData& data)
{
    static_cast<Rigidbody*>(receiver)->OnTransformChanged(data.GetInt());
}

// A message without a record is ignored. The record is passed by reference, so the handled mark
// reaches the sender.
void RigidbodyAnimatorMoveHandler(Object* receiver, int, MessageData& data)
{
    if (auto* motion = static_cast<RootMotionRecord*>(data.GetPointer()))
        static_cast<Rigidbody*>(receiver)->OnAnimatorMoveBuiltin(*motion);
}

void RegisterRigidbodyClass()
{
    // The base class must be known before a class that names it as its parent.
    EnsureClassRegistered(Orvix::Component::kClassID);
    RegisterClassInfo(Rigidbody::kClassID, Orvix::Component::kClassID, "Rigidbody", sizeof(Rigidbody),
                      &CreateRigidbody, false);
}

// Each handler is registered with its message's own parameter kind, which has to agree with the
// getter it uses: GetInt above for one, GetPointer for the other.
void PostInitRigidbodyClass()
{
    MessageDispatchTable::RegisterNativeHandler(Rigidbody::kClassID, kMessageOnTransformChanged,
                                                &RigidbodyTransformChangedHandler,
                                                kMessageOnTransformChanged.parameterKind);
    MessageDispatchTable::RegisterNativeHandler(Rigidbody::kClassID, kMessageOnAnimatorMoveBuiltin,
                                                &RigidbodyAnimatorMoveHandler,
                                                kMessageOnAnimatorMoveBuiltin.parameterKind);
}

// Constructing this namespace-scope object hands both functions over during static initialisation;
// nothing in this namespace calls them directly.
const EngineClassRegistration s_Rigidbody(Rigidbody::kClassID, &RegisterRigidbodyClass, &PostInitRigidbodyClass,
                                          nullptr, nullptr);
} // namespace
