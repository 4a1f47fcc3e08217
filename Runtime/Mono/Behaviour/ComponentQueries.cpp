/*
 * Finds components on a GameObject, in its subtree or up its parents, and answers them as managed
 * wrappers. GetComponentsImpl turns the searched type into a script class, MatcherForClass decides
 * whether components are compared by engine class ID or by script class, and a ComponentCollector
 * walks the objects and gathers native pointers. Wrappers are fetched only after that walk, for a
 * single answer, a list or an array. The fast path and the lookup by name ask the GameObject
 * directly for engine classes and compare script classes otherwise.
 */
#include "Runtime/Mono/Behaviour/ComponentQueries.h"

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/CommonClassTable.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"

#include <cstring>

namespace
{
constexpr int kComponentClassID = 2;

// What a query matches: components deriving from an engine class, or
// script components whose instance's class is, derives from or implements
// a script class or interface.
struct ComponentMatcher
{
    // Zero or more selects matching by engine class ID and leaves scriptClass unread; a negative
    // value selects script matching.
    int classID = -1;
    ScriptingClassPtr scriptClass = nullptr;

    bool Matches(const Orvix::GameObject& gameObject, int index) const
    {
        const int componentClassID = gameObject.GetComponentClassIDAtIndex(index);
        if (classID >= 0)
            return IsDerivedFromClassID(componentClassID, classID);
        if (componentClassID != MonoBehaviour::kClassID)
            return false;
        const auto* behaviour =
            dynamic_cast<const MonoBehaviour*>(gameObject.GetComponentPtrAtIndex(index));
        // A script component without an instance has no class to compare, so it matches nothing,
        // not even a query for its own script class.
        ScriptingObjectPtr instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
        return instance != nullptr &&
               ScriptingClassIsSubclassOf(ScriptingObjectGetClass(instance), scriptClass);
    }
};

ComponentMatcher MatcherForClass(ScriptingClassPtr klass)
{
    ComponentMatcher matcher;
    // Without a manager, or with a negative ID from it, the matcher compares by script class.
    const ScriptingManager* manager = GetScriptingManagerPtr();
    matcher.classID = manager != nullptr ? manager->GetClassIDForScriptingClass(klass) : -1;
    matcher.scriptClass = klass;
    return matcher;
}

// Collects matches in visiting order; stops at the first when asked.
class ComponentCollector
{
public:
    ComponentCollector(const ComponentMatcher& matcher, bool includeInactive, bool firstOnly)
        : m_Matcher(matcher), m_IncludeInactive(includeInactive), m_FirstOnly(firstOnly)
    {
    }

    // False once the first match was found and only that one was wanted.
    bool Visit(const Orvix::GameObject& gameObject)
    {
        // Skipping answers true, since false would end the whole walk: an active parent above an
        // inactive object must still be reached.
        if (!m_IncludeInactive && !gameObject.IsActive())
            return true;
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            if (!m_Matcher.Matches(gameObject, i))
                continue;
            m_Found.push_back(gameObject.GetComponentPtrAtIndex(i));
            if (m_FirstOnly)
                return false;
        }
        return true;
    }

    // Depth first, each GameObject before its children, children in order.
    // Below an inactive GameObject nothing is active either, but the walk
    // still goes down for queries that include inactive ones.
    bool VisitSubtree(const Orvix::GameObject& gameObject)
    {
        if (!Visit(gameObject))
            return false;
        const Transform* transform = gameObject.GetTransform();
        if (transform == nullptr)
            return true;
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
        {
            const Orvix::GameObject* child = transform->GetChild(i).GetGameObjectPtr();
            // False is passed up through each level of the recursion, so one match ends the whole
            // walk of a first-only query.
            if (child != nullptr && !VisitSubtree(*child))
                return false;
        }
        return true;
    }

    // Starts at the GameObject itself and climbs by transform parents, so nearer matches come
    // first. It ends at the root, at a missing transform or GameObject, or when Visit answers
    // false.
    void VisitParents(const Orvix::GameObject& gameObject)
    {
        const Orvix::GameObject* current = &gameObject;
        while (current != nullptr && Visit(*current))
        {
            const Transform* transform = current->GetTransform();
            const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
            current = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
        }
    }

    const dynamic_array<Orvix::Component*>& Found() const { return m_Found; }

private:
    // Held by reference: the matcher has to outlive the collector, as the local in
    // GetComponentsImpl does.
    const ComponentMatcher& m_Matcher;
    bool m_IncludeInactive;
    bool m_FirstOnly;
    dynamic_array<Orvix::Component*> m_Found{kMemTempAlloc};
};

// Writes the wrappers into the list's item array from index 0 (a new array
// of exactly the count when it is shorter), nulls the rest, sets the count
// and moves the version on.
void FillResultList(ScriptingObjectPtr list, const dynamic_array<Orvix::Component*>& found)
{
    ScriptingListFields fields;
    if (!ScriptingListGetFields(list, fields))
        RaiseArgumentException("The result list has to be a List<T>.");
    ScriptingArrayPtr& items = *fields.items;
    const auto count = static_cast<std::int32_t>(found.size());
    // items refers to the list's own field, so a new array is stored in the list at once. With 3
    // matches, an array of 8 is kept, gets wrappers at 0 to 2 and nulls at 3 to 7, and the size
    // becomes 3; an array of 2 is replaced by one of 3.
    if (items == nullptr || ScriptingArrayGetLength(items) < count)
        items = ScriptingArrayNew(fields.elementClass, count);
    const std::int32_t length = ScriptingArrayGetLength(items);
    // Nulls past the count drop references that would keep objects from earlier fills alive.
    for (std::int32_t i = 0; i < length; ++i)
        ScriptingArraySetElementObject(
            items, i,
            i < count ? GetOrCreateManagedWrapper(found[static_cast<std::size_t>(i)]) : nullptr);
    *fields.size = count;
    // Enumerators of a List<T> compare this version, so a script loop running over the list
    // notices the refill.
    ++*fields.version;
}

ScriptingObjectPtr FirstScriptComponentOfClass(const Orvix::GameObject& gameObject,
                                               ScriptingClassPtr klass)
{
    ComponentMatcher matcher;
    matcher.scriptClass = klass;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (matcher.Matches(gameObject, i))
            return GetOrCreateManagedWrapper(gameObject.GetComponentPtrAtIndex(i));
    }
    return nullptr;
}
} // namespace

ScriptingObjectPtr GetComponentsImpl(const ComponentQuery& query)
{
    ScriptingClassPtr klass = ScriptingClassFromSystemType(query.type);
    // Checked ahead of the GameObject, so a null type raises even when there is no GameObject to
    // search.
    if (klass == nullptr)
        RaiseArgumentException("Type cannot be null.");
    if (query.gameObject == nullptr)
        return nullptr;
    const ComponentMatcher matcher = MatcherForClass(klass);
    ComponentCollector collector(matcher, query.includeInactive, query.firstOnly);
    // searchParents counts only together with recursive; without it just this GameObject is
    // visited.
    if (!query.recursive)
        collector.Visit(*query.gameObject);
    else if (query.searchParents)
        collector.VisitParents(*query.gameObject);
    else
        collector.VisitSubtree(*query.gameObject);

    const dynamic_array<Orvix::Component*>& found = collector.Found();
    // Decided before the result list is looked at, so a first-only query leaves a given list
    // untouched.
    if (query.firstOnly)
        return found.empty() ? nullptr : GetOrCreateManagedWrapper(found[0]);
    if (query.resultList != nullptr)
    {
        FillResultList(query.resultList, found);
        return nullptr;
    }
    ScriptingClassPtr elementClass = klass;
    if (!query.useSearchTypeAsArrayReturnType)
    {
        const ScriptingManager* manager = GetScriptingManagerPtr();
        elementClass = manager != nullptr ? manager->GetCommonClasses().m_Component : nullptr;
    }
    if (elementClass == nullptr)
        return nullptr;
    const auto count = static_cast<std::int32_t>(found.size());
    ScriptingArrayPtr array = ScriptingArrayNew(elementClass, count);
    for (std::int32_t i = 0; i < count; ++i)
        ScriptingArraySetElementObject(
            array, i, GetOrCreateManagedWrapper(found[static_cast<std::size_t>(i)]));
    return reinterpret_cast<ScriptingObjectPtr>(array);
}

ScriptingObjectPtr GetComponentFastPathImpl(Orvix::GameObject& gameObject, ScriptingObjectPtr type)
{
    ScriptingClassPtr klass = ScriptingClassFromSystemType(type);
    const ScriptingManager* manager = GetScriptingManagerPtr();
    // A null type also gets -1 and so reaches GetComponentsImpl, which raises the exception for
    // it.
    const int classID =
        klass != nullptr && manager != nullptr ? manager->GetClassIDForScriptingClass(klass) : -1;
    if (classID >= 0)
        return GetOrCreateManagedWrapper(gameObject.QueryComponentDerivedFrom(classID));
    ComponentQuery query;
    query.gameObject = &gameObject;
    query.type = type;
    query.firstOnly = true;
    query.includeInactive = true;
    return GetComponentsImpl(query);
}

ScriptingObjectPtr GetComponentByNameImpl(Orvix::GameObject& gameObject, const char* name)
{
    if (name == nullptr)
        return nullptr;
    const int classID = ClassNameToID(name);
    // A Component class name settles the answer here, even when the GameObject has no such
    // component; names of other engine classes go on to the script lookup.
    if (classID >= 0 && IsDerivedFromClassID(classID, kComponentClassID))
        return GetOrCreateManagedWrapper(gameObject.QueryComponentDerivedFrom(classID));

    MonoScript* script = FindMonoScriptByClassName(name);
    ScriptingClassPtr klass = script != nullptr ? script->GetClass() : nullptr;
    if (klass == nullptr && name[0] != '\0')
    {
        // The last script component here whose full class name is the name.
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            if (gameObject.GetComponentClassIDAtIndex(i) != MonoBehaviour::kClassID)
                continue;
            const auto* behaviour =
                dynamic_cast<const MonoBehaviour*>(gameObject.GetComponentPtrAtIndex(i));
            if (behaviour != nullptr && behaviour->GetScriptFullClassName() == name)
                klass = behaviour->GetClass();
        }
    }
    // The name only picked the class: the component answered may sit before the one whose name
    // matched, if it has the same class or a derived one.
    return klass != nullptr ? FirstScriptComponentOfClass(gameObject, klass) : nullptr;
}
