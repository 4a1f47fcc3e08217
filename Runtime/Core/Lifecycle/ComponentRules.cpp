/*
 * Answers questions about which components may share a GameObject from tables indexed by class ID.
 * Start-up creates the tables empty, the first query fills them, and shut-down frees them. Queries
 * outside that lifetime or with an invalid class ID get an empty list or false instead of an
 * out-of-range access. The checks on a GameObject combine these lookups with a search of its
 * present components.
 */
#include "Runtime/Core/Lifecycle/ComponentRules.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"

#include <algorithm>
#include <initializer_list>
#include <memory>

namespace
{
struct ComponentRuleTables
{
    dynamic_array<int> requirements[kClassIDCount];
    dynamic_array<int> conflicts[kClassIDCount];
    bool severalAllowed[kClassIDCount] = {};
    bool filled = false;
};

std::unique_ptr<ComponentRuleTables> s_Tables;
// Shared result for queries that have no table entry, so the functions returning a reference have
// something lasting to refer to.
const dynamic_array<int> s_NoClasses{};

bool IsValidClassID(int classID)
{
    return classID >= 0 && classID < kClassIDCount;
}

// The class itself (registered or not) and every registered class derived
// from it.
dynamic_array<int> ClassAndDerived(int classID)
{
    dynamic_array<int> classes(kMemTempAlloc);
    ListDerivedClasses(classID, classes, false);
    if (std::find(classes.begin(), classes.end(), classID) == classes.end())
        classes.push_back(classID);
    return classes;
}

// Keeps the set ascending and free of duplicates, which binary searches over the lists rely on.
// Inserting 33 into {23, 102} finds index 1, appends 33 to make room, moves 102 up and writes 33
// at index 1.
void InsertSorted(dynamic_array<int>& set, int classID)
{
    int* position = std::lower_bound(set.begin(), set.end(), classID);
    if (position != set.end() && *position == classID)
        return;
    // The index is taken before push_back, which may reallocate the array and invalidate the
    // pointer.
    const std::size_t index = static_cast<std::size_t>(position - set.begin());
    set.push_back(classID);
    for (std::size_t i = set.size() - 1; i > index; --i)
        set[i] = set[i - 1];
    set[index] = classID;
}

// The classes on the left are expanded to their derived classes, while those on the right are
// stored as given. FindConflictingComponent makes up for this by querying for derived components.
void EnterRule(dynamic_array<int>* table, std::initializer_list<int> classes,
               std::initializer_list<int> others)
{
    for (int classID : classes)
    {
        for (int derived : ClassAndDerived(classID))
        {
            if (!IsValidClassID(derived))
                continue;
            for (int other : others)
                InsertSorted(table[derived], other);
        }
    }
}

// The rules in the order they are entered; classes given by number are not
// registered in this player but keep their rules for a build that has them.
void FillTables(ComponentRuleTables& tables)
{
    dynamic_array<int>* required = tables.requirements;
    EnterRule(required,
              {25, 33, 12, 15, 76, 198, 199, 20, 108, 212, 54, 50, 53, 230, 133, 82, 81, 167,
               102, 56, 122, 183},
              {4});
    EnterRule(required, {102}, {23});
    // Rules for one class add up: 230 already has 4 from the first rule and gains 50 here.
    EnterRule(required, {230, 247}, {50});
    EnterRule(required, {164, 165, 166, 168, 169, 170}, {180});
    EnterRule(required, {57, 75}, {54});
    EnterRule(required, {124, 92}, {20});
    EnterRule(required, {223}, {224});
    EnterRule(required, {183}, {137});

    dynamic_array<int>* conflicts = tables.conflicts;
    EnterRule(conflicts, {33}, {102, 212});
    EnterRule(conflicts, {102}, {33});
    EnterRule(conflicts, {23}, {212});
    EnterRule(conflicts, {212}, {33, 23});
    // A query reads the entry of the class it was asked about and no other, so a mutual exclusion
    // takes two rules, such as this one and the next.
    EnterRule(conflicts, {54, 56, 57, 75}, {50, 53, 230});
    EnterRule(conflicts, {50, 53, 230}, {54, 56, 57, 75});
    EnterRule(conflicts, {246}, {54, 56, 57});
    // With 248 in its own list, an existing component of that class conflicts with a second one.
    EnterRule(conflicts, {248}, {54, 56, 248});

    // The index is not checked here, so each number must be below kClassIDCount.
    for (int classID : {114, 82, 65, 135, 136, 61, 145, 45, 58, 59, 60, 64, 68, 138, 144, 148,
                        153, 191, 231, 232, 233, 234, 235, 247})
        tables.severalAllowed[classID] = true;
    tables.filled = true;
}

ComponentRuleTables* GetTables()
{
    ORVIX_PRECONDITION(s_Tables != nullptr, nullptr,
                       "Component rule tables used before start-up or after shut-down");
    // Derived classes are taken from the registry at this moment; a class registered later
    // inherits no rules.
    if (!s_Tables->filled)
        FillTables(*s_Tables);
    return s_Tables.get();
}

void CreateRuleTables(void*)
{
    if (s_Tables == nullptr)
        s_Tables = std::make_unique<ComponentRuleTables>();
}

void DestroyRuleTables(void*)
{
    s_Tables.reset();
}

const StartupShutdownRegistrar s_RuleTablesRegistrar(&CreateRuleTables, &DestroyRuleTables);
} // namespace

const dynamic_array<int>& GetRequiredComponentClasses(int classID)
{
    const ComponentRuleTables* tables = GetTables();
    if (tables == nullptr || !IsValidClassID(classID))
        return s_NoClasses;
    return tables->requirements[classID];
}

const dynamic_array<int>& GetConflictingComponentClasses(int classID)
{
    const ComponentRuleTables* tables = GetTables();
    if (tables == nullptr || !IsValidClassID(classID))
        return s_NoClasses;
    return tables->conflicts[classID];
}

bool IsSeveralComponentsAllowed(int classID)
{
    const ComponentRuleTables* tables = GetTables();
    return tables != nullptr && IsValidClassID(classID) && tables->severalAllowed[classID];
}

Orvix::Component* FindConflictingComponent(const Orvix::GameObject& gameObject, int classID)
{
    for (int conflicting : GetConflictingComponentClasses(classID))
    {
        // The lists are ascending, so the lowest conflicting class ID with a match decides which
        // component is returned.
        if (Orvix::Component* found = gameObject.QueryComponentDerivedFrom(conflicting))
            return found;
    }
    return nullptr;
}

bool CanAddAnotherComponent(const Orvix::GameObject& gameObject, int classID)
{
    // Presence is tested by derivation but permission by exact class, so a component of a derived
    // class also blocks a class that lacks its own permission.
    return gameObject.QueryComponentDerivedFrom(classID) == nullptr ||
           IsSeveralComponentsAllowed(classID);
}
