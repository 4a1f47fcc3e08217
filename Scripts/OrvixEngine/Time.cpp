#include "Scripts/OrvixEngine/Time.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

namespace
{
ScriptBinding<float()> s_GetDeltaTime("OrvixEngine.Time::get_deltaTime()");
} // namespace

float OrvixEngine::Time::get_deltaTime()
{
    return s_GetDeltaTime();
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Time, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_METHODS(get_deltaTime);
}
} // namespace
