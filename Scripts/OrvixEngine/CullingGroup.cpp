// OrvixEngine.CullingGroup: disposal, the finaliser's fallback and the event
// loop the engine calls.
#include "Scripts/OrvixEngine/CullingGroup.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

namespace
{
using OrvixEngine::CullingGroup;

ScriptBinding<void(CullingGroup*)> s_CullingGroupDispose("OrvixEngine.CullingGroup::Dispose()");
ScriptBinding<void(CullingGroup*)> s_CullingGroupFinalizerFailure("OrvixEngine.CullingGroup::FinalizerFailure()");
} // namespace

void CullingGroup::Finalize_Impl()
{
    try
    {
        // A non-null address means Dispose has not run, so the engine is told; after Dispose the
        // address is null and only the base finaliser runs.
        if (m_Ptr != nullptr)
            s_CullingGroupFinalizerFailure(this);
    }
    catch (const ZolvacExceptionWrapper&)
    {
        // The base finaliser must run on this path as well, before the exception goes on.
        System::Object::Finalize_Impl();
        throw;
    }
    System::Object::Finalize_Impl();
}

void CullingGroup::Dispose()
{
    s_CullingGroupDispose(this);
}

void CullingGroup::SendEvents(CullingGroup* group, void* events, std::int32_t count)
{
    ScriptNullCheck(group);
    // Checked before the records are touched, so events is not read when there is no callback or
    // count is 0.
    if (group->m_OnStateChanged == nullptr || count <= 0)
        return;
    const auto* records = static_cast<const OrvixEngine::CullingGroupEvent*>(events);
    for (std::int32_t i = 0; i < count; ++i)
    {
        // Read again each time: a callback may remove itself.
        StateChanged* callback = group->m_OnStateChanged;
        if (callback == nullptr)
            break;
        // The record is passed by value. If the callback clears m_OnStateChanged while handling
        // record 0 of 3, records 1 and 2 are dropped.
        callback->Invoke(records[i]);
    }
}

namespace
{
constexpr const char* kCullingGroupImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::CullingGroupEvent, kCullingGroupImage, "OrvixEngine")
{
    ORVIX_PRIVATE_FIELDS(m_Index, m_PrevState, m_ThisState);
}

// The slash marks StateChanged as nested in CullingGroup.
ORVIX_SCRIPT_CLASS_NAMED(CullingGroup::StateChanged, kCullingGroupImage, "OrvixEngine", "CullingGroup/StateChanged")
{
}

ORVIX_SCRIPT_CLASS(CullingGroup, kCullingGroupImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(m_Ptr, m_OnStateChanged);
    ORVIX_OVERRIDES(Finalize);
    ORVIX_METHODS(Dispose, SendEvents);
}
} // namespace
