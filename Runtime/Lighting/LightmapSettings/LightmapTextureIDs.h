// The texture IDs the render loops bind for a renderer's lightmaps: one pair
// per baked lightmap, one triple per real-time lightmap atlas.
#pragma once

#include <cstdint>

typedef std::int32_t TextureID;

// Texture IDs of one baked lightmap: the lightmap and its second map.
struct BakedLightmapTextures
{
    TextureID lightmap = 0;
    TextureID second = 0;
};

// Texture IDs of one real-time lightmap.
struct DynamicLightmapTextures
{
    TextureID lightmap = 0;
    TextureID directionality = 0;
    TextureID normal = 0;
};
