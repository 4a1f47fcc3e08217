// Rectangular clipping: the rect mask's per-update clipping and culling, the
// clip-rect arithmetic and registration.
#include "Scripts/OrvixEngine.UI/Graphics/RectClipping.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Clipping/ClipProviderRegistry.h"
#include "Scripts/OrvixEngine.UI/Collections/SharedListScope.h"
#include "Scripts/OrvixEngine.UI/Graphics/Masking.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/IRaycastFilter.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/RectTransformUtility.h"
#include "Scripts/OrvixEngine/Transform.h"

#include <algorithm>

namespace OrvixEngine::UI
{
using EngineObject = OrvixEngine::Object;

// Turns a chain of nested rect masks into one clip rectangle and pushes it to the graphics that
// registered as targets. A mask recollects its chain when a flag says the hierarchy changed, asks
// ClipMath to intersect the chain's canvas-space rectangles, and sends the result on when it
// differs from the last one. The last rectangle and its validity are kept on the mask, so a target
// added between updates starts from the same state as the others. The converter's corner arrays
// are reused between calls.
void CanvasRectConverter::Ctor()
{
    m_WorldCorners = ScriptArrayNew<Vector3>(4);
    m_CanvasCorners = ScriptArrayNew<Vector3>(4);
}

Rect CanvasRectConverter::GetCanvasRect(RectTransform* rect, Canvas* canvas)
{
    ScriptNullCheck(rect)->GetWorldCorners(m_WorldCorners);
    Transform* canvasTransform =
        EngineObject::op_Implicit(canvas) ? canvas->get_transform() : nullptr;
    // Without a canvas the world corners are copied as they are, so the arithmetic below works the
    // same in both cases.
    for (std::int32_t i = 0; i < 4; ++i)
        m_CanvasCorners->At(i) = canvasTransform != nullptr
                                     ? canvasTransform->InverseTransformPoint(m_WorldCorners->At(i))
                                     : m_WorldCorners->At(i);
    const Vector3 c0 = m_CanvasCorners->At(0);
    const Vector3 c2 = m_CanvasCorners->At(2);
    // Corners 0 and 2 are taken as the low and high ends of a diagonal. From (-50, -20) and (50,
    // 20) this gives x -50, y -20, width 100, height 40. The other two corners play no part, so a
    // rotation against the canvas is not represented.
    return Rect{c0.x, c0.y, c2.x - c0.x, c2.y - c0.y};
}

void RectMask2D::Ctor()
{
    m_Converter = ScriptNew<CanvasRectConverter>();
    m_ClipTargets = ScriptNew<TargetList>();
    m_Masks = ScriptNew<MaskList>();
    UIComponentBase::Ctor();
}

RectTransform* RectMask2D::get_rectTransform()
{
    if (m_RectTransform == nullptr)
        m_RectTransform = GetComponent<RectTransform>();
    return m_RectTransform;
}

Rect RectMask2D::get_canvasRect()
{
    // The list is borrowed for the inner scope alone; the canvas found is copied out before the
    // scope gives the list back.
    Canvas* canvas = nullptr;
    {
        SharedListScope<Canvas*> canvases;
        ScriptNullCheck(get_gameObject())->GetComponentsInParent<Canvas>(false, canvases.list);
        if (canvases.list->get_Count() > 0)
            canvas = canvases.list->get_Item(0);
    }
    // The flag is never reset here, so each mask warns at most once although this runs for every
    // clip calculation.
    if (canvas == nullptr && !m_ReportedNoCanvas)
    {
        m_ReportedNoCanvas = true;
        OrvixEngine::Debug::LogWarning(
            ORVIX_STR(
                "A rect mask has no canvas among its active parents; it clips in world space"),
            get_gameObject());
    }
    return m_Converter->GetCanvasRect(get_rectTransform(), canvas);
}

void RectMask2D::AddClipTarget(IClipTarget* target)
{
    if (target == nullptr)
        return;
    // A target added twice is listed once, but it still receives the current clip below.
    if (!m_ClipTargets->Contains(target))
        m_ClipTargets->Add(target);
    // UpdateClipping sends the rectangle on a change alone, so a newcomer has to be given the
    // stored one here or it would stay unclipped until the next change.
    target->ApplyClipRect(m_LastClipRect, m_LastValid);
    target->UpdateCulling(m_LastClipRect, m_LastValid);
}

void RectMask2D::RemoveClipTarget(IClipTarget* target)
{
    if (target == nullptr)
        return;
    // Clipping is switched off before the target leaves the list, since later updates no longer
    // reach it.
    target->ApplyClipRect(Rect{}, false);
    m_ClipTargets->Remove(target);
}

void RectMask2D::UpdateClipping()
{
    if (m_RecollectMasks)
    {
        MaskHierarchy::CollectRectMasks(this, m_Masks);
        m_RecollectMasks = false;
    }
    bool valid = false;
    const Rect clip = ClipMath::FindClipRect(m_Masks, valid);
    // Comparing the rectangle covers validity too: an invalid result is the empty Rect{}, while a
    // valid one has width and height above zero.
    if (!Rect::Equality(clip, m_LastClipRect))
    {
        for (std::int32_t i = 0; i < m_ClipTargets->get_Count(); ++i)
            m_ClipTargets->get_Item(i)->ApplyClipRect(clip, valid);
        m_LastClipRect = clip;
        m_LastValid = valid;
    }
    // Culling is refreshed even when the clip rectangle stayed the same, so a target that moved
    // under a still mask is checked again.
    for (std::int32_t i = 0; i < m_ClipTargets->get_Count(); ++i)
        m_ClipTargets->get_Item(i)->UpdateCulling(m_LastClipRect, m_LastValid);
}

bool RectMask2D::IsHitValid(Vector2 sp, Camera* eventCamera)
{
    // A disabled mask does not clip, so it must not reject hits either.
    if (!get_isActiveAndEnabled())
        return true;
    return RectTransformUtility::RectangleContainsScreenPoint(get_rectTransform(), sp, eventCamera);
}

void RectMask2D::OnEnable_Impl()
{
    UIComponentBase::OnEnable_Impl();
    // OnDisable emptied the mask list, so it has to be collected again before the next clip
    // calculation.
    m_RecollectMasks = true;
    ClipProviderRegistry::Register(ScriptAs<IClipProvider>(this));
    MaskHierarchy::NotifyRectMaskChanged(this);
}

void RectMask2D::OnDisable_Impl()
{
    UIComponentBase::OnDisable_Impl();
    m_ClipTargets->Clear();
    m_Masks->Clear();
    ClipProviderRegistry::Unregister(ScriptAs<IClipProvider>(this));
    MaskHierarchy::NotifyRectMaskChanged(this);
}

void RectMask2D::OnTransformParentChanged_Impl()
{
    m_RecollectMasks = true;
}

void RectMask2D::OnCanvasHierarchyChanged_Impl()
{
    m_RecollectMasks = true;
}

Rect ClipMath::FindClipRect(RectMask2D::MaskList* masks, bool& validRect)
{
    // No masks means no clipping rather than an empty clip area; validRect tells the two apart
    // from a real rectangle.
    if (ScriptNullCheck(masks)->get_Count() == 0)
    {
        validRect = false;
        return Rect{};
    }
    Rect r = masks->get_Item(0)->get_canvasRect();
    for (std::int32_t i = 0; i < masks->get_Count(); ++i)
        r = IntersectRects(r, masks->get_Item(i)->get_canvasRect());
    // Masks that are disjoint or merely share an edge leave no area. An empty intermediate result
    // keeps zero size through the remaining intersections, so the order of masks does not matter
    // here.
    if (r.width <= 0.0f || r.height <= 0.0f)
    {
        validRect = false;
        return Rect{};
    }
    validRect = true;
    return Rect{r.x, r.y, r.width, r.height};
}

Rect ClipMath::IntersectRects(Rect a, Rect b)
{
    const float x0 = std::max(a.x, b.x);
    const float x1 = std::min(a.x + a.width, b.x + b.width);
    const float y0 = std::max(a.y, b.y);
    const float y1 = std::min(a.y + a.height, b.y + b.height);
    // Spans 0 to 100 and 60 to 160 overlap from 60 to 100, width 40. Touching spans pass this test
    // and give size zero.
    if (x0 <= x1 && y0 <= y1)
        return Rect{x0, y0, x1 - x0, y1 - y0};
    return Rect{};
}
} // namespace OrvixEngine::UI

namespace
{
using namespace OrvixEngine::UI;
constexpr const char* kClipImage = "OrvixEngine.UI.dll";

System::Object* RectMaskMenuPath()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("UI/2D Rect Mask"), 13);
}

ORVIX_SCRIPT_CLASS(CanvasRectConverter, kClipImage, "OrvixEngine.UI")
{
    ORVIX_PRIVATE_FIELDS(m_WorldCorners, m_CanvasCorners);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(GetCanvasRect);
}

ORVIX_SCRIPT_CLASS(RectMask2D, kClipImage, "OrvixEngine.UI")
{
    builder.Parent<UIComponentBase>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&RectMaskMenuPath);
    builder.Interface<IClipProvider>();
    builder.Interface<OrvixEngine::IRaycastFilter>();
    ORVIX_PRIVATE_FIELDS(m_Converter, m_RectTransform, m_ClipTargets, m_RecollectMasks, m_Masks,
                         m_LastClipRect, m_LastValid, m_ReportedNoCanvas);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_canvasRect, get_rectTransform, AddClipTarget, RemoveClipTarget,
                  UpdateClipping, IsHitValid);
    ORVIX_OVERRIDES(OnEnable, OnDisable, OnTransformParentChanged, OnCanvasHierarchyChanged);
}

ORVIX_SCRIPT_CLASS(ClipMath, kClipImage, "OrvixEngine.UI")
{
    // Abstract and sealed together are how the script runtime's metadata expresses a static class.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_METHODS(FindClipRect, IntersectRects);
}
} // namespace
