/*
 * Runs static script methods in two passes around the loading of the first scene, driven by
 * serialized index lists. RunLoadPass picks two of the four order lists by load type and hands
 * them one after the other to RunMethodList. That method follows each index from a method record
 * to its class record and on to the assembly and namespace names, then has the scripting bridge
 * resolve and invoke the method. TransferFields moves the same lists through a transfer object,
 * and the order of its calls fixes the stream layout.
 */
#include "Runtime/Core/Objects/Managers/RuntimeInitializeOnLoadManager.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Core/Objects/ScriptingObjectBridge.h"
#include "Runtime/Core/Transfer/TransferKinds.h"

namespace
{
// The sign is tested before the cast to the unsigned size type. With a list of 3 entries, 2 passes
// while 3 and -1 fail; an empty list rejects every index.
template <class T> bool IsIndexIn(std::int32_t index, const dynamic_array<T>& list)
{
    return index >= 0 && static_cast<std::size_t>(index) < list.size();
}
} // namespace

RuntimeInitializeOnLoadManager::RuntimeInitializeOnLoadManager(MemoryLabel label,
                                                               ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_AssemblyNames(label), m_NamespaceNames(label),
      m_ClassInfos(label), m_ClassMethodInfos(label), m_BeforeOrvixMethodExecutionOrders(label),
      m_AfterOrvixMethodExecutionOrders(label), m_BeforeMethodExecutionOrders(label),
      m_AfterMethodExecutionOrders(label)
{
}

void RuntimeInitializeOnLoadManager::RunLoadPass(int loadType)
{
    const bool before = loadType == kBeforeFirstSceneLoad;
    // Copies: a method may change the lists while they run.
    const dynamic_array<std::int32_t> engineList =
        before ? m_BeforeOrvixMethodExecutionOrders : m_AfterOrvixMethodExecutionOrders;
    RunMethodList(engineList);
    // This copy is taken after the engine list has run, so a change that an engine method makes to
    // the user list still takes effect in this pass.
    const dynamic_array<std::int32_t> userList =
        before ? m_BeforeMethodExecutionOrders : m_AfterMethodExecutionOrders;
    RunMethodList(userList);
}

// The loop iterates over the caller's list directly, so that list must not change during the run;
// RunLoadPass meets this by passing local copies.
void RuntimeInitializeOnLoadManager::RunMethodList(const dynamic_array<std::int32_t>& methodIndices)
{
    IScriptingObjectBridge* bridge = GetScriptingObjectBridge();
    // A missing bridge matters only when there is something to run: with an empty list the loop
    // body, and so the pointer, is never reached.
    ORVIX_CHECK_VOID(bridge != nullptr || methodIndices.empty(),
                     "RuntimeInitializeOnLoadManager: the script runtime is not available; %d "
                     "methods not run",
                     static_cast<int>(methodIndices.size()));
    for (const std::int32_t methodIndex : methodIndices)
    {
        // Stored data keeps every index inside its list; anything else is
        // damaged data and skipped.
        if (!IsIndexIn(methodIndex, m_ClassMethodInfos))
        {
            OrvixReportCheckFailure(__FILE__, __LINE__,
                                    "RuntimeInitializeOnLoadManager: method index %d is out of "
                                    "range",
                                    methodIndex);
            continue;
        }
        // The checks follow the chain of indices, and each one guards the lookup after it. For
        // example, index 2 reads method record 2; if its m_ClassIndex is 0, class record 0 then
        // supplies the two name indices.
        const ClassMethodInfo& method = m_ClassMethodInfos[methodIndex];
        if (!IsIndexIn(method.m_ClassIndex, m_ClassInfos))
        {
            OrvixReportCheckFailure(__FILE__, __LINE__,
                                    "RuntimeInitializeOnLoadManager: class index %d is out of "
                                    "range",
                                    method.m_ClassIndex);
            continue;
        }
        const ClassInfo& klass = m_ClassInfos[method.m_ClassIndex];
        // One test covers both name indices, so the report gives the class name instead of an
        // index.
        if (!IsIndexIn(klass.m_AssemblyNameIndex, m_AssemblyNames) ||
            !IsIndexIn(klass.m_NamespaceIndex, m_NamespaceNames))
        {
            OrvixReportCheckFailure(__FILE__, __LINE__,
                                    "RuntimeInitializeOnLoadManager: assembly or namespace index "
                                    "of class %s is out of range",
                                    klass.m_ClassName.c_str());
            continue;
        }
        ScriptingClassPtr scriptingClass = bridge->LookupScriptingClass(
            m_AssemblyNames[klass.m_AssemblyNameIndex].c_str(),
            m_NamespaceNames[klass.m_NamespaceIndex].c_str(), klass.m_ClassName.c_str());
        if (scriptingClass == nullptr)
            continue;
        ScriptingMethodPtr scriptingMethod =
            bridge->LookupScriptingMethod(scriptingClass, method.m_MethodName.c_str(), -1);
        if (scriptingMethod == nullptr)
            continue;
        // The references to the method and class records are not used after this call, so a script
        // method may change those lists. The next round checks its index against the lists as they
        // are then.
        bridge->InvokeStaticMethod(scriptingMethod);
    }
}

// Moving a call or dropping an Align shifts the fields that follow it, and existing data then no
// longer matches.
template <class TransferFunction>
void RuntimeInitializeOnLoadManager::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Transfer(m_NamespaceNames, "m_NamespaceNames");
    transfer.Align();
    transfer.Transfer(m_ClassInfos, "m_ClassInfos");
    transfer.Align();
    transfer.Transfer(m_ClassMethodInfos, "m_ClassMethodInfos");
    transfer.Align();
    transfer.Transfer(m_BeforeOrvixMethodExecutionOrders, "m_BeforeOrvixMethodExecutionOrders");
    transfer.Transfer(m_AfterOrvixMethodExecutionOrders, "m_AfterOrvixMethodExecutionOrders");
    transfer.Transfer(m_BeforeMethodExecutionOrders, "m_BeforeMethodExecutionOrders");
    transfer.Transfer(m_AfterMethodExecutionOrders, "m_AfterMethodExecutionOrders");
    transfer.Align();
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(RuntimeInitializeOnLoadManager, GlobalGameManager)
