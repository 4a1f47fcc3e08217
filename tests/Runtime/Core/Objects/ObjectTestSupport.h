// Shared fixture and fakes of the object-model tests: a fresh registry per
// test, a log capture that sees the reported line and mode, and a fake of the
// persistent manager bridge. The scripting bridge is the real script runtime
// (ScriptRuntimeTestEnvironment.cpp starts it; tests install it).
#pragma once

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Objects/PersistentManagerBridge.h"
#include "Runtime/Core/Objects/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingObjectBridgeRuntime.h"
#include "tests/Support/EngineClasses.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

struct LoggedMessage
{
    std::string text;
    int line;
    int mode;
};

// Collects reported messages (with line and mode) and console lines; silences
// the console while alive.
class ObjectLogCapture
{
public:
    ObjectLogCapture()
    {
        s_Messages.clear();
        s_ConsoleLines.clear();
        SetStackTraceLogType(kStackTraceScriptOnly);
        SetLogMessageHook(Collect);
        SetConsolePrintHook(Console);
    }
    ~ObjectLogCapture()
    {
        SetLogMessageHook(nullptr);
        SetConsolePrintHook(nullptr);
    }
    ObjectLogCapture(const ObjectLogCapture&) = delete;
    ObjectLogCapture& operator=(const ObjectLogCapture&) = delete;

    const std::vector<LoggedMessage>& Messages() const { return s_Messages; }
    const std::vector<std::string>& ConsoleLines() const { return s_ConsoleLines; }
    void Clear()
    {
        s_Messages.clear();
        s_ConsoleLines.clear();
    }
    int CountContaining(const std::string& part) const
    {
        int count = 0;
        for (const LoggedMessage& message : s_Messages)
            count += message.text.find(part) != std::string::npos ? 1 : 0;
        return count;
    }

private:
    static void Collect(const char* message, std::string&, std::string&, int, std::string&,
                        int& line, int mode, std::int32_t)
    {
        s_Messages.push_back({message, line, mode});
    }
    static bool Console(int, const char* format, va_list args)
    {
        char buffer[4096];
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        s_ConsoleLines.push_back(buffer);
        return false;
    }

    static inline std::vector<LoggedMessage> s_Messages;
    static inline std::vector<std::string> s_ConsoleLines;
};

// A persistent manager holding named files of (path ID, class ID) objects;
// loading creates the object by class ID under a fresh positive ID.
class FakePersistentManager : public IPersistentManagerBridge
{
public:
    struct StoredObject
    {
        std::int64_t pathID;
        int classID;
    };

    void Lock() override { ++m_LockDepth; }
    void Unlock() override { --m_LockDepth; }
    void ListFileObjects(const char* fileName, dynamic_array<std::int64_t>& pathIDs,
                         dynamic_array<int>& classIDs) override
    {
        m_ListedUnderLock = m_LockDepth > 0;
        for (const StoredObject& stored : m_Files[fileName])
        {
            pathIDs.push_back(stored.pathID);
            classIDs.push_back(stored.classID);
        }
    }
    InstanceID LoadFileObject(const char* fileName, std::int64_t pathID) override
    {
        for (const StoredObject& stored : m_Files[fileName])
        {
            if (stored.pathID != pathID)
                continue;
            const InstanceID instanceID = m_NextInstanceID;
            m_NextInstanceID += 2;
            Object* object = Object::CreateByClassID(stored.classID, instanceID, kMemBaseObject,
                                                     kCreateObjectDefault);
            if (object != nullptr)
                object->SetPersistent(true);
            return instanceID;
        }
        return kInstanceIDNone;
    }
    Object* LoadObject(InstanceID instanceID) override
    {
        m_LoadRequests.push_back(instanceID);
        return FindObjectInInstanceIDMap(instanceID);
    }
    Object* FindObjectBeingLoaded(InstanceID instanceID) override
    {
        return m_BeingLoaded.count(instanceID) != 0 ? m_BeingLoaded[instanceID] : nullptr;
    }
    Object* ResolveOnLoadingThread(InstanceID instanceID) override
    {
        ObjectCreationAutoLock lock;
        if (Object* object = FindObjectInInstanceIDMap(instanceID))
            return object;
        return FindObjectBeingLoaded(instanceID);
    }
    bool IsInstanceIDLoadable(InstanceID instanceID) override
    {
        return m_Loadable.count(instanceID) != 0;
    }
    SerializedObjectIdentifier InstanceIDToFileAndPathID(InstanceID instanceID) override
    {
        return {1, instanceID * 10};
    }
    InstanceID FileAndPathIDToInstanceID(std::int32_t fileIndex, std::int64_t pathID) override
    {
        return static_cast<InstanceID>(pathID / 10);
    }
    void MakeObjectUnpersistent(InstanceID instanceID, bool forgetLocation) override
    {
        m_Unpersisted.push_back({instanceID, forgetLocation});
        if (Object* object = FindObjectInInstanceIDMap(instanceID))
            object->SetPersistent(false);
    }
    void ReserveInstanceIDRanges() override
    {
        ++m_ReserveCalls;
        if (m_NextInstanceID < 10000)
            m_NextInstanceID = 10000;
        AdvanceRuntimeInstanceIDs();
    }
    void FinishLoadContext(SceneLoadContext&) override { ++m_FinishedContexts; }

    std::map<std::string, std::vector<StoredObject>> m_Files;
    std::map<InstanceID, Object*> m_BeingLoaded;
    std::set<InstanceID> m_Loadable;
    std::vector<std::pair<InstanceID, bool>> m_Unpersisted;
    std::vector<InstanceID> m_LoadRequests;
    InstanceID m_NextInstanceID = 2;
    int m_LockDepth = 0;
    bool m_ListedUnderLock = false;
    int m_ReserveCalls = 0;
    int m_FinishedContexts = 0;
};

// A fresh object registry and class registry for each test; every object a
// test leaves registered is destroyed afterwards.
class ObjectModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The event pool and the registry are made by start-up callbacks;
        // later calls run nothing new.
        RunStartupCallbacks();
        // A test earlier in the same process may have run the shut-down
        // callbacks (start-up callbacks run once per process).
        if (GetEventEntryPool() == nullptr)
            GTEST_SKIP() << "the engine's start-up services were shut down earlier in this process";
        DestroyObjectRegistry();
        CreateObjectRegistry();
        ClearGlobalManagerPointers();
        SetScriptingObjectBridge(nullptr);
        SetPersistentManagerBridge(nullptr);
    }
    void TearDown() override
    {
        SetPersistentManagerBridge(nullptr);
        DestroyAllObjectsForTest();
        SetScriptingObjectBridge(nullptr);
        ClearGlobalManagerPointers();
        DestroyObjectRegistry();
    }

    // The engine's classes as the first start-up stage registers them.
    static void InitializeEngineClasses()
    {
        RegisterEngineClasses();
        InitializeAllClasses();
        BuildGlobalManagerTable();
    }
};

template <class T> Object* TestClassFactory(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<T>(label, mode);
}

// A named object whose stored name the tests can read.
class TestNamedObject : public NamedObject
{
public:
    TestNamedObject(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    const ConstantString& Name() const { return m_Name; }
};
