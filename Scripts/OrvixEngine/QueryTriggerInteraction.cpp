/*
 * Registers the enumeration and its three named values, so that script code can use them.
 */
#include "Scripts/OrvixEngine/QueryTriggerInteraction.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::QueryTriggerInteraction, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_ENUM_VALUES(UseGlobal, Ignore, Collide);
}
} // namespace
