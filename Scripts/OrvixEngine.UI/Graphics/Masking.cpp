// Stencil masking: the masked graphic's stencil test, culling and clip rect,
// the mask's writing and restoring materials, the hierarchy searches, and
// registration.
#include "Scripts/OrvixEngine.UI/Graphics/Masking.h"

#include "Platform/ScriptRuntime/BaseLibrary/ObsoleteAttribute.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Collections/SharedListScope.h"
#include "Scripts/OrvixEngine.UI/Graphics/MeshModifiers.h"
#include "Scripts/OrvixEngine.UI/Graphics/RectClipping.h"
#include "Scripts/OrvixEngine.UI/Graphics/StencilMaterialCache.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/IRaycastFilter.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/RectTransformUtility.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace OrvixEngine::UI
{
using EngineObject = OrvixEngine::Object;

// The base constructor runs last, so the fields here already hold their values when Graphic::Ctor
// executes. The stencil flag starts dirty so that the first ModifyMaterial measures the mask depth
// instead of trusting an unset m_StencilValue. The array has four slots because CanvasRect fills
// it with the four corners of the rectangle.
void ClippableGraphic::Ctor()
{
    m_StencilDirty = true;
    m_Maskable = true;
    m_CullChanged = ScriptNew<CullChangedEvent>();
    m_Corners = ScriptArrayNew<Vector3>(4);
    Graphic::Ctor();
}

// An unchanged value returns early and causes no material rebuild. A change sets the stencil flag
// before the rebuild is requested, because ModifyMaterial reuses the stored depth while the flag
// is clear. The rect mask registration is not touched here; RefreshClipping reads m_Maskable when
// it next runs.
void ClippableGraphic::set_maskable(bool value)
{
    if (value == m_Maskable)
        return;
    m_Maskable = value;
    m_StencilDirty = true;
    MarkMaterialDirty();
}

// Returns the material to draw with, limited to pixels where every enclosing mask has written its
// stencil bit. The depth is measured lazily, only when something has marked it dirty, since it
// needs two walks up the hierarchy. Unmasked graphics get the base material back unchanged.
Material* ClippableGraphic::ModifyMaterial(Material* baseMaterial)
{
    if (m_StencilDirty)
    {
        Transform* root = MaskHierarchy::FindSortingRoot(get_transform());
        m_StencilValue = m_Maskable ? MaskHierarchy::GetStencilDepth(get_transform(), root) : 0;
        m_StencilDirty = false;
    }
    // A graphic that shares its object with a Mask is left alone here, because
    // Mask::ModifyMaterial sets up the stencil state for that object.
    if (m_StencilValue <= 0 || EngineObject::op_Inequality(GetComponent<Mask>(), nullptr))
        return baseMaterial;
    // One low bit per enclosing mask: depth 1 gives 1, depth 2 gives 3, depth 3 gives 7. The pixel
    // must match all of these bits, and the zero write mask with the keep operation leaves the
    // stencil as the masks wrote it.
    const std::int32_t bits = (1 << (m_StencilValue & 31)) - 1;
    // The new entry is taken before the old one is given back, so an entry that both calls share
    // stays held throughout. m_MaskedMaterial records the one entry this graphic must later
    // remove.
    Material* masked = StencilMaterialCache::Add(baseMaterial, bits, kStencilKeep, kCompareEqual,
                                                 kColourWriteAll, bits, 0);
    StencilMaterialCache::Remove(m_MaskedMaterial);
    m_MaskedMaterial = masked;
    return masked;
}

void ClippableGraphic::RefreshMasking()
{
    m_StencilDirty = true;
    MarkMaterialDirty();
}

// Corners 0 and 2 are the bottom left and top right, so they alone give the rectangle: (10, 20)
// and (110, 70) become x 10, y 20, width 100, height 50. Without a canvas the corners stay in
// world space.
Rect ClippableGraphic::CanvasRect()
{
    get_rectTransform()->GetWorldCorners(m_Corners);
    Canvas* current = get_canvas();
    if (EngineObject::op_Implicit(current))
    {
        Transform* canvasTransform = current->get_transform();
        for (std::int32_t i = 0; i < 4; ++i)
            m_Corners->At(i) = canvasTransform->InverseTransformPoint(m_Corners->At(i));
    }
    const Vector3 low = m_Corners->At(0);
    const Vector3 high = m_Corners->At(2);
    return Rect{low.x, low.y, high.x - low.x, high.y - low.y};
}

// Moves this graphic's registration to the nearest active rect mask. A graphic that is not
// maskable or not active finds none, which removes it from its former mask. The old mask must be
// told before m_ParentRectMask is overwritten, as that field is the only record of it here.
void ClippableGraphic::RefreshClipping()
{
    RectMask2D* found = m_Maskable && IsActiveComponent()
                            ? MaskHierarchy::FindRectMaskFor(ScriptAs<IClipTarget>(this))
                            : nullptr;
    if (found != m_ParentRectMask && m_ParentRectMask != nullptr)
        m_ParentRectMask->RemoveClipTarget(ScriptAs<IClipTarget>(this));
    if (found != nullptr)
        found->AddClipTarget(ScriptAs<IClipTarget>(this));
    m_ParentRectMask = found;
}

// Culls the graphic when the clip rect is invalid or does not overlap its own rect in canvas
// space. Nothing is recomputed unless the renderer reports that it has moved.
void ClippableGraphic::UpdateCulling(Rect clipRect, bool validRect)
{
    CanvasRenderer* renderer = ScriptNullCheck(get_canvasRenderer());
    if (!renderer->get_hasMoved())
        return;
    const bool cull = !validRect || !clipRect.Overlaps(CanvasRect());
    const bool changed = renderer->get_cull() != cull;
    // The renderer is updated before the event fires, so listeners that query it see the new
    // state. The event and the vertex rebuild happen only when the state flips.
    renderer->set_cull(cull);
    if (changed)
    {
        m_CullChanged->Invoke(cull);
        MarkVerticesDirty();
    }
}

// An invalid rect turns clipping off instead of clipping everything away; hiding the graphic in
// that case is left to UpdateCulling.
void ClippableGraphic::ApplyClipRect(Rect clipRect, bool validRect)
{
    CanvasRenderer* renderer = ScriptNullCheck(get_canvasRenderer());
    if (validRect)
        renderer->EnableRectClipping(clipRect);
    else
        renderer->DisableRectClipping();
}

void ClippableGraphic::OnEnable_Impl()
{
    Graphic::OnEnable_Impl();
    m_StencilDirty = true;
    RefreshClipping();
    MarkMaterialDirty();
}

// Once the component counts as inactive, RefreshClipping finds no mask and so withdraws it from
// its rect mask. The masked material is then given back and the field cleared, so the same
// reference cannot be given back twice.
void ClippableGraphic::OnDisable_Impl()
{
    Graphic::OnDisable_Impl();
    m_StencilDirty = true;
    MarkMaterialDirty();
    RefreshClipping();
    StencilMaterialCache::Remove(m_MaskedMaterial);
    m_MaskedMaterial = nullptr;
}

// A new parent can change both the number of enclosing masks and the nearest rect mask, so both
// are looked up again.
void ClippableGraphic::OnTransformParentChanged_Impl()
{
    Graphic::OnTransformParentChanged_Impl();
    m_StencilDirty = true;
    RefreshClipping();
    MarkMaterialDirty();
}

// Canvases bound both the stencil and the rect mask searches, so a canvas change can alter either
// result even when no mask has changed.
void ClippableGraphic::OnCanvasHierarchyChanged_Impl()
{
    Graphic::OnCanvasHierarchyChanged_Impl();
    m_StencilDirty = true;
    RefreshClipping();
    MarkMaterialDirty();
}

void Mask::Ctor()
{
    m_ShowMaskGraphic = true;
    UIComponentBase::Ctor();
}

// The lookup is cached on first success. A failed lookup leaves the field null and is repeated on
// the next call.
RectTransform* Mask::get_rectTransform()
{
    if (m_RectTransform == nullptr)
        m_RectTransform = GetComponent<RectTransform>();
    return m_RectTransform;
}

Graphic* Mask::get_graphic()
{
    if (m_Graphic == nullptr)
        m_Graphic = GetComponent<Graphic>();
    return m_Graphic;
}

// Only the colour write mask depends on this flag, so rebuilding the graphic's material is enough.
// The stencil depth of the children does not change.
void Mask::set_showGraphic(bool value)
{
    if (m_ShowMaskGraphic == value)
        return;
    m_ShowMaskGraphic = value;
    if (Graphic* target = get_graphic(); target != nullptr)
        target->MarkMaterialDirty();
}

// The pop instruction makes the renderer draw again after its children, which is when the unmask
// material restores the stencil. The graphics below are notified last, because one more enclosing
// mask changes their depth.
void Mask::OnEnable_Impl()
{
    UIComponentBase::OnEnable_Impl();
    if (Graphic* target = get_graphic(); target != nullptr)
    {
        ScriptNullCheck(target->get_canvasRenderer())->set_hasPopInstruction(true);
        target->MarkMaterialDirty();
    }
    MaskHierarchy::NotifyStencilChanged(this);
}

// Undoes OnEnable_Impl: the graphic rebuilds its material, the pop pass is removed, both stencil
// materials are given back, and the graphics below measure their depth again without this mask.
void Mask::OnDisable_Impl()
{
    UIComponentBase::OnDisable_Impl();
    if (Graphic* target = get_graphic(); target != nullptr)
    {
        target->MarkMaterialDirty();
        CanvasRenderer* renderer = ScriptNullCheck(target->get_canvasRenderer());
        renderer->set_hasPopInstruction(false);
        renderer->set_popMaterialCount(0);
    }
    StencilMaterialCache::Remove(m_MaskMaterial);
    m_MaskMaterial = nullptr;
    StencilMaterialCache::Remove(m_UnmaskMaterial);
    m_UnmaskMaterial = nullptr;
    MaskHierarchy::NotifyStencilChanged(this);
}

// A disabled mask accepts every point and so blocks no raycast. An enabled one tests the rectangle
// only, not the visible shape of its graphic.
bool Mask::IsHitValid(Vector2 sp, Camera* eventCamera)
{
    if (!get_isActiveAndEnabled())
        return true;
    return RectTransformUtility::RectangleContainsScreenPoint(get_rectTransform(), sp, eventCamera);
}

bool Mask::MaskEnabled()
{
    ScriptRaise<System::NotSupportedException>(nullptr);
}

// Builds two materials: the returned one marks the mask's shape in the stencil, and the pop
// material removes that mark after the children are drawn. Each nesting level owns one bit, so
// depths 0 to 7 use bits 1 to 128.
Material* Mask::ModifyMaterial(Material* baseMaterial)
{
    Graphic* target = get_graphic();
    if (EngineObject::op_Equality(target, nullptr))
        return baseMaterial;
    Transform* root = MaskHierarchy::FindSortingRoot(get_transform());
    const std::int32_t depth = MaskHierarchy::GetStencilDepth(get_transform(), root);
    if (depth >= 8)
    {
        OrvixEngine::Debug::LogError(
            ORVIX_STR(
                "A mask is nested 8 or more deep; the stencil buffer holds 8 levels, so it is "
                "drawn without masking"),
            get_gameObject());
        return baseMaterial;
    }
    const std::int32_t bit = 1 << depth;
    // With the graphic hidden, colour writes are off but the stencil is still written, so the mask
    // keeps working invisibly.
    const std::int32_t colour = m_ShowMaskGraphic ? kColourWriteAll : 0;
    CanvasRenderer* renderer = ScriptNullCheck(target->get_canvasRenderer());
    Material* mask = nullptr;
    Material* unmask = nullptr;
    if (depth == 0)
    {
        // The outermost mask has no parent bits to test, so it writes 1 wherever it draws and its
        // pop material writes zero there.
        mask = StencilMaterialCache::Add(baseMaterial, 1, kStencilReplace, kCompareAlways, colour);
        StencilMaterialCache::Remove(m_MaskMaterial);
        m_MaskMaterial = mask;
        unmask = StencilMaterialCache::Add(baseMaterial, 1, kStencilZero, kCompareAlways, 0);
    }
    else
    {
        // A nested mask draws only where all outer bits are set. At depth 2, bit is 4: the test
        // compares the low bits with 3, and passing pixels are written as 7.
        mask = StencilMaterialCache::Add(baseMaterial, bit | (bit - 1), kStencilReplace,
                                         kCompareEqual, colour, bit - 1, bit | (bit - 1));
        StencilMaterialCache::Remove(m_MaskMaterial);
        m_MaskMaterial = mask;
        renderer->set_hasPopInstruction(true);
        // The pop pass tests the same outer bits but writes them back without this level's bit. At
        // depth 2 a pixel goes from 7 to 3, leaving the outer masks intact for whatever is drawn
        // next.
        unmask = StencilMaterialCache::Add(baseMaterial, bit - 1, kStencilReplace, kCompareEqual, 0,
                                           bit - 1, bit | (bit - 1));
    }
    StencilMaterialCache::Remove(m_UnmaskMaterial);
    m_UnmaskMaterial = unmask;
    // The count is set first so that slot 0 exists when the material is assigned to it.
    renderer->set_popMaterialCount(1);
    renderer->SetPopMaterial(unmask, 0);
    return mask;
}

namespace
{
// RefreshMasking or RefreshClipping of every target below the mask's object.
template <class Target, void (*Refresh)(Target*)> void NotifyBelow(Component* mask)
{
    SharedListScope<Component*> components;
    GameObject* own = ScriptNullCheck(mask)->get_gameObject();
    // Inactive objects are left out; a ClippableGraphic among them marks its stencil dirty and
    // looks up its rect mask when it is enabled.
    own->GetComponentsInChildren<Component>(false, components.list);
    for (std::int32_t i = 0; i < components.list->get_Count(); ++i)
    {
        Component* component = components.list->get_Item(i);
        // The search also returns components on the mask's own object, which do not lie below the
        // mask and are skipped.
        if (EngineObject::op_Equality(component, nullptr) || component->get_gameObject() == own)
            continue;
        if (auto* target = ScriptAs<Target>(component))
            Refresh(target);
    }
}

void RefreshMaskTarget(IMaskTarget* target)
{
    target->RefreshMasking();
}

void RefreshClipTarget(IClipTarget* target)
{
    target->RefreshClipping();
}
} // namespace

void MaskHierarchy::NotifyStencilChanged(Component* mask)
{
    NotifyBelow<IMaskTarget, &RefreshMaskTarget>(mask);
}

void MaskHierarchy::NotifyRectMaskChanged(Component* mask)
{
    NotifyBelow<IClipTarget, &RefreshClipTarget>(mask);
}

// Walks up from the parent, so a rect mask on the target's own object never clips that target. The
// nearest active mask wins.
RectMask2D* MaskHierarchy::FindRectMaskFor(IClipTarget* target)
{
    RectTransform* rect = ScriptNullCheck(target)->get_rectTransform();
    if (rect == nullptr)
        return nullptr;
    SharedListScope<RectMask2D*> masks;
    for (Transform* t = rect->get_parent(); EngineObject::op_Inequality(t, nullptr);
         t = t->get_parent())
    {
        t->GetComponents<RectMask2D>(masks.list);
        for (std::int32_t i = 0; i < masks.list->get_Count(); ++i)
        {
            RectMask2D* mask = masks.list->get_Item(i);
            if (mask->IsActiveComponent())
                return mask;
        }
        // The canvas test follows the mask test, so a rect mask on the canvas object itself still
        // applies, while anything above that canvas does not.
        if (EngineObject::op_Inequality(t->GetComponent<Canvas>(), nullptr))
            break;
    }
    return nullptr;
}

// Fills the caller's list with the active rect masks from the given mask outwards, innermost
// first, after clearing what it held. Unlike FindRectMaskFor, the walk starts on the mask's own
// object, so the mask itself is included when active.
void MaskHierarchy::CollectRectMasks(RectMask2D* mask,
                                     System::Collections::Generic::List<RectMask2D*>* masks)
{
    ScriptNullCheck(masks)->Clear();
    SharedListScope<RectMask2D*> found;
    for (Transform* t = ScriptNullCheck(mask)->get_transform();
         EngineObject::op_Inequality(t, nullptr); t = t->get_parent())
    {
        t->GetComponents<RectMask2D>(found.list);
        for (std::int32_t i = 0; i < found.list->get_Count(); ++i)
        {
            RectMask2D* candidate = found.list->get_Item(i);
            if (candidate->IsActiveComponent())
                masks->Add(candidate);
        }
        if (EngineObject::op_Inequality(t->GetComponent<Canvas>(), nullptr))
            break;
    }
}

// Returns the nearest object, starting with the given one, whose canvas overrides sorting. If
// there is none, the topmost canvas is the answer, and without any canvas the result is null,
// which lets GetStencilDepth walk to the top of the hierarchy.
Transform* MaskHierarchy::FindSortingRoot(Transform* start)
{
    if (start == nullptr)
        return nullptr;
    Transform* topWithCanvas = nullptr;
    for (Transform* t = start; EngineObject::op_Inequality(t, nullptr); t = t->get_parent())
    {
        Canvas* canvas = t->GetComponent<Canvas>();
        if (EngineObject::op_Inequality(canvas, nullptr))
        {
            if (canvas->get_overrideSorting())
                return t;
            topWithCanvas = t;
        }
    }
    return topWithCanvas;
}

// Counts the masked levels above the transform, leaving out its own object. For a canvas holding
// mask A, which holds mask B, which holds an image, the image has depth 2, B has 1 and A has 0. A
// transform that is itself the stopping point has depth 0.
std::int32_t MaskHierarchy::GetStencilDepth(Transform* transform, Transform* stopAfter)
{
    std::int32_t depth = 0;
    if (transform == stopAfter)
        return depth;
    SharedListScope<Mask*> masks;
    for (Transform* t = ScriptNullCheck(transform)->get_parent();
         EngineObject::op_Inequality(t, nullptr); t = t->get_parent())
    {
        t->GetComponents<Mask>(masks.list);
        for (std::int32_t i = 0; i < masks.list->get_Count(); ++i)
        {
            Mask* mask = masks.list->get_Item(i);
            Graphic* graphic = mask->get_graphic();
            // A mask whose graphic is missing or inactive draws nothing into the stencil, so
            // counting it would make the children test for a bit that is never written.
            if (mask->IsActiveComponent() && graphic != nullptr && graphic->IsActiveComponent())
            {
                ++depth;
                // An object adds at most one level, however many Mask components it carries.
                break;
            }
        }
        // The stopping object is checked after its masks are counted, so a mask on the root canvas
        // still adds a level.
        if (t == stopAfter)
            break;
    }
    return depth;
}
} // namespace OrvixEngine::UI

namespace
{
using namespace OrvixEngine::UI;
constexpr const char* kMaskingImage = "OrvixEngine.UI.dll";

System::Object* MaskMenuPath()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("UI/Mask"), 13);
}
System::Object* ShowGraphicFormerName()
{
    // Data saved under the earlier field name still loads into m_ShowMaskGraphic.
    return ScriptNew<OrvixEngine::FormerlySerializedAsAttribute>(ORVIX_STR("m_ShowGraphic"));
}
System::Object* UseMaskEnabled()
{
    return ScriptNew<System::ObsoleteAttribute>(ORVIX_STR("use Mask.enabled instead"));
}
System::Object* NotUsedAnymore()
{
    return ScriptNew<System::ObsoleteAttribute>(ORVIX_STR("Not used anymore."));
}

ORVIX_SCRIPT_CLASS(IMaskTarget, kMaskingImage, "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_INTERFACE_METHODS(RefreshMasking);
}

ORVIX_SCRIPT_CLASS(IClipTarget, kMaskingImage, "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_INTERFACE_METHODS(RefreshClipping, get_rectTransform, UpdateCulling, ApplyClipRect);
}

ORVIX_SCRIPT_CLASS(CullChangedEvent, kMaskingImage, "OrvixEngine.UI")
{
    // The bool argument is the new cull state that UpdateCulling passes to Invoke.
    builder.Parent<OrvixEngine::Events::ScriptEvent<bool>>();
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(ClippableGraphic, kMaskingImage, "OrvixEngine.UI")
{
    builder.Parent<Graphic>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
    builder.Interface<IMaterialModifier>();
    builder.Interface<IMaskTarget>();
    builder.Interface<IClipTarget>();
    ORVIX_PRIVATE_FIELDS(m_StencilDirty, m_MaskedMaterial, m_ParentRectMask);
    // Of the private fields, only this one and m_CullChanged are marked for serialization. The
    // rest is working state, derived again after OnEnable_Impl marks the stencil dirty.
    builder.Field("m_Maskable", &ORVIX_SELF::m_Maskable, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_CullChanged", &ORVIX_SELF::m_CullChanged, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    ORVIX_PRIVATE_FIELDS(m_StencilValue, m_Corners);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(OnEnable, OnDisable, OnTransformParentChanged, OnCanvasHierarchyChanged);
    ORVIX_METHODS(get_maskable, set_maskable, get_cullChanged, set_cullChanged, ModifyMaterial,
                  RefreshMasking, RefreshClipping, UpdateCulling, ApplyClipRect);
    builder.Method<&ClippableGraphic::ParentMaskStateChanged>("ParentMaskStateChanged")
        .Attribute<System::ObsoleteAttribute>(&NotUsedAnymore);
}

ORVIX_SCRIPT_CLASS(Mask, kMaskingImage, "OrvixEngine.UI")
{
    builder.Parent<UIComponentBase>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&MaskMenuPath);
    builder.Interface<IMaterialModifier>();
    builder.Interface<OrvixEngine::IRaycastFilter>();
    ORVIX_PRIVATE_FIELDS(m_RectTransform);
    builder.Field("m_ShowMaskGraphic", &ORVIX_SELF::m_ShowMaskGraphic, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>()
        .Attribute<OrvixEngine::FormerlySerializedAsAttribute>(&ShowGraphicFormerName);
    ORVIX_PRIVATE_FIELDS(m_Graphic, m_MaskMaterial, m_UnmaskMaterial);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_rectTransform, get_graphic, get_showGraphic, set_showGraphic);
    ORVIX_OVERRIDES(OnEnable, OnDisable);
    ORVIX_METHODS(IsHitValid, ModifyMaterial);
    // The method stays registered so that scripts can still bind to it, but calling it raises
    // NotSupportedException.
    builder.Method<&Mask::MaskEnabled>("MaskEnabled")
        .Attribute<System::ObsoleteAttribute>(&UseMaskEnabled);
    builder.Method<&Mask::OnSiblingGraphicEnabledDisabled>("OnSiblingGraphicEnabledDisabled")
        .Attribute<System::ObsoleteAttribute>(&NotUsedAnymore);
}

ORVIX_SCRIPT_CLASS(MaskHierarchy, kMaskingImage, "OrvixEngine.UI")
{
    // Abstract together with sealed is how type metadata expresses a static class, which can be
    // neither instantiated nor derived from.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_METHODS(NotifyStencilChanged, FindSortingRoot, GetStencilDepth, NotifyRectMaskChanged,
                  FindRectMaskFor, CollectRectMasks);
}
} // namespace
