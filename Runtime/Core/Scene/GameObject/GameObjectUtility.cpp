/*
 * Answers questions about GameObjects and turns objects into message text. The component searches
 * read the class ID kept in each pair of the GameObject's component list, and script components
 * are matched through the scene scripting bridge. The text functions build on each other:
 * BuildHierarchyPathForMessage wraps BuildHierarchyPath, which finds its starting point with
 * GameObjectOf, and DescribeObject takes script names from the loader hook. No state is kept here,
 * so results depend on the objects passed in and on the bridge, hooks and TagManager in place at
 * the time of the call.
 */
#include "Runtime/Core/Scene/GameObject/GameObjectUtility.h"

#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Objects/Classes/ClassIDs.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/SceneScriptingBridge.h"
#include "Runtime/Core/Scene/Tags/TagManager.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/SerializedFile/LoadedObjectHooks.h"

namespace
{

// The class check before each static_cast is what makes the cast valid. A component without a
// GameObject passes its null on, so callers handle one null case for every failure.
const Orvix::GameObject* GameObjectOf(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (object->IsDerivedFrom(Orvix::GameObject::kClassID))
        return static_cast<const Orvix::GameObject*>(object);
    if (object->IsDerivedFrom(Orvix::Component::kClassID))
        return static_cast<Orvix::Component*>(object)->GetGameObjectPtr();
    return nullptr;
}
} // namespace

int CountComponentsDerivedFrom(const Orvix::GameObject& gameObject, int classID)
{
    int count = 0;
    // Only the class ID stored in the pair is read; the component itself is not touched.
    for (const Orvix::GameObject::ComponentPair& pair : gameObject.GetComponentList())
        count += IsDerivedFromClassID(pair.classID, classID) ? 1 : 0;
    return count;
}

Orvix::Component* FindComponentByClassOrScript(const Orvix::GameObject& gameObject, int classID,
                                               Object* scriptObject)
{
    // The comparison is exact: an ID of a class derived from the script component class takes this
    // first way and is matched by engine class alone.
    if (classID != kScriptComponentClassID)
        return gameObject.QueryComponentDerivedFrom(classID);
    ISceneScriptingBridge* bridge = GetSceneScriptingBridge();
    if (scriptObject == nullptr || bridge == nullptr)
        return nullptr;
    ScriptingClassPtr scriptClass = bridge->GetScriptObjectClass(*scriptObject);
    if (scriptClass == nullptr)
        return nullptr;
    for (const Orvix::GameObject::ComponentPair& pair : gameObject.GetComponentList())
    {
        // The component is dereferenced for the bridge call below, so empty pairs have to be
        // skipped first.
        if (pair.component == nullptr ||
            !IsDerivedFromClassID(pair.classID, kScriptComponentClassID))
            continue;
        // A script component may have no managed class, for instance when it lacks a managed
        // instance. It is passed over and the search goes on.
        ScriptingClassPtr componentClass = bridge->GetScriptComponentClass(*pair.component);
        if (componentClass != nullptr &&
            bridge->ScriptingClassIsSubclassOf(componentClass, scriptClass))
            return pair.component;
    }
    return nullptr;
}

// Depth first, parent before children: for A with children B and D, where B has child C, the order
// is A, B, C, D. Entries already in output stay in front.
void CollectComponentsInHierarchy(const Orvix::GameObject& gameObject, bool includeInactive,
                                  int classID, dynamic_array<Orvix::Component*>& output)
{
    if (includeInactive || gameObject.IsActive())
    {
        for (const Orvix::GameObject::ComponentPair& pair : gameObject.GetComponentList())
        {
            if (pair.component != nullptr && IsDerivedFromClassID(pair.classID, classID))
                output.push_back(pair.component);
        }
    }
    const Transform* transform = gameObject.GetTransform();
    if (transform == nullptr)
        return;
    for (const Transform* child : transform->GetChildren())
    {
        // A child without a GameObject ends the descent on that branch, so nothing below it is
        // visited.
        if (child != nullptr && child->GetGameObjectPtr() != nullptr)
            CollectComponentsInHierarchy(*child->GetGameObjectPtr(), includeInactive, classID,
                                         output);
    }
}

std::string GetScriptComponentClassName(Object& component)
{
    const LoadedObjectHooks& hooks = GetLoadedObjectHooks();
    char scriptClass[256];
    // The hook is null when no script layer has installed one. The name is copied into the
    // returned string before the local buffer goes away.
    if (hooks.scriptClassName != nullptr &&
        hooks.scriptClassName(component, scriptClass, sizeof(scriptClass)))
        return scriptClass;
    return std::string();
}

std::string DescribeObject(Object* object)
{
    if (object == nullptr)
        return "null";
    // A script component whose class name can't be found falls through to the engine form below,
    // so the text is never left without a class.
    if (object->IsDerivedFrom(kScriptComponentClassID))
    {
        const std::string scriptClass = GetScriptComponentClassName(*object);
        if (!scriptClass.empty())
            return FormatString("%s (%s)", object->GetName(), scriptClass.c_str());
    }
    return FormatString("%s (OrvixEngine.%s)", object->GetName(), ClassNameOfObject(object));
}

std::string BuildHierarchyPath(Object* object)
{
    const Orvix::GameObject* gameObject = GameObjectOf(object);
    if (gameObject == nullptr)
        return std::string();
    const Transform* transform = gameObject->GetTransform();
    if (transform == nullptr)
        return std::string();
    std::string path;
    // Walks from the object up to the root and puts each name in front. For Root, Arm, Hand the
    // path grows as "Hand", "Arm/Hand", "Root/Arm/Hand". The empty test keeps a slash from being
    // added after the first name.
    for (const Transform* t = transform; t != nullptr; t = t->GetParent())
        path = path.empty() ? std::string(t->GetName()) : std::string(t->GetName()) + "/" + path;
    return path;
}

std::string BuildHierarchyPathForMessage(Object* object)
{
    const std::string path = BuildHierarchyPath(object);
    if (path.empty())
        return path;
    return "Scene hierarchy path \"" + path + "\"";
}

void ResetObjectToDefaults(Object& object)
{
    object.Reset();
    object.ResetAndNotify();
    object.OnAfterLoad(kAfterLoadDefault);
}

TagNameCheck TagNameToTagChecked(const char* name, int& tag, std::string& exceptionMessage)
{
    // This must come before the lookup, because building a std::string from a null pointer is
    // undefined. The tag argument is left untouched in this case.
    if (name == nullptr)
    {
        exceptionMessage = "Tag: tag name is null.";
        return kTagNameNull;
    }
    // The lookup also gives -1 when there is no TagManager, so that case is reported as an
    // undefined tag. On this failure the caller's tag has been set to -1.
    tag = TagNameToNumber(name);
    if (tag == -1)
    {
        exceptionMessage = FormatString("Tag: %s is not defined.", name);
        return kTagNameUndefined;
    }
    return kTagNameDefined;
}
