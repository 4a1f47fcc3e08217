// OrvixEngine.UI.RawImage: texture choice, native size and the one quad.
#include "Scripts/OrvixEngine.UI/Graphics/RawImage.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Texture.h"

#include <cmath>

namespace OrvixEngine::UI
{
using EngineObject = OrvixEngine::Object;

// Draws one texture as a single quad over the graphic's rectangle. The texture comes from
// get_mainTexture, which falls back from the assigned texture to the material's and then to a
// shared white one; both the sizing and the mesh code use that result. The setters skip equal
// values and otherwise mark dirty just what depends on the change.
void RawImage::Ctor()
{
    // The full texture, from (0, 0) with size 1 by 1.
    m_UVRect = Rect{0.0f, 0.0f, 1.0f, 1.0f};
    ClippableGraphic::Ctor();
    // Set after the base constructor, so this value stands whatever the base assigned.
    m_LegacyMeshFill = false;
}

void RawImage::set_texture(Texture* value)
{
    if (EngineObject::op_Equality(m_Texture, value))
        return;
    m_Texture = value;
    MarkVerticesDirty();
    MarkMaterialDirty();
}

void RawImage::set_uvRect(Rect value)
{
    if (Rect::Equality(m_UVRect, value))
        return;
    m_UVRect = value;
    // The UV rectangle only feeds the vertices, so the material is left alone.
    MarkVerticesDirty();
}

Texture* RawImage::get_mainTexture_Impl()
{
    if (EngineObject::op_Implicit(m_Texture))
        return m_Texture;
    Material* current = get_material();
    if (EngineObject::op_Implicit(current))
    {
        Texture* fromMaterial = current->get_mainTexture();
        if (EngineObject::op_Implicit(fromMaterial))
            return fromMaterial;
    }
    return whiteTextureCache;
}

void RawImage::MatchNativeSize_Impl()
{
    Texture* shown = get_mainTexture();
    if (!EngineObject::op_Implicit(shown))
        return;
    // Halves to the even neighbour: the default rounding mode.
    const float width = std::nearbyint(static_cast<float>(shown->get_width()) * m_UVRect.width);
    // The UV size scales the texture size: a height of 256 with a UV height of 0.5 gives 128,
    // while 5 gives 2.5 and rounds to 2, and 7 gives 3.5 and rounds to 4.
    const float height = std::nearbyint(static_cast<float>(shown->get_height()) * m_UVRect.height);
    RectTransform* rect = ScriptNullCheck(get_rectTransform());
    // Bringing the anchors together makes sizeDelta the size itself; with anchors apart it would
    // be added to the span between them.
    rect->set_anchorMax(rect->get_anchorMin());
    rect->set_sizeDelta(Vector2{width, height});
}

void RawImage::OnPopulateMesh_Impl(VertexHelper* helper)
{
    Texture* shown = get_mainTexture();
    // Cleared before the texture test, so that without a texture the mesh ends up empty instead of
    // keeping old geometry. The indices below also count on starting from zero.
    ScriptNullCheck(helper)->Clear();
    if (!EngineObject::op_Implicit(shown))
        return;
    const Rect r = PixelAdjustRect();
    const float x0 = r.x;
    const float y0 = r.y;
    const float x1 = r.x + r.width;
    const float y1 = r.y + r.height;
    const Color32 c = Color32::FromColor(m_Color);
    const float u0 = m_UVRect.x;
    const float v0 = m_UVRect.y;
    // Not limited to 1: a UV width of 2 from x = 0 gives u1 = 2, and the texture's wrap mode
    // decides what shows there.
    const float u1 = m_UVRect.x + m_UVRect.width;
    const float v1 = m_UVRect.y + m_UVRect.height;
    helper->AddVertex(Vector3{x0, y0, 0.0f}, c, Vector2{u0, v0});
    helper->AddVertex(Vector3{x0, y1, 0.0f}, c, Vector2{u0, v1});
    helper->AddVertex(Vector3{x1, y1, 0.0f}, c, Vector2{u1, v1});
    helper->AddVertex(Vector3{x1, y0, 0.0f}, c, Vector2{u1, v0});
    // The corners run around the rectangle from its minimum corner, so both triangles share the
    // diagonal 0 to 2 and wind the same way.
    helper->AddTriangle(0, 1, 2);
    helper->AddTriangle(2, 3, 0);
}
} // namespace OrvixEngine::UI

namespace
{
using OrvixEngine::UI::RawImage;

System::Object* RawImageMenuPath()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("UI/Raw Image"), 12);
}
System::Object* TextureFormerName()
{
    // Lets data saved under the field's earlier name still load into m_Texture.
    return ScriptNew<OrvixEngine::FormerlySerializedAsAttribute>(ORVIX_STR("m_Tex"));
}

ORVIX_SCRIPT_CLASS(RawImage, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::UI::ClippableGraphic>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&RawImageMenuPath);
    builder.Field("m_Texture", &ORVIX_SELF::m_Texture, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>()
        .Attribute<OrvixEngine::FormerlySerializedAsAttribute>(&TextureFormerName);
    builder.Field("m_UVRect", &ORVIX_SELF::m_UVRect, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_texture, set_texture, get_uvRect, set_uvRect);
    ORVIX_OVERRIDES(get_mainTexture, MatchNativeSize);
    builder.Override<&RawImage::OnPopulateMesh_Impl>("OnPopulateMesh");
}
} // namespace
