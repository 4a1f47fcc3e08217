// What the collider library registers: Collider (56, abstract) with its
// three message handlers, the ignore-list test the filter shader asks, what
// rigid bodies ask of the colliders they carry and what the event delivery
// asks of colliders and bodies,
// and BoxCollider (65), SphereCollider (135), CapsuleCollider (136) and
// MeshCollider (64).
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/MeshCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody/Rigidbody.h"

#include <cstdint>

namespace
{
// Factory whose address goes to the class registry, with one instantiation per concrete collider
// class. The registry sees only an Object pointer, so the concrete type is fixed here by T.
template <class T> Object* CreateColliderOfClass(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<T>(label, mode);
}

// Filter data that yields no collider on either side gives false, so such a pair is not ignored by
// this test. The question is put to a's collider with b's as the argument.
bool IsColliderPairIgnoredByList(const physx::PxFilterData& a, const physx::PxFilterData& b)
{
    const Collider* first = Collider::FromFilterData(a);
    const Collider* second = Collider::FromFilterData(b);
    return first != nullptr && second != nullptr && first->IsIgnoring(*second);
}

// The cast from Object is valid because PostInitColliderClass registers this handler under
// Collider's class ID. The same holds for the two handlers that follow it.
void OnLayersChangedHandler(Object* receiver, int, MessageData&)
{
    static_cast<Collider*>(receiver)->OnLayersChanged();
}

// Rebuilds the shape only for an enabled collider on an active GameObject; in other states the
// message has no effect, so it cannot give a disabled collider a shape. Null means that no body is
// to be skipped.
void ForceRecreateColliderHandler(Object* receiver, int, MessageData&)
{
    auto* collider = static_cast<Collider*>(receiver);
    const Orvix::GameObject* gameObject = collider->GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive() && collider->GetEnabled())
        collider->Create(nullptr);
}

// The message's integer is the change mask, passed on unaltered to the virtual TransformChanged of
// the concrete class.
void OnTransformChangedHandler(Object* receiver, int, MessageData& data)
{
    static_cast<Collider*>(receiver)->TransformChanged(data.GetInt());
}

// The bodies' table passes colliders as void pointers. A cast from void does no pointer
// adjustment, so the caller must have converted from a Collider pointer, not from a pointer to
// some other base or derived type.
void CleanupColliderOfBody(void* collider)
{
    static_cast<Collider*>(collider)->Cleanup();
}

void CreateColliderSkipping(void* collider, Rigidbody* skippedBody)
{
    static_cast<Collider*>(collider)->Create(skippedBody);
}

void RecreateColliderOfBody(void* collider)
{
    static_cast<Collider*>(collider)->Recreate();
}

// Uses the same three conditions as ForceRecreateColliderHandler: a GameObject, active, and the
// collider enabled. A change to one test should be made in the other too, or bodies and messages
// will disagree about which colliders have shapes.
bool ColliderWantsShape(void* collider)
{
    const auto* owner = static_cast<Collider*>(collider);
    const Orvix::GameObject* gameObject = owner->GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive() && owner->GetEnabled();
}

physx::PxShape* ShapeOfCollider(const Collider& collider)
{
    return collider.GetShape();
}

// Trigger support is asked first, so a flag set on a collider that does not support triggers still
// counts as no trigger.
bool IsColliderTrigger(const Collider& collider)
{
    return collider.SupportsIsTrigger() && collider.GetIsTrigger();
}

Rigidbody* AttachedRigidbodyOfCollider(const Collider& collider)
{
    return collider.GetAttachedRigidbody();
}

// The conversion to the base is done here, where the full class definition is known. Code using
// the table can then get by with a forward declaration of Collider.
Orvix::Component& ColliderAsComponent(Collider& collider)
{
    return collider;
}

Orvix::Component& RigidbodyAsComponent(Rigidbody& body)
{
    return body;
}

// The entries are matched to the struct's fields by position, so their order must follow the
// declaration of PhysicsColliderCalls. The table has static storage because its address is handed
// to PhysicsManager.
const PhysicsColliderCalls kColliderCallsForEvents = {&ShapeOfCollider, &IsColliderTrigger,
                                                      &AttachedRigidbodyOfCollider, &ColliderAsComponent,
                                                      &RigidbodyAsComponent};

// Also filled by position: cleanup, create with a skipped body, recreate, wants a shape. The
// first, third and fourth all take one void pointer, so swapping cleanup and recreate would still
// compile.
const RigidbodyColliderCalls kColliderCallsForBodies = {&CleanupColliderOfBody, &CreateColliderSkipping,
                                                        &RecreateColliderOfBody, &ColliderWantsShape};

// The base class has to be known before a class can name it as parent, hence the ensure call
// first. Collider is abstract, so it passes no factory.
void RegisterColliderClass()
{
    EnsureClassRegistered(Orvix::Component::kClassID);
    RegisterClassInfo(Collider::kClassID, Orvix::Component::kClassID, "Collider", sizeof(Collider), nullptr, true);
}

// Connects the manager and the rigid bodies to colliders through function pointers. Handlers are
// registered once under Collider's ID and reach the concrete classes through virtual calls.
void PostInitColliderClass()
{
    MessageDispatchTable::RegisterNativeHandler(Collider::kClassID, kMessageOnLayersChanged, &OnLayersChangedHandler,
                                                kMessageOnLayersChanged.parameterKind);
    MessageDispatchTable::RegisterNativeHandler(Collider::kClassID, kMessageForceRecreateCollider,
                                                &ForceRecreateColliderHandler,
                                                kMessageForceRecreateCollider.parameterKind);
    MessageDispatchTable::RegisterNativeHandler(Collider::kClassID, kMessageOnTransformChanged,
                                                &OnTransformChangedHandler, kMessageOnTransformChanged.parameterKind);
    PhysicsManager::SetColliderPairIgnoreTest(&IsColliderPairIgnoredByList);
    SetRigidbodyColliderCalls(&kColliderCallsForBodies);
    PhysicsManager::SetColliderCalls(&kColliderCallsForEvents);
}

// Takes back the three hooks installed by PostInitColliderClass, so neither the manager nor the
// bodies keep a pointer into this library afterwards.
void CleanupColliderClass()
{
    PhysicsManager::SetColliderPairIgnoreTest(nullptr);
    SetRigidbodyColliderCalls(nullptr);
    PhysicsManager::SetColliderCalls(nullptr);
}

// Ensuring Collider first makes the result independent of the order in which the concrete classes
// are registered. T supplies the ID, the instance size and the factory, so these three cannot get
// mixed up between classes.
template <class T> void RegisterPrimitiveColliderClass(const char* name)
{
    EnsureClassRegistered(Collider::kClassID);
    RegisterClassInfo(T::kClassID, Collider::kClassID, name, sizeof(T), &CreateColliderOfClass<T>, false);
}

void RegisterBoxColliderClass()
{
    RegisterPrimitiveColliderClass<BoxCollider>("BoxCollider");
}

void RegisterSphereColliderClass()
{
    RegisterPrimitiveColliderClass<SphereCollider>("SphereCollider");
}

void RegisterCapsuleColliderClass()
{
    RegisterPrimitiveColliderClass<CapsuleCollider>("CapsuleCollider");
}

void RegisterMeshColliderClass()
{
    RegisterPrimitiveColliderClass<MeshCollider>("MeshCollider");
}

// Constructing these static objects hands the functions over during static initialisation.
// Collider alone passes a post-init and a cleanup function, since the hooks are shared by the
// concrete classes.
const EngineClassRegistration s_Collider(Collider::kClassID, &RegisterColliderClass, &PostInitColliderClass, nullptr,
                                         &CleanupColliderClass);
const EngineClassRegistration s_BoxCollider(BoxCollider::kClassID, &RegisterBoxColliderClass, nullptr, nullptr,
                                            nullptr);
const EngineClassRegistration s_SphereCollider(SphereCollider::kClassID, &RegisterSphereColliderClass, nullptr,
                                               nullptr, nullptr);
const EngineClassRegistration s_CapsuleCollider(CapsuleCollider::kClassID, &RegisterCapsuleColliderClass, nullptr,
                                                nullptr, nullptr);
const EngineClassRegistration s_MeshCollider(MeshCollider::kClassID, &RegisterMeshColliderClass, nullptr, nullptr,
                                             nullptr);
} // namespace
