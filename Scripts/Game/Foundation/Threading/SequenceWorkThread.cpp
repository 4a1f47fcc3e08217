/*
 * Runs on its own thread the sequence that a function builds from the thread object; Execute_Impl
 * only asks for the enumerator and hands it back.
 */
#include "Scripts/Game/Foundation/Threading/SequenceWorkThread.h"

#include "Scripts/Game/Foundation/Threading/TaskDispatcher.h"

namespace Kelvandor
{
void SequenceWorkThread::Ctor(WorkThreadSequence* sequence, bool autoStart)
{
    WorkThread::Ctor(TaskDispatcher::get_Current(), false);
    // Set before Start, since the started thread reads it in Execute_Impl.
    function = sequence;
    if (autoStart)
        Start();
}

System::Collections::IEnumerator* SequenceWorkThread::Execute_Impl()
{
    return ScriptNullCheck(function)->Invoke(this);
}

namespace
{
ORVIX_SCRIPT_CLASS(SequenceWorkThread, kGameImage, kGameNamespace)
{
    builder.Parent<WorkThread>();
    ORVIX_PRIVATE_FIELDS(function);
    ORVIX_CONSTRUCTOR(WorkThreadSequence*);
    ORVIX_CONSTRUCTOR(WorkThreadSequence*, bool);
    ORVIX_OVERRIDES(Execute);
}
} // namespace
} // namespace Kelvandor
