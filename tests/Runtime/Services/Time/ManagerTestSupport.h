// Shared by the time and input tests: a clock stepped by hand, a log capture,
// and a fixture that registers the engine classes once per process and puts
// a fresh time manager (and, on request, other managers) into the global
// manager table for each test.
#pragma once

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Base/Sync/Clock.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Monotonic time that moves only when a test says so.
class ManualClock : public ClockSource
{
public:
    std::uint64_t MonotonicNanoseconds() override { return m_Nanoseconds; }
    std::int64_t RealTimeNanoseconds() override { return 0; }
    void Advance(double seconds)
    {
        m_Nanoseconds += static_cast<std::uint64_t>(std::llround(seconds * 1e9));
    }

private:
    // An origin far from 0, as a real monotonic clock has.
    std::uint64_t m_Nanoseconds = 5000ull * 1000000000ull;
};

// Collects reported messages while alive and keeps the console quiet.
class LogCapture
{
public:
    LogCapture()
    {
        s_Messages.clear();
        SetStackTraceLogType(kStackTraceScriptOnly);
        SetLogMessageHook(Collect);
        SetConsolePrintHook(Quiet);
    }
    ~LogCapture()
    {
        SetLogMessageHook(nullptr);
        SetConsolePrintHook(nullptr);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& Messages() const { return s_Messages; }
    int Count(const std::string& part) const
    {
        int count = 0;
        for (const std::string& message : s_Messages)
            count += message.find(part) != std::string::npos ? 1 : 0;
        return count;
    }

private:
    static void Collect(const char* message, std::string&, std::string&, int, std::string&, int&,
                        int, std::int32_t)
    {
        s_Messages.push_back(message);
    }
    static bool Quiet(int, const char*, va_list) { return false; }

    static inline std::vector<std::string> s_Messages;
};

// Registers the engine classes as the first start-up stage does, once; again
// when a fixture of another kind in the same program took the object registry
// and the classes down since.
inline void InitializeEngineClassesOnce()
{
    static bool s_Initialized = false;
    if (s_Initialized && GetInstanceIDMap() != nullptr)
        return;
    RunStartupCallbacks();
    CreateObjectRegistry();
    RegisterEngineClasses();
    InitializeAllClasses();
    PostInitializeAllClasses();
    BuildGlobalManagerTable();
    s_Initialized = true;
}

class ManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeEngineClassesOnce();
        SetClockSource(&m_Clock);
        ClearGlobalManagerPointers();
        m_Time = CreateManager<TimeManager>(kManagerTimeManager);
        // The defaults, then a reset at the (fake) current time.
        m_Time->Reset();
        m_Time->ResetTime(true);
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectNow(FindObjectInInstanceIDMap(*it));
        ClearGlobalManagerPointers();
        SetClockSource(nullptr);
    }

    // Creates T through its class factory; destroyed after the test unless
    // the test destroys it.
    template <class T> T* CreateObject()
    {
        T* object = static_cast<T*>(Object::CreateByClassID(T::kClassID, kInstanceIDNone,
                                                            kMemManager, kCreateObjectDefault));
        EXPECT_NE(nullptr, object);
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }
    // The same for a manager, stored in its slot of the global table.
    template <class T> T* CreateManager(int slot)
    {
        T* manager = CreateObject<T>();
        SetGlobalManager(slot, manager);
        return manager;
    }

    ManualClock m_Clock;
    TimeManager* m_Time = nullptr;
    std::vector<InstanceID> m_Objects;
};
