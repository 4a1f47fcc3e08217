// OrvixEngine.Shader: the wrapper of a shader asset (cameras take one for
// replacement renders). Only what the static batching combiner asks of it so
// far: whether the shader keeps its renderers out of batches.
#pragma once

#include "Scripts/OrvixEngine/Object.h"

#include <cstdint>

namespace OrvixEngine
{
struct Shader : Object
{
    // 0 when the shader's renderers may be batched.
    std::int32_t get_disableBatching();
};
} // namespace OrvixEngine
