// OrvixEngine.Sprite (a rectangle of a texture with its pivot, border and
// packing data), OrvixEngine.SpriteRenderer (draws one sprite with a tint)
// and OrvixEngine.SortingLayer (order values of sorting layers). Thin
// wrappers over the native bodies; the managed logic is the defaults of
// Sprite.Create and the zeroed locals the getters fill. Main thread.
#pragma once

#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <cstdint>

namespace OrvixEngine
{
struct Texture2D;

// How a sprite's mesh is built: a quad over the rectangle, or traced around
// the texture's opaque pixels.
enum class SpriteMeshType : std::int32_t
{
    FullRect = 0,
    Tight = 1,
};

struct Sprite : Object
{
    // 100 pixels per unit, no extrusion, a traced mesh, no border. Null for a
    // null texture; a rectangle reaching past the texture raises
    // ArgumentException.
    static Sprite* Create(Texture2D* texture, Rect rect, Vector2 pivot);
    static Sprite* INTERNAL_CALL_Create(Texture2D* texture, Rect& rect, Vector2& pivot, float pixelsPerUnit,
                                        std::uint32_t extrude, SpriteMeshType meshType, Vector4& border);

    Rect get_rect();
    void INTERNAL_get_rect(Rect& value);
    // The rectangle the sprite covers in its (atlas) texture; a sprite packed
    // tightly raises OrvixException.
    Rect get_textureRect();
    void INTERNAL_get_textureRect(Rect& value);
    Vector2 get_textureRectOffset();
    static void Internal_GetTextureRectOffset(Sprite* sprite, Vector2& output);
    // Left, bottom, right, top.
    Vector4 get_border();
    void INTERNAL_get_border(Vector4& value);
    float get_pixelsPerUnit();
    Texture2D* get_texture();
};

struct SpriteRenderer : Renderer
{
    void set_sprite(Sprite* value);
    void SetSprite_INTERNAL(Sprite* sprite);
    Color get_color();
    void set_color(Color value);
    void INTERNAL_get_color(Color& value);
    void INTERNAL_set_color(Color& value);
};

struct SortingLayer : System::Object
{
    // The layer's order relative to the default layer; 0 for ID 0 and for
    // an ID no layer has.
    static std::int32_t GetLayerValueFromID(std::int32_t id);
};
} // namespace OrvixEngine
