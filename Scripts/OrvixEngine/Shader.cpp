#include "Scripts/OrvixEngine/Shader.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Shader, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::Object>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
}
} // namespace
