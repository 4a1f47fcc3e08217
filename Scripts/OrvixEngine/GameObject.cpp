// OrvixEngine.GameObject: members and registration.
#include "Scripts/OrvixEngine/GameObject.h"

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/Transform.h"

using OrvixEngine::Component;
using OrvixEngine::GameObject;
using OrvixEngine::SendMessageOptions;

namespace
{
// Each binding pairs a C++ call signature with the full script signature of one native body. The
// two must agree: instance members take the GameObject as an extra first argument that the string
// leaves out, and System.Boolean travels as std::int32_t. Changing one side alone would make the
// call pass the wrong arguments.
ScriptBinding<void(GameObject*, System::String*)> s_CreateGameObject(
    "OrvixEngine.GameObject::Internal_CreateGameObject(OrvixEngine.GameObject,System.String)");
ScriptBinding<Component*(GameObject*, System::Type*)> s_AddComponentWithType(
    "OrvixEngine.GameObject::Internal_AddComponentWithType(System.Type)");
ScriptBinding<Component*(GameObject*, System::Type*)> s_GameObjectGetComponent(
    "OrvixEngine.GameObject::GetComponent(System.Type)");
ScriptBinding<Component*(GameObject*, System::String*)> s_GameObjectGetComponentByName(
    "OrvixEngine.GameObject::GetComponentByName(System.String)");
// Returns nothing: the component comes back through the address in the last argument, which the
// script signature types as System.IntPtr.
ScriptBinding<void(GameObject*, System::Type*, void*)> s_GameObjectGetComponentFastPath(
    "OrvixEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)");
// The four integers are, in order, useSearchTypeAsArrayReturnType, recursive, includeInactive and
// reverse. They share one type, so the compiler can't catch a swap. The result is a plain
// System::Object because the array's element type depends on the first flag, and callers cast it.
ScriptBinding<System::Object*(GameObject*, System::Type*, std::int32_t, std::int32_t, std::int32_t,
                              std::int32_t, System::Object*)>
    s_GetComponentsInternal("OrvixEngine.GameObject::GetComponentsInternal(System.Type,System."
                            "Boolean,System.Boolean,System.Boolean,System.Boolean,System.Object)");
ScriptBinding<OrvixEngine::Transform*(GameObject*)> s_GameObjectGetTransform(
    "OrvixEngine.GameObject::get_transform()");
ScriptBinding<std::int32_t(GameObject*)> s_GetLayer("OrvixEngine.GameObject::get_layer()");
ScriptBinding<void(GameObject*, std::int32_t)> s_SetLayer(
    "OrvixEngine.GameObject::set_layer(System.Int32)");
ScriptBinding<std::int32_t(GameObject*)> s_GetActive("OrvixEngine.GameObject::get_active()");
ScriptBinding<void(GameObject*, std::int32_t)> s_SetActiveProperty(
    "OrvixEngine.GameObject::set_active(System.Boolean)");
ScriptBinding<void(GameObject*, std::int32_t)> s_SetActive(
    "OrvixEngine.GameObject::SetActive(System.Boolean)");
ScriptBinding<std::int32_t(GameObject*)> s_GetActiveSelf("OrvixEngine.GameObject::get_activeSelf()");
ScriptBinding<std::int32_t(GameObject*)> s_GetActiveInHierarchy(
    "OrvixEngine.GameObject::get_activeInHierarchy()");
ScriptBinding<void(GameObject*, std::int32_t)> s_SetIsStatic(
    "OrvixEngine.GameObject::set_isStatic(System.Boolean)");
ScriptBinding<System::String*(GameObject*)> s_GetTag("OrvixEngine.GameObject::get_tag()");
ScriptBinding<void(GameObject*, System::String*)> s_SetTag(
    "OrvixEngine.GameObject::set_tag(System.String)");
// A static member, so no GameObject comes first; the same holds for Find below.
ScriptBinding<GameObject*(System::String*)> s_FindGameObjectWithTag(
    "OrvixEngine.GameObject::FindGameObjectWithTag(System.String)");
ScriptBinding<GameObject*(System::String*)> s_Find("OrvixEngine.GameObject::Find(System.String)");
ScriptBinding<void(GameObject*, System::String*, System::Object*, SendMessageOptions)>
    s_GameObjectSendMessage("OrvixEngine.GameObject::SendMessage(System.String,System.Object,"
                            "OrvixEngine.SendMessageOptions)");
ScriptBinding<void(GameObject*, System::String*, System::Object*, SendMessageOptions)>
    s_GameObjectBroadcastMessage("OrvixEngine.GameObject::BroadcastMessage(System.String,System."
                                 "Object,OrvixEngine.SendMessageOptions)");

// A wrapper can be non-null while its native object is gone, so a pointer test alone is not enough
// for a search result. The null test comes first, and HasLiveNativeObject only sees a real
// wrapper.
bool IsLiveObject(OrvixEngine::Object* object)
{
    return object != nullptr && OrvixEngine::Object::HasLiveNativeObject(object);
}

// The cast gives null for an enumerator that doesn't implement IDisposable, and then nothing is
// done.
void DisposeIfDisposable(System::Object* enumerator)
{
    if (auto* disposable = ScriptAs<System::IDisposable>(enumerator))
        disposable->Dispose();
}
} // namespace

void GameObject::Ctor()
{
    // The null name is passed on as it is; the default name is chosen on the native side, not
    // here.
    s_CreateGameObject(this, nullptr);
}

void GameObject::Ctor(System::String* name)
{
    s_CreateGameObject(this, name);
}

void GameObject::Ctor(System::String* name, ScriptArray<System::Type*>* components)
{
    s_CreateGameObject(this, name);
    ScriptNullCheck(components);
    // Runs after creation because each component needs the native GameObject to attach to. The
    // index stays within Length(), which is what AtUnchecked relies on. The returned components
    // are dropped, so a null result for one type doesn't stop the later ones from being added.
    for (std::int32_t i = 0; i < components->Length(); ++i)
        Internal_AddComponentWithType(components->AtUnchecked(i));
}

Component* GameObject::Internal_AddComponentWithType(System::Type* componentType)
{
    return s_AddComponentWithType(this, componentType);
}

Component* GameObject::AddComponent(System::Type* componentType)
{
    // Shares its binding with Internal_AddComponentWithType, so the two behave alike. There is no
    // binding under the name AddComponent.
    return s_AddComponentWithType(this, componentType);
}

Component* GameObject::GetComponent(System::Type* type)
{
    return s_GameObjectGetComponent(this, type);
}

Component* GameObject::GetComponent(System::String* type)
{
    // The script-side name is GetComponent, but the binding is GetComponentByName, which keeps the
    // lookup by string apart from the lookup by type.
    return s_GameObjectGetComponentByName(this, type);
}

void GameObject::GetComponentFastPath(System::Type* type, void* resultSlot)
{
    s_GameObjectGetComponentFastPath(this, type, resultSlot);
}

// Depth first: this GameObject (when active), then each child's subtree.
Component* GameObject::GetComponentInChildren(System::Type* type)
{
    // Being inactive only skips this object's own components; the walk over the children below
    // still takes place.
    if (get_activeInHierarchy())
    {
        Component* found = GetComponent(type);
        if (IsLiveObject(found))
            return found;
    }
    Transform* transform = get_transform();
    // A missing or dead transform ends the search quietly with null, where GetComponentInParent
    // raises on a null transform.
    if (!IsLiveObject(transform))
        return nullptr;
    System::Collections::IEnumerator* children = transform->GetEnumerator();
    Component* result = nullptr;
    // The try, the catch and the call after it stand in for a finally block: the enumerator is
    // disposed once on either path, and an exception goes on to the caller unchanged.
    try
    {
        while (children->MoveNext())
        {
            auto* child = ScriptCast<Transform>(children->get_Current());
            GameObject* gameObject = ScriptNullCheck(ScriptNullCheck(child)->get_gameObject());
            // The recursive call checks the child itself and then its whole subtree before the
            // next sibling is reached. With children A and B, where a child of A and B itself both
            // hold a match, the one below A is returned.
            Component* found = gameObject->GetComponentInChildren(type);
            if (IsLiveObject(found))
            {
                result = found;
                // Leaves the loop instead of returning, so that the enumerator is still disposed
                // below.
                break;
            }
        }
    }
    catch (...)
    {
        DisposeIfDisposable(children);
        throw;
    }
    DisposeIfDisposable(children);
    return result;
}

// This GameObject (when active), then each active ancestor, nearest first.
Component* GameObject::GetComponentInParent(System::Type* type)
{
    if (get_activeInHierarchy())
    {
        Component* found = GetComponent(type);
        if (IsLiveObject(found))
            return found;
    }
    // Starts at the parent because this object was handled above. A null transform raises here.
    Transform* parent = ScriptNullCheck(get_transform())->get_parentInternal();
    // A root object has no parent, so the search ends with null.
    if (!IsLiveObject(parent))
        return nullptr;
    // The test is repeated for each ancestor because parent moves up at the end of the body; the
    // walk stops at the root or at the first dead transform.
    while (parent != nullptr && Object::HasLiveNativeObject(parent))
    {
        GameObject* gameObject = ScriptNullCheck(parent->get_gameObject());
        // An inactive ancestor is passed over but doesn't end the walk, so a match further up can
        // still be found.
        if (gameObject->get_activeInHierarchy())
        {
            Component* found = gameObject->GetComponent(type);
            if (IsLiveObject(found))
                return found;
        }
        parent = parent->get_parentInternal();
    }
    return nullptr;
}

ScriptArray<Component*>* GameObject::GetComponents(System::Type* type)
{
    // Sends false, false, true, false: this object only, and its components count even when it is
    // inactive. As the first flag is false, the result is cast to an array of Component; the typed
    // template in the header sends true and casts to an array of T.
    return ScriptCast<ScriptArray<Component*>>(
        GetComponentsInternal(type, false, false, true, false, nullptr));
}

ScriptArray<Component*>* GameObject::GetComponentsInChildren(System::Type* type,
                                                                          bool includeInactive)
{
    // Differs from GetComponents in the recursive flag and in letting the caller decide about
    // inactive objects. The null list means that the answer is the returned array; the header's
    // list forms pass a list and ignore the return value.
    return ScriptCast<ScriptArray<Component*>>(
        GetComponentsInternal(type, false, true, includeInactive, false, nullptr));
}

System::Object* GameObject::GetComponentsInternal(System::Type* type,
                                                  bool useSearchTypeAsArrayReturnType,
                                                  bool recursive, bool includeInactive,
                                                  bool reverse, System::Object* resultList)
{
    // Each bool is widened to 0 or 1 for the binding. GetComponentsInChildren(type, true), for
    // example, arrives as 0, 1, 1, 0 and a null list.
    return s_GetComponentsInternal(this, type, useSearchTypeAsArrayReturnType ? 1 : 0,
                                   recursive ? 1 : 0, includeInactive ? 1 : 0, reverse ? 1 : 0,
                                   resultList);
}

OrvixEngine::Transform* GameObject::get_transform()
{
    return s_GameObjectGetTransform(this);
}

std::int32_t GameObject::get_layer()
{
    return s_GetLayer(this);
}

void GameObject::set_layer(std::int32_t value)
{
    s_SetLayer(this, value);
}

bool GameObject::get_active()
{
    // The binding returns an integer; whatever is not zero counts as true, here and in the other
    // activity getters.
    return s_GetActive(this) != 0;
}

void GameObject::set_active(bool value)
{
    // Goes through a binding of its own, separate from the one SetActive uses, so a change to one
    // doesn't reach the other.
    s_SetActiveProperty(this, value ? 1 : 0);
}

void GameObject::SetActive(bool value)
{
    s_SetActive(this, value ? 1 : 0);
}

bool GameObject::get_activeSelf()
{
    return s_GetActiveSelf(this) != 0;
}

bool GameObject::get_activeInHierarchy()
{
    return s_GetActiveInHierarchy(this) != 0;
}

void GameObject::set_isStatic(bool value)
{
    s_SetIsStatic(this, value ? 1 : 0);
}

System::String* GameObject::get_tag()
{
    return s_GetTag(this);
}

void GameObject::set_tag(System::String* value)
{
    s_SetTag(this, value);
}

GameObject* GameObject::FindGameObjectWithTag(System::String* tag)
{
    return s_FindGameObjectWithTag(tag);
}

GameObject* GameObject::Find(System::String* name)
{
    return s_Find(name);
}

void GameObject::SendMessage(System::String* methodName, System::Object* value,
                             SendMessageOptions options)
{
    s_GameObjectSendMessage(this, methodName, value, options);
}

void GameObject::SendMessage(System::String* methodName)
{
    // Fills in a null value and RequireReceiver, then calls the three-argument overload, the one
    // that reaches the binding.
    SendMessage(methodName, nullptr, SendMessageOptions::RequireReceiver);
}

void GameObject::SendMessage(System::String* methodName, SendMessageOptions options)
{
    // The second argument is the options, not the value; a caller that wants to send a value has
    // to use the three-argument form.
    SendMessage(methodName, nullptr, options);
}

void GameObject::BroadcastMessage(System::String* methodName, System::Object* parameter,
                                  SendMessageOptions options)
{
    s_GameObjectBroadcastMessage(this, methodName, parameter, options);
}

void GameObject::BroadcastMessage(System::String* methodName)
{
    // Same defaults as the short SendMessage: a null parameter and RequireReceiver.
    BroadcastMessage(methodName, nullptr, SendMessageOptions::RequireReceiver);
}

void GameObject::BroadcastMessage(System::String* methodName, SendMessageOptions options)
{
    BroadcastMessage(methodName, nullptr, options);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::GameObject, "OrvixEngine.dll", "OrvixEngine")
{
    using G = OrvixEngine::GameObject;
    using Type = System::Type;
    using String = System::String;
    // Names the base class, so that inherited Object members are reachable from the registered
    // type.
    builder.Parent<OrvixEngine::Object>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_CONSTRUCTOR();
    ORVIX_CONSTRUCTOR(String*);
    ORVIX_CONSTRUCTOR(String*, ScriptArray<Type*>*);
    // BindingMethod registers members that have a binding of the same name and signature. Members
    // that add logic or call a binding of another name, such as AddComponent, go through
    // builder.Method.
    BindingMethod<&G::Internal_AddComponentWithType>(builder, "Internal_AddComponentWithType",
                                                    kScriptMethodPrivate);
    builder.Method<static_cast<Component* (G::*)(Type*)>(&G::AddComponent)>("AddComponent");
    BindingMethod<static_cast<Component* (G::*)(Type*)>(&G::GetComponent)>(builder,
                                                                           "GetComponent");
    // An overloaded name has no single address, so the static_cast picks the overload. This one is
    // a plain method because its binding is called GetComponentByName.
    builder.Method<static_cast<Component* (G::*)(String*)>(&G::GetComponent)>("GetComponent");
    BindingMethod<&G::GetComponentFastPath>(builder, "GetComponentFastPath", kScriptMethodPrivate);
    builder.Method<static_cast<Component* (G::*)(Type*)>(&G::GetComponentInChildren)>(
        "GetComponentInChildren");
    builder.Method<static_cast<Component* (G::*)(Type*)>(&G::GetComponentInParent)>(
        "GetComponentInParent");
    builder.Method<static_cast<ScriptArray<Component*>* (G::*)(Type*)>(&G::GetComponents)>(
        "GetComponents");
    builder.Method<static_cast<ScriptArray<Component*>* (G::*)(Type*, bool)>(
        &G::GetComponentsInChildren)>("GetComponentsInChildren");
    BindingMethod<&G::GetComponentsInternal>(builder, "GetComponentsInternal",
                                             kScriptMethodPrivate);
    ORVIX_BINDING_METHODS(get_transform);
    // Kept out of the binding lists because its body is in the header and just returns this.
    ORVIX_METHODS(get_gameObject);
    ORVIX_BINDING_METHODS(get_layer, set_layer, get_active, set_active, SetActive,
                          get_activeSelf, get_activeInHierarchy, set_isStatic, get_tag, set_tag,
                          FindGameObjectWithTag, Find);
    // Of the three SendMessage overloads this one has the binding; the two below are plain methods
    // that forward to it. BroadcastMessage follows the same split.
    BindingMethod<static_cast<void (G::*)(String*, System::Object*, SendMessageOptions)>(
        &G::SendMessage)>(builder, "SendMessage");
    builder.Method<static_cast<void (G::*)(String*)>(&G::SendMessage)>("SendMessage");
    builder.Method<static_cast<void (G::*)(String*, SendMessageOptions)>(&G::SendMessage)>(
        "SendMessage");
    BindingMethod<static_cast<void (G::*)(String*, System::Object*, SendMessageOptions)>(
        &G::BroadcastMessage)>(builder, "BroadcastMessage");
    builder.Method<static_cast<void (G::*)(String*)>(&G::BroadcastMessage)>("BroadcastMessage");
    builder.Method<static_cast<void (G::*)(String*, SendMessageOptions)>(&G::BroadcastMessage)>(
        "BroadcastMessage");
}
} // namespace
