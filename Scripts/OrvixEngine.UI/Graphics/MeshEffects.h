// The mesh effects: components that change a graphic's geometry after the
// graphic has built it. BaseMeshEffect (the modifier base that keeps its
// graphic's vertices dirty as it changes), Shadow ("UI/Effects/Shadow"),
// Outline ("UI/Effects/Outline", a shadow drawn four times) and PositionAsUV1
// ("UI/Effects/Position As UV1"); the obsolete vertex-list effect base and
// modifier interface. Main thread.
#pragma once

#include "Scripts/OrvixEngine.UI/EventSystem/UIComponentBase.h"
#include "Scripts/OrvixEngine.UI/Graphics/VertexHelper.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine::UI
{
struct Graphic;

struct BaseMeshEffect : UIComponentBase
{
    Graphic* m_Graphic;

    void Ctor() { UIComponentBase::Ctor(); }
    Graphic* get_graphic();

    void OnEnable_Impl();
    void OnDisable_Impl();
    void OnDidApplyAnimationProperties_Impl();

    // The mesh form: the mesh goes through a helper made for this call.
    static constinit inline std::int32_t s_SlotModifyMeshFromMesh = -1;
    void ModifyMesh(OrvixEngine::Mesh* mesh)
    {
        ScriptDispatch<void(OrvixEngine::Mesh*)>::Virtual(this, s_SlotModifyMeshFromMesh, mesh);
    }
    void ModifyMeshFromMesh_Impl(OrvixEngine::Mesh* mesh);
    static constinit inline std::int32_t s_SlotModifyMesh = -1;
    void ModifyMesh(VertexHelper* helper)
    {
        ScriptDispatch<void(VertexHelper*)>::Virtual(this, s_SlotModifyMesh, helper);
    }

protected:
    void MarkGraphicVerticesDirty();
};

struct Shadow : BaseMeshEffect
{
    static constexpr float kMaxOffset = 600.0f;

    Color m_EffectColor;
    Vector2 m_EffectDistance;
    bool m_UseGraphicAlpha;

    void Ctor();
    Color get_shadowColor() { return m_EffectColor; }
    void set_shadowColor(Color value);
    Vector2 get_shadowOffset() { return m_EffectDistance; }
    void set_shadowOffset(Vector2 value);
    bool get_multiplyGraphicAlpha() { return m_UseGraphicAlpha; }
    void set_multiplyGraphicAlpha(bool value);

    // Appends the unshifted sources of [start, end) and turns the range into
    // the shifted, recoloured copies.
    void ShadowPass(System::Collections::Generic::List<UIVertex>* verts, Color32 color,
                    std::int32_t start, std::int32_t end, float x, float y);
    void ModifyMesh_Impl(VertexHelper* helper);
};

struct Outline : Shadow
{
    void Ctor() { Shadow::Ctor(); }
    void ModifyMesh_Impl(VertexHelper* helper);
};

struct PositionAsUV1 : BaseMeshEffect
{
    void Ctor() { BaseMeshEffect::Ctor(); }
    void ModifyMesh_Impl(VertexHelper* helper);
};

// Obsolete remnants of the vertex-list effects, kept for old scripts only;
// nothing calls them.
struct LegacyVertexEffect : System::Object
{
    using VertexList = System::Collections::Generic::List<UIVertex>;
    static constinit inline std::int32_t s_SlotModifyVertices = -1;
    void Ctor() {}
};

struct ILegacyVertexModifier : System::Object
{
    using VertexList = System::Collections::Generic::List<UIVertex>;
    static constinit inline std::int32_t s_SlotModifyVertices = -1;
};
} // namespace OrvixEngine::UI
