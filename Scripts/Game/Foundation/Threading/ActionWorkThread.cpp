/*
 * Runs one callback on a thread of its own and passes it the thread object. Execute_Impl returns
 * null, as no sequence follows the call.
 */
#include "Scripts/Game/Foundation/Threading/ActionWorkThread.h"

#include "Scripts/Game/Foundation/Threading/TaskDispatcher.h"

namespace Kelvandor
{
void ActionWorkThread::Ctor(WorkThreadAction* callback, bool autoStart)
{
    WorkThread::Ctor(TaskDispatcher::get_Current(), false);
    // Stored before Start, because the new thread may call Execute_Impl at once.
    action = callback;
    if (autoStart)
        Start();
}

System::Collections::IEnumerator* ActionWorkThread::Execute_Impl()
{
    ScriptNullCheck(action)->Invoke(this);
    return nullptr;
}

namespace
{
ORVIX_SCRIPT_CLASS(ActionWorkThread, kGameImage, kGameNamespace)
{
    builder.Parent<WorkThread>();
    ORVIX_PRIVATE_FIELDS(action);
    ORVIX_CONSTRUCTOR(WorkThreadAction*);
    ORVIX_CONSTRUCTOR(WorkThreadAction*, bool);
    ORVIX_OVERRIDES(Execute);
}
} // namespace
} // namespace Kelvandor
