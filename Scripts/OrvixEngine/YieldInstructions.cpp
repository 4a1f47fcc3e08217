// Registration of the yield instructions and the coroutine handle.
#include "Scripts/OrvixEngine/YieldInstructions.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

namespace
{
// Bound by its name string; the coroutine, the instance on the script side, is passed as an
// explicit first argument.
ScriptBinding<void(OrvixEngine::Coroutine*)>
    s_ReleaseCoroutine("OrvixEngine.Coroutine::ReleaseCoroutine()");
} // namespace

// Hands over the object itself rather than m_Ptr, and doesn't clear m_Ptr. As this runs on the
// finaliser thread, code added here must not assume the script thread.
void OrvixEngine::Coroutine::Finalize_Impl()
{
    s_ReleaseCoroutine(this);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::YieldInstruction, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(OrvixEngine::WaitForSeconds, "OrvixEngine.dll", "OrvixEngine")
{
    // The parent has to match the C++ base class, here and in the registrations below, so that
    // scripts see each of these types as a YieldInstruction.
    builder.Parent<OrvixEngine::YieldInstruction>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_PRIVATE_FIELDS(m_Seconds);
    ORVIX_CONSTRUCTOR(float);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::WaitForFixedUpdate, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::YieldInstruction>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(OrvixEngine::WaitForEndOfFrame, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::YieldInstruction>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_CONSTRUCTOR();
}

// No constructor is registered, unlike the other types here, because the engine makes these
// objects. The Finalize override is what leads the collector to Finalize_Impl.
ORVIX_SCRIPT_CLASS(OrvixEngine::Coroutine, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::YieldInstruction>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_PRIVATE_FIELDS(m_Ptr);
    ORVIX_OVERRIDES(Finalize);
}
} // namespace
