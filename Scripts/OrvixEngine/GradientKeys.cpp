// Registration of the gradient key value types.
#include "Scripts/OrvixEngine/GradientKeys.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::GradientColorKey, "OrvixEngine.dll", "OrvixEngine")
{
    ORVIX_FIELDS(color, time);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::GradientAlphaKey, "OrvixEngine.dll", "OrvixEngine")
{
    ORVIX_FIELDS(alpha, time);
}
} // namespace
