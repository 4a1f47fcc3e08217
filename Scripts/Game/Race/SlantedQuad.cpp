/*
 * Draws a UI graphic as one quad in its plain colour, with corners shifted from the rectangle by
 * two factors. Each mesh rebuild computes the corners from the current rectangle and pivot, so the
 * shape follows layout changes.
 */
#include "Scripts/Game/Race/SlantedQuad.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/RectTransform.h"

namespace Kelvandor
{
using OrvixEngine::UIVertex;

void SlantedQuad::Ctor()
{
    Graphic::Ctor();
    slopeFactor = 0.555f;
    skewFactor = 0.0f;
}

void SlantedQuad::OnPopulateMesh_Impl(OrvixEngine::UI::VertexHelper* toFill)
{
    OrvixEngine::RectTransform* rectTransform = ScriptNullCheck(get_rectTransform());
    const OrvixEngine::Rect r = rectTransform->get_rect();
    const OrvixEngine::Vector2 pivot = rectTransform->get_pivot();
    const float w = r.width, h = r.height;
    // Edges are relative to the pivot, the local origin: a width of 100 with pivot 0.5 runs from
    // -50 to 50.
    const float left = -pivot.x * w, right = (1.0f - pivot.x) * w;
    const float bottom = -pivot.y * h, top = (1.0f - pivot.y) * h;
    // With the default slope the left side rises and the right side sinks
    // by 0.2775 of the width each.
    const float t = w * slopeFactor / 2.0f;
    // Moves the bottom edge right and the top edge left: height 40 with factor 0.5 gives 10 each
    // way.
    const float u = h * skewFactor / 2.0f;
    // Goes round the outline from bottom left through top left; another order could make the quad
    // cross itself.
    const float corners[4][2] = {
        {left + u, bottom + t}, {left - u, top + t}, {right - u, top - t}, {right + u, bottom - t}};
    ScriptArray<UIVertex>* quad = ScriptArrayNew<UIVertex>(4);
    const OrvixEngine::Color32 colour = OrvixEngine::Color32::FromColor(m_Color);
    for (std::int32_t i = 0; i < 4; ++i)
    {
        // Starting from the default vertex fills the members not set here.
        UIVertex vertex = UIVertex::simpleVert;
        vertex.position = OrvixEngine::Vector3{corners[i][0], corners[i][1], 0.0f};
        vertex.color = colour;
        quad->At(i) = vertex;
    }
    // Removes earlier geometry, so that only this quad remains.
    ScriptNullCheck(toFill)->Clear();
    toFill->AddQuad(quad);
}

namespace
{
ORVIX_SCRIPT_CLASS(SlantedQuad, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::UI::Graphic>();
    ORVIX_FIELDS(slopeFactor, skewFactor);
    ORVIX_CONSTRUCTOR();
    builder.Override<&SlantedQuad::OnPopulateMesh_Impl>("OnPopulateMesh");
}
} // namespace
} // namespace Kelvandor
