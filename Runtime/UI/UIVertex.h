// The vertex of text and canvas geometry: 60 bytes, the layout the canvas
// vertex buffers and the text layout write. Kept apart so that text code can
// use it without the batch builder's headers.
#pragma once

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Math/Vector4f.h"

struct UIVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    float uv0[2];
    float uv1[2];
    Vector4f tangent;
};
static_assert(sizeof(UIVertex) == 60, "the canvas vertex buffers hold 60-byte vertices");
