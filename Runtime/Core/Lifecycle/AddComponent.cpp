/*
 * Turns a request for a component, given by class ID, class name or managed type object, into an
 * ordered list of classes and then creates them. The check comes first and recurses through
 * requirements with two shared lists: a class enters accepted before its requirements are examined
 * and plan after them. Creation starts only once the whole check has passed, so a refusal comes
 * before anything is attached. It then walks plan front to back, testing before each entry that
 * the GameObject still exists. The GameObject creation functions at the end set up an object and
 * send their component names down the same path.
 */
#include "Runtime/Core/Lifecycle/AddComponent.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Lifecycle/ComponentRules.h"
#include "Runtime/Core/Objects/Classes/ClassIDs.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/AttachNewComponent.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/SceneScriptingBridge.h"
#include "Runtime/Core/Scene/ScriptComponentBridge.h"

#include <strings.h>

#include <cstring>

namespace
{
// Hide flag of a persistent GameObject generated as a prefab.
constexpr int kGeneratedPrefabHideFlag = 8;
// Without the dot for comparing a whole namespace, with the dot for cutting the prefix off a full
// name.
constexpr char kEngineNamespace[] = "OrvixEngine";
constexpr char kEngineNamespacePrefix[] = "OrvixEngine.";
// The warning mode of reports about a script's request.
constexpr int kLogModeScriptWarning = 512;

// Returns false in every case, so a check can refuse in a single return statement. The message
// replaces whatever errorText held, and a null errorText drops it.
bool Fail(std::string* errorText, std::string message)
{
    if (errorText != nullptr)
        *errorText = std::move(message);
    return false;
}

// Falls back to an empty string for a missing bridge, a null class or a null name, because the
// result goes into %s formats, which must not receive a null pointer.
const char* ScriptClassName(ScriptingClassPtr klass)
{
    IScriptComponentBridge* bridge = GetScriptComponentBridge();
    const char* name = bridge != nullptr && klass != nullptr ? bridge->GetClassName(klass) : "";
    return name != nullptr ? name : "";
}

// A class counts as its own subclass, and that case is settled without the bridge. Null on either
// side is no match, so callers can pass in the result of a failed class lookup unchecked.
bool IsSubclass(ScriptingClassPtr klass, ScriptingClassPtr base)
{
    if (klass == nullptr || base == nullptr)
        return false;
    if (klass == base)
        return true;
    ISceneScriptingBridge* bridge = GetSceneScriptingBridge();
    return bridge != nullptr && bridge->ScriptingClassIsSubclassOf(klass, base);
}

// The managed class an entry stands for: its script class, or the managed
// class of its engine class.
ScriptingClassPtr ManagedClassOfEntry(const ComponentPlanEntry& entry)
{
    if (entry.scriptClass != nullptr)
        return entry.scriptClass;
    IScriptComponentBridge* bridge = GetScriptComponentBridge();
    return bridge != nullptr ? bridge->GetScriptingClassForClassID(entry.classID) : nullptr;
}

// A script component's script class, or an engine component's managed class.
ScriptingClassPtr ManagedClassOfComponent(Orvix::Component& component)
{
    // All script components share one class ID, so the ID can't tell two scripts apart and the
    // class has to come from the instance itself.
    if (component.IsDerivedFrom(kScriptComponentClassID))
    {
        ISceneScriptingBridge* bridge = GetSceneScriptingBridge();
        return bridge != nullptr ? bridge->GetScriptComponentClass(component) : nullptr;
    }
    IScriptComponentBridge* bridge = GetScriptComponentBridge();
    return bridge != nullptr ? bridge->GetScriptingClassForClassID(component.GetClassID())
                             : nullptr;
}

// Covers the classes this request has agreed to add but not yet attached, which a search of the
// GameObject can't find. A derived class matches too, so an accepted subclass answers a query for
// its base.
bool IsAcceptedClassDerivedFrom(const ComponentPlan& accepted, int classID)
{
    for (const ComponentPlanEntry& entry : accepted)
    {
        if (IsDerivedFromClassID(entry.classID, classID))
            return true;
    }
    return false;
}

// An abstract required class can't be added for the caller: name the classes
// that could.
bool CheckRequiredClassConcrete(Orvix::GameObject& gameObject, int classID,
                                std::string* errorText)
{
    const ClassInfo* info = FindClassInfo(classID);
    // A class ID without registry info passes here just like a concrete class.
    if (info == nullptr || !info->isAbstract)
        return true;
    dynamic_array<int> concrete(kMemTempAlloc);
    ListDerivedClasses(classID, concrete, true);
    std::string names;
    // Two derived classes A and B give 'A' or 'B': the separator goes in only once names holds
    // something.
    for (int derived : concrete)
    {
        if (!names.empty())
            names += " or ";
        names += FormatString("'%s'", ClassIDToString(derived));
    }
    return Fail(errorText, FormatString("Adding component failed. Add required component of type "
                                        "%s to the game object '%s' first.",
                                        names.c_str(), gameObject.GetName()));
}

bool CheckScriptState(Object& scriptObject, IScriptComponentBridge& bridge, std::string* errorText)
{
    const int code = bridge.GetScriptStateCode(scriptObject);
    // This is the only code that passes. Whether the script is an editor script is asked
    // afterwards, just to word the refusal.
    if (code == kScriptStateUsable)
        return true;
    const char* name = scriptObject.GetName();
    // The first match picks the text. A file name mismatch wins over the rest, and an editor
    // script is reported as one even when its code says interface, abstract, not compiled or
    // generic. Each format has exactly one %s, for the script's name; a new one must keep to that,
    // as FormatString gets a single argument.
    const char* format;
    if (code == kScriptStateFileNameMismatch)
        format = "Can't add script behaviour %s. The scripts file name does not match the name of "
                 "the class defined in the script!";
    else if (bridge.IsEditorScript(scriptObject))
        format = "Can't add script behaviour %s because it is an editor script. To attach a "
                 "script it needs to be outside the 'Editor' folder.";
    else if (code == kScriptStateInterface)
        format = "Can't add script behaviour %s. The script can't be an interface!";
    else if (code == kScriptStateAbstractClass)
        format = "Can't add script behaviour %s. The script class can't be abstract!";
    else if (code == kScriptStateNotCompiled)
        format = "Script %s has not finished compilation yet. Please wait until compilation of "
                 "the script has finished and try again.";
    else if (code == kScriptStateGenericClass)
        format = "Can't add script behaviour %s. Generic MonoBehaviours are not supported!";
    else
        format = "Can't add script behaviour %s. The script needs to derive from MonoBehaviour!";
    return Fail(errorText, FormatString(format, name));
}

// Refuses the new script when the GameObject already holds a script component whose class is, or
// derives from, the class that the bridge names as the single-instance one for it. A null answer
// from the bridge means there is no such limit.
bool CheckSingleInstance(Orvix::GameObject& gameObject, ScriptingClassPtr scriptClass,
                         IScriptComponentBridge& bridge, std::string* errorText)
{
    ScriptingClassPtr single = bridge.GetSingleInstanceClass(scriptClass);
    if (single == nullptr)
        return true;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Orvix::Component* existing = gameObject.GetComponentPtrAtIndex(i);
        if (existing == nullptr || !existing->IsDerivedFrom(kScriptComponentClassID))
            continue;
        ScriptingClassPtr existingClass = ManagedClassOfComponent(*existing);
        if (!IsSubclass(existingClass, single))
            continue;
        // If Base is the limiting class and an instance of Base itself is attached, naming it once
        // is enough. If a derived DerivedA is attached and DerivedB is being added, the longer
        // message below also names Base, since the link between the two would not be clear
        // otherwise.
        if (existingClass == single)
            return Fail(errorText,
                        FormatString("Can't add '%s' to %s because a '%s' is already added to the "
                                     "game object!",
                                     ScriptClassName(scriptClass), gameObject.GetName(),
                                     ScriptClassName(existingClass)));
        return Fail(errorText,
                    FormatString("Can't add '%s' to %s because a '%s' is already added to the game "
                                 "object!\nA GameObject can only contain one '%s' component",
                                 ScriptClassName(scriptClass), gameObject.GetName(),
                                 ScriptClassName(existingClass), ScriptClassName(single)));
    }
    return true;
}

// A requirement is met by a class already accepted in this request or by an attached component,
// and in both places a subclass of the required type is enough.
bool IsRequiredTypePresent(Orvix::GameObject& gameObject, const ComponentPlan& accepted,
                           ScriptingClassPtr type)
{
    for (const ComponentPlanEntry& entry : accepted)
    {
        if (IsSubclass(ManagedClassOfEntry(entry), type))
            return true;
    }
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Orvix::Component* existing = gameObject.GetComponentPtrAtIndex(i);
        if (existing != nullptr && IsSubclass(ManagedClassOfComponent(*existing), type))
            return true;
    }
    return false;
}

// Goes through the types the script class declares as required and sends each missing one back
// into CheckAndPlanComponentAddition, so that the requirements of a requirement are planned by the
// same rules. The first refusal ends the walk with its message already in errorText.
bool CheckRequiredTypes(Orvix::GameObject& gameObject, ScriptingClassPtr scriptClass,
                        IScriptComponentBridge& bridge, ComponentPlan& plan,
                        ComponentPlan& accepted, std::string* errorText)
{
    dynamic_array<ScriptingClassPtr> types(kMemTempAlloc);
    bridge.GetRequiredComponentTypes(scriptClass, types);
    for (ScriptingClassPtr type : types)
    {
        if (type == nullptr || IsRequiredTypePresent(gameObject, accepted, type))
            continue;
        const char* nameSpace = bridge.GetClassNamespace(type);
        const char* name = bridge.GetClassName(type);
        const int engineClassID = name != nullptr ? ClassNameToID(name) : -1;
        int classID = engineClassID;
        ScriptingClassPtr requiredScriptClass = nullptr;
        // The name alone does not make a type an engine class: a script class in its own namespace
        // may share a name with one and get a valid ID from the lookup. The namespace must match
        // as well, ignoring case, and the ID must derive from Component. The test for a negative
        // ID stands before the derivation test so that -1 is never passed on.
        if (nameSpace == nullptr || strcasecmp(nameSpace, kEngineNamespace) != 0 ||
            engineClassID < 0 || !IsDerivedFromClassID(engineClassID, Orvix::Component::kClassID))
        {
            // A script type: without a script object there is nothing to add.
            if (bridge.FindScriptObjectByClass(type) == nullptr)
                continue;
            classID = kScriptComponentClassID;
            requiredScriptClass = type;
        }
        // The concrete test runs first because its message lists the derived classes the user
        // could add. The abstract test inside CheckAndPlanComponentAddition would refuse the same
        // class with a more general text.
        if (!CheckRequiredClassConcrete(gameObject, classID, errorText) ||
            !CheckAndPlanComponentAddition(gameObject, classID, requiredScriptClass, plan,
                                           accepted, errorText))
            return false;
    }
    return true;
}
} // namespace

// Runs the refusals that depend on the GameObject and the class, then plans engine requirements,
// then applies the script rules, and appends the class itself last. plan therefore fills on the
// way out of the recursion: if A requires B and B requires C, accepted reads A, B, C while plan
// reads C, B, A, which is the order of creation.
bool CheckAndPlanComponentAddition(Orvix::GameObject& gameObject, int classID,
                                   ScriptingClassPtr scriptClass, ComponentPlan& plan,
                                   ComponentPlan& accepted, std::string* errorText)
{
    const char* className = ClassIDToString(classID);
    const char* gameObjectName = gameObject.GetName();
    if (gameObject.IsBeingDestroyed())
        return Fail(errorText, "Can't add component to object that is being destroyed.");
    if (!IsDerivedFromClassID(classID, Orvix::Component::kClassID))
        return Fail(errorText,
                    FormatString("Can't add component because '%s' is not derived from Component.",
                                 className));
    if (Orvix::Component* existing = FindConflictingComponent(gameObject, classID))
        return Fail(errorText,
                    FormatString("Can't add component '%s' to %s because it conflicts with the "
                                 "existing '%s' derived component!",
                                 className, gameObjectName, ClassNameOfObject(existing)));
    // The lookup above is given only the GameObject, so it can't know of classes accepted earlier
    // in the same request. This loop compares against those; a requirement that conflicts with the
    // very class that asked for it is refused here.
    for (int conflicting : GetConflictingComponentClasses(classID))
    {
        if (IsAcceptedClassDerivedFrom(accepted, conflicting))
            return Fail(errorText,
                        FormatString("Can't add component '%s' to %s because it conflicts with "
                                     "the '%s' derived component!",
                                     className, gameObjectName, ClassIDToString(conflicting)));
    }
    if (!CanAddAnotherComponent(gameObject, classID))
        return Fail(errorText,
                    FormatString("Can't add component '%s' to %s because such a component is "
                                 "already added to the game object!",
                                 className, gameObjectName));
    // Both conditions must hold: the flag on an object that is not persistent does not block the
    // addition.
    if ((gameObject.GetHideFlags() & kGeneratedPrefabHideFlag) != 0 && gameObject.IsPersistent())
        return Fail(errorText,
                    FormatString("Can't add component '%s' to %s because the game object is a "
                                 "generated prefab and can only be modified through an "
                                 "AssetPostprocessor.",
                                 className, gameObjectName));
    const ClassInfo* info = FindClassInfo(classID);
    if (info != nullptr && info->isAbstract)
        return Fail(errorText,
                    FormatString("Cannot add component of type '%s' because it is abstract. Add "
                                 "component of type that is derived from '%s' instead.",
                                 className, className));
    // Entered before the requirements are examined, which is what ends circular ones: if A
    // requires B and B requires A, the check of B finds A here and does not plan it again. A later
    // refusal leaves the entry in place; AddComponentChecked discards both lists.
    accepted.push_back({classID, scriptClass});

    for (int requiredClassID : GetRequiredComponentClasses(classID))
    {
        // An attached or accepted class derived from the required one is enough. Testing accepted
        // as well keeps two classes with a common requirement from planning it twice.
        if (gameObject.QueryComponentDerivedFrom(requiredClassID) != nullptr ||
            IsAcceptedClassDerivedFrom(accepted, requiredClassID))
            continue;
        if (!CheckRequiredClassConcrete(gameObject, requiredClassID, errorText) ||
            !CheckAndPlanComponentAddition(gameObject, requiredClassID, nullptr, plan, accepted,
                                           errorText))
            return false;
    }

    // With no script bridge the rules below are skipped, and the component is planned on the
    // engine rules alone.
    if (classID == kScriptComponentClassID)
    {
        if (IScriptComponentBridge* bridge = GetScriptComponentBridge())
        {
            // A class without a script object skips only the state test and still goes through the
            // single-instance and required-type checks. A null scriptClass skips all three.
            Object* scriptObject =
                scriptClass != nullptr ? bridge->FindScriptObjectByClass(scriptClass) : nullptr;
            if (scriptObject != nullptr && !CheckScriptState(*scriptObject, *bridge, errorText))
                return false;
            if (scriptClass != nullptr &&
                (!CheckSingleInstance(gameObject, scriptClass, *bridge, errorText) ||
                 !CheckRequiredTypes(gameObject, scriptClass, *bridge, plan, accepted, errorText)))
                return false;
        }
    }
    // Everything this class requires is in plan by now, so the class first asked for ends up as
    // the final entry.
    plan.push_back({classID, scriptClass});
    return true;
}

Orvix::Component* AddComponentChecked(Orvix::GameObject& gameObject, int classID,
                                      ScriptingClassPtr scriptClass, std::string* errorText)
{
    ComponentPlan plan(kMemTempAlloc);
    ComponentPlan accepted(kMemTempAlloc);
    if (!CheckAndPlanComponentAddition(gameObject, classID, scriptClass, plan, accepted,
                                       errorText) ||
        plan.empty())
        return nullptr;
    // Taken while the GameObject is known to exist. Once a script has run, the reference may
    // dangle, and reading the ID through it would no longer be valid.
    const InstanceID gameObjectID = gameObject.GetInstanceID();
    Orvix::Component* created = nullptr;
    for (const ComponentPlanEntry& entry : plan)
    {
        // A created component's script may have destroyed the GameObject.
        if (!IsObjectStillRegistered(gameObjectID, &gameObject))
            return nullptr;
        std::string message;
        // Overwritten on each pass. The requested class is the last entry, so the value left after
        // the loop is its component, or null if that creation failed, whatever happened to the
        // requirements before it.
        created = AttachNewComponentOfScriptClass(gameObject, entry.classID, entry.scriptClass,
                                                  &message);
        // Each creation gets a fresh string and is appended here, so a later message does not wipe
        // out an earlier one.
        if (errorText != nullptr)
            *errorText += message;
    }
    return created;
}

Orvix::Component* AddComponentByName(Orvix::GameObject& gameObject, const char* name,
                                     std::string* errorText)
{
    // strncmp needs a real string, so null is treated as an empty name.
    if (name == nullptr)
        name = "";
    // sizeof counts the terminating zero, hence the minus one. The prefix is 12 characters long,
    // so "OrvixEngine.Transform" becomes "Transform". This comparison is case-sensitive, unlike
    // the namespace test for required types.
    const std::size_t prefixLength = sizeof(kEngineNamespacePrefix) - 1;
    if (std::strncmp(name, kEngineNamespacePrefix, prefixLength) == 0)
        name += prefixLength;
    const int classID = ClassNameToID(name);
    // A known engine class that is not a component does not end the search: a script class of the
    // same name may still be found below. Engine components win over scripts with the same name.
    if (classID >= 0 && IsDerivedFromClassID(classID, Orvix::Component::kClassID))
        return AddComponentChecked(gameObject, classID, nullptr, errorText);
    IScriptComponentBridge* bridge = GetScriptComponentBridge();
    ISceneScriptingBridge* sceneBridge = GetSceneScriptingBridge();
    if (bridge != nullptr && sceneBridge != nullptr)
    {
        if (Object* scriptObject = bridge->FindScriptObjectByClassName(name))
            return AddComponentChecked(gameObject, kScriptComponentClassID,
                                       sceneBridge->GetScriptObjectClass(*scriptObject),
                                       errorText);
    }
    // Neither lookup gave a class to add. The ID from the engine lookup tells an unknown name from
    // a known class of the wrong kind.
    if (classID < 0)
        Fail(errorText, FormatString("Can't add component because class '%s' doesn't exist!", name));
    else
        Fail(errorText,
             FormatString("Can't add component because '%s' is not derived from Component.", name));
    return nullptr;
}

ScriptingObjectPtr AddComponentWithTypeForScript(Orvix::GameObject& gameObject,
                                                 ScriptingObjectPtr type)
{
    IScriptComponentBridge* bridge = GetScriptComponentBridge();
    ISceneScriptingBridge* sceneBridge = GetSceneScriptingBridge();
    ScriptingClassPtr klass =
        bridge != nullptr && type != nullptr ? bridge->GetClassFromTypeObject(type) : nullptr;
    // A missing bridge also ends up here, so bridge can be used without a test from this point on.
    if (klass == nullptr)
    {
        ReportLogMessage("AddComponent asking for invalid type", 0, "", __LINE__,
                         kLogModeScriptWarning, 0);
        return nullptr;
    }
    // Kept for the failure report at the end, when the GameObject may already be gone.
    const InstanceID gameObjectID = gameObject.GetInstanceID();
    std::string error;
    Orvix::Component* component = nullptr;
    if (bridge->IsScriptBehaviourClass(klass))
    {
        // The script object has to exist before the check: CheckAndPlanComponentAddition looks it
        // up by class to test the script's state and skips that test when it finds none.
        if (bridge->FindScriptObjectByClass(klass) == nullptr)
            bridge->CreateScriptObject(klass);
        component = AddComponentChecked(gameObject, kScriptComponentClassID, klass, &error);
    }
    else
    {
        const char* name = bridge->GetClassName(klass);
        const int classID = name != nullptr ? ClassNameToID(name) : -1;
        // Only unknown names are turned down here. A known class that does not derive from
        // Component goes on to AddComponentChecked, which refuses it with its own message.
        if (classID < 0)
        {
            const std::string message = FormatString(
                "AddComponent asking for \"%s\" which is not a Orvix engine type.",
                name != nullptr ? name : "");
            ReportLogMessage(message.c_str(), 0, "", __LINE__, kLogModeScriptWarning, 0);
            return nullptr;
        }
        component = AddComponentChecked(gameObject, classID, nullptr, &error);
    }
    if (component == nullptr)
    {
        // A script run during creation may have destroyed the GameObject. The registry is asked
        // with the saved ID, and 0 is logged in place of the ID of an object that no longer
        // exists.
        const bool alive = IsObjectStillRegistered(gameObjectID, &gameObject);
        ReportLogMessage(error.c_str(), 0, "", __LINE__, kLogModeLog, alive ? gameObjectID : 0);
        return nullptr;
    }
    // Without a scene bridge the component stays attached, but the caller gets null because there
    // is nothing to make the wrapper.
    return sceneBridge != nullptr ? sceneBridge->GetOrCreateManagedWrapper(*component) : nullptr;
}

void AddComponentsByName(Orvix::GameObject& gameObject, std::initializer_list<const char*> names)
{
    for (const char* name : names)
    {
        if (name == nullptr)
            return;
        std::string error;
        // Null can come back without any text, since creation can stop without giving a reason; an
        // empty error report would tell the reader nothing.
        if (AddComponentByName(gameObject, name, &error) == nullptr && !error.empty())
            ReportLogMessage(error.c_str(), 0, "", __LINE__, kLogModeError, 0);
    }
}

void InitializeNewGameObjectInactive(Orvix::GameObject& gameObject, const char* name)
{
    gameObject.Reset();
    gameObject.SetName(name);
    gameObject.OnAfterLoad(kAfterLoadCreatedAtRuntime);
}

void InitializeNewGameObject(Orvix::GameObject& gameObject, const char* name)
{
    InitializeNewGameObjectInactive(gameObject, name);
    // Activation comes last, so the GameObject already has its name and has been through
    // OnAfterLoad when it becomes active.
    gameObject.Activate();
}

namespace
{
// hideFlags < 0 leaves the hide flags alone.
Orvix::GameObject* CreateGameObject(const char* name, bool activate, int hideFlags,
                                    std::initializer_list<const char*> names)
{
    Orvix::GameObject* gameObject =
        NewObjectOfClass<Orvix::GameObject>(kMemBaseObject, kCreateObjectDefault);
    if (gameObject == nullptr)
        return nullptr;
    // The ID must be in place before components are added, because AddComponentChecked reads it
    // and uses it to ask whether the GameObject is still registered.
    gameObject->AllocateInstanceID();
    // Set ahead of activation and of the components, so both already meet the final flags; the
    // component check reads them for its generated-prefab rule.
    if (hideFlags >= 0)
        gameObject->SetHideFlags(hideFlags);
    if (activate)
        InitializeNewGameObject(*gameObject, name);
    else
        InitializeNewGameObjectInactive(*gameObject, name);
    // With activate set, the components join an object that is already active. A component that
    // can't be added is only logged, and the GameObject is returned all the same.
    AddComponentsByName(*gameObject, names);
    return gameObject;
}
} // namespace

Orvix::GameObject* CreateGameObjectWithComponents(const char* name,
                                                  std::initializer_list<const char*> names)
{
    return CreateGameObject(name, true, -1, names);
}

Orvix::GameObject* CreateFlaggedGameObject(const char* name, bool activate, int hideFlags,
                                           std::initializer_list<const char*> names)
{
    // The mask keeps the low six bits, so the result lies between 0 and 63 and is never negative.
    // Even -1 becomes 63 and is set as flags, rather than being taken as the request to leave them
    // alone.
    return CreateGameObject(name, activate, hideFlags & 0x3F, names);
}

Orvix::GameObject* CreateGameObjectForScript(const char* name)
{
    // The Transform is added by name under the same checks as any other component.
    return CreateGameObjectWithComponents(name != nullptr ? name : "New Game Object",
                                          {"Transform"});
}
