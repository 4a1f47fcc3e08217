// OrvixEngine.Texture, OrvixEngine.Texture2D and OrvixEngine.RenderTexture:
// the wrappers of the engine's textures. Bare for now: downloads hand out
// Texture2D wrappers, cameras RenderTexture ones, and the texture API brings
// their members.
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

struct RenderTexture : Texture
{
};
} // namespace OrvixEngine
