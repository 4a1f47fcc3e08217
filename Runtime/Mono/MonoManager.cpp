/*
 * Turns the assembly names read by the transfer into images of the script runtime and answers
 * class lookups against them. TransferFields fills the names, then OnAfterLoad resolves them and
 * sets up what depends on the images. Names and images share indices, so an assembly that is not
 * found keeps its place as a null image, which the class lookups skip. The end of the file
 * registers the class with the engine and gives access to the instance in its global manager slot.
 */
#include "Runtime/Mono/MonoManager.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Mono/Internal/ScriptAssetTransfer.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntimeAPI.h"
#include "Runtime/Mono/ScriptingStackTrace.h"

#include <cstring>

namespace
{
constexpr const char kEngineNamespace[] = "OrvixEngine";

// The registered image of an assembly name: the name as given, then with
// ".dll" and with ".exe" appended. Only images the script runtime registered
// are candidates; a name is never used as a path.
ScriptingImagePtr FindRegisteredImage(const std::string& name)
{
    for (const char* suffix : {"", ".dll", ".exe"})
    {
        const std::string candidate = name + suffix;
        if (ScriptingImagePtr image = ScriptingFindImage(candidate.c_str()))
            return image;
    }
    return nullptr;
}
} // namespace

MonoManager::MonoManager(MemoryLabel label, ObjectCreationMode mode)
    : ScriptingManager(label, mode), m_AssemblyNames(label), m_Images(label)
{
}

MonoManager::~MonoManager()
{
    // Undoes the last step of OnAfterLoad, so the log hook does not outlive the manager.
    RemoveScriptingLogMessageHook();
}

void MonoManager::OnAfterLoad(int)
{
    // Comes first because the catcher's class is searched for in m_Images; with an empty list only
    // the core library would be searched.
    LoadAssemblies();
    RegisterUnhandledExceptionCatcher();
    LoadCommonClassTable();
    RebuildClassIDTable();
    InstallScriptingLogMessageHook();
}

void MonoManager::LoadAssemblies()
{
    // New slots start as null. On a repeated load, a named slot is looked up afresh and becomes
    // null if its assembly is not registered.
    m_Images.resize(m_AssemblyNames.size(), nullptr);
    for (std::size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        // An empty name keeps what the slot held.
        if (m_AssemblyNames[i].empty())
            continue;
        m_Images[i] = FindRegisteredImage(m_AssemblyNames[i]);
    }
}

void MonoManager::RegisterUnhandledExceptionCatcher()
{
    // FindClass ignores the assembly name given here, so a class of this name in the core library
    // or an earlier image would be taken first.
    ScriptingClassPtr handler =
        FindClass("OrvixEngine.dll", kEngineNamespace, "UnhandledExceptionHandler");
    // A missing handler class or method skips the catcher without a report, and loading goes on.
    if (handler == nullptr)
        return;
    ScriptingMethodHandle method = ScriptingClassFindMethodWithFlags(
        handler, "RegisterUECatcher", -1,
        kScriptingMethodStaticOnly | kScriptingMethodParameterless);
    if (method.IsNull())
        return;
    ScriptingInvocationNoArgs invocation(method);
    invocation.Invoke();
}

int MonoManager::GetImageIndex(ScriptingImagePtr image) const
{
    // Null is compared like any other value: with images {A, null}, asking for null gives 1, not
    // -1.
    for (std::size_t i = 0; i < m_Images.size(); ++i)
    {
        if (m_Images[i] == image)
            return static_cast<int>(i);
    }
    return -1;
}

ScriptingClassPtr MonoManager::FindClass(const char*, const char* namespaceName,
                                         const char* className) const
{
    if (ScriptingClassPtr klass =
            ScriptingClassFromName(ScriptingGetCorlibImage(), namespaceName, className))
        return klass;
    for (ScriptingImagePtr image : m_Images)
    {
        if (image == nullptr)
            continue;
        if (ScriptingClassPtr klass = ScriptingClassFromName(image, namespaceName, className))
            return klass;
    }
    return nullptr;
}

ScriptingClassPtr MonoManager::GetEngineClass(const char* className, bool optional) const
{
    ScriptingClassPtr klass = nullptr;
    // An empty list or an unresolved first slot counts as a missing class and is reported the same
    // way.
    if (!m_Images.empty() && m_Images[0] != nullptr)
        klass = ScriptingClassFromName(m_Images[0], kEngineNamespace, className);
    if (klass == nullptr && !optional)
    {
        const std::string text = FormatString(
            "Mono Class %s couldn't be found! This might lead to random crashes later on!",
            className);
        ReportLogMessage(text.c_str(), 0, "", 128, kLogModeError, 0);
    }
    return klass;
}

ScriptingClassPtr MonoManager::FindClassInAssembly(const char* assembly, const char* namespaceName,
                                                   const char* className) const
{
    if (std::strcmp(assembly, "mscorlib.dll") == 0)
        return ScriptingClassFromName(ScriptingGetCorlibImage(), namespaceName, className);
    for (std::size_t i = 0; i < m_Images.size(); ++i)
    {
        // The listed name is compared, not the file name that matched: an entry "Game" resolved
        // through "Game.dll" answers only to "Game". The first match ends the search even if it
        // lacks the class. Indexing the names by image position relies on LoadAssemblies having
        // made both arrays equally long.
        if (m_Images[i] != nullptr && m_AssemblyNames[i] == assembly)
            return ScriptingClassFromName(m_Images[i], namespaceName, className);
    }
    return nullptr;
}

template <class TransferFunction> void MonoManager::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TransferScriptAssetSet(transfer, m_Scripts);
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(MonoManager, ScriptingManager)

MonoManager* GetMonoManagerPtr()
{
    return GetGlobalManagerAs<MonoManager>(kManagerMonoManager);
}

ScriptingManager* GetScriptingManagerPtr()
{
    // Code that asks for a ScriptingManager, such as the wrapper functions and MonoScript, reaches
    // this class's FindClassInAssembly through here.
    return GetMonoManagerPtr();
}

void RegisterMonoManagerClass()
{
    // The registered parent is GlobalGameManager, not the C++ base ScriptingManager; it is ensured
    // first because the call below refers to it by class ID.
    EnsureClassRegistered(GlobalGameManager::kClassID);
    RegisterClassInfo(
        MonoManager::kClassID, GlobalGameManager::kClassID, "MonoManager", sizeof(MonoManager),
        [](MemoryLabel label, ObjectCreationMode mode) -> Object*
        { return NewObjectOfClass<MonoManager>(label, mode); },
        false);
}

namespace
{
// Constructed during static initialisation; it passes on the address of the registration function
// without calling it here.
const EngineClassRegistration s_MonoManager(MonoManager::kClassID, &RegisterMonoManagerClass,
                                            nullptr, nullptr, nullptr);
}
