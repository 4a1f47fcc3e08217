// MonoScript (class 115): the script asset. It names a script class by
// assembly, namespace and class name, carries its execution order, and holds
// the class's script method cache (one reference), which script components
// reach through their script. Stored data can name any class: the class is
// looked up only among the assemblies the scripting manager lists, and an
// unknown one gives a cache of kind -7. Main thread.
#pragma once

#include "Runtime/Base/Strings/Hash128.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/TextAsset/TextAsset.h"

#include <cstdint>
#include <string>

struct ScriptCache;

class MonoScript : public TextAsset
{
public:
    static constexpr int kClassID = 115;

    MonoScript(MemoryLabel label, ObjectCreationMode mode) : TextAsset(label, mode) {}
    ~MonoScript() override;

    int GetClassID() const override { return kClassID; }
    // Releases the cache.
    void PrepareForDelete() override;
    // Rebuilds the class's cache. Loaded from a file (mode bit 0x2) on a
    // thread other than the main one, the rebuild is queued for the main
    // thread's next integration step (RebuildQueuedScriptClasses).
    void OnAfterLoad(int mode) override;
    // Script assets are leaves for the unload collector.
    bool IsReachabilityLeaf() const override { return true; }

    // Version 4: the name, "m_ExecutionOrder", "m_PropertiesHash",
    // "m_ClassName", "m_Namespace", "m_AssemblyName" and "m_IsEditorScript";
    // the text asset's own fields are not stored. Version 1 and older data is
    // read through "m_AssemblyIdentifier".
    ORVIX_DECLARE_OBJECT_TRANSFER

    // Fills the names from the class (its image name gives the assembly),
    // clears the text, editor flag and hash, and enters the asset into the
    // scripting manager's set.
    void Init(ScriptingClassPtr klass);
    // Releases the current cache, then builds the cache of the class the
    // names give (kind -7 when there is none) and keeps a reference.
    void RebuildClass();

    // Null without a cache or when the class was not found.
    ScriptingClassPtr GetClass() const;
    // The class the stored names give, looked up now (a script read but not
    // yet awakened has no cache); null when there is none.
    ScriptingClassPtr FindClassByNames() const;
    // The cache's kind; -1 without a cache.
    int GetScriptKind() const;
    const ScriptCache* GetScriptCache() const { return m_ScriptCache; }
    const std::string& GetScriptClassName() const override { return m_ClassName; }
    // "Namespace.Class", or the class name alone without a namespace.
    std::string GetScriptFullClassName() const;

    const std::string& GetNamespace() const { return m_Namespace; }
    const std::string& GetAssemblyName() const { return m_AssemblyName; }
    void SetNames(const std::string& className, const std::string& namespaceName,
                  const std::string& assemblyName);
    std::int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(std::int32_t order) { m_ExecutionOrder = order; }
    const Hash128& GetPropertiesHash() const { return m_PropertiesHash; }
    void SetPropertiesHash(const Hash128& hash) { m_PropertiesHash = hash; }
    bool IsEditorScript() const { return m_IsEditorScript; }

private:
    void ReleaseScriptCache();

    std::int32_t m_ExecutionOrder = 0;
    Hash128 m_PropertiesHash;
    ScriptCache* m_ScriptCache = nullptr;
    std::string m_ClassName;
    std::string m_Namespace;
    std::string m_AssemblyName;
    bool m_IsEditorScript = false;
};

// A new script asset for a class that has none (a script component added by
// type from code), with a run-time instance ID and its cache built.
// Main thread: rebuilds the classes of the script assets that loading
// threads read since the last call (the loading pipeline's integration step
// and its frame update run it).
void RebuildQueuedScriptClasses();

MonoScript* CreateMonoScript(ScriptingClassPtr klass);
