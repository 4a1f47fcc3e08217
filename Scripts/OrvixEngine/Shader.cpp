#include "Scripts/OrvixEngine/Shader.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::Shader;

namespace
{
ScriptBinding<std::int32_t(Shader*)> s_ShaderGetDisableBatching("OrvixEngine.Shader::get_disableBatching()");
} // namespace

std::int32_t Shader::get_disableBatching()
{
    return s_ShaderGetDisableBatching(this);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Shader, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::Object>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_BINDING_METHODS(get_disableBatching);
}
} // namespace
