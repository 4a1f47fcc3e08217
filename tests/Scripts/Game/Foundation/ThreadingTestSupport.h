// What the threading toolkit's tests share: a fixture that leaves no
// dispatcher, pool or host behind, tasks that count their runs or wait on a
// gate, and bounded waits (every wait has a limit and says what it waited
// for, so no test can hang).
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/BaseLibrary/Threading.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/Game/Foundation/Threading/ActionTask.h"
#include "Scripts/Game/Foundation/Threading/TaskDispatcher.h"
#include "Scripts/Game/Foundation/Threading/ThreadingHost.h"
#include "Scripts/Game/Foundation/Threading/WorkerPool.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <string>
#include <thread>

namespace KelvandorTests
{
// The limit of every wait in these tests.
inline constexpr std::int32_t kWaitLimitMs = 10000;
inline constexpr float kWaitLimitSeconds = 10.0f;

// A counter script code on any thread can bump.
struct RunCounter : System::Object
{
    std::int32_t m_Runs;
    void Bump() { std::atomic_ref<std::int32_t>(m_Runs).fetch_add(1); }
    std::int32_t Runs() { return std::atomic_ref<std::int32_t>(m_Runs).load(); }
};

// Yields its items in order, counting the steps taken.
struct ItemSequence : ScriptIterator
{
    ScriptArray<System::Object*>* m_Items;
    std::int32_t m_Next;
    RunCounter* m_Steps;

    bool MoveNext_Impl();
};
// An ItemSequence as the sequence a task or thread returns.
System::Collections::IEnumerator* Sequence(std::initializer_list<System::Object*> items,
                                           RunCounter* steps);
// "Full.ClassName" of the error a task keeps, "" for none.
std::string ErrorClass(Kelvandor::WorkTask* task);

inline Kelvandor::ActionTask* CountingTask(RunCounter* counter)
{
    return ScriptNew<Kelvandor::ActionTask>(
        ScriptLambda<Kelvandor::WorkAction>([counter] { counter->Bump(); }));
}

// True once `done` holds, polling for at most the limit.
template <class F> bool Eventually(F&& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitLimitMs);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class ThreadingTest : public GameScriptTest
{
protected:
    void SetUp() override;
    void TearDown() override;
};
} // namespace KelvandorTests
