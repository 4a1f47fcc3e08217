/*
 * Starts a thread whose only work is to hand a time print back to the main dispatcher. Start makes
 * the thread through the host, PostTimeLog queues the shared callback and returns without waiting
 * for it, and LogTime runs once the dispatcher works through its queue.
 */
#include "Scripts/Game/Foundation/Threading/ThreadingSample.h"

#include "Scripts/Game/Foundation/Threading/TaskDispatcher.h"
#include "Scripts/Game/Foundation/Threading/ThreadingHost.h"
#include "Scripts/Game/Foundation/Threading/WorkThread.h"
#include "Scripts/OrvixEngine/Time.h"

#include <atomic>

namespace Kelvandor
{
namespace
{
void LogTime()
{
    // The time is read when the callback runs, so it shows the moment of the run, not of the post.
    OrvixEngine::MonoBehaviour::print(ScriptBoxValue(OrvixEngine::Time::get_time()));
}
} // namespace

void ThreadingSample::Start()
{
    thread = ThreadingHost::NewThread(
        ScriptDelegateNew<WorkThreadAction, &ThreadingSample::PostTimeLog>(this));
}

void ThreadingSample::PostTimeLog(WorkThread*)
{
    WorkThread* running = WorkThread::get_RunningThread();
    // A stop requested before this point means nothing is posted.
    if (ScriptNullCheck(running)->StopRequested())
        return;
    // Made on the first thread that gets here; every sample posts the same one.
    std::atomic_ref<WorkAction*> cached(s_LogTime);
    WorkAction* callback = cached.load(std::memory_order_acquire);
    if (callback == nullptr)
    {
        callback = ScriptLambda<WorkAction>([] { LogTime(); });
        WorkAction* expected = nullptr;
        // When two threads race, the loser takes the stored callback from expected.
        if (!cached.compare_exchange_strong(expected, callback, std::memory_order_acq_rel))
            callback = expected;
    }
    ScriptNullCheck(ThreadingHost::get_MainDispatcher())->Post(callback);
}

namespace
{
ORVIX_SCRIPT_CLASS(ThreadingSample, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_PRIVATE_FIELDS(thread);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, PostTimeLog);
}
} // namespace
} // namespace Kelvandor
