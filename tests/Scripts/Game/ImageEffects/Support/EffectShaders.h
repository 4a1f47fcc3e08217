// Effect shaders from their readable sources, for the effect tests and the
// benchmarks: Data/Game/Shaders/<name>.shader through the shader builder.
#pragma once

#include <string>

class Shader;

namespace EffectTests
{
// The native shader built from Data/Game/Shaders/<name>.shader (name as
// "ImageEffects/Colour/Sepia") and mapped under its name when a script
// mapper is installed, so Shader.Find answers it; null with the builder's
// reason in error, or when the text names itself otherwise. Each source is
// built once per program; every call makes a new native shader of it.
::Shader* LoadEffectShader(const std::string& name, std::string& error);
} // namespace EffectTests
