/*
 * Creates, destroys and searches for engine objects on behalf of scripts, and turns objects into
 * text and tag names into numbers. Each creation path makes an unbound MonoBehaviour, binds it to
 * a class or script, then runs the same reset and after-load steps, which expect the binding to be
 * in place. Destruction without a delay disables behaviours first, and OnDisable can itself delete
 * things, so objects are looked up again by ID. The type search lists native objects by class ID,
 * then narrows them by scene rules and by the class of their managed wrapper.
 */
#include "Runtime/Mono/Behaviour/ScriptUtilities.h"

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Tags/TagManager.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/Behaviour/ScriptMessages.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Services/Time/DestroyObjectDelayed.h"

#include <array>
#include <string>

namespace
{
constexpr int kBehaviourClassID = 8;
constexpr int kHideFlagDontSave = 4;
constexpr int kLogModeNewScriptObjectWarning = 512;
// The search's scratch list of wrappers stays on the stack up to this many
// bytes (entries x 8 + 15).
constexpr std::size_t kStackScratchBytes = 1999;
// On a 64-bit build this is (1999 - 15) / 8 = 248 wrappers; a search that lists 249 objects uses
// the heap list.
constexpr std::size_t kStackScratchEntries = (kStackScratchBytes - 15) / sizeof(void*);

void ReportUtilityError(const std::string& text)
{
    ReportLogMessage(text.c_str(), 0, __FILE__, __LINE__, kLogModeError, kInstanceIDNone);
}

// Disables every behaviour among the GameObject's components; the count is
// read again after each call (OnDisable may change the list).
void DisableBehavioursOf(Orvix::GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (!IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(i), kBehaviourClassID))
            continue;
        if (auto* behaviour = dynamic_cast<Behaviour*>(gameObject.GetComponentPtrAtIndex(i)))
            behaviour->SetEnabled(false);
    }
}

// A behaviour is disabled alone, a GameObject with its own behaviours and those of its direct
// children, and other objects are left as they are. DisableBehavioursOf does not recurse, so this
// goes one level down.
void DisableForImmediateDestroy(Object& object)
{
    if (IsDerivedFromClassID(object.GetClassID(), kBehaviourClassID))
    {
        static_cast<Behaviour&>(object).SetEnabled(false);
        return;
    }
    auto* gameObject = dynamic_cast<Orvix::GameObject*>(&object);
    if (gameObject == nullptr)
        return;
    const InstanceID gameObjectID = gameObject->GetInstanceID();
    DisableBehavioursOf(*gameObject);
    // OnDisable may have deleted the GameObject; its transform is read only if the ID still leads
    // to the same pointer.
    if (FindObjectInInstanceIDMap(gameObjectID) != gameObject)
        return;
    const Transform* transform = gameObject->GetTransform();
    if (transform == nullptr)
        return;
    dynamic_array<InstanceID> children(kMemTempAlloc);
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
    {
        if (const Orvix::GameObject* child = transform->GetChild(i).GetGameObjectPtr())
            children.push_back(child->GetInstanceID());
    }
    for (InstanceID childID : children)
    {
        if (auto* child = dynamic_cast<Orvix::GameObject*>(FindObjectInInstanceIDMap(childID)))
            DisableBehavioursOf(*child);
    }
}

MonoBehaviour* NewScriptObject()
{
    return dynamic_cast<MonoBehaviour*>(Object::CreateByClassID(
        MonoBehaviour::kClassID, kInstanceIDNone, kMemScriptManager, kCreateObjectDefault));
}

void InitializeAfterCreate(MonoBehaviour& behaviour)
{
    behaviour.Reset();
    behaviour.ResetAndNotify();
    behaviour.OnAfterLoad(kAfterLoadCreatedAtRuntime);
}

// A new script object bound to the class (with the managed object as its
// instance when given, else a new instance).
MonoBehaviour* CreateScriptObjectOfClass(ScriptingClassPtr klass, ScriptingObjectPtr existing)
{
    MonoBehaviour* behaviour = NewScriptObject();
    if (behaviour == nullptr)
        return nullptr;
    behaviour->SetScriptClass(klass, existing);
    InitializeAfterCreate(*behaviour);
    return behaviour;
}

// Objects with the don't-save bit (flags 5, say, as 5 & 4 is 4) and persistent ones are out. A
// GameObject or component counts if its GameObject is active; a component's own enabled state is
// not asked. Other objects count as they are.
bool KeptInScene(Object& object)
{
    if ((object.GetHideFlags() & kHideFlagDontSave) != 0 || object.IsPersistent())
        return false;
    if (auto* gameObject = dynamic_cast<Orvix::GameObject*>(&object))
        return gameObject->IsActive();
    auto* component = dynamic_cast<Orvix::Component*>(&object);
    if (component == nullptr)
        return true;
    if (auto* behaviour = dynamic_cast<MonoBehaviour*>(component))
    {
        // A script of this kind has no GameObject that could be active, so it would fail the test
        // below.
        if (behaviour->GetScriptKind() == kScriptKindScriptableObject)
            return true;
    }
    const Orvix::GameObject* gameObject = component->GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}
} // namespace

void DestroyImmediateChecked(Object* object)
{
    DestroyObjectChecked(object, false);
}

void UnloadAssetObject(Object* object)
{
    if (object != nullptr)
        DeleteObjectLocked(object);
}

void DestroyWithDelay(InstanceID instanceID, float seconds)
{
    Object* object = ObjectForInstanceID(instanceID);
    if (object == nullptr)
        return;
    // With a delay of 0 or less, behaviours are disabled inside this call, while the destruction
    // still goes through DestroyObjectDelayed. With 2.5 seconds nothing is disabled here.
    if (seconds <= 0.0f)
    {
        DisableForImmediateDestroy(*object);
        // OnDisable may have destroyed it already.
        if (FindObjectInInstanceIDMap(instanceID) != object)
            return;
    }
    DestroyObjectDelayed(object, seconds);
}

ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingObjectPtr type)
{
    ScriptingClassPtr klass = ScriptingClassFromSystemType(type);
    if (klass == nullptr)
        return nullptr;
    MonoBehaviour* behaviour = CreateScriptObjectOfClass(klass, nullptr);
    return behaviour != nullptr ? behaviour->GetInstance() : nullptr;
}

ScriptingObjectPtr CreateScriptableObjectByName(const char* className)
{
    const char* name = className != nullptr ? className : "";
    MonoScript* script = FindMonoScriptByClassName(name);
    if (script == nullptr)
    {
        ReportUtilityError(FormatString(
            "Instance of %s couldn't be created because there is no script with that name.", name));
        return nullptr;
    }
    // The kind is tested before the class, so a script of another kind gets this message even if
    // it has no class either.
    if (script->GetScriptKind() != kScriptKindScriptableObject)
    {
        ReportUtilityError(FormatString("Instance of %s couldn't be created. The the script class "
                                        "needs to derive from ScriptableObject.",
                                        name));
        return nullptr;
    }
    if (script->GetClass() == nullptr)
    {
        ReportUtilityError(FormatString(
            "Instance of %s couldn't be created. All script needs to successfully compile first!",
            name));
        return nullptr;
    }
    MonoBehaviour* behaviour = NewScriptObject();
    if (behaviour == nullptr)
        return nullptr;
    behaviour->SetScript(script->GetInstanceID(), nullptr);
    InitializeAfterCreate(*behaviour);
    return behaviour->GetInstance();
}

InstanceID CreateScriptableObjectForNew(ScriptingObjectPtr managedObject)
{
    if (managedObject == nullptr)
        return kInstanceIDNone;
    // A managed object already tied to a native one keeps it; otherwise a second native object
    // would be made for the same instance.
    const InstanceID existing = GetInstanceIDFromScriptingWrapper(managedObject);
    if (existing != kInstanceIDNone)
        return existing;
    ScriptingClassPtr klass = ScriptingObjectGetClass(managedObject);
    const char* namespaceName = ScriptingClassGetNamespace(klass);
    const char* className = ScriptingClassGetName(klass);
    // For class Item in namespace Game the text starts with "Game.Item" and ends with "new Item.";
    // without a namespace the dot is left out too.
    const std::string text = FormatString(
        "%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of "
        "new %s.",
        namespaceName, namespaceName[0] != '\0' ? "." : "", className, className);
    ReportLogMessage(text.c_str(), 0, __FILE__, __LINE__, kLogModeNewScriptObjectWarning,
                     kInstanceIDNone);
    // The warning does not stop the creation: the object made with new becomes the instance of the
    // new behaviour.
    MonoBehaviour* behaviour = CreateScriptObjectOfClass(klass, managedObject);
    return behaviour != nullptr ? behaviour->GetInstanceID() : kInstanceIDNone;
}

ScriptingArrayPtr FindObjectsOfTypeImpl(ScriptingObjectPtr type, int mode)
{
    ScriptingClassPtr klass = ScriptingClassFromSystemType(type);
    if (klass == nullptr)
    {
        ReportUtilityError("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    const ScriptingManager* manager = GetScriptingManagerPtr();
    const int classID = manager != nullptr ? manager->ClassIDForScriptingClassByName(klass) : -1;
    if (classID < 0)
    {
        ReportUtilityError(std::string("FindAllObjectsOfType: The type has to be derived from "
                                       "OrvixEngine.Object. Type is ") +
                           ScriptingClassGetName(klass) + ".");
        return nullptr;
    }
    dynamic_array<Object*> objects(kMemTempAlloc);
    ListObjectsOfClass(classID, objects, true);

    // Wrappers here are also held by their objects' handles, so a scratch
    // list off the collector's view keeps none of them alive on its own.
    std::array<ScriptingObjectPtr, kStackScratchEntries> stackScratch;
    dynamic_array<ScriptingObjectPtr> heapScratch(kMemTempAlloc);
    ScriptingObjectPtr* scratch = stackScratch.data();
    // Either list has room for each object found, so `kept` cannot run past its end. The pointer
    // is taken after the resize, which may move the storage.
    if (objects.size() > kStackScratchEntries)
    {
        heapScratch.resize(objects.size());
        scratch = heapScratch.data();
    }
    std::int32_t kept = 0;
    for (Object* object : objects)
    {
        // Filtering comes before the wrapper is fetched, so no managed wrapper is created for an
        // object that is rejected here.
        if (mode == kFindObjectsInScene && !KeptInScene(*object))
            continue;
        // The class ID can cover more than the requested type, so the wrapper's class decides. An
        // object without a wrapper is left out.
        ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(object);
        if (wrapper != nullptr &&
            ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass))
            scratch[kept++] = wrapper;
    }
    // The array is made once the count is known, so it has no unused tail. No match gives an array
    // of length 0, while a bad type gives null.
    ScriptingArrayPtr result = ScriptingArrayNew(klass, kept);
    for (std::int32_t i = 0; i < kept; ++i)
        ScriptingArraySetElementObject(result, i, scratch[i]);
    return result;
}

// A script named Door with class Gate gives "Door (Gate)"; an engine object named Main with class
// name Camera gives "Main (OrvixEngine.Camera)".
std::string ObjectToString(const Object* object)
{
    if (object == nullptr)
        return "null";
    std::string type;
    if (const auto* behaviour = dynamic_cast<const MonoBehaviour*>(object))
        type = behaviour->GetScriptClassName();
    else
        type = std::string("OrvixEngine.") + ClassNameOfObject(object);
    return FormatString("%s (%s)", object->GetName(), type.c_str());
}

// Relies on the raise calls not returning: a null name must not reach the UTF-8 conversion, and
// -1, the answer for an unknown tag, must not reach the caller as a tag.
int ScriptingStringToTag(ScriptingStringPtr name)
{
    if (name == nullptr)
        RaiseNullException("Tag: tag name is null.");
    const std::string text = ScriptingStringToUTF8(name);
    const int tag = TagNameToNumber(text);
    if (tag == -1)
        RaiseOrvixException("Tag: %s is not defined.", text.c_str());
    return tag;
}
