#include "tests/Scripts/Game/ImageEffects/Support/EffectShaders.h"

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#ifndef ORVIX_GAME_SHADER_DIR
#error                                                                                             \
    "ORVIX_GAME_SHADER_DIR names Data/Game/Shaders (tests/Scripts/Game/ImageEffects/Support/CMakeLists.txt)"
#endif

namespace EffectTests
{
::Shader* LoadEffectShader(const std::string& name, std::string& error)
{
    const std::string folder = ORVIX_GAME_SHADER_DIR;
    ShaderBuildResult built;
    if (!BuildShaderFile(folder + "/" + name + ".shader", folder + "/Include", built, error))
        return nullptr;
    auto* shader = static_cast<::Shader*>(Object::CreateByClassID(
        ::Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
    shader->SetScriptText(built.glintform, 0);
    if (shader->GetParsedName() != name)
    {
        error = name + ": the shader text names itself \"" + shader->GetParsedName() + "\"";
        DestroyObjectNow(shader);
        return nullptr;
    }
    if (ScriptMapper* mapper = GetScriptMapper())
        mapper->AddShader(shader, name);
    return shader;
}

} // namespace EffectTests
