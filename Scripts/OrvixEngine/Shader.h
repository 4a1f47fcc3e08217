// OrvixEngine.Shader: the wrapper of a shader asset. Scripts find shaders by
// name, switch keywords for every material at once, set global float values
// and turn property names into property IDs; the static batching combiner
// asks whether a shader keeps its renderers out of batches. Main thread.
#pragma once

#include "Scripts/OrvixEngine/Object.h"

#include <cstdint>

namespace OrvixEngine
{
struct Shader : Object
{
    // Null when no shader has that name.
    static Shader* Find(System::String* name);
    bool get_isSupported();
    // The global keyword set; each material's own keywords stay as they are.
    static void EnableKeyword(System::String* keyword);
    static void DisableKeyword(System::String* keyword);
    // 0 when the shader's renderers may be batched.
    std::int32_t get_disableBatching();
    // -1 for null; the same name gives the same ID for the whole run.
    static std::int32_t PropertyToID(System::String* name);
    static void SetGlobalFloat(std::int32_t nameID, float value);
    static void SetGlobalFloat(System::String* propertyName, float value);
};
} // namespace OrvixEngine
