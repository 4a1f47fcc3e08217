// OrvixEngine.Component and OrvixEngine.Behaviour: the wrappers of engine
// components and of components that can be enabled. A component reaches its
// GameObject's components, tag and messages; the forms that go through the
// GameObject raise NullReferenceException for a component without one.
// Generic forms that go through the GameObject are defined in GameObject.h.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/Object.h"

#include <cstdint>

namespace OrvixEngine
{
// GetComponent<T> through the owner's fast lookup: a result pair on the
// caller's stack, the second word holding its own address, the body writing
// the result into the word before it.
template <class T, class Owner> T* GetComponentThroughFastPath(Owner& owner)
{
    struct
    {
        void* result;
        void* slot;
    } pair{};
    pair.slot = &pair.slot;
    owner.GetComponentFastPath(ScriptTypeObjectOf<T>(), pair.slot);
    return static_cast<T*>(static_cast<System::Object*>(pair.result));
}

struct GameObject;
struct Transform;

// Whether SendMessage wants a receiver; the engine delivers alike either way.
enum class SendMessageOptions : std::int32_t
{
    RequireReceiver = 0,
    DontRequireReceiver = 1,
};

struct Component : Object
{
    Transform* get_transform();
    GameObject* get_gameObject();

    Component* GetComponent(System::Type* type);
    Component* GetComponent(System::String* type);
    // Writes the component (or null) one pointer-width before resultSlot.
    void GetComponentFastPath(System::Type* type, void* resultSlot);
    Component* GetComponentInChildren(System::Type* type);
    ScriptArray<Component*>* GetComponentsInChildren(System::Type* type);
    ScriptArray<Component*>* GetComponentsInChildren(System::Type* type, bool includeInactive);
    Component* GetComponentInParent(System::Type* type);
    ScriptArray<Component*>* GetComponents(System::Type* type);
    void GetComponentsForListInternal(System::Type* searchType, System::Object* resultList);

    System::String* get_tag();
    void set_tag(System::String* value);
    bool CompareTag(System::String* tag);

    void SendMessage(System::String* methodName, System::Object* value, SendMessageOptions options);
    void SendMessage(System::String* methodName);
    void BroadcastMessage(System::String* methodName, System::Object* parameter,
                          SendMessageOptions options);
    void BroadcastMessage(System::String* methodName, SendMessageOptions options);

    template <class T> T* GetComponent() { return GetComponentThroughFastPath<T>(*this); }
    template <class T> T* GetComponentInChildren()
    {
        return ScriptCast<T>(GetComponentInChildren(ScriptTypeObjectOf<T>()));
    }
    template <class T> T* GetComponentInParent()
    {
        return ScriptCast<T>(GetComponentInParent(ScriptTypeObjectOf<T>()));
    }
    template <class T> void GetComponents(System::Object* results)
    {
        GetComponentsForListInternal(ScriptTypeObjectOf<T>(), results);
    }
    template <class T> ScriptArray<T*>* GetComponents();
    template <class T> ScriptArray<T*>* GetComponentsInChildren();
    template <class T> ScriptArray<T*>* GetComponentsInChildren(bool includeInactive);
    template <class T> void GetComponentsInChildren(System::Object* results);
    template <class T> void GetComponentsInChildren(bool includeInactive, System::Object* results);
};

// The enabled switch lives in the native object.
struct Behaviour : Component
{
    bool get_enabled();
    void set_enabled(bool value);
    // Enabled, on a GameObject active in the hierarchy.
    bool get_isActiveAndEnabled();
};
} // namespace OrvixEngine
