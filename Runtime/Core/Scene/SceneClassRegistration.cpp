// The engine classes this library implements, claimed from the engine class
// table: GameObject, Component, Transform, Behaviour, TagManager and
// RectTransform, with their start-up and clean-up functions (active lists,
// update managers, message handlers).
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Scene/Behaviours/BehaviourManager.h"
#include "Runtime/Core/Scene/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Tags/TagManager.h"
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/Core/SerializedFile/LoadedObjectHooks.h"
#include "Runtime/Core/Transfer/Kinds/NameConversion.h"

#include <new>

namespace
{
// Stands in for a constructor where a class can't be instantiated by itself: Behaviour is
// registered with it, and with the final flag true where the other classes pass false.
Object* AbstractClassFactory(MemoryLabel, ObjectCreationMode)
{
    return nullptr;
}

// The ordinary factory, for classes without special alignment needs. One instantiation per class
// gives the class table a plain function pointer.
template <class T> Object* ClassFactory(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<T>(label, mode);
}

// Transforms are allocated 16-byte aligned (their cached matrix).
template <class T> Object* AlignedClassFactory(MemoryLabel label, ObjectCreationMode mode)
{
    // 16 is the lower bound, not a fixed value: a type with alignment 8 gets 16, one with
    // alignment 32 keeps 32.
    constexpr std::size_t kAlignment = alignof(T) > 16 ? alignof(T) : 16;
    void* memory = MemoryAllocate(sizeof(T), label, kAlignment, "", __LINE__);
    if (memory == nullptr)
        return nullptr;
    // The object is constructed in the memory just allocated. The leading :: picks the global
    // placement form even if T declares its own operator new.
    return ::new (memory) T(label, mode);
}

void RegisterGameObjectClass()
{
    // The base class is named as parent in the next call, so it is ensured first. Each register
    // function here does this for its own base and so doesn't rely on the order in which they run.
    EnsureClassRegistered(EditorExtension::kClassID);
    RegisterClassInfo(Orvix::GameObject::kClassID, EditorExtension::kClassID, "GameObject",
                      sizeof(Orvix::GameObject), &ClassFactory<Orvix::GameObject>, false);
}

// The hook is handed a plain Object, so the class is tested before the cast. False therefore means
// either a root Transform or something that is no Transform at all; a RectTransform passes the
// test as a derived class.
bool TransformHasParent(Object& transform)
{
    return transform.IsDerivedFrom(Transform::kClassID) &&
           static_cast<Transform&>(transform).GetParent() != nullptr;
}

// The loader's awake order puts root Transforms apart: it asks the scene.
void SetTransformParentHook(bool (*hook)(Object&))
{
    // The hooks are set as one record, so the current record is copied, one member changed and the
    // whole put back. Starting from an empty record would drop hooks others have installed, such
    // as the script class name.
    LoadedObjectHooks hooks = GetLoadedObjectHooks();
    hooks.transformHasParent = hook;
    SetLoadedObjectHooks(hooks);
}

void PostInitGameObjectClass()
{
    CreateActiveGameObjectLists();
    SetTransformParentHook(&TransformHasParent);
}

// Takes the hook away first and destroys the active lists last, the reverse of
// PostInitGameObjectClass. The dispatch table that goes in between is the one
// PostInitRectTransformClass registers its handler with.
void CleanupGameObjectClass()
{
    SetTransformParentHook(nullptr);
    DestroyMessageDispatchTable();
    DestroyActiveGameObjectLists();
}

void RegisterComponentClass()
{
    EnsureClassRegistered(EditorExtension::kClassID);
    RegisterClassInfo(Orvix::Component::kClassID, EditorExtension::kClassID, "Component",
                      sizeof(Orvix::Component), &ClassFactory<Orvix::Component>, false);
}

void RegisterTransformClass()
{
    // Component is the parent here, and Component's own registration in turn ensures
    // EditorExtension, so the chain is complete up to that class.
    EnsureClassRegistered(Orvix::Component::kClassID);
    RegisterClassInfo(Transform::kClassID, Orvix::Component::kClassID, "Transform",
                      sizeof(Transform), &AlignedClassFactory<Transform>, false);
}

void RegisterBehaviourClass()
{
    EnsureClassRegistered(Orvix::Component::kClassID);
    RegisterClassInfo(Behaviour::kClassID, Orvix::Component::kClassID, "Behaviour",
                      sizeof(Behaviour), &AbstractClassFactory, true);
}

void RegisterTagManagerClass()
{
    EnsureClassRegistered(GlobalGameManager::kClassID);
    RegisterClassInfo(TagManager::kClassID, GlobalGameManager::kClassID, "TagManager",
                      sizeof(TagManager), &ClassFactory<TagManager>, false);
}

void RegisterRectTransformClass()
{
    EnsureClassRegistered(Transform::kClassID);
    RegisterClassInfo(RectTransform::kClassID, Transform::kClassID, "RectTransform",
                      sizeof(RectTransform), &AlignedClassFactory<RectTransform>, false);
}

void PostInitRectTransformClass()
{
    // Older data stored the anchored position as "m_Position".
    const NameConversionTable* conversions = GetAllowedNameConversions();
    // Registers the conversion only once, even if this start-up function runs again; a null table
    // means that none has been registered yet. Mind the argument order: the query takes the new
    // name before the old one, the registration the old one before the new.
    if (conversions == nullptr ||
        !conversions->IsAllowedOldName("RectTransform", "m_AnchoredPosition", "m_Position"))
        RegisterAllowNameConversion("RectTransform", "m_Position", "m_AnchoredPosition");
    // The handler is bound to the int parameter kind, the kind MessageData::FromInt sets.
    MessageDispatchTable::RegisterNativeHandler(RectTransform::kClassID, kMessageOnTransformChanged,
                                                &RectTransform::OnTransformChangedHandler,
                                                kMessageParameterInt);
}

// Nothing is undone here: the message handler goes with the dispatch table in
// CleanupGameObjectClass, and the name conversion stays, which the check in
// PostInitRectTransformClass allows for.
void CleanupRectTransformClass() {}

// These constants do their work in their constructors, during static initialisation. They only
// hand over function pointers, in the order register, post-initialise, an unused slot (null for
// every class here) and clean-up, so no class is registered by this code until the table calls
// them.
const EngineClassRegistration s_GameObject(Orvix::GameObject::kClassID, &RegisterGameObjectClass,
                                           &PostInitGameObjectClass, nullptr,
                                           &CleanupGameObjectClass);
const EngineClassRegistration s_Component(Orvix::Component::kClassID, &RegisterComponentClass,
                                          nullptr, nullptr, nullptr);
const EngineClassRegistration s_Transform(Transform::kClassID, &RegisterTransformClass, nullptr,
                                          nullptr, nullptr);
// The behaviour managers live as long as the class registration: created after it and destroyed at
// clean-up.
const EngineClassRegistration s_Behaviour(Behaviour::kClassID, &RegisterBehaviourClass,
                                          &CreateBehaviourManagers, nullptr,
                                          &DestroyBehaviourManagers);
const EngineClassRegistration s_TagManager(TagManager::kClassID, &RegisterTagManagerClass, nullptr,
                                           nullptr, nullptr);
const EngineClassRegistration s_RectTransform(RectTransform::kClassID, &RegisterRectTransformClass,
                                              &PostInitRectTransformClass, nullptr,
                                              &CleanupRectTransformClass);
} // namespace
