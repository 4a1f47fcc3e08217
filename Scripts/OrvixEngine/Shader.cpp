/*
 * Forwards calls on shader assets and on the global shader state to the engine, and registers the
 * class with the script runtime. Each wrapper goes through a binding object that names its engine
 * function by full signature, so the C++ type and the text of a binding must change together. Only
 * the string form of SetGlobalFloat adds a step of its own.
 */
#include "Scripts/OrvixEngine/Shader.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::Shader;

namespace
{
ScriptBinding<Shader*(System::String*)> s_ShaderFind("OrvixEngine.Shader::Find(System.String)");
// The answer travels as a 32-bit integer; get_isSupported turns any nonzero value into true.
ScriptBinding<std::int32_t(Shader*)> s_ShaderGetIsSupported("OrvixEngine.Shader::get_isSupported()");
ScriptBinding<void(System::String*)> s_ShaderEnableKeyword("OrvixEngine.Shader::EnableKeyword(System.String)");
ScriptBinding<void(System::String*)> s_ShaderDisableKeyword("OrvixEngine.Shader::DisableKeyword(System.String)");
ScriptBinding<std::int32_t(Shader*)> s_ShaderGetDisableBatching("OrvixEngine.Shader::get_disableBatching()");
ScriptBinding<std::int32_t(System::String*)> s_ShaderPropertyToID("OrvixEngine.Shader::PropertyToID(System.String)");
ScriptBinding<void(std::int32_t, float)> s_ShaderSetGlobalFloat(
    "OrvixEngine.Shader::SetGlobalFloat(System.Int32,System.Single)");
} // namespace

Shader* Shader::Find(System::String* name)
{
    return s_ShaderFind(name);
}

bool Shader::get_isSupported()
{
    return s_ShaderGetIsSupported(this) != 0;
}

void Shader::EnableKeyword(System::String* keyword)
{
    s_ShaderEnableKeyword(keyword);
}

void Shader::DisableKeyword(System::String* keyword)
{
    s_ShaderDisableKeyword(keyword);
}

std::int32_t Shader::get_disableBatching()
{
    return s_ShaderGetDisableBatching(this);
}

std::int32_t Shader::PropertyToID(System::String* name)
{
    return s_ShaderPropertyToID(name);
}

void Shader::SetGlobalFloat(std::int32_t nameID, float value)
{
    s_ShaderSetGlobalFloat(nameID, value);
}

void Shader::SetGlobalFloat(System::String* propertyName, float value)
{
    // PropertyToID returns std::int32_t, so this picks the integer overload and does not call
    // itself. The name is looked up on each call; callers that set one property often can keep the
    // ID.
    SetGlobalFloat(PropertyToID(propertyName), value);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Shader, "OrvixEngine.dll", "OrvixEngine")
{
    using T = OrvixEngine::Shader;
    builder.Parent<OrvixEngine::Object>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_BINDING_METHODS(Find, get_isSupported, EnableKeyword, DisableKeyword, get_disableBatching, PropertyToID);
    // The casts pick one overload each, as the bare name would be ambiguous. Only the integer form
    // has an engine binding behind it.
    BindingMethod<static_cast<void (*)(std::int32_t, float)>(&T::SetGlobalFloat)>(builder, "SetGlobalFloat");
    builder.Method<static_cast<void (*)(System::String*, float)>(&T::SetGlobalFloat)>("SetGlobalFloat");
}
} // namespace
