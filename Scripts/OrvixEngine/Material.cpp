#include "Scripts/OrvixEngine/Material.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ComputeBuffer.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/Shader.h"

using OrvixEngine::Material;
using OrvixEngine::Shader;

namespace
{
ScriptBinding<Shader*(Material*)> s_MaterialGetShader("OrvixEngine.Material::get_shader()");
} // namespace

Shader* Material::get_shader()
{
    return s_MaterialGetShader(this);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Material, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::Object>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_BINDING_METHODS(get_shader);
    ORVIX_BINDING_METHODS(SetBuffer);
}
} // namespace

namespace
{
ScriptBinding<void(Material*, System::String*, OrvixEngine::ComputeBuffer*)> s_MaterialSetBuffer(
    "OrvixEngine.Material::SetBuffer(System.String,OrvixEngine.ComputeBuffer)");
} // namespace

void Material::SetBuffer(System::String* propertyName, OrvixEngine::ComputeBuffer* buffer)
{
    s_MaterialSetBuffer(this, propertyName, buffer);
}
