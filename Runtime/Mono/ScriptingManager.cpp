/*
 * Connects native class IDs, managed classes and script assets. LoadCommonClassTable has to run
 * before RebuildClassIDTable, which takes the engine image and the base object class from that
 * table; without them the lookups hold no classes. The rebuild fills an array indexed by class ID
 * and a list sorted by managed class, which the two getters then read. Script assets are kept as a
 * sorted array of instance IDs: RegisterMonoScript adds to it, and the Find functions search it
 * and drop IDs whose object is gone.
 */
#include "Runtime/Mono/ScriptingManager.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Objects/Classes/ClassIDs.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr const char kEngineAssembly[] = "OrvixEngine.dll";
constexpr const char kCoreAssembly[] = "mscorlib.dll";
constexpr const char kNetworkingAssembly[] = "OrvixEngine.Networking.dll";
constexpr const char kGameCenterNamespace[] = "OrvixEngine.SocialPlatforms.GameCenter";
constexpr const char kDirectorNamespace[] = "OrvixEngine.Experimental.Director";

// Namespaces of the engine assembly whose classes stand for engine classes.
constexpr const char* kEngineClassNamespaces[] = {"OrvixEngine", "OrvixEngine.Audio",
                                                  "OrvixEngine.Experimental.Director"};

} // namespace

// Script asset set ------------------------------------------------------------------

bool ScriptAssetSet::Insert(InstanceID instanceID)
{
    // The search yields the first ID that is not less than the new one: either the duplicate,
    // which is refused, or the place where the new ID belongs.
    InstanceID* position = std::lower_bound(m_IDs.begin(), m_IDs.end(), instanceID);
    if (position != m_IDs.end() && *position == instanceID)
        return false;
    // Kept as an index because push_back may move the storage and leave position dangling.
    const std::size_t index = static_cast<std::size_t>(position - m_IDs.begin());
    m_IDs.push_back(instanceID);
    // Moves the appended ID into its place. Inserting 4 into 2, 5, 9 gives index 1; the array
    // becomes 2, 5, 9, 4 and after the rotation 2, 4, 5, 9.
    std::rotate(m_IDs.begin() + index, m_IDs.end() - 1, m_IDs.end());
    return true;
}

bool ScriptAssetSet::Erase(InstanceID instanceID)
{
    InstanceID* position = std::lower_bound(m_IDs.begin(), m_IDs.end(), instanceID);
    if (position == m_IDs.end() || *position != instanceID)
        return false;
    // The later IDs close the gap in order, which keeps the array fit for binary search.
    m_IDs.erase(position);
    return true;
}

bool ScriptAssetSet::Contains(InstanceID instanceID) const
{
    return std::binary_search(m_IDs.begin(), m_IDs.end(), instanceID);
}

// Scripting manager ------------------------------------------------------------------

ScriptingManager::ScriptingManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Scripts(kMemScriptManager), m_ClassIDToClass(label),
      m_ClassToID(label)
{
}

ScriptingManager::~ScriptingManager()
{
    ReleaseScriptCacheMapReferences(m_ScriptCaches);
}

void ScriptingManager::LoadCommonClassTable()
{
    CommonClassTable& table = m_CommonClasses;
    // Starting from an empty table keeps a repeated load from leaving classes of the previous one
    // behind.
    table = CommonClassTable();

#define ORVIX_LOAD_COMMON_CLASS(Member, Assembly, Namespace, Class, Required)                      \
    table.m_##Member = FindRequiredClass(Assembly, Namespace, Class, Required);
    // These rows must come before the two members derived below, which read m_EngineObject and
    // m_SystemSingle.
    ORVIX_COMMON_CLASS_ROWS(ORVIX_LOAD_COMMON_CLASS)
#undef ORVIX_LOAD_COMMON_CLASS

    table.m_EngineImage =
        table.m_EngineObject != nullptr ? ScriptingClassGetImage(table.m_EngineObject) : nullptr;
    table.m_FloatArray = table.m_SystemSingle != nullptr
                             ? ScriptingClassGetArrayClass(table.m_SystemSingle, 1)
                             : nullptr;

#define ORVIX_LOAD_COMMON_METHOD(Member, Assembly, Namespace, Class, Method, Required)             \
    table.m_##Member = FindRequiredMethod(Assembly, Namespace, Class, Method, Required);
    // The method rows look up their classes by name again, so they do not depend on the class
    // rows.
    ORVIX_COMMON_METHOD_ROWS(ORVIX_LOAD_COMMON_METHOD)
#undef ORVIX_LOAD_COMMON_METHOD
}

ScriptingClassPtr ScriptingManager::FindRequiredClass(const char* assembly,
                                                      const char* namespaceName,
                                                      const char* className, bool required) const
{
    ScriptingClassPtr klass = FindClassInAssembly(assembly, namespaceName, className);
    // A required class that is missing is only logged. Null is returned just as for an optional
    // one, so users of the table have to test its members.
    if (klass == nullptr && required)
    {
        const std::string text =
            FormatString("Unable to find type [%s]%s.%s", assembly, namespaceName, className);
        ReportLogMessage(text.c_str(), 0, "", __LINE__, kLogModeError, 0);
    }
    return klass;
}

ScriptingMethodHandle ScriptingManager::FindRequiredMethod(const char* assembly,
                                                           const char* namespaceName,
                                                           const char* className,
                                                           const char* methodName,
                                                           bool required) const
{
    ScriptingMethodHandle method;
    // A missing class leaves the handle null, so the one report below covers both a missing class
    // and a missing method.
    if (ScriptingClassPtr klass = FindClassInAssembly(assembly, namespaceName, className))
        method = ScriptingClassFindMethod(klass, methodName, -1);
    if (method.IsNull() && required)
    {
        const std::string text = FormatString("Unable to find method %s in [%s]%s.%s", methodName,
                                              assembly, namespaceName, className);
        ReportLogMessage(text.c_str(), 0, "", __LINE__, kLogModeError, 0);
    }
    return method;
}

ScriptingClassPtr ScriptingManager::EngineClassForClassID(int classID) const
{
    const CommonClassTable& table = m_CommonClasses;
    if (table.m_EngineImage == nullptr || table.m_EngineObject == nullptr)
        return nullptr;
    const char* name = ClassIDToString(classID);
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    for (const char* namespaceName : kEngineClassNamespaces)
    {
        ScriptingClassPtr klass = ScriptingClassFromName(table.m_EngineImage, namespaceName, name);
        // A namesake that does not derive from the engine's base object is passed over and the
        // next namespace is tried; the first hit wins.
        if (klass != nullptr && ScriptingClassIsSubclassOf(klass, table.m_EngineObject))
            return klass;
    }
    return nullptr;
}

void ScriptingManager::RebuildClassIDTable()
{
    dynamic_array<int> classIDs(kMemTempAlloc);
    ListDerivedClasses(0, classIDs, false);
    int largest = 0;
    for (int classID : classIDs)
        largest = std::max(largest, classID);
    m_ClassIDToClass.clear();
    // Indexed directly by class ID, hence one slot more than the largest: a largest ID of 320
    // needs 321 slots. IDs that are not in use keep null.
    m_ClassIDToClass.resize(static_cast<std::size_t>(largest) + 1, nullptr);
    m_ClassToID.clear();

    for (int classID : classIDs)
    {
        // The class found under the ID's own name is kept apart from an inherited one. Only the
        // former enters the reverse list; otherwise a base class would be listed under the IDs of
        // its derived classes too.
        ScriptingClassPtr own = EngineClassForClassID(classID);
        ScriptingClassPtr klass = own;
        // Walk the bases until one has a managed class; Object (0) is the last.
        for (int base = classID; klass == nullptr && base != 0;)
        {
            // If ID 30 has no managed class but its base 20 has one, the first pass moves to 20
            // and stops there. When the walk reaches 0, that ID is still tried before the loop
            // ends.
            base = BaseClassIDOf(base);
            klass = EngineClassForClassID(base);
        }
        m_ClassIDToClass[static_cast<std::size_t>(classID)] = klass;
        if (own != nullptr)
            m_ClassToID.push_back({own, classID});
    }
    // The order has to be the one GetClassIDForScriptingClass searches with; std::less gives a
    // total order even for unrelated pointers. Being stable, the sort keeps equal classes in the
    // order their IDs were listed, so the first listed ID survives the removal of duplicates.
    std::stable_sort(m_ClassToID.begin(), m_ClassToID.end(),
                     [](const ClassToID& a, const ClassToID& b)
                     { return std::less<ScriptingClassPtr>()(a.klass, b.klass); });
    ClassToID* last =
        std::unique(m_ClassToID.begin(), m_ClassToID.end(),
                    [](const ClassToID& a, const ClassToID& b) { return a.klass == b.klass; });
    // std::unique only moves the kept entries to the front, so the leftover tail is cut off here.
    m_ClassToID.resize(static_cast<std::size_t>(last - m_ClassToID.begin()));
}

ScriptingClassPtr ScriptingManager::GetScriptingClassForClassID(int classID) const
{
    // Out-of-range IDs give null, the same answer as an unused ID inside the table. Before the
    // first rebuild the table is empty and that holds for each ID.
    if (classID < 0 || static_cast<std::size_t>(classID) >= m_ClassIDToClass.size())
        return nullptr;
    return m_ClassIDToClass[static_cast<std::size_t>(classID)];
}

int ScriptingManager::GetClassIDForScriptingClass(ScriptingClassPtr klass) const
{
    const ClassToID* found =
        std::lower_bound(m_ClassToID.begin(), m_ClassToID.end(), klass,
                         [](const ClassToID& entry, ScriptingClassPtr wanted)
                         { return std::less<ScriptingClassPtr>()(entry.klass, wanted); });
    // The search stops at the first entry not less than the class, which may be a different one,
    // hence the comparison. A script class that merely derives from a listed class gives -1.
    return found != m_ClassToID.end() && found->klass == klass ? found->classID : -1;
}

// Unlike the table lookup, this climbs from the class through its parents and takes the first name
// that is an engine class of the right kind. The climb ends where a class no longer derives from
// the engine's base object, so an unloaded table gives -1 at once.
int ScriptingManager::ClassIDForScriptingClassByName(ScriptingClassPtr klass) const
{
    const CommonClassTable& table = m_CommonClasses;
    auto derivesFrom = [](ScriptingClassPtr c, ScriptingClassPtr base)
    { return base != nullptr && ScriptingClassIsSubclassOf(c, base); };
    for (ScriptingClassPtr c = klass; c != nullptr && derivesFrom(c, table.m_EngineObject);
         c = ScriptingClassGetParent(c))
    {
        const char* name = ScriptingClassGetName(c);
        // The engine's own ScriptableObject is looked up under the name MonoBehaviour. The
        // namespace test leaves a script class of the same name elsewhere alone.
        if (std::strcmp(name, "ScriptableObject") == 0 &&
            std::strcmp(ScriptingClassGetNamespace(c), "OrvixEngine") == 0)
            name = "MonoBehaviour";
        const int classID = ClassNameToID(name);
        if (classID < 0)
            continue;
        // A script class named like an engine class (a MonoBehaviour called
        // Camera) must not take that class's ID.
        const bool isScript =
            derivesFrom(c, table.m_MonoBehaviour) || derivesFrom(c, table.m_ScriptableObject);
        // Both sides must agree on being a script. For a MonoBehaviour called Camera the left side
        // is true and the right side false for the engine's Camera ID, so the loop goes on to the
        // parent.
        if (isScript == IsDerivedFromClassID(classID, kScriptComponentClassID))
            return classID;
    }
    return -1;
}

ScriptingArrayPtr GetRequiredComponentsForClass(ScriptingClassPtr klass)
{
    const ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr || klass == nullptr)
        return nullptr;
    const ScriptingMethodHandle method = manager->GetCommonClasses().m_GetRequiredComponents;
    if (method.IsNull())
        return nullptr;
    // Called as a static method and without an instance ID, so an exception is logged against no
    // object and the invocation's result is null.
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddObject(ScriptingClassToSystemType(klass));
    return ScriptingObjectToArray(invocation.Invoke());
}

// Script assets ---------------------------------------------------------------------

namespace
{
// The first script asset of the set that matches; IDs whose object is gone
// leave the set.
template <class Matches> MonoScript* FindMonoScriptInSet(Matches matches)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr)
        return nullptr;
    ScriptAssetSet& scripts = manager->GetScriptAssets();
    // Stale IDs are collected first and erased after the loop, since erasing inside it would shift
    // the array being iterated.
    dynamic_array<InstanceID> gone(kMemTempAlloc);
    MonoScript* found = nullptr;
    for (InstanceID instanceID : scripts)
    {
        // The cast gives null for an object that is gone as well as for one that is not a
        // MonoScript; both kinds of ID are dropped.
        auto* script = dynamic_cast<MonoScript*>(DereferencePPtr(instanceID));
        if (script == nullptr)
        {
            gone.push_back(instanceID);
            continue;
        }
        if (matches(*script))
        {
            found = script;
            // The search ends at the first match, so stale IDs behind it stay until a later search
            // reaches them.
            break;
        }
    }
    for (InstanceID instanceID : gone)
        scripts.Erase(instanceID);
    return found;
}
} // namespace

MonoScript* FindMonoScriptByClassName(const char* className)
{
    if (className == nullptr)
        return nullptr;
    // Only the class name is compared, not the namespace. Of several scripts with the same name,
    // the one with the lowest instance ID is returned, because the set is sorted.
    return FindMonoScriptInSet([className](MonoScript& script)
                               { return script.GetScriptClassName() == className; });
}

MonoScript* FindMonoScriptByClass(ScriptingClassPtr klass)
{
    // Without this test a null class would match a script whose own class is null.
    if (klass == nullptr)
        return nullptr;
    return FindMonoScriptInSet([klass](MonoScript& script) { return script.GetClass() == klass; });
}

void RegisterMonoScript(MonoScript* script)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    // The set refuses duplicates, so registering a script again changes nothing.
    if (manager != nullptr && script != nullptr)
        manager->GetScriptAssets().Insert(script->GetInstanceID());
}

ScriptingClassPtr FirstNonGenericClass(ScriptingClassPtr klass, ScriptingClassPtr stopClass)
{
    // The stop class is excluded, so passing it as klass gives null. With MonoBehaviour as the
    // stop, a generic class directly below it also gives null, while a plain class derived from
    // that generic one is returned itself. A null stop class lets the walk run to the root.
    for (ScriptingClassPtr c = klass; c != nullptr && c != stopClass; c = ScriptingClassGetParent(c))
    {
        if (!ScriptingClassIsGeneric(c))
            return c;
    }
    return nullptr;
}
