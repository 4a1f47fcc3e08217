// ScriptingManager: the native side's directory of the managed world, base of
// MonoManager (global manager slot 5). It keeps the set of script assets, the
// map of script method caches, the common class table, and the tables
// between engine class IDs and the managed classes that stand for them in the
// scripting API. The tables are rebuilt when the MonoManager is loaded and
// only read afterwards. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/Managers/GameManager.h"
#include "Runtime/Mono/CommonClassTable.h"

#include <cstdint>
#include <map>

class MonoScript;
struct ScriptCache;

// The shared script method caches by their name hash. The map holds one
// reference of each record in it (MonoScriptCache.h).
typedef std::map<std::uint32_t, ScriptCache*> ScriptCacheMap;

// Instance IDs of MonoScript objects, ascending and without duplicates.
class ScriptAssetSet
{
public:
    explicit ScriptAssetSet(MemoryLabel label) : m_IDs(label) {}

    // False when the ID is there already.
    bool Insert(InstanceID instanceID);
    bool Erase(InstanceID instanceID);
    bool Contains(InstanceID instanceID) const;
    void Clear() { m_IDs.clear(); }
    std::size_t Size() const { return m_IDs.size(); }
    const InstanceID* begin() const { return m_IDs.begin(); }
    const InstanceID* end() const { return m_IDs.end(); }

private:
    dynamic_array<InstanceID> m_IDs;
};

class ScriptingManager : public GlobalGameManager
{
public:
    ScriptingManager(MemoryLabel label, ObjectCreationMode mode);
    // Drops the cache map's references; records still in use live on with
    // their users.
    ~ScriptingManager() override;

    // Fills the common class table by name (required rows that are missing
    // are reported); called when the MonoManager is loaded, before
    // RebuildClassIDTable.
    void LoadCommonClassTable();
    // Maps every registered class ID to the managed class named like its
    // engine class, or like its nearest base class that has one, and rebuilds
    // the map back from managed class to class ID.
    virtual void RebuildClassIDTable();

    const CommonClassTable& GetCommonClasses() const { return m_CommonClasses; }

    // The managed class of a registered class ID (no range check beyond a
    // report), or null.
    ScriptingClassPtr GetScriptingClassForClassID(int classID) const;
    // -1 when the class stands for no engine class.
    int GetClassIDForScriptingClass(ScriptingClassPtr klass) const;
    // The engine class ID of a managed class by its name and its bases'
    // names: a script class maps to MonoBehaviour (114), an API class such as
    // Transform to its own ID; -1 outside OrvixEngine.Object's hierarchy.
    int ClassIDForScriptingClassByName(ScriptingClassPtr klass) const;

    ScriptAssetSet& GetScriptAssets() { return m_Scripts; }
    const ScriptAssetSet& GetScriptAssets() const { return m_Scripts; }
    ScriptCacheMap& GetScriptCacheMap() { return m_ScriptCaches; }

    // The class that the named assembly defines under namespace and name, or
    // null; MonoManager answers from its images (never loading one).
    virtual ScriptingClassPtr FindClassInAssembly(const char* assembly, const char* namespaceName,
                                                  const char* className) const = 0;

protected:
    ScriptAssetSet m_Scripts;
    CommonClassTable m_CommonClasses;
    ScriptCacheMap m_ScriptCaches;

private:
    // The lookups behind the rows: a required row that is missing is
    // reported ("Unable to find type ...", "Unable to find method ...").
    ScriptingClassPtr FindRequiredClass(const char* assembly, const char* namespaceName,
                                        const char* className, bool required) const;
    ScriptingMethodHandle FindRequiredMethod(const char* assembly, const char* namespaceName,
                                             const char* className, const char* methodName,
                                             bool required) const;
    // The managed class named like the engine class, in the engine namespaces
    // of the engine assembly, derived from OrvixEngine.Object; or null.
    ScriptingClassPtr EngineClassForClassID(int classID) const;

    struct ClassToID
    {
        ScriptingClassPtr klass;
        int classID;
    };
    dynamic_array<ScriptingClassPtr> m_ClassIDToClass;
    // Sorted by class, one pair per class.
    dynamic_array<ClassToID> m_ClassToID;
};

// The scripting manager in global manager slot 5, or null.
ScriptingManager* GetScriptingManagerPtr();

// The script assets of the scripting manager's set, walked in ID order; IDs
// whose object no longer exists leave the set on the way. The first whose
// class name (respectively managed class) matches; null when none.
MonoScript* FindMonoScriptByClassName(const char* className);
MonoScript* FindMonoScriptByClass(ScriptingClassPtr klass);
// Enters the script asset into the set (once).
void RegisterMonoScript(MonoScript* script);

// The class itself or its first base that is not generic, the walk ending at
// the stop class (null when it got there first).
ScriptingClassPtr FirstNonGenericClass(ScriptingClassPtr klass, ScriptingClassPtr stopClass);

// The System.Type[] of the components the class declares it requires
// (AttributeHelperEngine.GetRequiredComponents of the common class table);
// null when that method is missing or throws (the exception is logged).
ScriptingArrayPtr GetRequiredComponentsForClass(ScriptingClassPtr klass);
