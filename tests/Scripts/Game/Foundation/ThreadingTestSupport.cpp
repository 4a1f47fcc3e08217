/*
 * Gives threading tests a clean start and builds the sequences and error names they compare. SetUp
 * supplies a processor count when none is registered, and TearDown shuts down the host and then
 * the current dispatcher before clearing the static references, so nothing registered leaks into
 * the next test. Sequence and ItemSequence work together: one fills the array, the other yields
 * its items and counts them.
 */
#include "tests/Scripts/Game/Foundation/ThreadingTestSupport.h"

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#if defined(__SANITIZE_THREAD__)
#include <gc/gc.h>
#endif

namespace KelvandorTests
{
namespace
{
// The device facts' body lives with the shell, which this program does not
// link; two processors keep the default pools small.
std::int32_t TwoProcessors()
{
    return 2;
}
} // namespace

void ThreadingTest::SetUp()
{
    GameScriptTest::SetUp();
    // Checked first because a registration may remain from an earlier test in the same process.
    if (ResolveInternalCall("OrvixEngine.SystemInfo::get_processorCount()") == nullptr)
        RegisterInternalCall("OrvixEngine.SystemInfo::get_processorCount()",
                             reinterpret_cast<const void*>(&TwoProcessors));
#if defined(__SANITIZE_THREAD__)
    // The collector cannot stop the other attached threads under
    // ThreadSanitizer (their signals get lost), so nothing collects here.
    GC_disable();
#endif
}

void ThreadingTest::TearDown()
{
    using namespace Kelvandor;
    // Each object is shut down before its static reference is cleared; afterwards it could no
    // longer be found from here.
    if (ThreadingHost* host = ThreadingHost::s_Instance)
        host->OnDestroy();
    ThreadingHost::s_Instance = nullptr;
    if (TaskDispatcher* current = TaskDispatcher::s_Current)
        current->Dispose();
    TaskDispatcher::s_Current = nullptr;
    TaskDispatcher::s_Main = nullptr;
    WorkerPool::s_Main = nullptr;
#if defined(__SANITIZE_THREAD__)
    GC_enable();
#endif
    GameScriptTest::TearDown();
}

bool ItemSequence::MoveNext_Impl()
{
    if (m_Next >= m_Items->Length())
        return false;
    // The counter moves only after an item is set, so it equals the number of items yielded.
    SetCurrent(m_Items->At(m_Next++));
    m_Steps->Bump();
    return true;
}

System::Collections::IEnumerator* Sequence(std::initializer_list<System::Object*> items,
                                           RunCounter* steps)
{
    auto* sequence = ScriptNew<ItemSequence>();
    sequence->m_Items = ScriptArrayNew<System::Object*>(static_cast<std::int64_t>(items.size()));
    std::int32_t i = 0;
    for (System::Object* item : items)
        sequence->m_Items->At(i++) = item;
    sequence->m_Steps = steps;
    return static_cast<System::Collections::IEnumerator*>(static_cast<System::Object*>(sequence));
}

std::string ErrorClass(Kelvandor::WorkTask* task)
{
    System::Exception* error = task->get_Error();
    if (error == nullptr)
        return "";
    const std::string text = ScriptStringToUTF8(System::String::Concat(error));
    // Keeps the text before the first colon: "System.FormatException: bad beat" gives
    // "System.FormatException". Without a colon the whole text is returned.
    return text.substr(0, text.find(':'));
}

namespace
{
ORVIX_SCRIPT_CLASS(ItemSequence, "KelvandorTests.dll", "KelvandorTests")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(m_Items, m_Next, m_Steps);
    ORVIX_OVERRIDES(MoveNext);
}
ORVIX_SCRIPT_CLASS(RunCounter, "KelvandorTests.dll", "KelvandorTests")
{
    ORVIX_FIELDS(m_Runs);
}
} // namespace
} // namespace KelvandorTests
