// Native bodies of OrvixEngine.Shader.
#include "Runtime/Mono/ICallString.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/ScriptPropertyName.h"

#include <cstdint>

namespace
{
std::int32_t ShaderPropertyToIDBody(ICallString name)
{
    return PropertyIDFromScriptString(name.GetScriptingString());
}

void Register_OrvixEngine_Shader_PropertyToID()
{
    AddInternalCall("OrvixEngine.Shader::PropertyToID",
                    reinterpret_cast<const void*>(&ShaderPropertyToIDBody));
}

const ScriptBindingRegistrationFunction kShaderBindings[] = {
    &Register_OrvixEngine_Shader_PropertyToID,
};
const ScriptBindingRegistrationList s_ShaderBindings(kShaderBindings);
} // namespace
