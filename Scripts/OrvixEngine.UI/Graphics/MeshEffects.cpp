// The mesh effects: the shadow passes, the outline's four passes, uv1 from
// positions, and registration.
#include "Scripts/OrvixEngine.UI/Graphics/MeshEffects.h"

#include "Platform/ScriptRuntime/BaseLibrary/ObsoleteAttribute.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Collections/SharedListScope.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Graphics/MeshModifiers.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Mesh.h"

namespace OrvixEngine::UI
{
using OrvixEngine::Object;

// Alters a graphic's geometry after the graphic has built it. State changes on an effect mark the
// graphic's vertices dirty, so that a rebuild runs ModifyMesh again. The shadow effects expand the
// helper into a triangle list, lengthen it with shifted copies and load it back, while the UV
// effect rewrites vertices in place. A bare mesh is wrapped in a temporary helper and takes the
// same route. The registrations at the end describe these classes to the script runtime, including
// the slots ModifyMesh dispatches through.
Graphic* BaseMeshEffect::get_graphic()
{
    // Looked up on first use and kept. A failed lookup leaves the field null, so the next call
    // searches again.
    if (Object::op_Equality(m_Graphic, nullptr))
        m_Graphic = GetComponent<Graphic>();
    return m_Graphic;
}

void BaseMeshEffect::MarkGraphicVerticesDirty()
{
    // An effect on an object without a graphic has nothing to refresh, so this does nothing.
    if (Graphic* target = get_graphic(); Object::op_Inequality(target, nullptr))
        target->MarkVerticesDirty();
}

void BaseMeshEffect::OnEnable_Impl()
{
    UIComponentBase::OnEnable_Impl();
    MarkGraphicVerticesDirty();
}

void BaseMeshEffect::OnDisable_Impl()
{
    // The rebuild this asks for drops the shadow: modifiers are asked even when disabled, and the
    // shadow effects then return before touching the helper.
    MarkGraphicVerticesDirty();
    UIComponentBase::OnDisable_Impl();
}

void BaseMeshEffect::OnDidApplyAnimationProperties_Impl()
{
    // Animation can change the serialized fields without going through the setters, so the dirty
    // mark they would have made is made here.
    MarkGraphicVerticesDirty();
    UIComponentBase::OnDidApplyAnimationProperties_Impl();
}

void BaseMeshEffect::ModifyMeshFromMesh_Impl(OrvixEngine::Mesh* mesh)
{
    // Disposed also when the modification raises.
    struct DisposeOnExit
    {
        VertexHelper* helper;
        ~DisposeOnExit() { helper->Dispose(); }
    } owner{ScriptNew<VertexHelper>(mesh)};
    // The argument type picks the helper overload, which dispatches virtually to the concrete
    // effect.
    ModifyMesh(owner.helper);
    // Writes the result back into the mesh that was passed in. If ModifyMesh raises, this is
    // skipped and the mesh is not refilled.
    owner.helper->FillMesh(mesh);
}

void Shadow::Ctor()
{
    // Defaults are half-transparent black, one unit right and one down, faded with the graphic.
    // They are set before the base constructor runs, and Outline gets them too through
    // Shadow::Ctor.
    m_EffectColor = Color{0.0f, 0.0f, 0.0f, 0.5f};
    m_EffectDistance = Vector2{1.0f, -1.0f};
    m_UseGraphicAlpha = true;
    BaseMeshEffect::Ctor();
}

void Shadow::set_shadowColor(Color value)
{
    m_EffectColor = value;
    MarkGraphicVerticesDirty();
}

void Shadow::set_shadowOffset(Vector2 value)
{
    // Clamping comes before the comparison, so a repeated out-of-range value counts as unchanged:
    // (700, -700) is stored as (600, -600), and setting it again returns without a rebuild.
    value.x = Mathf::Clamp(value.x, -kMaxOffset, kMaxOffset);
    value.y = Mathf::Clamp(value.y, -kMaxOffset, kMaxOffset);
    // Equal within the engine's tolerance.
    if (m_EffectDistance == value)
        return;
    m_EffectDistance = value;
    MarkGraphicVerticesDirty();
}

void Shadow::set_multiplyGraphicAlpha(bool value)
{
    m_UseGraphicAlpha = value;
    MarkGraphicVerticesDirty();
}

void Shadow::ShadowPass(System::Collections::Generic::List<UIVertex>* verts, Color32 color,
                        std::int32_t start, std::int32_t end, float x, float y)
{
    // The list grows by one vertex per step, but end was fixed by the caller, so the appended
    // vertices are not visited. With six vertices and the range 0 to 6, slots 0 to 5 become the
    // shadow and 6 to 11 hold the originals, which come later in the stream and so draw over it.
    for (std::int32_t i = start; i < end; ++i)
    {
        UIVertex v = verts->get_Item(i);
        // Must come before the shift: this keeps the untouched original, and slot i is overwritten
        // below.
        verts->Add(v);
        v.position.x += x;
        v.position.y += y;
        Color32 shadowColor = color;
        // Slot i still holds the original here, so its own alpha scales the shadow's: 128 with 128
        // gives 16384 / 255 = 64. The product is computed as int, so it does not overflow a byte.
        if (m_UseGraphicAlpha)
            shadowColor.a =
                static_cast<std::uint8_t>((shadowColor.a * verts->get_Item(i).color.a) / 255);
        v.color = shadowColor;
        verts->set_Item(i, v);
    }
}

void Shadow::ModifyMesh_Impl(VertexHelper* helper)
{
    if (!IsActiveComponent())
        return;
    SharedListScope<UIVertex> verts;
    ScriptNullCheck(helper)->GetTriangleStream(verts.list);
    // The count is read before the pass starts to append, so the range covers just the original
    // vertices.
    ShadowPass(verts.list, Color32::FromColor(m_EffectColor), 0, verts.list->get_Count(),
               m_EffectDistance.x, m_EffectDistance.y);
    // The old contents go first, because the list already includes the originals and they would
    // otherwise be there twice.
    helper->Clear();
    helper->SetTriangleStream(verts.list);
}

void Outline::ModifyMesh_Impl(VertexHelper* helper)
{
    if (!IsActiveComponent())
        return;
    SharedListScope<UIVertex> verts;
    ScriptNullCheck(helper)->GetTriangleStream(verts.list);
    // Taken once, before the list grows; the ranges of all four passes are multiples of it.
    const std::int32_t n = verts.list->get_Count();
    const Color32 color = Color32::FromColor(m_EffectColor);
    const float x = m_EffectDistance.x;
    const float y = m_EffectDistance.y;
    // Each pass leaves the originals in the n slots after its range, and the next pass starts
    // there. So every copy is made from unshifted vertices with their own alpha, not from an
    // earlier shadow. Six vertices end as 30: four shadows in 0 to 23, then the originals. An
    // offset of (1, -1) gives copies at (1, -1), (1, 1), (-1, -1) and (-1, 1). Changing the order
    // of the ranges breaks this chain.
    ShadowPass(verts.list, color, 0, n, x, y);
    ShadowPass(verts.list, color, n, 2 * n, x, -y);
    ShadowPass(verts.list, color, 2 * n, 3 * n, -x, y);
    ShadowPass(verts.list, color, 3 * n, 4 * n, -x, -y);
    helper->Clear();
    helper->SetTriangleStream(verts.list);
}

void PositionAsUV1::ModifyMesh_Impl(VertexHelper* helper)
{
    UIVertex vertex{};
    for (std::int32_t i = 0; i < ScriptNullCheck(helper)->get_vertexCount(); ++i)
    {
        // The whole vertex is read and written back, so that only uv1 changes; vertex count and
        // triangles stay as they were.
        helper->GetVertex(vertex, i);
        vertex.uv1 = Vector2{vertex.position.x, vertex.position.y};
        helper->SetVertex(vertex, i);
    }
}
} // namespace OrvixEngine::UI

namespace
{
using namespace OrvixEngine::UI;
constexpr const char* kImage = "OrvixEngine.UI.dll";

System::Object* ShadowMenuPath()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("UI/Effects/Shadow"), 14);
}
System::Object* OutlineMenuPath()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("UI/Effects/Outline"), 15);
}
System::Object* PositionAsUV1MenuPath()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("UI/Effects/Position As UV1"),
                                                          16);
}

System::Object* UseBaseMeshEffect()
{
    return ScriptNew<System::ObsoleteAttribute>(ORVIX_STR("Use BaseMeshEffect instead"));
}
System::Object* UseModifyMeshes()
{
    return ScriptNew<System::ObsoleteAttribute>(
        ORVIX_STR("Use BaseMeshEffect.ModifyMeshes instead"));
}
System::Object* UseMeshModifier()
{
    return ScriptNew<System::ObsoleteAttribute>(ORVIX_STR("Use IMeshModifier instead"));
}
// Two blanks before "instead", as old scripts were told.
System::Object* UseModifyMeshWithHelper()
{
    return ScriptNew<System::ObsoleteAttribute>(
        ORVIX_STR("use IMeshModifier.ModifyMesh (VertexHelper verts)  instead"));
}

ORVIX_SCRIPT_CLASS(BaseMeshEffect, kImage, "OrvixEngine.UI")
{
    builder.Parent<UIComponentBase>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
    builder.Interface<IMeshModifier>();
    builder.Field("m_Graphic", &ORVIX_SELF::m_Graphic, kScriptFieldPrivate);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_graphic);
    ORVIX_OVERRIDES(OnEnable, OnDisable, OnDidApplyAnimationProperties);
    // Two script methods are named ModifyMesh and differ only in their parameter, so each needs
    // its own slot. The mesh form has a body here, while the helper form is abstract and is
    // supplied by the concrete effects.
    builder.VirtualMethod<&BaseMeshEffect::ModifyMeshFromMesh_Impl>(
        "ModifyMesh", &BaseMeshEffect::s_SlotModifyMeshFromMesh);
    builder.AbstractMethod<void(VertexHelper*)>("ModifyMesh", &BaseMeshEffect::s_SlotModifyMesh);
}

ORVIX_SCRIPT_CLASS(Shadow, kImage, "OrvixEngine.UI")
{
    builder.Parent<BaseMeshEffect>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&ShadowMenuPath);
    builder.Field("m_EffectColor", &ORVIX_SELF::m_EffectColor, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_EffectDistance", &ORVIX_SELF::m_EffectDistance, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_UseGraphicAlpha", &ORVIX_SELF::m_UseGraphicAlpha, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_shadowColor, set_shadowColor, get_shadowOffset, set_shadowOffset,
                  get_multiplyGraphicAlpha, set_multiplyGraphicAlpha, ShadowPass);
    builder.Override<&Shadow::ModifyMesh_Impl>("ModifyMesh");
}

ORVIX_SCRIPT_CLASS(Outline, kImage, "OrvixEngine.UI")
{
    // The colour, offset and alpha fields and their accessors come from Shadow, so only the
    // constructor and the ModifyMesh override are registered.
    builder.Parent<Shadow>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&OutlineMenuPath);
    ORVIX_CONSTRUCTOR();
    builder.Override<&Outline::ModifyMesh_Impl>("ModifyMesh");
}

ORVIX_SCRIPT_CLASS(PositionAsUV1, kImage, "OrvixEngine.UI")
{
    builder.Parent<BaseMeshEffect>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&PositionAsUV1MenuPath);
    ORVIX_CONSTRUCTOR();
    builder.Override<&PositionAsUV1::ModifyMesh_Impl>("ModifyMesh");
}

ORVIX_SCRIPT_CLASS(LegacyVertexEffect, kImage, "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
    builder.Attribute<System::ObsoleteAttribute>(&UseBaseMeshEffect);
    ORVIX_CONSTRUCTOR();
    // The attribute chained here belongs to the method and is separate from the one on the class,
    // with its own message.
    builder
        .AbstractMethod<void(LegacyVertexEffect::VertexList*)>(
            "ModifyVertices", &LegacyVertexEffect::s_SlotModifyVertices)
        .Attribute<System::ObsoleteAttribute>(&UseModifyMeshes);
}

ORVIX_SCRIPT_CLASS(ILegacyVertexModifier, kImage, "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic);
    builder.InterfaceType();
    builder.Attribute<System::ObsoleteAttribute>(&UseMeshModifier);
    builder
        .AbstractMethod<void(ILegacyVertexModifier::VertexList*)>(
            "ModifyVertices", &ILegacyVertexModifier::s_SlotModifyVertices)
        .Attribute<System::ObsoleteAttribute>(&UseModifyMeshWithHelper);
}
} // namespace
