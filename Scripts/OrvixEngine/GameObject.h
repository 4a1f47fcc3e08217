// OrvixEngine.GameObject: the wrapper of a GameObject. Script code creates
// GameObjects with `new`, finds them by tag or path, reads and sets their
// activity, layer and tag, queries and adds components and sends messages.
// The generic forms of Component that go through the GameObject are defined
// at the end of this header. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/Component.h"

#include <cstdint>

namespace OrvixEngine
{
struct GameObject : Object
{
    // A new GameObject with a Transform, this object as its wrapper; a null
    // name gives "New Game Object".
    void Ctor();
    void Ctor(System::String* name);
    // Then adds a component of each type in order (a null array raises
    // NullReferenceException after the GameObject was made).
    void Ctor(System::String* name, ScriptArray<System::Type*>* components);

    Component* Internal_AddComponentWithType(System::Type* componentType);
    // Null (with the reason logged) when the engine refuses.
    Component* AddComponent(System::Type* componentType);

    Component* GetComponent(System::Type* type);
    Component* GetComponent(System::String* type);
    void GetComponentFastPath(System::Type* type, void* resultSlot);
    // Managed walks over the hierarchy: inactive GameObjects never
    // contribute, although the walks pass through them.
    Component* GetComponentInChildren(System::Type* type);
    Component* GetComponentInParent(System::Type* type);
    ScriptArray<Component*>* GetComponents(System::Type* type);
    ScriptArray<Component*>* GetComponentsInChildren(System::Type* type, bool includeInactive);
    System::Object* GetComponentsInternal(System::Type* type, bool useSearchTypeAsArrayReturnType,
                                          bool recursive, bool includeInactive, bool reverse,
                                          System::Object* resultList);

    Transform* get_transform();
    GameObject* get_gameObject() { return this; }
    std::int32_t get_layer();
    void set_layer(std::int32_t value);
    bool get_active();
    void set_active(bool value);
    void SetActive(bool value);
    bool get_activeSelf();
    bool get_activeInHierarchy();
    void set_isStatic(bool value);
    System::String* get_tag();
    void set_tag(System::String* value);
    static GameObject* FindGameObjectWithTag(System::String* tag);
    static GameObject* Find(System::String* name);

    void SendMessage(System::String* methodName, System::Object* value, SendMessageOptions options);
    void SendMessage(System::String* methodName);
    void SendMessage(System::String* methodName, SendMessageOptions options);
    void BroadcastMessage(System::String* methodName, System::Object* parameter,
                          SendMessageOptions options);
    void BroadcastMessage(System::String* methodName);
    void BroadcastMessage(System::String* methodName, SendMessageOptions options);

    template <class T> T* GetComponent() { return GetComponentThroughFastPath<T>(*this); }
    template <class T> T* GetComponentInChildren()
    {
        return ScriptCast<T>(GetComponentInChildren(ScriptTypeObjectOf<T>()));
    }
    template <class T> ScriptArray<T*>* GetComponents()
    {
        return ScriptCast<ScriptArray<T*>>(
            GetComponentsInternal(ScriptTypeObjectOf<T>(), true, false, true, false, nullptr));
    }
    template <class T> void GetComponents(System::Object* results)
    {
        GetComponentsInternal(ScriptTypeObjectOf<T>(), false, false, true, false, results);
    }
    template <class T> ScriptArray<T*>* GetComponentsInChildren()
    {
        return GetComponentsInChildren<T>(false);
    }
    template <class T> ScriptArray<T*>* GetComponentsInChildren(bool includeInactive)
    {
        return ScriptCast<ScriptArray<T*>>(GetComponentsInternal(
            ScriptTypeObjectOf<T>(), true, true, includeInactive, false, nullptr));
    }
    template <class T> void GetComponentsInChildren(bool includeInactive, System::Object* results)
    {
        GetComponentsInternal(ScriptTypeObjectOf<T>(), true, true, includeInactive, false, results);
    }
    // A results list alone would convert to the include-inactive flag, and
    // the components found would be dropped; the list form takes the flag
    // first.
    template <class T> void GetComponentsInChildren(const System::Object* results) = delete;
    template <class T> void GetComponentsInParent(bool includeInactive, System::Object* results)
    {
        GetComponentsInternal(ScriptTypeObjectOf<T>(), true, true, includeInactive, true, results);
    }
    // "as T": a component of another class gives null.
    template <class T> T* AddComponent()
    {
        return ScriptAs<T>(Internal_AddComponentWithType(ScriptTypeObjectOf<T>()));
    }
};

template <class T> ScriptArray<T*>* Component::GetComponents()
{
    return ScriptNullCheck(get_gameObject())->GetComponents<T>();
}

template <class T> ScriptArray<T*>* Component::GetComponentsInChildren()
{
    return GetComponentsInChildren<T>(false);
}

template <class T> ScriptArray<T*>* Component::GetComponentsInChildren(bool includeInactive)
{
    return ScriptNullCheck(get_gameObject())->GetComponentsInChildren<T>(includeInactive);
}

template <class T> void Component::GetComponentsInChildren(System::Object* results)
{
    GetComponentsInChildren<T>(false, results);
}

template <class T>
void Component::GetComponentsInChildren(bool includeInactive, System::Object* results)
{
    ScriptNullCheck(get_gameObject())->GetComponentsInChildren<T>(includeInactive, results);
}
} // namespace OrvixEngine
