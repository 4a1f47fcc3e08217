// An effect shader for the image-effect benchmarks, built from its source
// and wrapped for scripts; null (and `failed` set) when it does not build.
// Header only: each program links Test_EffectShaders.
#pragma once

#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectShaders.h"

#include <string>

inline OrvixEngine::Shader* EffectBenchShader(const char* name, bool& failed)
{
    std::string error;
    ::Shader* shader = EffectTests::LoadEffectShader(name, error);
    failed = failed || shader == nullptr;
    return shader != nullptr
               ? reinterpret_cast<OrvixEngine::Shader*>(GetOrCreateManagedWrapper(shader))
               : nullptr;
}
