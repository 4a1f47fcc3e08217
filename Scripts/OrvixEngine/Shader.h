// OrvixEngine.Shader: the wrapper of an engine shader. Bare for now: cameras
// take one for replacement renders, and the shader API brings its members.
#pragma once

#include "Scripts/OrvixEngine/Object.h"

namespace OrvixEngine
{
struct Shader : Object
{
};
} // namespace OrvixEngine
