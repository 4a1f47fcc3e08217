// OrvixEngine.UI.Graphic: the dirty protocol, the rebuild at the
// render-prepare stage, geometry and material chains, canvas lookup, the hit
// filter walk, the colour fade and registration.
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"

#include "Platform/ScriptRuntime/BaseLibrary/ObsoleteAttribute.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Collections/SharedListScope.h"
#include "Scripts/OrvixEngine.UI/Graphics/GraphicRegistry.h"
#include "Scripts/OrvixEngine.UI/Graphics/MeshModifiers.h"
#include "Scripts/OrvixEngine.UI/Layout/LayoutRebuildRequest.h"
#include "Scripts/OrvixEngine.UI/Rebuild/CanvasRebuildRegistry.h"
#include "Scripts/OrvixEngine.UI/Utility/PropertyChange.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/IRaycastFilter.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/RectTransformUtility.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace OrvixEngine::UI
{
using OrvixEngine::Object;

// One helper is shared by the graphics, so its contents hold only from one fill until the next. A
// fill has to clear it first, or vertices of the previous graphic would leak in.
void Graphic::StaticCtor()
{
    sharedVertexHelper = ScriptNew<VertexHelper>();
}

void Graphic::Ctor()
{
    // Serialized defaults are written before the base constructor runs, so code called from there
    // already sees opaque white and an enabled raycast target.
    m_Color = Color{1.0f, 1.0f, 1.0f, 1.0f};
    m_RaycastTarget = true;
    UIComponentBase::Ctor();
    m_ColorTweener = ScriptNew<CoroutineTweener<ColorTweenInfo>>();
    m_ColorTweener->SetHost(this);
    // New graphics start on the path that fills a Mesh directly. A subclass that wants
    // ApplyGeometry to use the VertexHelper path has to turn this off.
    m_LegacyMeshFill = true;
}

Material* Graphic::get_defaultUIMaterial()
{
    if (Object::op_Equality(defaultUIMaterialCache, nullptr))
        defaultUIMaterialCache = Canvas::GetDefaultCanvasMaterial();
    return defaultUIMaterialCache;
}

// Creates the mesh on demand and reuses it for later graphics. Its contents last only until the
// next ApplyGeometry, so don't keep the pointer as a graphic's own geometry.
Mesh* Graphic::get_sharedWorkMesh()
{
    if (Object::op_Equality(sharedWorkMeshCache, nullptr))
    {
        Mesh* mesh = ScriptNew<Mesh>();
        mesh->set_name(ORVIX_STR("Shared UI Mesh"));
        mesh->set_hideFlags(HideFlags::HideAndDontSave);
        sharedWorkMeshCache = mesh;
    }
    return sharedWorkMeshCache;
}

// The colour is baked into the vertices by OnPopulateMesh_Impl, which is why a change needs new
// geometry but no material update. Setting an equal colour queues nothing.
void Graphic::set_color(Color value)
{
    if (SetIfChanged(m_Color, value))
        MarkVerticesDirty();
}

std::int32_t Graphic::get_depth()
{
    return ScriptNullCheck(get_canvasRenderer())->get_absoluteDepth();
}

RectTransform* Graphic::get_rectTransform()
{
    // This is a plain pointer test, unlike the renderer and canvas lookups below, which go through
    // the engine's equality operator.
    if (m_CachedRectTransform == nullptr)
        m_CachedRectTransform = GetComponent<RectTransform>();
    return m_CachedRectTransform;
}

CanvasRenderer* Graphic::get_canvasRenderer()
{
    if (Object::op_Equality(m_CachedCanvasRenderer, nullptr))
        m_CachedCanvasRenderer = GetComponent<CanvasRenderer>();
    return m_CachedCanvasRenderer;
}

// Can still return null after the lookup when no canvas is found among the parents, so callers
// have to allow for that.
Canvas* Graphic::get_canvas()
{
    if (Object::op_Equality(m_CachedCanvas, nullptr))
        FindCanvas();
    return m_CachedCanvas;
}

Transform* Graphic::get_elementTransform()
{
    return get_transform();
}

void Graphic::OnLayoutRebuilt()
{
    LayoutRebuildDone();
}

void Graphic::OnGraphicRebuilt()
{
    GraphicRebuildDone();
}

void Graphic::MarkAllDirty_Impl()
{
    MarkLayoutDirty();
    MarkVerticesDirty();
    MarkMaterialDirty();
}

// Layout has no dirty flag here; the request goes straight to the layout system. A call on an
// inactive component is dropped without notifying listeners, which loses nothing because
// OnEnable_Impl marks everything again.
void Graphic::MarkLayoutDirty_Impl()
{
    if (!IsActiveComponent())
        return;
    LayoutRebuildRequest::MarkForRebuild(get_rectTransform());
    if (m_LayoutDirtyListeners != nullptr)
        m_LayoutDirtyListeners->Invoke();
}

void Graphic::MarkVerticesDirty_Impl()
{
    if (!IsActiveComponent())
        return;
    // Registration only queues the element. Rebuild_Impl decides from this flag what to do, so
    // without it the queued rebuild would skip the geometry.
    m_VerticesDirty = true;
    CanvasRebuildRegistry::RegisterForGraphicRebuild(ScriptAs<IRebuildElement>(this));
    if (m_VerticesDirtyListeners != nullptr)
        m_VerticesDirtyListeners->Invoke();
}

void Graphic::MarkMaterialDirty_Impl()
{
    if (!IsActiveComponent())
        return;
    // Kept apart from the vertex flag so that a material change does not refill the mesh, although
    // both use the same rebuild queue.
    m_MaterialDirty = true;
    CanvasRebuildRegistry::RegisterForGraphicRebuild(ScriptAs<IRebuildElement>(this));
    if (m_MaterialDirtyListeners != nullptr)
        m_MaterialDirtyListeners->Invoke();
}

Material* Graphic::get_defaultMaterial_Impl()
{
    return get_defaultUIMaterial();
}

Material* Graphic::get_material_Impl()
{
    // The fallback goes through the virtual getter, so a subclass can supply its own default
    // material.
    return Object::op_Inequality(m_Material, nullptr) ? m_Material : get_defaultMaterial();
}

void Graphic::set_material_Impl(Material* value)
{
    // Compares with the stored field, not with get_material. Assigning the default material to a
    // graphic that has none is thus a change, and assigning null returns the graphic to the
    // default.
    if (Object::op_Equality(m_Material, value))
        return;
    m_Material = value;
    MarkMaterialDirty();
}

// Feeds the material through the modifiers on this object in component order, each receiving the
// previous result: modifiers A and B give B(A(material)). m_Material itself is left unchanged.
Material* Graphic::get_renderMaterial_Impl()
{
    Material* current = get_material();
    SharedListScope<Component*> modifiers;
    GetComponents<IMaterialModifier>(modifiers.list);
    for (std::int32_t i = 0; i < modifiers.list->get_Count(); ++i)
        current =
            ScriptCast<IMaterialModifier>(modifiers.list->get_Item(i))->ModifyMaterial(current);
    return current;
}

Texture* Graphic::get_mainTexture_Impl()
{
    // Filled by OnEnable_Impl. Subclasses that draw an image override this getter.
    return whiteTextureCache;
}

void Graphic::Rebuild_Impl(RebuildStage stage)
{
    // Returning before the flags are read keeps a culled graphic dirty, so the pending work is
    // done by a later rebuild once it is no longer culled.
    if (ScriptNullCheck(get_canvasRenderer())->get_cull())
        return;
    if (stage != RebuildStage::RenderPrepare)
        return;
    if (m_VerticesDirty)
    {
        ApplyGeometry();
        // Cleared after the work, so a failure that leaves ApplyGeometry early keeps the graphic
        // dirty. After a mere colour change only this block runs.
        m_VerticesDirty = false;
    }
    if (m_MaterialDirty)
    {
        ApplyMaterial();
        m_MaterialDirty = false;
    }
}

void Graphic::ApplyMaterial_Impl()
{
    if (!IsActiveComponent())
        return;
    CanvasRenderer* renderer = ScriptNullCheck(get_canvasRenderer());
    // The slot count is set first so that slot 0 exists when the material is assigned to it.
    renderer->set_materialCount(1);
    renderer->SetMaterial(get_renderMaterial(), 0);
    renderer->SetTexture(get_mainTexture());
}

namespace
{
bool RectIsDrawable(RectTransform* rect)
{
    if (rect == nullptr)
        return false;
    // A zero size passes: 0 by 10 is still filled, while a width of -1 is not.
    const Rect r = rect->get_rect();
    // NaN fails both comparisons.
    return r.width >= 0.0f && r.height >= 0.0f;
}
} // namespace

// Builds the mesh in three steps: fill, let the mesh modifiers edit, hand over to the renderer.
// The legacy path works on the shared mesh throughout; the other works on the shared helper and
// converts it at the end.
void Graphic::ApplyGeometry_Impl()
{
    Mesh* workMesh = get_sharedWorkMesh();
    SharedListScope<Component*> modifiers;
    if (m_LegacyMeshFill)
    {
        if (RectIsDrawable(get_rectTransform()))
            OnPopulateMesh(workMesh);
        else
            workMesh->Clear();
        // Modifiers run even when the rectangle was not drawable and the mesh was cleared, so they
        // must cope with empty input.
        GetComponents<IMeshModifier>(modifiers.list);
        for (std::int32_t i = 0; i < modifiers.list->get_Count(); ++i)
            ScriptCast<IMeshModifier>(modifiers.list->get_Item(i))->ModifyMesh(workMesh);
    }
    else
    {
        VertexHelper* helper = sharedVertexHelper;
        if (RectIsDrawable(get_rectTransform()))
            OnPopulateMesh(helper);
        else
            helper->Clear();
        GetComponents<IMeshModifier>(modifiers.list);
        for (std::int32_t i = 0; i < modifiers.list->get_Count(); ++i)
            ScriptCast<IMeshModifier>(modifiers.list->get_Item(i))->ModifyMesh(helper);
        // Has to follow the modifiers, which edit the helper; converting earlier would lose their
        // changes.
        helper->FillMesh(workMesh);
    }
    ScriptNullCheck(get_canvasRenderer())->SetMesh(workMesh);
}

// Bridges the legacy path to the helper form. A subclass that overrides only the VertexHelper
// version therefore still draws while m_LegacyMeshFill is true.
void Graphic::OnPopulateMeshObsolete_Impl(Mesh* mesh)
{
    VertexHelper* helper = sharedVertexHelper;
    OnPopulateMesh(helper);
    helper->FillMesh(mesh);
}

// Emits one quad covering the rectangle, tinted with m_Color. A rectangle at x -50, y -20 with
// size 100 by 40 gives v = (-50, -20, 50, 20), where z and w hold the right and top edges.
void Graphic::OnPopulateMesh_Impl(VertexHelper* helper)
{
    const Rect r = PixelAdjustRect();
    const Vector4 v{r.x, r.y, r.x + r.width, r.y + r.height};
    const Color32 c = Color32::FromColor(m_Color);
    ScriptNullCheck(helper)->Clear();
    helper->AddVertex(Vector3{v.x, v.y, 0.0f}, c, Vector2{0.0f, 0.0f});
    helper->AddVertex(Vector3{v.x, v.w, 0.0f}, c, Vector2{0.0f, 1.0f});
    helper->AddVertex(Vector3{v.z, v.w, 0.0f}, c, Vector2{1.0f, 1.0f});
    helper->AddVertex(Vector3{v.z, v.y, 0.0f}, c, Vector2{1.0f, 0.0f});
    // The vertices run bottom left, top left, top right, bottom right. The two triangles share the
    // diagonal from 0 to 2 and wind the same way, so both face the same side.
    helper->AddTriangle(0, 1, 2);
    helper->AddTriangle(2, 3, 0);
}

// Passing false leaves inactive objects out of the search. The first canvas found wins; an empty
// result leaves the cached canvas as it was.
void Graphic::FindCanvas()
{
    SharedListScope<Canvas*> canvases;
    ScriptNullCheck(get_gameObject())->GetComponentsInParent<Canvas>(false, canvases.list);
    if (canvases.list->get_Count() > 0)
        m_CachedCanvas = canvases.list->get_Item(0);
}

void Graphic::OnEnable_Impl()
{
    // Searches afresh instead of relying on get_canvas, which would return a canvas cached before
    // the component was disabled. Registration on the next line needs the current one.
    FindCanvas();
    GraphicRegistry::RegisterGraphic(get_canvas(), this);
    if (Object::op_Equality(whiteTextureCache, nullptr))
        whiteTextureCache = Texture2D::get_whiteTexture();
    MarkAllDirty();
}

void Graphic::OnDisable_Impl()
{
    GraphicRegistry::UnregisterGraphic(get_canvas(), this);
    // Drops a rebuild still in the queue, so it does not run for a disabled graphic.
    CanvasRebuildRegistry::UnregisterForRebuild(ScriptAs<IRebuildElement>(this));
    if (CanvasRenderer* renderer = get_canvasRenderer(); Object::op_Inequality(renderer, nullptr))
        renderer->Clear();
    // Calls the layout system directly because MarkLayoutDirty does nothing once the component
    // counts as inactive, yet the surrounding layout still has to react to its going.
    LayoutRebuildRequest::MarkForRebuild(get_rectTransform());
}

void Graphic::OnRectTransformDimensionsChange_Impl()
{
    if (!ScriptNullCheck(get_gameObject())->get_activeInHierarchy())
        return;
    // While a layout pass runs, size changes can come from the layout itself. Only the geometry is
    // refreshed then, since asking for layout again would feed the pass its own results.
    if (CanvasRebuildRegistry::IsLayoutPassRunning())
    {
        MarkVerticesDirty();
        return;
    }
    MarkVerticesDirty();
    MarkLayoutDirty();
}

void Graphic::OnBeforeTransformParentChanged_Impl()
{
    // Runs before the move, while the cached canvas is still the old one, so the graphic leaves
    // the registry entry it was added under. OnTransformParentChanged_Impl registers it again
    // afterwards.
    GraphicRegistry::UnregisterGraphic(get_canvas(), this);
    LayoutRebuildRequest::MarkForRebuild(get_rectTransform());
}

void Graphic::OnTransformParentChanged_Impl()
{
    // An inactive graphic can wait, because OnEnable_Impl looks up the canvas and registers.
    if (!IsActiveComponent())
        return;
    FindCanvas();
    GraphicRegistry::RegisterGraphic(get_canvas(), this);
    MarkAllDirty();
}

void Graphic::OnDidApplyAnimationProperties_Impl()
{
    // Animation can write the fields without going through the setters, so there is no telling
    // which part changed and everything is marked.
    MarkAllDirty();
}

void Graphic::OnCanvasHierarchyChanged_Impl()
{
    // Reads the field rather than get_canvas, which could run the search itself and hide the
    // difference tested below.
    Canvas* previous = m_CachedCanvas;
    FindCanvas();
    if (Object::op_Inequality(previous, m_CachedCanvas))
    {
        GraphicRegistry::UnregisterGraphic(previous, this);
        GraphicRegistry::RegisterGraphic(get_canvas(), this);
    }
}

// Walks from this object up to the root and asks the raycast filters on the way. The first refusal
// ends the walk with false; a hierarchy without filters accepts the hit.
bool Graphic::Raycast_Impl(Vector2 sp, Camera* eventCamera)
{
    if (!get_isActiveAndEnabled())
        return false;
    Transform* t = get_transform();
    bool ignoreParentGroups = false;
    SharedListScope<Component*> components;
    while (Object::op_Inequality(t, nullptr))
    {
        t->GetComponents<Component>(components.list);
        for (std::int32_t i = 0; i < components.list->get_Count(); ++i)
        {
            Component* component = components.list->get_Item(i);
            auto* filter = ScriptAs<IRaycastFilter>(component);
            if (filter == nullptr)
                continue;
            if (auto* group = ScriptAs<CanvasGroup>(component))
            {
                // Only canvas groups are skipped here. If a child group ignores its parents, a
                // group higher up is no longer asked, but another kind of filter up there still
                // is.
                if (ignoreParentGroups)
                    continue;
                // Set after the test above, so the group that cuts off its parents is still asked
                // itself.
                ignoreParentGroups = group->get_ignoreParentGroups();
            }
            if (!filter->IsHitValid(sp, eventCamera))
                return false;
        }
        t = t->get_parentInternal();
    }
    return true;
}

Vector2 Graphic::PixelAdjustPoint(Vector2 point)
{
    Canvas* current = get_canvas();
    if (!Object::op_Implicit(current) || !current->get_pixelPerfect())
        return point;
    return RectTransformUtility::PixelAdjustPoint(point, get_transform(), current);
}

// Returns the plain rectangle unless there is a canvas with pixel-perfect drawing on, in which
// case the edges are adjusted for it. OnPopulateMesh_Impl builds its quad from this result.
Rect Graphic::PixelAdjustRect()
{
    Canvas* current = get_canvas();
    if (!Object::op_Implicit(current) || !current->get_pixelPerfect())
        return ScriptNullCheck(get_rectTransform())->get_rect();
    return RectTransformUtility::PixelAdjustRect(get_rectTransform(), current);
}

void Graphic::FadeColor(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha)
{
    FadeColor(targetColor, duration, ignoreTimeScale, useAlpha, true);
}

// Fades the renderer's colour, not m_Color, so the vertices stay as they are and no rebuild is
// queued. With both channel switches off, or without a renderer, nothing happens.
void Graphic::FadeColor(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha,
                        bool useRGB)
{
    CanvasRenderer* renderer = get_canvasRenderer();
    if (Object::op_Equality(renderer, nullptr) || (!useRGB && !useAlpha))
        return;
    const Color current = renderer->GetColor();
    // The comparison is exact and covers the four components, including those the chosen channels
    // would leave alone.
    if (current.r == targetColor.r && current.g == targetColor.g && current.b == targetColor.b &&
        current.a == targetColor.a)
        return;
    // Both switches on gives AllChannels, only useRGB gives ColorOnly, and what remains is
    // AlphaOnly, because the case with neither has already returned.
    const ColorTweenChannels mode = useRGB && useAlpha ? ColorTweenChannels::AllChannels
                                    : useRGB           ? ColorTweenChannels::ColorOnly
                                                       : ColorTweenChannels::AlphaOnly;
    ColorTweenInfo info{};
    info.startColor = current;
    info.targetColor = targetColor;
    info.channels = mode;
    info.duration = duration;
    info.useUnscaledTime = ignoreTimeScale;
    // The callback is bound to the renderer found now, so the tween's colours go straight to it
    // without passing through this class.
    info.AddChangeListener(
        ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<Color>, &CanvasRenderer::SetColor>(
            renderer));
    m_ColorTweener->StartTween(info);
}

// With useRGB false the tween uses AlphaOnly, so the colour part of the target is just a filler.
void Graphic::FadeAlpha(float alpha, float duration, bool ignoreTimeScale)
{
    FadeColor(BlackWithAlpha(alpha), duration, ignoreTimeScale, true, false);
}

void Graphic::AddLayoutDirtyListener(DirtyCallback* action)
{
    // Combining yields a new delegate, so the result must be stored back. The field starts as
    // null, which is why the Mark methods test it before invoking.
    m_LayoutDirtyListeners = ScriptDelegateCombine(m_LayoutDirtyListeners, action);
}

void Graphic::RemoveLayoutDirtyListener(DirtyCallback* action)
{
    m_LayoutDirtyListeners = ScriptDelegateRemove(m_LayoutDirtyListeners, action);
}

void Graphic::AddVerticesDirtyListener(DirtyCallback* action)
{
    m_VerticesDirtyListeners = ScriptDelegateCombine(m_VerticesDirtyListeners, action);
}

void Graphic::RemoveVerticesDirtyListener(DirtyCallback* action)
{
    m_VerticesDirtyListeners = ScriptDelegateRemove(m_VerticesDirtyListeners, action);
}

void Graphic::AddMaterialDirtyListener(DirtyCallback* action)
{
    m_MaterialDirtyListeners = ScriptDelegateCombine(m_MaterialDirtyListeners, action);
}

void Graphic::RemoveMaterialDirtyListener(DirtyCallback* action)
{
    m_MaterialDirtyListeners = ScriptDelegateRemove(m_MaterialDirtyListeners, action);
}
} // namespace OrvixEngine::UI

namespace
{
using OrvixEngine::UI::Graphic;

System::Object* MaterialFormerName()
{
    return ScriptNew<OrvixEngine::FormerlySerializedAsAttribute>(ORVIX_STR("m_Mat"));
}
// The second argument, true, turns script use of this method into a compile error; the two
// deprecations below pass false and give a warning.
System::Object* FillVertexListDeprecation()
{
    return ScriptNew<System::ObsoleteAttribute>(ORVIX_STR("Use OnPopulateMesh instead."), true);
}
System::Object* MeshFormDeprecation()
{
    return ScriptNew<System::ObsoleteAttribute>(
        ORVIX_STR("Use OnPopulateMesh(VertexHelper vh) instead."), false);
}
System::Object* MeshModifierMeshFormDeprecation()
{
    return ScriptNew<System::ObsoleteAttribute>(
        ORVIX_STR("use IMeshModifier.ModifyMesh (VertexHelper verts) instead"), false);
}
// Declares the CanvasRenderer dependency, which get_depth, Rebuild_Impl and the apply methods rely
// on when they null-check the renderer.
System::Object* RequiresCanvasRenderer()
{
    return ScriptNew<OrvixEngine::ComponentRequirementAttribute>(
        ScriptTypeObjectOf<OrvixEngine::CanvasRenderer>());
}

ORVIX_SCRIPT_CLASS(Graphic, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::UI::UIComponentBase>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCanvasRenderer);
    builder.Interface<OrvixEngine::UI::IRebuildElement>();
    ORVIX_STATIC_CONSTRUCTOR();
    // The registered names of the static fields differ from the C++ ones; scripts and reflection
    // see the quoted names.
    builder.StaticField("s_DefaultUIMaterial", &ORVIX_SELF::defaultUIMaterialCache,
                        kScriptFieldPrivate);
    builder.StaticField("s_WhiteTexture", &ORVIX_SELF::whiteTextureCache, kScriptFieldPrivate);
    builder.StaticField("s_SharedWorkMesh", &ORVIX_SELF::sharedWorkMeshCache, kScriptFieldPrivate);
    builder.StaticField("s_SharedVertexHelper", &ORVIX_SELF::sharedVertexHelper,
                        kScriptFieldPrivate);
    // The material, colour and raycast target are the serialized fields. The caches, dirty flags
    // and listeners below are runtime state that is built up again after loading.
    builder.Field("m_Material", &ORVIX_SELF::m_Material, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>()
        .Attribute<OrvixEngine::FormerlySerializedAsAttribute>(&MaterialFormerName);
    builder.Field("m_Color", &ORVIX_SELF::m_Color, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_RaycastTarget", &ORVIX_SELF::m_RaycastTarget, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    ORVIX_PRIVATE_FIELDS(m_CachedRectTransform, m_CachedCanvasRenderer, m_CachedCanvas,
                         m_VerticesDirty, m_MaterialDirty, m_LayoutDirtyListeners,
                         m_VerticesDirtyListeners, m_MaterialDirtyListeners, m_ColorTweener,
                         m_LegacyMeshFill);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(OnEnable, OnDisable, OnRectTransformDimensionsChange,
                    OnBeforeTransformParentChanged, OnTransformParentChanged,
                    OnDidApplyAnimationProperties, OnCanvasHierarchyChanged);
    ORVIX_METHODS(get_elementTransform, OnLayoutRebuilt, OnGraphicRebuilt, IsElementDestroyed);
    ORVIX_VIRTUALS(MarkAllDirty, MarkLayoutDirty, MarkVerticesDirty, MarkMaterialDirty,
                   get_defaultMaterial, get_material, set_material, get_renderMaterial,
                   get_mainTexture, Rebuild, LayoutRebuildDone, GraphicRebuildDone, ApplyMaterial,
                   ApplyGeometry);
    builder
        .VirtualMethod<&Graphic::FillVertexList_Impl>("FillVertexList",
                                                      &Graphic::s_SlotFillVertexList)
        .Attribute<System::ObsoleteAttribute>(&FillVertexListDeprecation);
    // Both fill methods share the script name OnPopulateMesh and differ by parameter type, so each
    // needs its own slot for overrides to land on the right one.
    builder
        .VirtualMethod<&Graphic::OnPopulateMeshObsolete_Impl>(
            "OnPopulateMesh", &Graphic::s_SlotOnPopulateMeshObsolete)
        .Attribute<System::ObsoleteAttribute>(&MeshFormDeprecation);
    builder.VirtualMethod<&Graphic::OnPopulateMesh_Impl>("OnPopulateMesh",
                                                         &Graphic::s_SlotOnPopulateMesh);
    ORVIX_VIRTUALS(MatchNativeSize, Raycast);
    ORVIX_METHODS(get_color, set_color, get_raycastTarget, set_raycastTarget, get_legacyMeshFill,
                  set_legacyMeshFill, get_depth, get_rectTransform, get_canvasRenderer, get_canvas,
                  get_defaultUIMaterial, get_sharedWorkMesh, PixelAdjustPoint, PixelAdjustRect);
    // The cast picks one of the two FadeColor overloads; the bare member name would be ambiguous.
    builder.Method<static_cast<void (Graphic::*)(OrvixEngine::Color, float, bool, bool)>(
        &Graphic::FadeColor)>("FadeColor");
    builder.Method<static_cast<void (Graphic::*)(OrvixEngine::Color, float, bool, bool, bool)>(
        &Graphic::FadeColor)>("FadeColor");
    ORVIX_METHODS(FadeAlpha, BlackWithAlpha, AddLayoutDirtyListener, RemoveLayoutDirtyListener,
                  AddVerticesDirtyListener, RemoveVerticesDirtyListener, AddMaterialDirtyListener,
                  RemoveMaterialDirtyListener, FindCanvas);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::IMeshModifier, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic);
    builder.InterfaceType();
    // An implementer must supply both ModifyMesh forms, since ApplyGeometry_Impl calls the Mesh
    // one on the legacy path and the VertexHelper one otherwise.
    builder
        .AbstractMethod<ORVIX_SELF::ModifyMeshObsolete_Signature>(
            "ModifyMesh", &ORVIX_SELF::s_SlotModifyMeshObsolete)
        .Attribute<System::ObsoleteAttribute>(&MeshModifierMeshFormDeprecation);
    builder.AbstractMethod<ORVIX_SELF::ModifyMesh_Signature>("ModifyMesh",
                                                             &ORVIX_SELF::s_SlotModifyMesh);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::IMaterialModifier, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_INTERFACE_METHODS(ModifyMaterial);
}
} // namespace
