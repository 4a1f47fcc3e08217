// Registration of OrvixEngine.MonoBehaviour.
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::MonoBehaviour, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::Behaviour>();
    builder.Flags(kScriptTypeAttrPublic);
}
} // namespace
