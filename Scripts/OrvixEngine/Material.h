// OrvixEngine.Material: the wrapper of a material. Only its shader so far
// (the renderers' material getters hand out these wrappers).
#pragma once

#include "Scripts/OrvixEngine/Object.h"

namespace System
{
struct String;
}

namespace OrvixEngine
{
struct ComputeBuffer;
struct Shader;

struct Material : Object
{
    // The error shader when none is set.
    Shader* get_shader();

    // The buffer's device handle under the property name (0 for a null or
    // released buffer).
    void SetBuffer(System::String* propertyName, ComputeBuffer* buffer);
};
} // namespace OrvixEngine
