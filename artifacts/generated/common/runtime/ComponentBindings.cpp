// Native bodies of OrvixEngine.Component: its Transform and GameObject, the
// component lookups and messages on its GameObject, and the tag test. Main
// thread.
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/Behaviour/ComponentQueries.h"
#include "Runtime/Mono/Behaviour/ScriptUtilities.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/ObjectModelBindings.h"

#include <string>

namespace
{
// Serves script calls on a component by turning the managed receiver into its native component and
// passing the work to the GameObject that holds it, or to a shared helper. The name lookup, list
// search, tag test and messages go through OwnerOf, which raises if there is no GameObject; the
// two getters and the fast path fetch the pointer themselves because they treat that case
// differently. A macro makes one registration function per body, and the static list at the end
// passes the table of them to the binding registration.
Orvix::Component* ComponentOf(ScriptingObjectPtr self)
{
    return NativeFromScriptingWrapperChecked<Orvix::Component>(self);
}

// The component's GameObject; a component without one raises as a null
// receiver does.
Orvix::GameObject& OwnerOf(ScriptingObjectPtr self)
{
    // The conversion is the checked one, so its result is used without a null test here; only the
    // GameObject still needs one.
    Orvix::GameObject* gameObject = ComponentOf(self)->GetGameObjectPtr();
    // The dereference below relies on this raise leaving the function.
    if (gameObject == nullptr)
        RaiseNullExceptionObject(self);
    return *gameObject;
}

ScriptingObjectPtr ComponentGetTransformBody(ScriptingObjectPtr self)
{
    // Does not use OwnerOf, so that a detached component raises with a message naming the cause
    // instead of a null-receiver exception.
    Orvix::GameObject* gameObject = ComponentOf(self)->GetGameObjectPtr();
    if (gameObject == nullptr)
        RaiseOrvixException("The component is not attached to any game object!");
    // A GameObject's component list always starts with its Transform.
    return gameObject->GetComponentCount() > 0
               ? GetOrCreateManagedWrapper(gameObject->GetComponentPtrAtIndex(0))
               : nullptr;
}

ScriptingObjectPtr ComponentGetGameObjectBody(ScriptingObjectPtr self)
{
    // The pointer is passed on untested: a component without a GameObject hands null to the
    // wrapper helper and does not raise here.
    return GetOrCreateManagedWrapper(ComponentOf(self)->GetGameObjectPtr());
}

// Taken by the cached pointer: no checked conversion on this path.
void ComponentGetComponentFastPathBody(ScriptingObjectPtr self, ScriptingObjectPtr type,
                                       void* resultSlot)
{
    // Without the checked conversion the cached pointer may be null, so it is tested before use. A
    // null component and a component without a GameObject both reach the fast path as a null
    // GameObject.
    auto* component = static_cast<Orvix::Component*>(GetCachedPtrFromScriptingWrapper(self));
    RunComponentFastPath(component != nullptr ? component->GetGameObjectPtr() : nullptr, type,
                         resultSlot);
}

ScriptingObjectPtr ComponentGetComponentByNameBody(ScriptingObjectPtr self, ICallString name)
{
    // Resolved before the name is converted, so a raise leaves while there is no string to free
    // yet.
    Orvix::GameObject& gameObject = OwnerOf(self);
    // Kept in a local because c_str() points into it and must stay valid for the whole lookup.
    const std::string text = name.ToUTF8();
    return GetComponentByNameImpl(gameObject, text.c_str());
}

void ComponentGetComponentsForListBody(ScriptingObjectPtr self, ScriptingObjectPtr type,
                                       ScriptingObjectPtr resultList)
{
    // The search gets the caller's list, and this body returns nothing. The five flags are
    // positional: check them against the declaration of SearchComponents before changing one.
    SearchComponents(OwnerOf(self), type, resultList, false, false, true, false, false);
}

ScriptingBool ComponentCompareTagBody(ScriptingObjectPtr self, ICallString tag)
{
    Orvix::GameObject& gameObject = OwnerOf(self);
    // The script's string is turned into a tag value first, so the test compares two tag values
    // and not text.
    return gameObject.GetTag() == ScriptingStringToTag(tag.str) ? 1 : 0;
}

void ComponentSendMessageBody(ScriptingObjectPtr self, ICallString name, ScriptingObjectPtr value,
                              std::int32_t)
{
    // The last script argument is unnamed and ignored, so its value makes no difference. The final
    // false is all that separates this call from BroadcastMessage, which passes true.
    SendScriptMessage(OwnerOf(self), name, value, false);
}

void ComponentBroadcastMessageBody(ScriptingObjectPtr self, ICallString name,
                                   ScriptingObjectPtr value, std::int32_t)
{
    SendScriptMessage(OwnerOf(self), name, value, true);
}

// One member name yields both the function name and the lookup string: CompareTag gives
// Register_OrvixEngine_Component_CompareTag and "OrvixEngine.Component::CompareTag". The cast
// drops the body's signature, so the compiler cannot check it against the managed declaration;
// keep the two in step by hand.
#define ORVIX_COMPONENT_BINDING(member, body)                                                    \
    void Register_OrvixEngine_Component_##member()                                               \
    {                                                                                            \
        AddInternalCall("OrvixEngine.Component::" #member, reinterpret_cast<const void*>(&body)); \
    }

// A line here only defines a function; the member also needs its entry in kComponentBindings to be
// part of the list.
ORVIX_COMPONENT_BINDING(get_transform, ComponentGetTransformBody)
ORVIX_COMPONENT_BINDING(get_gameObject, ComponentGetGameObjectBody)
ORVIX_COMPONENT_BINDING(GetComponentFastPath, ComponentGetComponentFastPathBody)
ORVIX_COMPONENT_BINDING(GetComponent, ComponentGetComponentByNameBody)
ORVIX_COMPONENT_BINDING(GetComponentsForListInternal, ComponentGetComponentsForListBody)
ORVIX_COMPONENT_BINDING(CompareTag, ComponentCompareTagBody)
ORVIX_COMPONENT_BINDING(SendMessage, ComponentSendMessageBody)
ORVIX_COMPONENT_BINDING(BroadcastMessage, ComponentBroadcastMessageBody)
#undef ORVIX_COMPONENT_BINDING

const ScriptBindingRegistrationFunction kComponentBindings[] = {
    &Register_OrvixEngine_Component_get_transform,
    &Register_OrvixEngine_Component_get_gameObject,
    &Register_OrvixEngine_Component_GetComponentFastPath,
    &Register_OrvixEngine_Component_GetComponent,
    &Register_OrvixEngine_Component_GetComponentsForListInternal,
    &Register_OrvixEngine_Component_CompareTag,
    &Register_OrvixEngine_Component_SendMessage,
    &Register_OrvixEngine_Component_BroadcastMessage,
};
// Built during static initialisation, so the table is handed over without an explicit call from
// this code.
const ScriptBindingRegistrationList s_ComponentBindings(kComponentBindings);
} // namespace
