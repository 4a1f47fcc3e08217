// Native bodies of OrvixEngine.Shader: finding shaders by name, the global
// keyword set and global float values, and property IDs. Main thread.
#include "Runtime/GfxDevice/ShaderKeywords/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/ScriptPropertyName.h"

#include <cstdint>

namespace
{
// Looks the name up in the script mapper and hands back the shader's managed wrapper. A mapper
// that does not exist yet and a name the mapper does not know both come out as a null script
// object, so a script cannot tell the two apart.
ScriptingObjectPtr ShaderFindBody(ICallString name)
{
    const ScriptMapper* mapper = GetScriptMapper();
    // The UTF-8 text is a temporary that lives until the end of this statement, long enough for
    // the lookup but not for a pointer kept afterwards.
    Shader* shader = mapper != nullptr ? mapper->FindShader(name.ToUTF8().c_str()) : nullptr;
    return shader != nullptr ? GetOrCreateManagedWrapper(shader) : nullptr;
}

ScriptingBool ShaderGetIsSupportedBody(ScriptingObjectPtr self)
{
    // The result is used without a null test because the checked conversion raises for a null or
    // destroyed wrapper.
    return NativeFromScriptingWrapperChecked<Shader>(self)->IsSupported() ? 1 : 0;
}

// A name past the keyword limit has no bit (reported once by the registry)
// and switches nothing.
void ShaderEnableKeywordBody(ICallString keyword)
{
    GetGlobalShaderState().m_Keywords.Enable(ShaderKeywordMap::GetOrCreate(keyword.ToUTF8().c_str()));
}

// Goes through GetOrCreate just as enabling does, so both find the same bit for the same text.
void ShaderDisableKeywordBody(ICallString keyword)
{
    GetGlobalShaderState().m_Keywords.Disable(ShaderKeywordMap::GetOrCreate(keyword.ToUTF8().c_str()));
}

// The batching mode of the parsed shader: 0 batches, anything else keeps
// its renderers out of batches.
std::int32_t ShaderGetDisableBatchingBody(ScriptingObjectPtr self)
{
    Shader* shader = NativeFromScriptingWrapperChecked<Shader>(self);
    // Parsing has to come before the runtime shader is fetched, since the batching mode is read
    // from the parsed form. If there is still no runtime shader, the answer is 0, the same as for
    // a shader that batches.
    Shader::EnsureParsed(shader);
    const Glintform::ShaderRuntime* runtime = shader->GetRuntimeShader();
    return runtime != nullptr ? runtime->GetBatchingMode() : 0;
}

// The global sheet exists between the engine's start-up and shut-down only.
void ShaderSetGlobalFloatBody(std::int32_t nameID, float value)
{
    // Without a sheet the value is dropped silently; it is not kept for a sheet made later.
    if (Glintform::PropertySheet* sheet = GetGlobalShaderState().GetProperties())
        sheet->SetFloat(Glintform::FastPropertyName{nameID}, value);
}

// Passes the script string itself, not converted text, so that a null name is still seen as null
// and answers -1.
std::int32_t ShaderPropertyToIDBody(ICallString name)
{
    return PropertyIDFromScriptString(name.GetScriptingString());
}

// The cast to a plain address drops the signature, so the compiler cannot check the body's
// parameters against the managed declaration; change both together.
void Register_OrvixEngine_Shader_Find()
{
    AddInternalCall("OrvixEngine.Shader::Find", reinterpret_cast<const void*>(&ShaderFindBody));
}
void Register_OrvixEngine_Shader_get_isSupported()
{
    AddInternalCall("OrvixEngine.Shader::get_isSupported", reinterpret_cast<const void*>(&ShaderGetIsSupportedBody));
}
void Register_OrvixEngine_Shader_EnableKeyword()
{
    AddInternalCall("OrvixEngine.Shader::EnableKeyword", reinterpret_cast<const void*>(&ShaderEnableKeywordBody));
}
void Register_OrvixEngine_Shader_DisableKeyword()
{
    AddInternalCall("OrvixEngine.Shader::DisableKeyword", reinterpret_cast<const void*>(&ShaderDisableKeywordBody));
}
void Register_OrvixEngine_Shader_get_disableBatching()
{
    AddInternalCall("OrvixEngine.Shader::get_disableBatching",
                    reinterpret_cast<const void*>(&ShaderGetDisableBatchingBody));
}
void Register_OrvixEngine_Shader_SetGlobalFloat()
{
    AddInternalCall("OrvixEngine.Shader::SetGlobalFloat", reinterpret_cast<const void*>(&ShaderSetGlobalFloatBody));
}
void Register_OrvixEngine_Shader_PropertyToID()
{
    AddInternalCall("OrvixEngine.Shader::PropertyToID", reinterpret_cast<const void*>(&ShaderPropertyToIDBody));
}

// A new binding needs its Register function listed here as well as defined above.
const ScriptBindingRegistrationFunction kShaderBindings[] = {
    &Register_OrvixEngine_Shader_Find,
    &Register_OrvixEngine_Shader_get_isSupported,
    &Register_OrvixEngine_Shader_EnableKeyword,
    &Register_OrvixEngine_Shader_DisableKeyword,
    &Register_OrvixEngine_Shader_get_disableBatching,
    &Register_OrvixEngine_Shader_SetGlobalFloat,
    &Register_OrvixEngine_Shader_PropertyToID,
};
const ScriptBindingRegistrationList s_ShaderBindings(kShaderBindings);
} // namespace
