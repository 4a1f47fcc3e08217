// The device's sprite batching reads sprite vertices as 20-byte records
// (position, u, v): SpriteVertex is that record, and this is the one place
// that hands a sprite's render data to it.
#pragma once

#include "Runtime/GfxDevice/Core/DynamicBatching.h"
#include "Runtime/Textures/Sprites/Sprite.h"

#include <cstddef>

static_assert(sizeof(SpriteVertex) == 20 && offsetof(SpriteVertex, uv) == 12,
              "sprite batching reads SpriteVertex as position then uv, 20 bytes");

inline SpriteBatchSource MakeSpriteBatchSource(const SpriteRenderData& renderData,
                                               std::uint32_t colour)
{
    SpriteBatchSource source;
    source.vertices = renderData.vertices.empty() ? nullptr : renderData.vertices.data();
    source.colour = colour;
    return source;
}
