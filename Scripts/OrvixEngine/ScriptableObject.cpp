// Registration of OrvixEngine.ScriptableObject.
#include "Scripts/OrvixEngine/ScriptableObject.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::ScriptableObject, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::Object>();
    builder.Flags(kScriptTypeAttrPublic);
}
} // namespace
