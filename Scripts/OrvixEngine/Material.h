// OrvixEngine.Material: the wrapper of a material. Only its shader so far
// (the renderers' material getters hand out these wrappers).
#pragma once

#include "Scripts/OrvixEngine/Object.h"

namespace OrvixEngine
{
struct Shader;

struct Material : Object
{
    // The error shader when none is set.
    Shader* get_shader();
};
} // namespace OrvixEngine
