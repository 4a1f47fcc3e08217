// The drawing of the GI debug overlay: one GI texture framed in the lower
// left corner of the screen, the selected renderer's UV layout over it as a
// wireframe, and a wire box around the renderer's bounds. Its three hidden
// materials are made on first use (from the project's shader of the name,
// else the built-in one) and made again while their shader is missing. Main
// thread, at the end of a camera's rendering.
#pragma once

#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Math/Vector4f.h"

class Renderer;
class Texture;

// The texture's drawn size for a screen and scale: above 0 fitted into the
// screen's share, else the texture's own size.
void ComputeGIDebugTextureSize(int textureWidth, int textureHeight, int screenWidth,
                               int screenHeight, float scale, int& width, int& height);
// "_Decode_HDR" and "_ConvertToLinearSpace" for a texture kind and colour space.
void GetGIDebugDecode(int textureKind, int colorSpace, Vector4f& decode, float& convertToLinear);
// The wire box's 12 edges as 24 end points: bottom face, top face, verticals.
void GetGIDebugBoundsLines(const Vector3f& center, const Vector3f& extents, Vector3f points[24]);

// Nothing without a texture; uvSet 0 is the baked layout, 1 the real-time one.
void DrawGIDebugTexture(Texture* texture, int uvSet, Renderer* renderer, int textureKind,
                        float scale);
void DrawGIDebugBounds(const Vector3f& center, const Vector3f& extents);
// "orvix_LightmapST" and "orvix_DynamicLightmapST" both set to the value.
void SetGILightmapST(const Vector4f& scaleOffset);
