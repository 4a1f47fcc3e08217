// OrvixEngine.Component and OrvixEngine.Behaviour: members and registration.
#include "Scripts/OrvixEngine/Component.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/Transform.h"

using OrvixEngine::Behaviour;
using OrvixEngine::Component;
using OrvixEngine::GameObject;

namespace
{
// The C++ type of a binding must agree with the script signature in its string. Script booleans
// cross as std::int32_t, so the wrappers below compare results with 0 and pass 1 or 0.
ScriptBinding<OrvixEngine::Transform*(Component*)> s_ComponentGetTransform(
    "OrvixEngine.Component::get_transform()");
ScriptBinding<GameObject*(Component*)> s_ComponentGetGameObject(
    "OrvixEngine.Component::get_gameObject()");
ScriptBinding<Component*(Component*, System::String*)> s_ComponentGetComponentByName(
    "OrvixEngine.Component::GetComponent(System.String)");
// System.IntPtr in the signature is the void* of the C++ type: a plain address the engine writes
// through.
ScriptBinding<void(Component*, System::Type*, void*)> s_ComponentGetComponentFastPath(
    "OrvixEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)");
ScriptBinding<void(Component*, System::Type*, System::Object*)> s_ComponentGetComponentsForList(
    "OrvixEngine.Component::GetComponentsForListInternal(System.Type,System.Object)");
ScriptBinding<std::int32_t(Component*, System::String*)> s_ComponentCompareTag(
    "OrvixEngine.Component::CompareTag(System.String)");
ScriptBinding<void(Component*, System::String*, System::Object*, OrvixEngine::SendMessageOptions)>
    s_ComponentSendMessage("OrvixEngine.Component::SendMessage(System.String,System.Object,"
                           "OrvixEngine.SendMessageOptions)");
ScriptBinding<void(Component*, System::String*, System::Object*, OrvixEngine::SendMessageOptions)>
    s_ComponentBroadcastMessage("OrvixEngine.Component::BroadcastMessage(System.String,System."
                                "Object,OrvixEngine.SendMessageOptions)");
ScriptBinding<std::int32_t(Behaviour*)> s_BehaviourGetEnabled("OrvixEngine.Behaviour::get_enabled()");
ScriptBinding<void(Behaviour*, std::int32_t)> s_BehaviourSetEnabled(
    "OrvixEngine.Behaviour::set_enabled(System.Boolean)");
ScriptBinding<std::int32_t(Behaviour*)> s_BehaviourGetIsActiveAndEnabled(
    "OrvixEngine.Behaviour::get_isActiveAndEnabled()");
} // namespace

OrvixEngine::Transform* Component::get_transform()
{
    return s_ComponentGetTransform(this);
}

GameObject* Component::get_gameObject()
{
    return s_ComponentGetGameObject(this);
}

Component* Component::GetComponent(System::Type* type)
{
    // The search by type is the GameObject's own. The check stops a null GameObject here, before
    // the call is made on it.
    return ScriptNullCheck(get_gameObject())->GetComponent(type);
}

Component* Component::GetComponent(System::String* type)
{
    // The lookup by name hands this component straight to the engine, so unlike the lookup by type
    // it does not fetch the GameObject first.
    return s_ComponentGetComponentByName(this, type);
}

void Component::GetComponentFastPath(System::Type* type, void* resultSlot)
{
    // resultSlot must be the second word of a pair, not the address of the result variable. With
    // 8-byte pointers and a pair at 0x1000, GetComponentThroughFastPath passes 0x1008 and the
    // engine writes the component at 0x1000; passing 0x1000 itself would overwrite the word before
    // the pair.
    s_ComponentGetComponentFastPath(this, type, resultSlot);
}

Component* Component::GetComponentInChildren(System::Type* type)
{
    return ScriptNullCheck(get_gameObject())->GetComponentInChildren(type);
}

ScriptArray<Component*>* Component::GetComponentsInChildren(System::Type* type)
{
    // Without the flag, components on inactive objects are left out.
    return GetComponentsInChildren(type, false);
}

ScriptArray<Component*>* Component::GetComponentsInChildren(System::Type* type,
                                                                         bool includeInactive)
{
    // type and includeInactive go on unchanged, so both array forms of the component end in this
    // one GameObject call.
    return ScriptNullCheck(get_gameObject())->GetComponentsInChildren(type, includeInactive);
}

Component* Component::GetComponentInParent(System::Type* type)
{
    return ScriptNullCheck(get_gameObject())->GetComponentInParent(type);
}

ScriptArray<Component*>* Component::GetComponents(System::Type* type)
{
    return ScriptNullCheck(get_gameObject())->GetComponents(type);
}

void Component::GetComponentsForListInternal(System::Type* searchType, System::Object* resultList)
{
    // Nothing is returned: the results go to the list the caller supplies. It arrives as a plain
    // System::Object and its type is not checked here, so GetComponents<T>(results) relies on its
    // caller to pass a list that suits T.
    s_ComponentGetComponentsForList(this, searchType, resultList);
}

System::String* Component::get_tag()
{
    // The tag belongs to the GameObject, so reading and writing it both need one; the component
    // keeps no copy.
    return ScriptNullCheck(get_gameObject())->get_tag();
}

void Component::set_tag(System::String* value)
{
    ScriptNullCheck(get_gameObject())->set_tag(value);
}

bool Component::CompareTag(System::String* tag)
{
    // Asks the engine directly with this component, without reading the tag through get_tag first.
    // A component without a GameObject therefore does not meet the null check that get_tag makes.
    return s_ComponentCompareTag(this, tag) != 0;
}

void Component::SendMessage(System::String* methodName, System::Object* value,
                            SendMessageOptions options)
{
    s_ComponentSendMessage(this, methodName, value, options);
}

void Component::SendMessage(System::String* methodName)
{
    // The short form sends a null argument and asks for a receiver; a caller that does not want
    // one must use the full form with DontRequireReceiver.
    SendMessage(methodName, nullptr, SendMessageOptions::RequireReceiver);
}

void Component::BroadcastMessage(System::String* methodName, System::Object* parameter,
                                 SendMessageOptions options)
{
    s_ComponentBroadcastMessage(this, methodName, parameter, options);
}

void Component::BroadcastMessage(System::String* methodName, SendMessageOptions options)
{
    // The second argument here is the options value, not a parameter for the receiver; the message
    // goes out with a null parameter.
    BroadcastMessage(methodName, nullptr, options);
}

bool Behaviour::get_enabled()
{
    return s_BehaviourGetEnabled(this) != 0;
}

void Behaviour::set_enabled(bool value)
{
    // Nothing is cached on the script side, so get_enabled asks the engine again after this.
    s_BehaviourSetEnabled(this, value ? 1 : 0);
}

bool Behaviour::get_isActiveAndEnabled()
{
    return s_BehaviourGetIsActiveAndEnabled(this) != 0;
}

namespace
{
constexpr const char* kComponentImage = "OrvixEngine.dll";

// The enum is registered beside the classes because the SendMessage and BroadcastMessage
// signatures below name it.
ORVIX_SCRIPT_CLASS(OrvixEngine::SendMessageOptions, kComponentImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_ENUM_VALUES(RequireReceiver, DontRequireReceiver);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Component, kComponentImage, "OrvixEngine")
{
    using C = OrvixEngine::Component;
    using Type = System::Type;
    using String = System::String;
    builder.Parent<OrvixEngine::Object>();
    builder.Flags(kScriptTypeAttrPublic);
    // Methods whose body only forwards to a ScriptBinding are registered through the binding
    // forms; those composed from other script methods, such as GetComponent by type, use
    // builder.Method or ORVIX_METHODS. A method that changes from one kind to the other should
    // change its registration too.
    ORVIX_BINDING_METHODS(get_transform, get_gameObject);
    // GetComponent is overloaded, so its address alone is ambiguous; the cast picks the overload
    // by parameter types. Both overloads share one script name and are told apart by their
    // signatures.
    builder.Method<static_cast<C* (C::*)(Type*)>(&C::GetComponent)>("GetComponent");
    BindingMethod<static_cast<C* (C::*)(String*)>(&C::GetComponent)>(builder, "GetComponent");
    // Private to scripts, though the C++ template GetComponent<T> calls it directly.
    BindingMethod<&C::GetComponentFastPath>(builder, "GetComponentFastPath", kScriptMethodPrivate);
    builder.Method<static_cast<C* (C::*)(Type*)>(&C::GetComponentInChildren)>(
        "GetComponentInChildren");
    builder.Method<static_cast<ScriptArray<C*>* (C::*)(Type*)>(
        &C::GetComponentsInChildren)>("GetComponentsInChildren");
    builder.Method<static_cast<ScriptArray<C*>* (C::*)(Type*, bool)>(
        &C::GetComponentsInChildren)>("GetComponentsInChildren");
    builder.Method<static_cast<C* (C::*)(Type*)>(&C::GetComponentInParent)>(
        "GetComponentInParent");
    builder.Method<static_cast<ScriptArray<C*>* (C::*)(Type*)>(&C::GetComponents)>(
        "GetComponents");
    BindingMethod<&C::GetComponentsForListInternal>(builder, "GetComponentsForListInternal",
                                                    kScriptMethodPrivate);
    ORVIX_METHODS(get_tag, set_tag);
    ORVIX_BINDING_METHODS(CompareTag);
    // The full form reaches the engine and is a binding method; the one-argument form below only
    // calls it, so it is an ordinary method.
    BindingMethod<static_cast<void (C::*)(String*, System::Object*,
                                          OrvixEngine::SendMessageOptions)>(&C::SendMessage)>(
        builder, "SendMessage");
    builder.Method<static_cast<void (C::*)(String*)>(&C::SendMessage)>("SendMessage");
    BindingMethod<static_cast<void (C::*)(String*, System::Object*,
                                          OrvixEngine::SendMessageOptions)>(&C::BroadcastMessage)>(
        builder, "BroadcastMessage");
    builder.Method<static_cast<void (C::*)(String*, OrvixEngine::SendMessageOptions)>(
        &C::BroadcastMessage)>("BroadcastMessage");
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Behaviour, kComponentImage, "OrvixEngine")
{
    // Behaviour adds only the enabled state; lookups, tag and messages come from Component through
    // this parent link.
    builder.Parent<OrvixEngine::Component>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_BINDING_METHODS(get_enabled, set_enabled, get_isActiveAndEnabled);
}
} // namespace
