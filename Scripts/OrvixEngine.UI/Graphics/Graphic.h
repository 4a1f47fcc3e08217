// OrvixEngine.UI.Graphic: the base of every drawable UI element. It keeps the
// colour, material and raycast-target flag, finds its canvas, marks layout,
// vertices and material dirty with the rebuild registry, builds its mesh
// through the shared vertex helper and the object's mesh modifiers, picks its
// material through the material modifiers, and hands both to its canvas
// renderer at the render-prepare stage. Its members stay open to derived
// graphics (the game derives its own). Main thread.
#pragma once

#include "Scripts/OrvixEngine.UI/EventSystem/UIComponentBase.h"
#include "Scripts/OrvixEngine.UI/Graphics/VertexHelper.h"
#include "Scripts/OrvixEngine.UI/Rebuild/IRebuildElement.h"
#include "Scripts/OrvixEngine.UI/Tweens/CoroutineTweener.h"
#include "Scripts/OrvixEngine.UI/Tweens/TweenInfo.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Events/ListenerCalls.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine
{
struct Camera;
struct Canvas;
struct CanvasRenderer;
struct Material;
struct Mesh;
struct RectTransform;
struct Texture;
} // namespace OrvixEngine

namespace OrvixEngine::UI
{
struct Graphic : UIComponentBase
{
    using DirtyCallback = OrvixEngine::Events::ScriptCallback<>;

    OrvixEngine::Material* m_Material;
    Color m_Color;
    bool m_RaycastTarget;
    OrvixEngine::RectTransform* m_CachedRectTransform;
    OrvixEngine::CanvasRenderer* m_CachedCanvasRenderer;
    OrvixEngine::Canvas* m_CachedCanvas;
    bool m_VerticesDirty;
    bool m_MaterialDirty;
    DirtyCallback* m_LayoutDirtyListeners;
    DirtyCallback* m_VerticesDirtyListeners;
    DirtyCallback* m_MaterialDirtyListeners;
    CoroutineTweener<ColorTweenInfo>* m_ColorTweener;
    bool m_LegacyMeshFill;

    static inline ScriptStatic<OrvixEngine::Material*, Graphic> defaultUIMaterialCache;
    static inline ScriptStatic<OrvixEngine::Texture*, Graphic> whiteTextureCache;
    static inline ScriptStatic<OrvixEngine::Mesh*, Graphic> sharedWorkMeshCache;
    static inline ScriptStatic<VertexHelper*, Graphic> sharedVertexHelper;
    static void StaticCtor();

    void Ctor();

    // Engine messages.
    void OnEnable_Impl();
    void OnDisable_Impl();
    void OnRectTransformDimensionsChange_Impl();
    void OnBeforeTransformParentChanged_Impl();
    void OnTransformParentChanged_Impl();
    void OnDidApplyAnimationProperties_Impl();
    void OnCanvasHierarchyChanged_Impl();

    // IRebuildElement.
    OrvixEngine::Transform* get_elementTransform();
    void OnLayoutRebuilt();
    void OnGraphicRebuilt();
    bool IsElementDestroyed() { return WasDestroyed(); }

    ORVIX_VIRTUAL(MarkAllDirty) void MarkAllDirty_Impl();
    ORVIX_VIRTUAL(MarkLayoutDirty) void MarkLayoutDirty_Impl();
    ORVIX_VIRTUAL(MarkVerticesDirty) void MarkVerticesDirty_Impl();
    ORVIX_VIRTUAL(MarkMaterialDirty) void MarkMaterialDirty_Impl();
    ORVIX_VIRTUAL(get_defaultMaterial) OrvixEngine::Material* get_defaultMaterial_Impl();
    ORVIX_VIRTUAL(get_material) OrvixEngine::Material* get_material_Impl();
    ORVIX_VIRTUAL(set_material) void set_material_Impl(OrvixEngine::Material* value);
    ORVIX_VIRTUAL(get_renderMaterial) OrvixEngine::Material* get_renderMaterial_Impl();
    ORVIX_VIRTUAL(get_mainTexture) OrvixEngine::Texture* get_mainTexture_Impl();
    ORVIX_VIRTUAL(Rebuild) void Rebuild_Impl(RebuildStage stage);
    ORVIX_VIRTUAL(LayoutRebuildDone) void LayoutRebuildDone_Impl() {}
    ORVIX_VIRTUAL(GraphicRebuildDone) void GraphicRebuildDone_Impl() {}
    ORVIX_VIRTUAL(ApplyMaterial) void ApplyMaterial_Impl();
    ORVIX_VIRTUAL(ApplyGeometry) void ApplyGeometry_Impl();
    // Obsolete: "Use OnPopulateMesh instead."
    ORVIX_VIRTUAL(FillVertexList) void FillVertexList_Impl() {}
    // Obsolete: "Use OnPopulateMesh(VertexHelper vh) instead."
    static constinit inline std::int32_t s_SlotOnPopulateMeshObsolete = -1;
    void OnPopulateMesh(OrvixEngine::Mesh* mesh)
    {
        ScriptDispatch<void(OrvixEngine::Mesh*)>::Virtual(this, s_SlotOnPopulateMeshObsolete, mesh);
    }
    void OnPopulateMeshObsolete_Impl(OrvixEngine::Mesh* mesh);
    static constinit inline std::int32_t s_SlotOnPopulateMesh = -1;
    void OnPopulateMesh(VertexHelper* helper)
    {
        ScriptDispatch<void(VertexHelper*)>::Virtual(this, s_SlotOnPopulateMesh, helper);
    }
    // The default geometry: one quad over the pixel-adjusted rect in the colour.
    void OnPopulateMesh_Impl(VertexHelper* helper);
    ORVIX_VIRTUAL(MatchNativeSize) void MatchNativeSize_Impl() {}
    ORVIX_VIRTUAL(Raycast) bool Raycast_Impl(Vector2 sp, OrvixEngine::Camera* eventCamera);

    Color get_color() { return m_Color; }
    void set_color(Color value);
    bool get_raycastTarget() { return m_RaycastTarget; }
    void set_raycastTarget(bool value) { m_RaycastTarget = value; }
    bool get_legacyMeshFill() { return m_LegacyMeshFill; }
    void set_legacyMeshFill(bool value) { m_LegacyMeshFill = value; }
    std::int32_t get_depth();
    OrvixEngine::RectTransform* get_rectTransform();
    OrvixEngine::CanvasRenderer* get_canvasRenderer();
    OrvixEngine::Canvas* get_canvas();
    static OrvixEngine::Material* get_defaultUIMaterial();
    // Named, hidden and unsaved; made on first use.
    static OrvixEngine::Mesh* get_sharedWorkMesh();

    Vector2 PixelAdjustPoint(Vector2 point);
    Rect PixelAdjustRect();
    void FadeColor(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha);
    void FadeColor(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha,
                   bool useRGB);
    void FadeAlpha(float alpha, float duration, bool ignoreTimeScale);
    static Color BlackWithAlpha(float alpha) { return Color{0.0f, 0.0f, 0.0f, alpha}; }

    void AddLayoutDirtyListener(DirtyCallback* action);
    void RemoveLayoutDirtyListener(DirtyCallback* action);
    void AddVerticesDirtyListener(DirtyCallback* action);
    void RemoveVerticesDirtyListener(DirtyCallback* action);
    void AddMaterialDirtyListener(DirtyCallback* action);
    void RemoveMaterialDirtyListener(DirtyCallback* action);

    // The nearest canvas among the active ancestors (the object first); none
    // keeps the cached one.
    void FindCanvas();
};
} // namespace OrvixEngine::UI
