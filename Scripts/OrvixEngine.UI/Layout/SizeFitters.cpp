// OrvixEngine.UI.ContentSizeFitter and AspectRatioFitter: their setters,
// notifications, the fit along one axis and the aspect rules.
#include "Scripts/OrvixEngine.UI/Layout/SizeFitters.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Layout/LayoutQuery.h"
#include "Scripts/OrvixEngine.UI/Layout/LayoutRebuildRequest.h"
#include "Scripts/OrvixEngine.UI/Utility/PropertyChange.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/RectTransform.h"

#include <cmath>

namespace OrvixEngine::UI
{
// Two components that size their own rect, one from its content's layout sizes and one from a
// width to height ratio. ContentSizeFitter answers a change by queuing a layout and does its
// sizing later, when the placement passes reach FitAlongAxis. AspectRatioFitter does not wait for
// a pass on a change: its MarkDirty goes straight to ApplyAspect, which writes the size at once.
// Both look up their rect on first use and request a layout when disabled.
void ContentSizeFitter::set_horizontalFit(SizeFit value)
{
    if (SetIfChanged(m_HorizontalFit, value))
        MarkDirty();
}

void ContentSizeFitter::set_verticalFit(SizeFit value)
{
    // Setting the value it already has queues nothing.
    if (SetIfChanged(m_VerticalFit, value))
        MarkDirty();
}

OrvixEngine::RectTransform* ContentSizeFitter::get_rectTransform()
{
    // Looked up on first use and kept. The requirement attribute registered for this class asks
    // for a RectTransform on the same object.
    if (m_Rect == nullptr)
        m_Rect = GetComponent<OrvixEngine::RectTransform>();
    return m_Rect;
}

void ContentSizeFitter::OnEnable_Impl()
{
    UIComponentBase::OnEnable_Impl();
    MarkDirty();
}

void ContentSizeFitter::OnDisable_Impl()
{
    // Calls MarkForRebuild directly because MarkDirty returns early for a component that is no
    // longer active, and the layout should still be redone without this fitter.
    LayoutRebuildRequest::MarkForRebuild(get_rectTransform());
    UIComponentBase::OnDisable_Impl();
}

void ContentSizeFitter::OnRectTransformDimensionsChange_Impl()
{
    // Only queues a layout; the fit itself is left to the placement passes, when the content's
    // sizes have been calculated.
    MarkDirty();
}

void ContentSizeFitter::ApplyHorizontalLayout()
{
    FitAlongAxis(0);
}

void ContentSizeFitter::ApplyVerticalLayout()
{
    FitAlongAxis(1);
}

void ContentSizeFitter::MarkDirty()
{
    if (!IsActiveComponent())
        return;
    LayoutRebuildRequest::MarkForRebuild(get_rectTransform());
}

// Runs in the placement pass of its axis, after the input pass for that axis, so the sizes it
// reads have just been calculated.
void ContentSizeFitter::FitAlongAxis(std::int32_t axis)
{
    const SizeFit fit = axis == 0 ? m_HorizontalFit : m_VerticalFit;
    // Keep writes nothing, which leaves this axis to whatever else sets it.
    if (fit == SizeFit::Keep)
        return;
    OrvixEngine::RectTransform* rect = ScriptNullCheck(get_rectTransform());
    // A row on the same object with a preferred total of 115 makes the rect 115 wide under
    // Preferred; Minimum takes the row's minimum total instead.
    const float size = fit == SizeFit::Minimum ? LayoutQuery::MinSizeAlong(rect, axis)
                                               : LayoutQuery::PreferredSizeAlong(rect, axis);
    rect->SetSizeWithCurrentAnchors(axis, size);
}

void AspectRatioFitter::set_aspectMode(AspectFit value)
{
    // A new mode takes effect before the setter returns if the component is active. Otherwise it
    // is only stored, and OnEnable applies it.
    if (SetIfChanged(m_AspectMode, value))
        MarkDirty();
}

void AspectRatioFitter::set_aspectRatio(float value)
{
    if (SetIfChanged(m_AspectRatio, value))
        MarkDirty();
}

OrvixEngine::RectTransform* AspectRatioFitter::get_rectTransform()
{
    if (m_Rect == nullptr)
        m_Rect = GetComponent<OrvixEngine::RectTransform>();
    return m_Rect;
}

void AspectRatioFitter::OnEnable_Impl()
{
    UIComponentBase::OnEnable_Impl();
    MarkDirty();
}

void AspectRatioFitter::OnDisable_Impl()
{
    // Asks for a layout instead of calling MarkDirty, which would only apply the ratio again.
    // Active containers above the rect can then size it.
    LayoutRebuildRequest::MarkForRebuild(get_rectTransform());
    UIComponentBase::OnDisable_Impl();
}

void AspectRatioFitter::OnRectTransformDimensionsChange_Impl()
{
    // Reapplies the ratio when the rect's dimensions change, since the side that drives the other
    // may be the one that changed.
    ApplyAspect();
}

void AspectRatioFitter::MarkDirty()
{
    ApplyAspect();
}

void AspectRatioFitter::ApplyAspect()
{
    if (!IsActiveComponent())
        return;
    if (m_AspectMode == AspectFit::Off)
        return;
    // Every mode divides by or multiplies with the ratio: a ratio that
    // cannot keep a shape leaves the rect as it is.
    if (!(m_AspectRatio > 0.0f) || !std::isfinite(m_AspectRatio))
    {
        // NaN ends up here too, as it fails the greater-than test. The flag keeps repeated
        // dimension changes from logging the warning each time.
        if (!m_BadRatioReported)
        {
            m_BadRatioReported = true;
            Debug::LogWarning(
                System::String::Concat(ORVIX_STR("Aspect ratio "), m_AspectRatio,
                                       ORVIX_STR(" is not a positive number; no size applied.")),
                this);
        }
        return;
    }
    OrvixEngine::RectTransform* rect = ScriptNullCheck(get_rectTransform());
    switch (m_AspectMode)
    {
    case AspectFit::FitInParent:
    case AspectFit::CoverParent:
    {
        // Anchors stretched over the parent make a sizeDelta of 0 mean as long as the parent. They
        // must be set before SizeDeltaFor, which reads them.
        rect->set_anchorMin(Vector2{0.0f, 0.0f});
        rect->set_anchorMax(Vector2{1.0f, 1.0f});
        rect->set_anchoredPosition(Vector2{0.0f, 0.0f});
        const Vector2 parent = ParentSize();
        // The first comparison is true when the parent is wider than the ratio asks for. In a 200
        // by 100 parent with ratio 1 it is true: FitInParent takes the else branch and gets width
        // 100 (delta -100), while CoverParent gets height 200 (delta 100).
        if ((parent.y * m_AspectRatio < parent.x) != (m_AspectMode == AspectFit::FitInParent))
            rect->set_sizeDelta(Vector2{0.0f, SizeDeltaFor(1, parent.x / m_AspectRatio)});
        else
            rect->set_sizeDelta(Vector2{SizeDeltaFor(0, parent.y * m_AspectRatio), 0.0f});
        break;
    }
    case AspectFit::WidthDrivesHeight:
        // Reads only the width and writes only the height, so applying it again gives the same
        // result: width 160 at ratio 1.6 gives height 100.
        rect->SetSizeWithCurrentAnchors(1, rect->get_rect().width / m_AspectRatio);
        break;
    case AspectFit::HeightDrivesWidth:
        // The mirror case: height 100 at ratio 1.6 gives width 160.
        rect->SetSizeWithCurrentAnchors(0, rect->get_rect().height * m_AspectRatio);
        break;
    default:
        break;
    }
}

Vector2 AspectRatioFitter::ParentSize()
{
    auto* parent = ScriptAs<OrvixEngine::RectTransform>(
        ScriptNullCheck(get_rectTransform())->get_parentInternal());
    // Without a RectTransform parent the size counts as zero, and both parent modes then write a
    // zero sizeDelta.
    if (parent == nullptr)
        return Vector2{0.0f, 0.0f};
    const Rect r = parent->get_rect();
    return Vector2{r.width, r.height};
}

// Converts a wanted length into a sizeDelta, which is the part beyond the span between the
// anchors. In a 200 wide parent with anchors at 0.25 and 0.75 the span covers 100, so a length of
// 150 needs a delta of 50.
float AspectRatioFitter::SizeDeltaFor(std::int32_t axis, float size)
{
    OrvixEngine::RectTransform* rect = ScriptNullCheck(get_rectTransform());
    const Vector2 parent = ParentSize();
    const float span = axis == 0 ? rect->get_anchorMax().x - rect->get_anchorMin().x
                                 : rect->get_anchorMax().y - rect->get_anchorMin().y;
    return size - (axis == 0 ? parent.x : parent.y) * span;
}
} // namespace OrvixEngine::UI

namespace
{
using OrvixEngine::UI::AspectRatioFitter;
using OrvixEngine::UI::ContentSizeFitter;

// Shared by the registrations of both fitters, whose methods null-check the rect they work on.
System::Object* FitterRequiresRectTransform()
{
    return ScriptNew<OrvixEngine::ComponentRequirementAttribute>(
        ScriptTypeObjectOf<OrvixEngine::RectTransform>());
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::SizeFit, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    ORVIX_ENUM_VALUES(Keep, Minimum, Preferred);
}

ORVIX_SCRIPT_CLASS(ContentSizeFitter, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::UI::UIComponentBase>();
    builder.Flags(kScriptTypeAttrPublic);
    // The leading plus turns the captureless lambda into a plain function pointer, the same form
    // as the named factory passed for the requirement attribute.
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(
        +[]() -> System::Object*
        {
            return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
                ORVIX_STR("Layout/Content Size Fitter"), 141);
        });
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&FitterRequiresRectTransform);
    // PerformLayoutControl tests for this interface, so the fitter sizes the rect before other
    // drivers on the object place children in it.
    builder.Interface<OrvixEngine::UI::ISelfLayoutDriver>();
    builder.Field("m_HorizontalFit", &ORVIX_SELF::m_HorizontalFit, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_VerticalFit", &ORVIX_SELF::m_VerticalFit, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    // Not marked for serialization: it is a cache that get_rectTransform fills again when it is
    // null.
    builder.Field("m_Rect", &ORVIX_SELF::m_Rect, kScriptFieldPrivate);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_horizontalFit, set_horizontalFit, get_verticalFit, set_verticalFit,
                  get_rectTransform, ApplyHorizontalLayout, ApplyVerticalLayout, MarkDirty,
                  FitAlongAxis);
    ORVIX_OVERRIDES(OnEnable, OnDisable, OnRectTransformDimensionsChange);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::AspectFit, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    ORVIX_ENUM_VALUES(Off, WidthDrivesHeight, HeightDrivesWidth, FitInParent, CoverParent);
}

ORVIX_SCRIPT_CLASS(AspectRatioFitter, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::UI::UIComponentBase>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(
        +[]() -> System::Object*
        {
            return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
                ORVIX_STR("Layout/Aspect Ratio Fitter"), 142);
        });
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&FitterRequiresRectTransform);
    builder.Interface<OrvixEngine::UI::ISelfLayoutDriver>();
    builder.Field("m_AspectMode", &ORVIX_SELF::m_AspectMode, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_AspectRatio", &ORVIX_SELF::m_AspectRatio, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_Rect", &ORVIX_SELF::m_Rect, kScriptFieldPrivate);
    // Runtime state like m_Rect, so it carries no SerializeField, unlike the mode and the ratio.
    builder.Field("m_BadRatioReported", &ORVIX_SELF::m_BadRatioReported, kScriptFieldPrivate);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_aspectMode, set_aspectMode, get_aspectRatio, set_aspectRatio,
                  get_rectTransform, ApplyHorizontalLayout, ApplyVerticalLayout, MarkDirty,
                  ApplyAspect, ParentSize, SizeDeltaFor);
    ORVIX_OVERRIDES(OnEnable, OnDisable, OnRectTransformDimensionsChange);
}
} // namespace
