#include "Runtime/Mono/MonoScript.h"

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Base/Sync/ThreadId.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingManager.h"

#include <type_traits>

namespace
{
// The stored fields are hidden from the inspector; carried for tools.
constexpr TransferMetaFlags kMonoScriptFieldFlags = 0x10;
// OnAfterLoad: the caller rebuilds the class itself.
constexpr int kAfterLoadSkipRebuild = 0x2;

// Old data named the assembly by an identifier: the engine's and the
// editor's had special names, a game assembly was named without its file
// name.
void UpgradeAssemblyIdentifier(const std::string& identifier, std::string& assemblyName,
                               std::string& namespaceName)
{
    if (identifier == "Orvix Engine Special")
    {
        assemblyName = "OrvixEngine.dll";
        namespaceName = "OrvixEngine";
    }
    else if (identifier == "Orvix Editor Special")
    {
        assemblyName = "OrvixEditor.dll";
        namespaceName = "OrvixEditor";
    }
    else
    {
        assemblyName = "Assembly - " + identifier + ".dll";
    }
}

Object* CreateMonoScriptObject(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<MonoScript>(label, mode);
}

void RegisterMonoScriptClass()
{
    EnsureClassRegistered(TextAsset::kClassID);
    RegisterClassInfo(MonoScript::kClassID, TextAsset::kClassID, "MonoScript", sizeof(MonoScript),
                      &CreateMonoScriptObject, false);
}

// Script assets loaded on other threads, waiting for their rebuild.
struct QueuedRebuilds
{
    Mutex mutex;
    dynamic_array<InstanceID> instanceIDs{kMemScriptManager};
};

QueuedRebuilds& GetQueuedRebuilds()
{
    static QueuedRebuilds s_Queued;
    return s_Queued;
}

const EngineClassRegistration s_MonoScript(MonoScript::kClassID, &RegisterMonoScriptClass,
                                           nullptr, nullptr, nullptr);
} // namespace

MonoScript::~MonoScript()
{
    ReleaseScriptCache();
}

void MonoScript::PrepareForDelete()
{
    TextAsset::PrepareForDelete();
    ReleaseScriptCache();
}

void MonoScript::OnAfterLoad(int mode)
{
    TextAsset::OnAfterLoad(mode);
    // A file load would rebuild on the loading thread; the class lookup and
    // the script errors of the build belong to the main thread. Before a
    // main thread is recorded (tools, start-up) the caller's thread is it.
    if ((mode & kAfterLoadSkipRebuild) != 0 && GetMainThreadID() != 0 &&
        !CurrentThreadIsMainThread())
    {
        QueuedRebuilds& queued = GetQueuedRebuilds();
        AutoLock lock(queued.mutex);
        queued.instanceIDs.push_back(GetInstanceID());
        return;
    }
    RebuildClass();
}

void RebuildQueuedScriptClasses()
{
    dynamic_array<InstanceID> taken(kMemTempAlloc);
    {
        QueuedRebuilds& queued = GetQueuedRebuilds();
        AutoLock lock(queued.mutex);
        if (queued.instanceIDs.empty())
            return;
        taken.assign(queued.instanceIDs.begin(), queued.instanceIDs.end());
        queued.instanceIDs.clear();
    }
    for (InstanceID instanceID : taken)
    {
        // A script destroyed since it was queued is skipped.
        Object* object = FindObjectInInstanceIDMap(instanceID);
        if (object != nullptr && object->GetClassID() == MonoScript::kClassID)
            static_cast<MonoScript*>(object)->RebuildClass();
    }
}

// The text asset's fields are not part of a script asset's stored form: the
// name comes from NamedObject, then the script's own fields.
template <class TransferFunction> void MonoScript::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(4);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", kMonoScriptFieldFlags);
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", kMonoScriptFieldFlags);
    transfer.Transfer(m_ClassName, "m_ClassName", kMonoScriptFieldFlags);
    transfer.Transfer(m_Namespace, "m_Namespace", kMonoScriptFieldFlags);
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", kMonoScriptFieldFlags);
    if constexpr (std::is_same_v<TransferFunction, ConvertingReader>)
    {
        if (transfer.IsOldVersion(1))
        {
            std::string identifier;
            transfer.Transfer(identifier, "m_AssemblyIdentifier");
            UpgradeAssemblyIdentifier(identifier, m_AssemblyName, m_Namespace);
        }
    }
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", kMetaFlagNotEditable);
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(MonoScript, NamedObject)

void MonoScript::ReleaseScriptCache()
{
    if (m_ScriptCache == nullptr)
        return;
    ScriptCache* cache = m_ScriptCache;
    m_ScriptCache = nullptr;
    cache->Release();
}

void MonoScript::Init(ScriptingClassPtr klass)
{
    m_ClassName = klass != nullptr ? ScriptingClassGetName(klass) : "";
    m_Namespace = klass != nullptr ? ScriptingClassGetNamespace(klass) : "";
    // The runtime names its images with their file name already.
    m_AssemblyName = klass != nullptr ? ScriptingClassGetImageName(klass) : "";
    const std::string extension = ".dll";
    if (!m_AssemblyName.empty() &&
        (m_AssemblyName.size() < extension.size() ||
         m_AssemblyName.compare(m_AssemblyName.size() - extension.size(), extension.size(),
                                extension) != 0))
        m_AssemblyName += extension;
    SetScript(std::string());
    m_IsEditorScript = false;
    m_PropertiesHash = Hash128();
    RegisterMonoScript(this);
}

ScriptingClassPtr MonoScript::FindClassByNames() const
{
    const ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr)
        return nullptr;
    return manager->FindClassInAssembly(m_AssemblyName.c_str(), m_Namespace.c_str(),
                                        m_ClassName.c_str());
}

void MonoScript::RebuildClass()
{
    ScriptingClassPtr klass = FindClassByNames();
    ReleaseScriptCache();
    m_ScriptCache = AcquireScriptMethodCache(klass, this);
}

ScriptingClassPtr MonoScript::GetClass() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->m_Class : nullptr;
}

int MonoScript::GetScriptKind() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->m_ScriptKind : kScriptKindNotInitialized;
}

std::string MonoScript::GetScriptFullClassName() const
{
    if (m_Namespace.empty())
        return m_ClassName;
    return m_Namespace + "." + m_ClassName;
}

void MonoScript::SetNames(const std::string& className, const std::string& namespaceName,
                          const std::string& assemblyName)
{
    m_ClassName = className;
    m_Namespace = namespaceName;
    m_AssemblyName = assemblyName;
}

MonoScript* CreateMonoScript(ScriptingClassPtr klass)
{
    auto* script = static_cast<MonoScript*>(Object::CreateByClassID(
        MonoScript::kClassID, kInstanceIDNone, kMemScriptManager, kCreateObjectDefault));
    if (script == nullptr)
        return nullptr;
    script->Reset();
    script->Init(klass);
    script->OnAfterLoad(kAfterLoadCreatedAtRuntime);
    return script;
}
