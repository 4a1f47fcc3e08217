// What the 2D physics library registers: Physics2DSettings (19) with the 2D
// world's creation and destruction, Rigidbody2D (50), Collider2D (53) and
// BoxCollider2D (61) with their message handlers.
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/Messages/RootMotionRecord.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Core/Transfer/Kinds/NameConversion.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Internal/ContactFilter2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace
{
// Handed to RegisterClassInfo as the class's creation function; the two below serve their classes
// the same way.
Object* CreatePhysics2DSettings(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<Physics2DSettings>(label, mode);
}

Object* CreateRigidbody2D(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<Rigidbody2D>(label, mode);
}

Object* CreateBoxCollider2D(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<BoxCollider2D>(label, mode);
}

// The scene index is of no use here; the parameter is there to fit the callback's signature.
void ResetPhysics2DWorldAfterUnload(int)
{
    ContactFilter2D::ResetWorldIfEmpty();
}

void RegisterPhysics2DSettingsClass()
{
    // Base classes go first, so that the class named as parent already exists when this one is
    // registered, whatever order the start-up functions run in.
    EnsureClassRegistered(GlobalGameManager::kClassID);
    RegisterClassInfo(Physics2DSettings::kClassID, GlobalGameManager::kClassID, "Physics2DSettings",
                      sizeof(Physics2DSettings), &CreatePhysics2DSettings, false);
}

void PostInitPhysics2DSettingsClass()
{
    const NameConversionTable* conversions = GetAllowedNameConversions();
    // The check takes the current name before the old one, the registration the old one before the
    // current. Asking first keeps a repeated start-up from adding the conversion twice.
    if (conversions == nullptr ||
        !conversions->IsAllowedOldName("Physics2DSettings", "m_ChangeStopsCallbacks", "m_DeleteStopsCallbacks"))
        RegisterAllowNameConversion("Physics2DSettings", "m_DeleteStopsCallbacks", "m_ChangeStopsCallbacks");
    RegisterGlobalCallback(GetEngineCallbackLists().didUnloadScene, &ResetPhysics2DWorldAfterUnload);
    // Creates the container that owns the 2D world; bodies can be created from here on.
    ContactFilter2D::Create();
}

void CleanupPhysics2DSettingsClass()
{
    // The list and function must match those given at registration. The callback goes before the
    // container, so a later scene unload cannot reach a destroyed world.
    UnregisterGlobalCallback(GetEngineCallbackLists().didUnloadScene, &ResetPhysics2DWorldAfterUnload);
    ContactFilter2D::Destroy();
}

void Rigidbody2DTransformChangedHandler(Object* receiver, int, MessageData& data)
{
    static_cast<Rigidbody2D*>(receiver)->OnTransformChanged(data.GetInt());
}

void Rigidbody2DAnimatorMoveHandler(Object* receiver, int, MessageData& data)
{
    // A message without a record is ignored. The record is passed by pointer, so the handled mark
    // the rigidbody sets is seen by whoever holds it.
    if (auto* motion = static_cast<RootMotionRecord*>(data.GetPointer()))
        static_cast<Rigidbody2D*>(receiver)->OnAnimatorMoveBuiltin(*motion);
}

void RegisterRigidbody2DClass()
{
    EnsureClassRegistered(Orvix::Component::kClassID);
    RegisterClassInfo(Rigidbody2D::kClassID, Orvix::Component::kClassID, "Rigidbody2D", sizeof(Rigidbody2D),
                      &CreateRigidbody2D, false);
}

void PostInitRigidbody2DClass()
{
    // The parameter kind is taken from the message itself, so handler and message cannot disagree
    // on what MessageData carries. The receiver is cast without a check, which relies on the
    // handler being filed under the right class ID.
    MessageDispatchTable::RegisterNativeHandler(Rigidbody2D::kClassID, kMessageOnTransformChanged,
                                                &Rigidbody2DTransformChangedHandler,
                                                kMessageOnTransformChanged.parameterKind);
    MessageDispatchTable::RegisterNativeHandler(Rigidbody2D::kClassID, kMessageOnAnimatorMoveBuiltin,
                                                &Rigidbody2DAnimatorMoveHandler,
                                                kMessageOnAnimatorMoveBuiltin.parameterKind);
}

void Collider2DTransformChangedHandler(Object* receiver, int, MessageData& data)
{
    static_cast<Collider2D*>(receiver)->OnTransformChanged(data.GetInt());
}

void Collider2DLayersChangedHandler(Object* receiver, int, MessageData&)
{
    // The message's data is not read: the collider looks up what it needs itself.
    static_cast<Collider2D*>(receiver)->OnLayersChanged();
}

void RegisterCollider2DClass()
{
    EnsureClassRegistered(Behaviour::kClassID);
    // No creation function and a final true, unlike the other classes here: Collider2D exists as a
    // base, and BoxCollider2D is the one to be created.
    RegisterClassInfo(Collider2D::kClassID, Behaviour::kClassID, "Collider2D", sizeof(Collider2D), nullptr, true);
}

void PostInitCollider2DClass()
{
    // Filed under the base class's ID; BoxCollider2D registers no handlers of its own here.
    MessageDispatchTable::RegisterNativeHandler(Collider2D::kClassID, kMessageOnTransformChanged,
                                                &Collider2DTransformChangedHandler,
                                                kMessageOnTransformChanged.parameterKind);
    MessageDispatchTable::RegisterNativeHandler(Collider2D::kClassID, kMessageOnLayersChanged,
                                                &Collider2DLayersChangedHandler,
                                                kMessageOnLayersChanged.parameterKind);
}

void RegisterBoxCollider2DClass()
{
    EnsureClassRegistered(Collider2D::kClassID);
    RegisterClassInfo(BoxCollider2D::kClassID, Collider2D::kClassID, "BoxCollider2D", sizeof(BoxCollider2D),
                      &CreateBoxCollider2D, false);
}

// These objects are constructed during static initialisation and hand over the functions to run
// later. Null stands for a stage the class has no work in; the settings alone pass a clean-up,
// since they own the world's lifetime.
const EngineClassRegistration s_Physics2DSettings(Physics2DSettings::kClassID, &RegisterPhysics2DSettingsClass,
                                                  &PostInitPhysics2DSettingsClass, nullptr,
                                                  &CleanupPhysics2DSettingsClass);
const EngineClassRegistration s_Rigidbody2D(Rigidbody2D::kClassID, &RegisterRigidbody2DClass,
                                            &PostInitRigidbody2DClass, nullptr, nullptr);
const EngineClassRegistration s_Collider2D(Collider2D::kClassID, &RegisterCollider2DClass, &PostInitCollider2DClass,
                                           nullptr, nullptr);
const EngineClassRegistration s_BoxCollider2D(BoxCollider2D::kClassID, &RegisterBoxCollider2DClass, nullptr, nullptr,
                                              nullptr);
} // namespace
