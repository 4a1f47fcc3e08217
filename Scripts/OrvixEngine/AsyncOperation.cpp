/*
 * Passes the completion query and the release of an operation handle to the engine, and registers
 * the class. Finalisation releases through InternalDestroy before it continues to the base class.
 */
#include "Scripts/OrvixEngine/AsyncOperation.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::AsyncOperation;

namespace
{
ScriptBinding<std::int32_t(AsyncOperation*)>
    s_AsyncOperationIsDone("OrvixEngine.AsyncOperation::get_isDone()");
ScriptBinding<void(AsyncOperation*)>
    s_AsyncOperationDestroy("OrvixEngine.AsyncOperation::InternalDestroy()");
} // namespace

bool AsyncOperation::get_isDone()
{
    // The engine answers an integer, and any non-zero value counts as done.
    return s_AsyncOperationIsDone(this) != 0;
}

void AsyncOperation::InternalDestroy()
{
    s_AsyncOperationDestroy(this);
}

void AsyncOperation::Finalize_Impl()
{
    // The base finaliser runs even when the release raises.
    try
    {
        InternalDestroy();
    }
    catch (...)
    {
        // Covers the raising path, while the call after the block covers the normal one, so the
        // base finaliser is entered once either way.
        YieldInstruction::Finalize_Impl();
        throw;
    }
    YieldInstruction::Finalize_Impl();
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::AsyncOperation, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::YieldInstruction>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(m_Ptr);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_isDone, InternalDestroy);
    ORVIX_OVERRIDES(Finalize);
}
} // namespace
