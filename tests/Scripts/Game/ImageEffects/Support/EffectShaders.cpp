#include "tests/Scripts/Game/ImageEffects/Support/EffectShaders.h"

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <map>

#ifndef ORVIX_GAME_SHADER_DIR
#error                                                                                             \
    "ORVIX_GAME_SHADER_DIR names Data/Game/Shaders (tests/Scripts/Game/ImageEffects/Support/CMakeLists.txt)"
#endif

namespace EffectTests
{
namespace
{
// The Glintform text of each source built so far: the sources do not change
// while a program runs, and most tests build the same few shaders again.
// A refused source is built again each time, so each caller gets its error.
const std::string* BuiltEffectText(const std::string& name, std::string& error)
{
    static std::map<std::string, std::string> s_Built;
    const auto found = s_Built.find(name);
    if (found != s_Built.end())
        return &found->second;
    const std::string folder = ORVIX_GAME_SHADER_DIR;
    ShaderBuildResult built;
    if (!BuildShaderFile(folder + "/" + name + ".shader", folder + "/Include", built, error))
        return nullptr;
    return &s_Built.emplace(name, std::move(built.glintform)).first->second;
}
} // namespace

::Shader* LoadEffectShader(const std::string& name, std::string& error)
{
    const std::string* text = BuiltEffectText(name, error);
    if (text == nullptr)
        return nullptr;
    auto* shader = static_cast<::Shader*>(Object::CreateByClassID(
        ::Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
    shader->SetScriptText(*text, 0);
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
