// A UI text whose glyphs are bent along an animation curve across the width
// of its rect: each vertex moves up by (curve(x') - 0.5) x curveScale, x'
// being its position from the left edge (0) to the right edge (1). A text
// that needs the pixel-snapping offset is drawn straight, as is one without
// a curve. Rebuilt by the canvas like any text; main thread.
#pragma once

#include "Scripts/OrvixEngine.UI/Graphics/Text.h"

namespace OrvixEngine
{
struct AnimationCurve;
}

namespace Kelvandor
{
struct CurvedText : OrvixEngine::UI::Text
{
    OrvixEngine::AnimationCurve* curve;
    float curveScale;
    // Reused for every glyph quad.
    ScriptArray<OrvixEngine::UIVertex>* quadBuffer;

    void Ctor();
    void OnPopulateMesh_Impl(OrvixEngine::UI::VertexHelper* toFill);
};
} // namespace Kelvandor
