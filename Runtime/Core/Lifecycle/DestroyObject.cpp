/*
 * Decides whether an object may be destroyed immediately and, if so, takes it down with what hangs
 * from it. DestroyObjectChecked picks the path by class: components and GameObjects face a series
 * of refusals, asset bundles are turned away, and other objects are destroyed directly. A
 * hierarchy is deactivated, marked, detached from its parent and collected into a batch, in that
 * order. Notifications along the way can run script code that destroys the same objects, so an ID
 * taken beforehand is used to test whether they are still registered.
 */
#include "Runtime/Core/Lifecycle/DestroyObject.h"

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Lifecycle/BatchDelete.h"
#include "Runtime/Core/Lifecycle/ComponentRules.h"
#include "Runtime/Core/Objects/Classes/ClassIDs.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/GameObject/GameObjectUtility.h"
#include "Runtime/Core/Scene/SceneScriptingBridge.h"
#include "Runtime/Core/Scene/ScriptComponentBridge.h"
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/Core/Scene/Transform/Transform.h"

#include <algorithm>

namespace
{
// Component::Deactivate modes of destruction.
constexpr int kDeactivateDestroyingComponent = 1;
constexpr int kDeactivateDestroyingHierarchy = 2;

constexpr char kDestroyedTwice[] = "Destroying object multiple times. Don't use DestroyImmediate "
                                   "on the same object in OnDisable or OnDestroy.";
constexpr char kGameObjectActivating[] =
    "Cannot destroy GameObject while it is being activated or deactivated.";

void ReportError(const char* message, int line, InstanceID instanceID)
{
    ReportLogMessage(message, 0, "", line, kLogModeError, instanceID);
}

bool IsScriptComponentBeingDestroyed(Orvix::Component& component)
{
    if (!component.IsDerivedFrom(kScriptComponentClassID))
        return false;
    // Without a bridge no script component counts as being destroyed, and the caller goes on to
    // its other checks.
    IScriptComponentBridge* bridge = GetScriptComponentBridge();
    return bridge != nullptr && bridge->IsBeingDestroyed(component);
}

// The name a refusal gives a component: "<script class> (Script)" for a
// script component, else its class name.
std::string ComponentNameForMessage(Orvix::Component& component)
{
    if (component.IsDerivedFrom(kScriptComponentClassID))
    {
        const std::string scriptClass = GetScriptComponentClassName(component);
        if (!scriptClass.empty())
            return scriptClass + " (Script)";
    }
    return ClassNameOfObject(&component);
}

// Same class, or for script components the same script class.
bool IsTwin(Orvix::Component& a, Orvix::Component& b)
{
    if (a.GetClassID() != b.GetClassID())
        return false;
    if (a.GetClassID() != kScriptComponentClassID)
        return true;
    // Script components share one class ID, so the script class has to decide. Without a bridge
    // they cannot be told apart and count as twins.
    ISceneScriptingBridge* bridge = GetSceneScriptingBridge();
    return bridge == nullptr || bridge->GetScriptComponentClass(a) == bridge->GetScriptComponentClass(b);
}

// Looks at the direct parent only. A missing Transform, a missing parent or a parent without a
// GameObject counts as not activating.
bool IsParentActivating(const Orvix::GameObject& gameObject)
{
    const Transform* transform = gameObject.GetTransform();
    const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    return parent != nullptr && parent->GetGameObjectPtr() != nullptr &&
           parent->GetGameObjectPtr()->IsActivating();
}

// Leaves the parent for good: a root afterwards, with no pointer to it.
// False when a handler of the announcement destroyed the Transform.
bool DetachFromParent(Transform& transform)
{
    if (transform.GetParent() == nullptr)
        return true;
    // After a false result the Transform may be gone, so neither its parent pointer nor its caches
    // may be touched.
    if (!transform.RemoveFromParent(true))
        return false;
    transform.SetParentInternal(nullptr);
    transform.InvalidateHierarchyCaches();
    return true;
}

// For a component on a GameObject, all refusals come before the first notification, so a refused
// component has been neither deactivated nor told of its destruction.
void DestroyComponentChecked(Orvix::Component& component, bool skipDependencyCheck)
{
    if (IsScriptComponentBeingDestroyed(component))
    {
        ReportError(kDestroyedTwice, __LINE__, 0);
        return;
    }
    Orvix::GameObject* gameObject = component.GetGameObjectPtr();
    // There is no owner to deactivate for or to be removed from, so the component goes directly
    // and the checks below do not apply.
    if (gameObject == nullptr)
    {
        component.OnComponentDestroying();
        DestroyObjectNow(&component);
        return;
    }
    if (IsImmediateDestructionDisallowed())
    {
        ReportError("Destroying components immediately is not permitted during physics "
                    "trigger/contact, animation event callbacks or OnValidate. You must use "
                    "Destroy instead.",
                    __LINE__, component.GetInstanceID());
        return;
    }
    if (gameObject->IsBeingDestroyed())
    {
        ReportError(kDestroyedTwice, __LINE__, 0);
        return;
    }
    if (gameObject->IsActivating())
    {
        ReportError("Cannot destroy Component while GameObject is being activated or deactivated.",
                    __LINE__, gameObject->GetInstanceID());
        return;
    }
    std::string error;
    // Skipping the check bypasses all of CheckComponentRemoval, including its refusal of a plain
    // Transform, so a caller that passes true takes on those rules itself.
    if (!skipDependencyCheck && !CheckComponentRemoval(component, &error))
    {
        // A component its GameObject does not list is refused without a text.
        if (!error.empty())
            ReportError(error.c_str(), __LINE__, component.GetInstanceID());
        return;
    }
    // CheckComponentRemoval refuses the exact Transform class only. RectTransform has its own
    // class ID and is refused here, even when the dependency check is skipped.
    if (component.GetClassID() == RectTransform::kClassID)
    {
        const std::string message = FormatString(
            "Can't destroy RectTransform component of '%s'. If you want to destroy the game "
            "object, please call 'Destroy' on the game object instead. Destroying the "
            "RectTransform component is not allowed.",
            gameObject->GetName());
        ReportError(message.c_str(), __LINE__, component.GetInstanceID());
        return;
    }

    // Both notifications may run script code that destroys the component.
    const InstanceID componentID = component.GetInstanceID();
    if (gameObject->IsActive())
    {
        component.Deactivate(kDeactivateDestroyingComponent);
        if (!IsObjectStillRegistered(componentID, &component))
            return;
    }
    component.OnComponentDestroying();
    if (!IsObjectStillRegistered(componentID, &component))
        return;
    // Owner and index are fetched afresh, because the handlers may have changed either. An index
    // from before them could remove a different component.
    gameObject = component.GetGameObjectPtr();
    const int index = gameObject != nullptr ? gameObject->FindComponentIndex(&component) : -1;
    if (index < 0)
        ReportError("Component Removing internal failure", __LINE__, 0);
    else
        gameObject->RemoveComponentAtIndex(index);
    // The removal is announced to the remaining components' handlers.
    if (IsObjectStillRegistered(componentID, &component))
        DestroyObjectNow(&component);
}

void DestroyGameObjectChecked(Orvix::GameObject& gameObject)
{
    if (IsImmediateDestructionDisallowed())
    {
        ReportError("Destroying GameObjects immediately is not permitted during physics "
                    "trigger/contact, animation event callbacks or OnValidate. You must use "
                    "Destroy instead.",
                    __LINE__, gameObject.GetInstanceID());
        return;
    }
    if (gameObject.IsBeingDestroyed())
    {
        ReportError(kDestroyedTwice, __LINE__, 0);
        return;
    }
    // The hierarchy is going to be removed from its parent's children, so a parent in the middle
    // of activation refuses the destruction as well.
    if (gameObject.IsActivating() || IsParentActivating(gameObject))
    {
        ReportError(kGameObjectActivating, __LINE__, gameObject.GetInstanceID());
        return;
    }
    DestroyGameObjectHierarchy(gameObject);
}

// Marks the subtree as being destroyed and tells its components; a
// GameObject being activated or deactivated is skipped with its subtree.
// Returns the number of objects marked.
std::uint32_t PrepareHierarchyForDestruction(Orvix::GameObject& gameObject)
{
    if (gameObject.IsActivating())
    {
        ReportError(kGameObjectActivating, __LINE__, gameObject.GetInstanceID());
        return 0;
    }
    // The mark precedes the notifications, so a handler that tries to destroy this GameObject or
    // one of its components again is stopped by the IsBeingDestroyed tests.
    gameObject.SetBeingDestroyed();
    // The count is read on each pass, as a handler may add or remove components while the loop
    // runs.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (Orvix::Component* component = gameObject.GetComponentPtrAtIndex(i))
            component->OnComponentDestroying();
    }
    // One is added for the GameObject itself. With 3 components and two children of 2 components
    // each, the total is 4 + 3 + 3 = 10.
    std::uint32_t count = static_cast<std::uint32_t>(gameObject.GetComponentCount()) + 1;
    if (Transform* transform = gameObject.GetTransform())
    {
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
        {
            if (Orvix::GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                count += PrepareHierarchyForDestruction(*child);
        }
    }
    return count;
}

// Children first, then each component in list order, then the GameObject.
// A GameObject that was not marked (it was being activated or deactivated)
// stays alive with its whole subtree and becomes a root: nothing below a
// survivor is freed, and no survivor keeps a pointer to a freed parent.
void CollectHierarchyForDestruction(Orvix::GameObject& gameObject, BatchDelete& batch)
{
    Transform* transform = gameObject.GetTransform();
    if (!gameObject.IsBeingDestroyed() || gameObject.IsActivating())
    {
        // A false result means that a handler destroyed the Transform, so the GameObject may be
        // gone too and is not touched again.
        if (transform != nullptr && !DetachFromParent(*transform))
            return;
        if (gameObject.IsActivating())
            ReportError(kGameObjectActivating, __LINE__, gameObject.GetInstanceID());
        return;
    }
    // Copies: a full batch is committed on the way, and unregistered
    // components and Transforms leave these lists.
    if (transform != nullptr)
    {
        dynamic_array<Transform*> children(kMemTempAlloc);
        children.assign(transform->GetChildren().begin(), transform->GetChildren().end());
        for (Transform* child : children)
        {
            if (child != nullptr && child->GetGameObjectPtr() != nullptr)
                CollectHierarchyForDestruction(*child->GetGameObjectPtr(), batch);
        }
    }
    // The list is gathered after the children are done, since a batch committed among them can run
    // handlers that change it.
    dynamic_array<Orvix::Component*> components(kMemTempAlloc);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        components.push_back(gameObject.GetComponentPtrAtIndex(i));
    for (Orvix::Component* component : components)
        BatchDeleteAdd(batch, component);
    BatchDeleteAdd(batch, &gameObject);
}
} // namespace

// A component that its GameObject does not list is refused with the text untouched, a Transform is
// refused outright, and for the rest the requirements of all components on the GameObject decide.
// A null errorText is accepted and drops the message; success clears the text.
bool CheckComponentRemoval(Orvix::Component& component, std::string* errorText)
{
    Orvix::GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || gameObject->FindComponentIndex(&component) < 0)
        return false;
    const int classID = component.GetClassID();
    if (classID == Transform::kClassID)
    {
        if (errorText != nullptr)
            *errorText = FormatString(
                "Can't destroy Transform component of '%s'. If you want to destroy the game "
                "object, please call 'Destroy' on the game object instead. Destroying the "
                "transform component is not allowed.",
                gameObject->GetName());
        return false;
    }
    std::string dependants;
    int twins = 0;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Orvix::Component* other = gameObject->GetComponentPtrAtIndex(i);
        if (other == nullptr)
            continue;
        const dynamic_array<int>& required = GetRequiredComponentClasses(other->GetClassID());
        // The search relies on the ascending order of the rule lists and matches the exact class
        // ID of the component to be removed.
        if (std::binary_search(required.begin(), required.end(), classID))
        {
            if (!dependants.empty())
                dependants += ", ";
            dependants += ClassNameOfObject(other);
        }
        // The loop also meets the component itself, so twins ends at 1 or more, and 2 means that
        // another can take its place. Beside a component of class 57, which requires 54, a lone 54
        // gives 1 and is refused, while a second 54 would make it 2 and allow the removal.
        if (IsTwin(*other, component))
            ++twins;
    }
    if (!dependants.empty() && twins < 2)
    {
        if (errorText != nullptr)
            *errorText = FormatString("Can't remove %s because %s depends on it",
                                      ComponentNameForMessage(component).c_str(),
                                      dependants.c_str());
        return false;
    }
    if (errorText != nullptr)
        errorText->clear();
    return true;
}

// Null is ignored. The dependency flag matters for components alone; the other paths do not look
// at it.
void DestroyObjectChecked(Object* object, bool skipDependencyCheck)
{
    if (object == nullptr)
        return;
    if (object->IsDerivedFrom(Orvix::Component::kClassID))
        DestroyComponentChecked(*static_cast<Orvix::Component*>(object), skipDependencyCheck);
    else if (object->IsDerivedFrom(Orvix::GameObject::kClassID))
        DestroyGameObjectChecked(*static_cast<Orvix::GameObject*>(object));
    else if (object->IsDerivedFrom(kAssetBundleClassID))
        ReportError("Destroying AssetBundle directly is not permitted.\nUse "
                    "AssetBundle.UnloadBundle to destroy an AssetBundle.",
                    __LINE__, object->GetInstanceID());
    else
        DestroyObjectNow(object);
}

// Makes none of the refusals of DestroyGameObjectChecked, so a direct caller has to settle them
// first. GameObjects found activating are still passed over during marking and collection.
void DestroyGameObjectHierarchy(Orvix::GameObject& gameObject)
{
    // Deactivation and the destroying notifications run script code: the
    // GameObject is looked up again after each.
    const InstanceID gameObjectID = gameObject.GetInstanceID();
    gameObject.Deactivate(kDeactivateDestroyingHierarchy);
    if (!IsObjectStillRegistered(gameObjectID, &gameObject))
        return;
    const std::uint32_t count = PrepareHierarchyForDestruction(gameObject);
    if (!IsObjectStillRegistered(gameObjectID, &gameObject))
        return;
    // Detaching comes before collection, so a parent outside the hierarchy no longer lists a child
    // that is about to be freed. The removal is announced to handlers, hence the second
    // registration test.
    if (Transform* transform = gameObject.GetTransform())
    {
        if (!DetachFromParent(*transform) || !IsObjectStillRegistered(gameObjectID, &gameObject))
            return;
    }
    // Zero means that the GameObject was found activating and left unmarked. It stays alive, by
    // now as a root.
    if (count == 0)
        return;
    // The count sizes the first batch only, capped at 256. Collecting 600 objects commits 256 and
    // 256 on the way and leaves 88 for the final commit, without which they would never be freed.
    BatchDelete batch = BatchDeleteBegin(count);
    CollectHierarchyForDestruction(gameObject, batch);
    BatchDeleteCommit(batch);
}
