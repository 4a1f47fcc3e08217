/*
 * Lets the text generator lay out the string, then copies its vertices quad by quad into the
 * canvas mesh, raising or lowering each by the curve on the way. The constructor sets a neutral
 * scale and makes the four-vertex buffer that every quad passes through. Pixel snapping and
 * bending exclude each other, so one pass applies either the snap offset or the curve.
 */
#include "Scripts/Game/Race/CurvedText.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/AnimationCurve.h"
#include "Scripts/OrvixEngine/RectTransform.h"

namespace Kelvandor
{
using OrvixEngine::Rect;
using OrvixEngine::UIVertex;
using OrvixEngine::Vector2;

void CurvedText::Ctor()
{
    Text::Ctor();
    curveScale = 1.0f;
    quadBuffer = ScriptArrayNew<UIVertex>(4);
}

void CurvedText::OnPopulateMesh_Impl(OrvixEngine::UI::VertexHelper* toFill)
{
    if (get_font() == nullptr)
        return;
    // Rebuild notices the generation itself causes are ignored.
    struct Suppress
    {
        // The destructor lowers the flag on every way out, the early return for an empty text
        // included.
        bool& flag;
        explicit Suppress(bool& f) : flag(f) { flag = true; }
        ~Suppress() { flag = false; }
    } suppress(m_SuppressRebuild);

    OrvixEngine::RectTransform* rectTransform = ScriptNullCheck(get_rectTransform());
    Rect r = rectTransform->get_rect();
    OrvixEngine::TextGenerator* generator = get_meshGenerator();
    generator->Populate(get_text(), BuildGenerationSettings(Vector2{r.width, r.height}));

    r = rectTransform->get_rect();
    const Vector2 pivot = AnchorToPivot(m_Settings->m_Alignment);
    // Only a right-aligned pivot takes the right edge and only a bottom one the bottom; centred
    // text is measured from the left or top edge.
    const Vector2 reference{pivot.x == 1.0f ? r.x + r.width : r.x,
                            pivot.y == 0.0f ? r.y : r.y + r.height};
    const Vector2 adjusted = PixelAdjustPoint(reference);
    const Vector2 offset{adjusted.x - reference.x, adjusted.y - reference.y};
    const bool snapped = offset != Vector2{0.0f, 0.0f};

    // Cleared before the count test, so a text that became empty loses its old glyphs.
    ScriptNullCheck(toFill)->Clear();
    auto* vertices = generator->get_verts();
    // The generator's last quad is never drawn; four vertices or fewer are
    // an empty text.
    if (vertices->get_Count() < 5)
        return;
    // Twelve vertices give a count of 8, hence two quads.
    const std::int32_t count = vertices->get_Count() - 4;
    const float unitsPerPixel = 1.0f / get_pixelsPerUnit();
    const float width = r.width;
    const float pivotX = rectTransform->get_pivot().x;
    for (std::int32_t i = 0; i < count; ++i)
    {
        UIVertex& slot = quadBuffer->At(i & 3);
        slot = vertices->get_Item(i);
        slot.position.x *= unitsPerPixel;
        slot.position.y *= unitsPerPixel;
        slot.position.z *= unitsPerPixel;
        if (snapped)
        {
            slot.position.x += offset.x;
            slot.position.y += offset.y;
        }
        else if (curve != nullptr)
        {
            // A rect without width has every vertex at its left edge.
            const float across = width != 0.0f ? (width * pivotX + slot.position.x) / width : 0.0f;
            // With width 200, pivot 0.5 and x = -50, across is (100 - 50) / 200 = 0.25; a curve
            // value of 0.8 there with scale 10 raises the vertex by 3.
            slot.position.y += (curve->Evaluate(across) - 0.5f) * curveScale;
        }
        if ((i & 3) == 3)
            toFill->AddQuad(quadBuffer);
    }
}

namespace
{
ORVIX_SCRIPT_CLASS(CurvedText, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::UI::Text>();
    ORVIX_FIELDS(curve, curveScale);
    ORVIX_PRIVATE_FIELDS(quadBuffer);
    ORVIX_CONSTRUCTOR();
    builder.Override<&CurvedText::OnPopulateMesh_Impl>("OnPopulateMesh");
}
} // namespace
} // namespace Kelvandor
