// A shader of the given name and properties for the race tests' materials:
// the colour-fill program, so the engine takes it as supported and keeps its
// property sheet. Needs a graphics device set.
#pragma once

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "tests/Support/ColoredShaderText.h"

#include <string>

namespace KelvandorTests
{
inline OrvixEngine::Shader* MakeTestShader(const std::string& name, const std::string& properties)
{
    auto* shader = static_cast<::Shader*>(::Object::CreateByClassID(
        ::Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
    const std::string program =
        std::string("SubProgram \"gles3 \" { Bind \"vertex\" Vertex \"!!GLES3\n") + kColoredGLES3 +
        "\" }";
    shader->SetScriptText("Shader \"" + name + "\" { Properties { " + properties +
                              " _Color (\"Tint\", Color) = (1,1,1,1) } SubShader { Pass { "
                              "Program \"vp\" { " +
                              program + " } Program \"fp\" { " + program + " } } } }",
                          0);
    return reinterpret_cast<OrvixEngine::Shader*>(GetOrCreateManagedWrapper(shader));
}
} // namespace KelvandorTests
