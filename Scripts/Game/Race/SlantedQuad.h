// A UI graphic drawn as one slanted quadrilateral: its left and right edges
// move up and down in opposite directions and its top and bottom edges
// sideways, so banners and bars look tilted without rotating the transform.
// Rebuilt by the canvas like any graphic; main thread.
#pragma once

#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"

namespace Kelvandor
{
struct SlantedQuad : OrvixEngine::UI::Graphic
{
    // Vertical offset of the side edges, a fraction of the rect's width.
    float slopeFactor;
    // Horizontal offset of the top and bottom edges, a fraction of its height.
    float skewFactor;

    void Ctor();
    void OnPopulateMesh_Impl(OrvixEngine::UI::VertexHelper* toFill);
};
} // namespace Kelvandor
