// Native bodies of OrvixEngine.GameObject: component lookups, activation,
// layers and tags, messages, adding components, creating GameObjects for
// managed objects and finding them by tag or path. Main thread.
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Scene/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Tags/TagManager.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Mono/Behaviour/ComponentQueries.h"
#include "Runtime/Mono/Behaviour/ScriptMessages.h"
#include "Runtime/Mono/Behaviour/ScriptUtilities.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/ObjectModelBindings.h"

#include <string>

// Implements the native side of GameObject for scripts. A body usually turns the managed wrapper
// into a native object through a checked conversion, calls the engine, and wraps any object it
// returns. The fast component lookup differs: it takes the cached pointer, tests it for null
// itself and writes its answer to memory instead of returning it. Component searches and script
// messages run through shared helpers outside the anonymous namespace. A macro generates one
// registration function per script member, and the table at the end gathers them for the static
// registration list.
void RunComponentFastPath(Orvix::GameObject* gameObject, ScriptingObjectPtr type, void* resultSlot)
{
    // The result belongs one pointer before the address passed in. With 8-byte pointers, a slot at
    // 0x1008 means the answer is written to 0x1000.
    ScriptingObjectPtr* result = static_cast<ScriptingObjectPtr*>(resultSlot) - 1;
    if (gameObject == nullptr)
    {
        *result = nullptr;
        // The result is cleared before raising, so the caller's memory holds null rather than a
        // stale value. The raise must not return, because the next statement dereferences
        // gameObject.
        RaiseNullExceptionObject(nullptr);
    }
    *result = GetComponentFastPathImpl(*gameObject, type);
}

void SendScriptMessage(Orvix::GameObject& gameObject, ICallString name, ScriptingObjectPtr value,
                       bool broadcast)
{
    // The local keeps the UTF-8 buffer alive for the whole send, since both calls below receive
    // only a raw character pointer.
    const std::string methodName = name.ToUTF8();
    if (broadcast)
        BroadcastMessageImpl(gameObject, methodName.c_str(), value);
    else
        SendMessageImpl(gameObject, methodName.c_str(), value);
}

// Packs the arguments into a query and returns whatever the search gives back. Five adjacent bool
// parameters make a swapped argument compile silently, so check the order at each call.
ScriptingObjectPtr SearchComponents(Orvix::GameObject& gameObject, ScriptingObjectPtr type,
                                    ScriptingObjectPtr resultList, bool useSearchTypeAsArrayType,
                                    bool recursive, bool includeInactive, bool searchParents,
                                    bool firstOnly)
{
    ComponentQuery query;
    // The query stores the address of the caller's object, and the query itself lasts only for
    // this call.
    query.gameObject = &gameObject;
    query.type = type;
    query.resultList = resultList;
    query.recursive = recursive;
    query.firstOnly = firstOnly;
    query.includeInactive = includeInactive;
    query.searchParents = searchParents;
    query.useSearchTypeAsArrayReturnType = useSearchTypeAsArrayType;
    return GetComponentsImpl(query);
}

namespace
{
// Callers dereference the result without testing it, so they depend on the checked conversion
// never handing back null.
Orvix::GameObject* GameObjectOf(ScriptingObjectPtr self)
{
    return NativeFromScriptingWrapperChecked<Orvix::GameObject>(self);
}

ScriptingObjectPtr GameObjectGetComponentBody(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    // In order, the flags ask for the search type as array type, no recursion, inactive objects
    // included, no parent search, and the first match only. The null is the result list, as a
    // single component is returned directly.
    return SearchComponents(*GameObjectOf(self), type, nullptr, true, false, true, false, true);
}

// Taken by the cached pointer: no checked conversion on this path.
void GameObjectGetComponentFastPathBody(ScriptingObjectPtr self, ScriptingObjectPtr type,
                                        void* resultSlot)
{
    // The cached pointer may be null here; RunComponentFastPath tests for that before using it.
    RunComponentFastPath(static_cast<Orvix::GameObject*>(GetCachedPtrFromScriptingWrapper(self)),
                         type, resultSlot);
}

ScriptingObjectPtr GameObjectGetComponentByNameBody(ScriptingObjectPtr self, ICallString name)
{
    Orvix::GameObject* gameObject = GameObjectOf(self);
    const std::string text = name.ToUTF8();
    return GetComponentByNameImpl(*gameObject, text.c_str());
}

ScriptingObjectPtr GameObjectGetComponentsInternalBody(ScriptingObjectPtr self,
                                                       ScriptingObjectPtr type,
                                                       ScriptingBool useSearchTypeAsArrayType,
                                                       ScriptingBool recursive,
                                                       ScriptingBool includeInactive,
                                                       ScriptingBool reverse,
                                                       ScriptingObjectPtr resultList)
{
    // The script's reverse flag becomes searchParents, so it selects the direction of the search
    // rather than the order of the results. The final false asks for all matches instead of the
    // first.
    return SearchComponents(*GameObjectOf(self), type, resultList, useSearchTypeAsArrayType != 0,
                            recursive != 0, includeInactive != 0, reverse != 0, false);
}

ScriptingObjectPtr GameObjectGetTransformBody(ScriptingObjectPtr self)
{
    Orvix::GameObject* gameObject = GameObjectOf(self);
    // The component at index 0 is taken to be the transform, so code that reorders components must
    // keep it first. An object with no components gives null.
    return gameObject->GetComponentCount() > 0
               ? GetOrCreateManagedWrapper(gameObject->GetComponentPtrAtIndex(0))
               : nullptr;
}

std::int32_t GameObjectGetLayerBody(ScriptingObjectPtr self)
{
    return static_cast<std::int32_t>(GameObjectOf(self)->GetLayer());
}

// The engine refuses layers outside 0..31 with its own report.
void GameObjectSetLayerBody(ScriptingObjectPtr self, std::int32_t layer)
{
    GameObjectOf(self)->SetLayer(layer);
}

// Bound to both get_active and get_activeInHierarchy, so a change here affects both members.
ScriptingBool GameObjectGetActiveBody(ScriptingObjectPtr self)
{
    return GameObjectOf(self)->IsActive() ? 1 : 0;
}

// Serves set_active and SetActive alike.
void GameObjectSetActiveBody(ScriptingObjectPtr self, ScriptingBool value)
{
    GameObjectOf(self)->SetActive(value != 0);
}

ScriptingBool GameObjectGetActiveSelfBody(ScriptingObjectPtr self)
{
    // Asks for the object's own flag, whereas the body behind get_active uses IsActive.
    return GameObjectOf(self)->IsSelfActive() ? 1 : 0;
}

// Static GameObjects are a build-time notion: nothing changes at run time.
void GameObjectSetIsStaticBody(ScriptingObjectPtr self, ScriptingBool)
{
    // The result is dropped on purpose; the call remains so that self still goes through the
    // checked conversion.
    GameObjectOf(self);
}

ScriptingStringPtr GameObjectGetTagBody(ScriptingObjectPtr self)
{
    const std::string name = TagNumberToName(GameObjectOf(self)->GetTag());
    // An empty name means that the tag number has no entry, and it is reported as an exception
    // instead of returning an empty string to the script.
    if (name.empty())
        RaiseOrvixException("GameObject has undefined tag!");
    return ScriptingStringNew(name.c_str());
}

void GameObjectSetTagBody(ScriptingObjectPtr self, ICallString tag)
{
    Orvix::GameObject* gameObject = GameObjectOf(self);
    // The managed string is looked up directly, without a UTF-8 copy. The cast keeps the low 16
    // bits, so tag numbers must stay at or below 65535 to be stored unchanged.
    gameObject->SetTag(static_cast<std::uint16_t>(ScriptingStringToTag(tag.str)));
}

ScriptingObjectPtr GameObjectFindGameObjectWithTagBody(ICallString tag)
{
    // The search result goes to the wrapper call untested, unlike in GameObjectFindBody, which
    // checks for null itself.
    return GetOrCreateManagedWrapper(FindGameObjectWithTag(ScriptingStringToTag(tag.str)));
}

// The unnamed last argument is ignored, but it must stay in the signature because the script side
// passes it.
void GameObjectSendMessageBody(ScriptingObjectPtr self, ICallString name, ScriptingObjectPtr value,
                               std::int32_t)
{
    SendScriptMessage(*GameObjectOf(self), name, value, false);
}

void GameObjectBroadcastMessageBody(ScriptingObjectPtr self, ICallString name,
                                    ScriptingObjectPtr value, std::int32_t)
{
    SendScriptMessage(*GameObjectOf(self), name, value, true);
}

ScriptingObjectPtr GameObjectAddComponentWithTypeBody(ScriptingObjectPtr self,
                                                      ScriptingObjectPtr type)
{
    return AddComponentWithTypeForScript(*GameObjectOf(self), type);
}

// The one body that connects a wrapper made by script code (`new
// GameObject(...)`); self is that wrapper, not yet bound to anything.
void GameObjectCreateGameObjectBody(ScriptingObjectPtr self, ICallString name)
{
    const std::string text = name.ToUTF8();
    // A null name is passed on as nullptr and an empty one as an empty string, so the creation
    // code can tell them apart. The text alone would not show the difference.
    Orvix::GameObject* gameObject = CreateGameObjectForScript(name.IsNull() ? nullptr : text.c_str());
    // If creation yields nothing, the wrapper stays unbound.
    if (gameObject != nullptr)
        ConnectScriptingWrapper(self, gameObject);
}

ScriptingObjectPtr GameObjectFindBody(ICallString name)
{
    const std::string path = name.ToUTF8();
    Transform* found = FindActiveTransformByPath(path);
    // The search finds a Transform, but scripts expect the GameObject, so its owner is wrapped
    // instead.
    return found != nullptr ? GetOrCreateManagedWrapper(found->GetGameObjectPtr()) : nullptr;
}

// Builds a registration function from a member name. For get_layer, ## forms
// Register_OrvixEngine_GameObject_get_layer, and # forms the text that completes
// "OrvixEngine.GameObject::get_layer".
#define ORVIX_GAMEOBJECT_BINDING(member, body)                                                    \
    void Register_OrvixEngine_GameObject_##member()                                               \
    {                                                                                             \
        AddInternalCall("OrvixEngine.GameObject::" #member, reinterpret_cast<const void*>(&body)); \
    }

// Each line only defines a function; the binding also needs an entry in the table below. The
// member name must match the script declaration exactly, as it becomes the registered string.
ORVIX_GAMEOBJECT_BINDING(GetComponent, GameObjectGetComponentBody)
ORVIX_GAMEOBJECT_BINDING(GetComponentFastPath, GameObjectGetComponentFastPathBody)
ORVIX_GAMEOBJECT_BINDING(GetComponentByName, GameObjectGetComponentByNameBody)
ORVIX_GAMEOBJECT_BINDING(GetComponentsInternal, GameObjectGetComponentsInternalBody)
ORVIX_GAMEOBJECT_BINDING(get_transform, GameObjectGetTransformBody)
ORVIX_GAMEOBJECT_BINDING(get_layer, GameObjectGetLayerBody)
ORVIX_GAMEOBJECT_BINDING(set_layer, GameObjectSetLayerBody)
ORVIX_GAMEOBJECT_BINDING(get_active, GameObjectGetActiveBody)
ORVIX_GAMEOBJECT_BINDING(set_active, GameObjectSetActiveBody)
ORVIX_GAMEOBJECT_BINDING(SetActive, GameObjectSetActiveBody)
ORVIX_GAMEOBJECT_BINDING(get_activeSelf, GameObjectGetActiveSelfBody)
ORVIX_GAMEOBJECT_BINDING(get_activeInHierarchy, GameObjectGetActiveBody)
ORVIX_GAMEOBJECT_BINDING(set_isStatic, GameObjectSetIsStaticBody)
ORVIX_GAMEOBJECT_BINDING(get_tag, GameObjectGetTagBody)
ORVIX_GAMEOBJECT_BINDING(set_tag, GameObjectSetTagBody)
ORVIX_GAMEOBJECT_BINDING(FindGameObjectWithTag, GameObjectFindGameObjectWithTagBody)
ORVIX_GAMEOBJECT_BINDING(SendMessage, GameObjectSendMessageBody)
ORVIX_GAMEOBJECT_BINDING(BroadcastMessage, GameObjectBroadcastMessageBody)
ORVIX_GAMEOBJECT_BINDING(Internal_AddComponentWithType, GameObjectAddComponentWithTypeBody)
ORVIX_GAMEOBJECT_BINDING(Internal_CreateGameObject, GameObjectCreateGameObjectBody)
ORVIX_GAMEOBJECT_BINDING(Find, GameObjectFindBody)
#undef ORVIX_GAMEOBJECT_BINDING

const ScriptBindingRegistrationFunction kGameObjectBindings[] = {
    &Register_OrvixEngine_GameObject_GetComponent,
    &Register_OrvixEngine_GameObject_GetComponentFastPath,
    &Register_OrvixEngine_GameObject_GetComponentByName,
    &Register_OrvixEngine_GameObject_GetComponentsInternal,
    &Register_OrvixEngine_GameObject_get_transform,
    &Register_OrvixEngine_GameObject_get_layer,
    &Register_OrvixEngine_GameObject_set_layer,
    &Register_OrvixEngine_GameObject_get_active,
    &Register_OrvixEngine_GameObject_set_active,
    &Register_OrvixEngine_GameObject_SetActive,
    &Register_OrvixEngine_GameObject_get_activeSelf,
    &Register_OrvixEngine_GameObject_get_activeInHierarchy,
    &Register_OrvixEngine_GameObject_set_isStatic,
    &Register_OrvixEngine_GameObject_get_tag,
    &Register_OrvixEngine_GameObject_set_tag,
    &Register_OrvixEngine_GameObject_FindGameObjectWithTag,
    &Register_OrvixEngine_GameObject_SendMessage,
    &Register_OrvixEngine_GameObject_BroadcastMessage,
    &Register_OrvixEngine_GameObject_Internal_AddComponentWithType,
    &Register_OrvixEngine_GameObject_Internal_CreateGameObject,
    &Register_OrvixEngine_GameObject_Find,
};
// A namespace-scope object, so it is constructed during static initialization, with no explicit
// call in the code here.
const ScriptBindingRegistrationList s_GameObjectBindings(kGameObjectBindings);
} // namespace
