// Tight sprite meshes: the opaque part of a sprite's rectangle of a texture,
// traced, simplified and triangulated, in world units around the pivot.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Textures/Sprites/Sprite.h"

#include <cstdint>

class Texture2D;

// The integer pixel window of rect, x1 and y1 limited to the texture. True
// ("outside") when it starts below 0 or ends more than one pixel past the
// texture.
bool GetPixelBoundsOfRect(int textureWidth, int textureHeight, const Rectf& rect, int& x0, int& y0,
                          int& x1, int& y1);

// Outputs may be null. Missing textures and rectangles outside the texture
// write nothing silently; unreadable pixels are reported. Without a solid
// pixel, or with a mesh 16-bit indices cannot address, the vertex and index
// arrays keep what they held. coveredRect is relative to the pixel window.
void GenerateSpriteMesh(Texture2D* texture, const Rectf& rect, const Vector2f& pivotOffset,
                        int alphaTolerance, bool holeDetection, std::uint32_t extrude,
                        int simplificationMode, dynamic_array<dynamic_array<Vector2f>>* outlines,
                        float pixelsToUnits, float detail, dynamic_array<SpriteVertex>* vertices,
                        dynamic_array<std::uint16_t>& indices, Rectf* coveredRect,
                        Vector4f* uvTransform);
