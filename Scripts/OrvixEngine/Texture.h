// OrvixEngine.Texture and OrvixEngine.Texture2D: the wrappers of the engine's
// textures. Bare for now: downloads hand out Texture2D wrappers, and the
// texture API brings their members.
#pragma once

#include "Scripts/OrvixEngine/Object.h"

namespace OrvixEngine
{
struct Texture : Object
{
};

struct Texture2D : Texture
{
};
} // namespace OrvixEngine
