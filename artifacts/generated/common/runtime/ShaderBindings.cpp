// Native bodies of OrvixEngine.Shader and OrvixEngine.Material.
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/ScriptPropertyName.h"

#include <cstdint>

namespace
{
std::int32_t ShaderPropertyToIDBody(ICallString name)
{
    return PropertyIDFromScriptString(name.GetScriptingString());
}

// The batching mode of the parsed shader: 0 batches, anything else keeps
// its renderers out of batches.
std::int32_t ShaderGetDisableBatchingBody(ScriptingObjectPtr self)
{
    Shader* shader = NativeFromScriptingWrapperChecked<Shader>(self);
    Shader::EnsureParsed(shader);
    const Glintform::ShaderRuntime* runtime = shader->GetRuntimeShader();
    return runtime != nullptr ? runtime->GetBatchingMode() : 0;
}

// The error shader stands in when none resolves.
ScriptingObjectPtr MaterialGetShaderBody(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(NativeFromScriptingWrapperChecked<Orvix::Material>(self)->GetShader());
}

void Register_OrvixEngine_Shader_PropertyToID()
{
    AddInternalCall("OrvixEngine.Shader::PropertyToID",
                    reinterpret_cast<const void*>(&ShaderPropertyToIDBody));
}

void Register_OrvixEngine_Shader_get_disableBatching()
{
    AddInternalCall("OrvixEngine.Shader::get_disableBatching",
                    reinterpret_cast<const void*>(&ShaderGetDisableBatchingBody));
}
void Register_OrvixEngine_Material_get_shader()
{
    AddInternalCall("OrvixEngine.Material::get_shader", reinterpret_cast<const void*>(&MaterialGetShaderBody));
}

const ScriptBindingRegistrationFunction kShaderBindings[] = {
    &Register_OrvixEngine_Shader_PropertyToID,
    &Register_OrvixEngine_Shader_get_disableBatching,
    &Register_OrvixEngine_Material_get_shader,
};
const ScriptBindingRegistrationList s_ShaderBindings(kShaderBindings);
} // namespace
