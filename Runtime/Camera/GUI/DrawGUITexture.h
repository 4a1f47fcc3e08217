// The GUI texture drawer: textured rectangles in pixel space, optionally
// sliced into nine cells by four pixel borders, through the built-in
// "Internal-GUITexture.shader" (one shared material, made on first use) or a
// caller's material. The immediate-mode GUI and the scripts' texture drawing
// call DrawGUITexture; GUITexture elements share the geometry and the UV
// scale of textures padded to a power of two. Main thread.
#pragma once

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/Vector3f.h"

#include <cstdint>

class Texture;
namespace Orvix
{
class Material;
}
namespace Glintform
{
class PropertySheet;
}

// Position, colour and texture coordinate 0 (channel mask 13); z is 0.
struct GUITextureVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(GUITextureVertex) == 24, "position, colour and one texture coordinate");

inline constexpr int kGUISlicedVertexCount = 16;
inline constexpr int kGUISlicedIndexCount = 54;
inline constexpr std::uint32_t kGUITextureChannels = 13;

// The 54 indices of the 4 x 4 grid: two triangles per cell, cells row by row.
const std::uint16_t* GetGUISlicedQuadIndices();
// The grid: vertex row * 4 + column at (xs[column], ys[row]) with
// (us[column], vs[row]).
void BuildGUISlicedVertices(const float xs[4], const float us[4], const float ys[4],
                            const float vs[4], ColorRGBA32 color,
                            GUITextureVertex out[kGUISlicedVertexCount]);
// DrawGUITexture's geometry for a texture of data size (textureWidth,
// textureHeight): 4 vertices (indices 0, 2, 1, 1, 2, 3) without borders,
// else the 16-vertex grid; returns the vertex count. The rectangle is in the
// immediate GUI's y-down pixel space: its top edge takes the source's vMax.
int BuildGUITextureVertices(const Rectf& rect, const Rectf& source, int leftBorder, int rightBorder,
                            int topBorder, int bottomBorder, float textureWidth,
                            float textureHeight, ColorRGBA32 color,
                            GUITextureVertex out[kGUISlicedVertexCount]);

// The scale a texture's coordinates need when its image is padded to a
// power of two, from the given data size; (1, 1) when they need none.
void ComputeGUITextureUVScale(const Texture& texture, int dataWidth, int dataHeight, float& scaleX,
                              float& scaleY);
// Sets "_MainTex" on the sheet and writes the UV scale into its binding.
void ApplyGUITextureToSheet(Glintform::PropertySheet& sheet, const Texture& texture, int dataWidth,
                            int dataHeight);
// The same with the texture's current data size.
void SetGUITextureSheetTexture(Glintform::PropertySheet& sheet, const Texture& texture);

// The shared material of "Internal-GUITexture.shader"; null while the shader
// cannot be had.
Orvix::Material* LoadGUITextureMaterial();
// Forgets (does not destroy) the shared material and shader.
void ForgetGUITextureMaterial();

// A null texture logs "DrawGUITexture: texture is null" and draws nothing; a
// null material means the shared one.
void DrawGUITexture(const Rectf& rect, Texture* texture, const Rectf& source, int leftBorder,
                    int rightBorder, int topBorder, int bottomBorder, ColorRGBA32 color,
                    Orvix::Material* material);
void DrawGUITexture(const Rectf& rect, Texture* texture, ColorRGBA32 color,
                    Orvix::Material* material);
void DrawGUITexture(const Rectf& rect, Texture* texture, int leftBorder, int rightBorder,
                    int topBorder, int bottomBorder, ColorRGBA32 color, Orvix::Material* material);
