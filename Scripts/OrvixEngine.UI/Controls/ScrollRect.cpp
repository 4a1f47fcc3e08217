/*
 * Scrolls a content rectangle inside a view rectangle, driven by dragging, the wheel, scrollbars
 * or a normalized position. Input handlers and LateUpdate measure two boxes in the view's local
 * space, work out how far the content would leave an edge exposed, and move it through
 * MoveContentTo. LateUpdate adds momentum and spring-back, then updates the bars and raises the
 * change event when something differs from the remembered snapshot. Layout passes resize the view
 * around auto-hiding bars. The boxes are shared state, so they must be refreshed before code reads
 * overflow or offsets from them.
 */
#include "Scripts/OrvixEngine.UI/Controls/ScrollRect.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Controls/BarDirection.h"
#include "Scripts/OrvixEngine.UI/Controls/ControlFields.h"
#include "Scripts/OrvixEngine.UI/Controls/Scrollbar.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine.UI/Layout/LayoutInterfaces.h"
#include "Scripts/OrvixEngine.UI/Layout/LayoutRebuildRequest.h"
#include "Scripts/OrvixEngine.UI/Rebuild/CanvasRebuildRegistry.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Matrix4x4.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/RectTransformUtility.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace OrvixEngine::UI
{
namespace
{
// The brace initialization only zeroes the struct; the explicit Ctor call is what gives the box
// its centre and size.
Bounds MakeBounds(Vector3 centre, Vector3 size)
{
    Bounds bounds{};
    bounds.Ctor(centre, size);
    return bounds;
}

// Returns a reference, so callers can write through it as well as read. Axis 0 is x and any other
// value is y; z is not reachable here.
float& Along(Vector3& vector, std::int32_t axis)
{
    return axis == 0 ? vector.x : vector.y;
}

using BarCallback = OrvixEngine::Events::ScriptCallback<float>;
} // namespace

// Field defaults are set before the base constructor runs, so base code already sees them. The
// flexible width goes through its setter afterwards, because that setter is registered as virtual
// and should meet a constructed base.
void ScrollRect::Ctor()
{
    m_ScrollHorizontal = true;
    m_ScrollVertical = true;
    m_BoundsMode = ScrollBoundsMode::Elastic;
    m_SpringTime = 0.1f;
    m_Momentum = true;
    m_MomentumRetention = 0.135f;
    m_WheelSpeed = 1.0f;
    m_PositionChanged = ScriptNew<ScrollRectEvent>();
    // One slot for each rectangle corner. ComputeContentBounds refills this array on every
    // measurement instead of allocating a new one.
    cornerScratch = ScriptArrayNew<Vector3>(4);
    UIComponentBase::Ctor();
    set_flexibleWidth(-1.0f);
}

void ScrollRect::set_viewport(OrvixEngine::RectTransform* value)
{
    m_Viewport = value;
    MarkLayoutAndCacheDirty();
}

// Adds or removes this component's callback on a bar; a missing bar is skipped, so callers may
// pass null. Removal also builds a new delegate, so it depends on callbacks matching by target and
// method, not by instance.
void ScrollRect::Listen(Scrollbar* bar, bool horizontal, bool add)
{
    if (!Object::op_Implicit(bar))
        return;
    BarCallback* callback =
        horizontal ? ScriptDelegateNew<BarCallback, &ScrollRect::OnHorizontalBarChanged>(this)
                   : ScriptDelegateNew<BarCallback, &ScrollRect::OnVerticalBarChanged>(this);
    if (add)
        ScriptNullCheck(bar->get_valueChanged())->AddListener(callback);
    else
        ScriptNullCheck(bar->get_valueChanged())->RemoveListener(callback);
}

// Detaches from the old bar before attaching to the new one. Assigning the same bar again
// therefore ends with the registration renewed, not doubled.
Scrollbar* ScrollRect::ReplaceBar(Scrollbar* old, Scrollbar* value, bool horizontal)
{
    Listen(old, horizontal, false);
    Listen(value, horizontal, true);
    return value;
}

void ScrollRect::set_horizontalBar(Scrollbar* value)
{
    m_HorizontalBar = ReplaceBar(m_HorizontalBar, value, true);
    MarkLayoutAndCacheDirty();
}

void ScrollRect::set_verticalBar(Scrollbar* value)
{
    m_VerticalBar = ReplaceBar(m_VerticalBar, value, false);
    MarkLayoutAndCacheDirty();
}

// Visibility feeds the expand flags that CacheBarLayout computes, so a change has to renew that
// cache as well as the layout.
void ScrollRect::set_horizontalBarVisibility(BarVisibility value)
{
    m_HorizontalBarVisibility = value;
    MarkLayoutAndCacheDirty();
}

void ScrollRect::set_verticalBarVisibility(BarVisibility value)
{
    m_VerticalBarVisibility = value;
    MarkLayoutAndCacheDirty();
}

// Spacing is read directly from the field during layout and is not part of the cached bar data, so
// a plain layout request is enough.
void ScrollRect::set_horizontalBarSpacing(float value)
{
    m_HorizontalBarSpacing = value;
    MarkLayoutDirty();
}

void ScrollRect::set_verticalBarSpacing(float value)
{
    m_VerticalBarSpacing = value;
    MarkLayoutDirty();
}

// The viewport is optional: with none assigned, the component's own rectangle acts as the view. In
// that case CacheBarLayout finds the view is not a child of this transform and turns expansion
// off.
OrvixEngine::RectTransform* ScrollRect::get_viewRect()
{
    if (viewRectCache == nullptr)
        viewRectCache = m_Viewport;
    if (viewRectCache == nullptr)
        viewRectCache = ScriptCast<OrvixEngine::RectTransform>(get_transform());
    return viewRectCache;
}

OrvixEngine::RectTransform* ScrollRect::get_rectTransform()
{
    if (rectCache == nullptr)
        rectCache = ScriptCast<OrvixEngine::RectTransform>(get_transform());
    return rectCache;
}

// Being active also requires content. The drag and wheel handlers rely on this check when they use
// m_Content without testing it themselves.
bool ScrollRect::IsActiveComponent_Impl()
{
    return UIComponentBase::IsActiveComponent_Impl() && m_Content != nullptr;
}

// Takes raw measurements of view and content, both in the view's local space so that their edges
// can be compared directly. Unlike UpdateBounds, it leaves content smaller than the view at its
// real size.
void ScrollRect::RecomputeBoxes()
{
    Rect view = get_viewRect()->get_rect();
    const Vector2 centre = view.get_center();
    viewBounds = MakeBounds(Vector3{centre.x, centre.y, 0.0f}, Vector3{view.width, view.height, 0});
    contentBounds = ComputeContentBounds();
}

// Measures both boxes, then grows the content box to at least the view's size on each axis. After
// that at most one edge per axis can be exposed, and small content has nothing to scroll. With no
// content, the content box stays zeroed.
void ScrollRect::UpdateBounds()
{
    RecomputeBoxes();
    if (m_Content == nullptr)
        return;
    Vector3 contentSize = contentBounds.get_size();
    Vector3 contentCentre = contentBounds.get_center();
    Vector3 viewSize = viewBounds.get_size();
    const Vector2 pivot = m_Content->get_pivot();
    const Vector3 excess = viewSize - contentSize;
    if (excess.x > 0.0f)
    {
        // The growth is shared out by pivot, so the pivot's side stays put. With a view 200 wide,
        // content from -100 to 0 and pivot x 0, the excess is 100 and the centre moves from -50 to
        // 0: the box becomes -100 to 100 with its left edge unchanged.
        contentCentre.x -= excess.x * (pivot.x - 0.5f);
        contentSize.x = viewSize.x;
    }
    if (excess.y > 0.0f)
    {
        contentCentre.y -= excess.y * (pivot.y - 0.5f);
        contentSize.y = viewSize.y;
    }
    contentBounds.set_size(contentSize);
    contentBounds.set_center(contentCentre);
}

// Converts the content's world corners to view space and wraps them in an axis-aligned box, so
// rotated or scaled content is measured by the area it covers in the view.
Bounds ScrollRect::ComputeContentBounds()
{
    if (m_Content == nullptr)
        return Bounds{};
    m_Content->GetWorldCorners(cornerScratch);
    Matrix4x4 toView = get_viewRect()->get_worldToLocalMatrix();
    const float big = std::numeric_limits<float>::max();
    // The limits start inverted so that the first corner replaces both of them.
    Vector3 low{big, big, big};
    Vector3 high{-big, -big, -big};
    for (std::int32_t i = 0; i < 4; ++i)
    {
        const Vector3 point = toView.MultiplyPoint3x4(cornerScratch->At(i));
        low = Vector3::Min(low, point);
        high = Vector3::Max(high, point);
    }
    // Starts as a point at the low corner and is stretched to the high one, which avoids computing
    // centre and size by hand.
    Bounds bounds = MakeBounds(low, Vector3{});
    bounds.Encapsulate(high);
    return bounds;
}

// Answers how much must be added to a proposed move so that the content leaves no gap at a view
// edge. With the view from -100 to 100, content from -150 to 250 and delta 80, the left edge would
// land at -70, so the offset is -30. Callers run UpdateBounds first, and axes that cannot scroll
// report zero.
Vector2 ScrollRect::OffsetToBounds(Vector2 delta)
{
    Vector2 offset{0.0f, 0.0f};
    if (m_BoundsMode == ScrollBoundsMode::Free)
        return offset;
    const Vector3 viewMin = viewBounds.get_min();
    const Vector3 viewMax = viewBounds.get_max();
    const Vector3 contentMin = contentBounds.get_min();
    const Vector3 contentMax = contentBounds.get_max();
    if (m_ScrollHorizontal)
    {
        const float low = contentMin.x + delta.x;
        const float high = contentMax.x + delta.x;
        if (low > viewMin.x)
            offset.x = viewMin.x - low;
        else if (high < viewMax.x)
            offset.x = viewMax.x - high;
    }
    if (m_ScrollVertical)
    {
        const float high = contentMax.y + delta.y;
        const float low = contentMin.y + delta.y;
        if (high < viewMax.y)
            offset.y = viewMax.y - high;
        else if (low > viewMin.y)
            offset.y = viewMin.y - low;
    }
    return offset;
}

// Turns an overstretch into a smaller visible one that approaches the view size but never reaches
// it, keeping the sign. For 100 units in a 200 view: 1 - 1 / (0.275 + 1) is about 0.216, giving
// about 43. The view size is a divisor, so it must not be zero.
float ScrollRect::RubberBand(float overStretch, float viewSize)
{
    const float sign = overStretch < 0.0f ? -1.0f : 1.0f;
    return (1.0f - 1.0f / (std::fabs(overStretch) * 0.55f / viewSize + 1.0f)) * viewSize * sign;
}

// A left press stops any remaining glide before movement turns it into a drag.
void ScrollRect::OnDragCandidate(PointerEventInfo* eventInfo)
{
    if (ScriptNullCheck(eventInfo)->get_button() == PointerButton::Left)
        velocity = Vector2{0.0f, 0.0f};
}

// Records the pointer and content positions that the whole drag is measured from. OnDragged works
// from these anchors rather than from the last event, so rounding and edge resistance do not build
// up.
void ScrollRect::OnDragStarted(PointerEventInfo* eventInfo)
{
    if (ScriptNullCheck(eventInfo)->get_button() != PointerButton::Left || !IsActiveComponent())
        return;
    UpdateBounds();
    // The start point is cleared first, so a failed conversion cannot leave the anchor of an
    // earlier drag as the starting value.
    pointerStartCursor = Vector2{0.0f, 0.0f};
    RectTransformUtility::ScreenPointToLocalPointInRectangle(
        get_viewRect(), eventInfo->get_position(), eventInfo->get_pressCamera(),
        pointerStartCursor);
    contentStartPosition = m_Content->get_anchoredPosition();
    dragging = true;
}

void ScrollRect::OnDragged(PointerEventInfo* eventInfo)
{
    if (ScriptNullCheck(eventInfo)->get_button() != PointerButton::Left || !IsActiveComponent())
        return;
    // If the pointer cannot be projected onto the view's plane, the event is dropped and the
    // content stays where it is.
    Vector2 cursor{};
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(
            get_viewRect(), eventInfo->get_position(), eventInfo->get_pressCamera(), cursor))
        return;
    UpdateBounds();
    // The proposed position ignores edges; the offset below is measured for the step from the
    // current position to this one.
    Vector2 position = contentStartPosition + (cursor - pointerStartCursor);
    const Vector2 offset = OffsetToBounds(position - m_Content->get_anchoredPosition());
    position = position + offset;
    // Adding the offset has already put the content exactly at the edge. Elastic mode then gives
    // back a damped part: dragging 100 past the edge of a 200 view yields offset -100, and
    // subtracting RubberBand(-100) leaves the content about 43 past it.
    if (m_BoundsMode == ScrollBoundsMode::Elastic)
    {
        Vector3 viewSize = viewBounds.get_size();
        if (offset.x != 0.0f)
            position.x -= RubberBand(offset.x, viewSize.x);
        if (offset.y != 0.0f)
            position.y -= RubberBand(offset.y, viewSize.y);
    }
    MoveContentTo(position);
}

// There is no active check here, so releasing the button clears the flag even when the component
// has become inactive. LateUpdate can then resume momentum and spring-back.
void ScrollRect::OnDragEnded(PointerEventInfo* eventInfo)
{
    if (ScriptNullCheck(eventInfo)->get_button() != PointerButton::Left)
        return;
    dragging = false;
}

// Moves the content by the wheel amount at once. Clamped mode is limited here; in elastic mode an
// overshoot is left for LateUpdate to spring back.
void ScrollRect::OnScrolled(PointerEventInfo* eventInfo)
{
    if (!IsActiveComponent())
        return;
    EnsureLayoutBuilt();
    UpdateBounds();
    Vector2 delta = ScriptNullCheck(eventInfo)->get_scrollAmount();
    // The wheel's vertical sign is the reverse of the content movement wanted: a negative amount
    // raises the content.
    delta.y = -delta.y;
    // With one scrollable axis, the stronger wheel component drives it, so a sideways wheel can
    // still scroll a vertical list. A raw amount of (3, -1) becomes (3, 1) after the flip, then
    // (0, 3).
    if (m_ScrollVertical && !m_ScrollHorizontal)
    {
        if (std::fabs(delta.x) > std::fabs(delta.y))
            delta.y = delta.x;
        delta.x = 0.0f;
    }
    if (m_ScrollHorizontal && !m_ScrollVertical)
    {
        if (std::fabs(delta.y) > std::fabs(delta.x))
            delta.x = delta.y;
        delta.y = 0.0f;
    }
    const Vector2 current = m_Content->get_anchoredPosition();
    Vector2 position = current + delta * m_WheelSpeed;
    if (m_BoundsMode == ScrollBoundsMode::Clamped)
        position = position + OffsetToBounds(position - current);
    MoveContentTo(position);
    // MoveContentTo is virtual and refreshes the boxes just when the position changed, so they are
    // measured again here whichever path it took.
    UpdateBounds();
}

// The common exit for drag, wheel and momentum movement. Locked axes keep their current value, so
// callers need not filter them, and an unchanged position is not written, which avoids needless
// transform changes.
void ScrollRect::MoveContentTo_Impl(Vector2 position)
{
    const Vector2 current = m_Content->get_anchoredPosition();
    if (!m_ScrollHorizontal)
        position.x = current.x;
    if (!m_ScrollVertical)
        position.y = current.y;
    if (Vector2::NotEquals(position, current))
    {
        m_Content->set_anchoredPosition(position);
        UpdateBounds();
    }
}

// Per-frame step: settle layout and bars, spring back or glide when not dragging, sample speed
// while dragging, then report changes. The order matters because the offset needs fresh boxes and
// the report needs the final position.
void ScrollRect::LateUpdate()
{
    if (m_Content == nullptr)
        return;
    EnsureLayoutBuilt();
    UpdateBarVisibility();
    UpdateBounds();
    // Unscaled time keeps scrolling responsive when the game's time scale is slowed or set to
    // zero.
    const float dt = Time::get_unscaledDeltaTime();
    Vector2 offset = OffsetToBounds(Vector2{0.0f, 0.0f});
    if (!dragging && (Vector2::NotEquals(offset, Vector2{0.0f, 0.0f}) ||
                      Vector2::NotEquals(velocity, Vector2{0.0f, 0.0f})))
    {
        Vector2 position = m_Content->get_anchoredPosition();
        for (std::int32_t axis = 0; axis < 2; ++axis)
        {
            // Both names are references: writing along edits the local position, while writing
            // speed edits the velocity member directly.
            float& along = AlongAxis(position, axis);
            float& speed = AlongAxis(velocity, axis);
            const float correction = AlongAxis(offset, axis);
            if (m_BoundsMode == ScrollBoundsMode::Elastic && correction != 0.0f)
            {
                // Springs towards the edge. SmoothDamp also updates speed, so the velocity carries
                // into the next frame and the content settles smoothly.
                along = Mathf::SmoothDamp(along, along + correction, speed, m_SpringTime,
                                          std::numeric_limits<float>::infinity(), dt);
            }
            else if (m_Momentum)
            {
                // Decay is expressed per second, which makes it independent of frame rate. With
                // the default 0.135, a speed of 1000 falls to about 367 after half a second and to
                // 135 after a full one. Below 1 it is cut to zero, since the decay alone would
                // never reach it.
                speed *= std::pow(m_MomentumRetention, dt);
                if (std::fabs(speed) < 1.0f)
                    speed = 0.0f;
                along += speed * dt;
            }
            else
            {
                speed = 0.0f;
            }
        }
        if (Vector2::NotEquals(velocity, Vector2{0.0f, 0.0f}))
        {
            // Momentum may have carried the proposed position past an edge, so the offset is
            // measured again for this step and the content stops at the edge.
            if (m_BoundsMode == ScrollBoundsMode::Clamped)
            {
                offset = OffsetToBounds(position - m_Content->get_anchoredPosition());
                position = position + offset;
            }
            MoveContentTo(position);
        }
    }
    // A frame of no time measures no speed: the velocity stays as it was.
    if (dragging && m_Momentum && dt > 0.0f)
    {
        // Speed is sampled from real content movement and blended in, so one jerky frame does not
        // decide the glide after release. Moving 10 units in 0.02 s gives 500; the blend is 0.2,
        // so a velocity of 0 becomes 100. The cap at 1 prevents overshoot on long frames.
        const Vector2 moved = m_Content->get_anchoredPosition() - previousPosition;
        const Vector2 dragVelocity{moved.x / dt, moved.y / dt};
        const float blend = std::min(1.0f, dt * 10.0f);
        velocity = velocity + (dragVelocity - velocity) * blend;
    }
    // A size change matters as much as movement, since either alters the handle size or the
    // normalized position. The snapshot is taken last, because the next frame compares against it
    // and derives drag speed from it.
    if (Bounds::NotEquals(viewBounds, previousViewBounds) ||
        Bounds::NotEquals(contentBounds, previousContentBounds) ||
        Vector2::NotEquals(m_Content->get_anchoredPosition(), previousPosition))
    {
        UpdateBars(offset);
        ScriptNullCheck(m_PositionChanged)->Invoke(get_normalizedPosition());
        RememberPrevious();
    }
}

Vector2 ScrollRect::get_normalizedPosition()
{
    return Vector2{get_horizontalNormalizedPosition(), get_verticalNormalizedPosition()};
}

void ScrollRect::set_normalizedPosition(Vector2 value)
{
    SetNormalizedAxis(value.x, 0);
    SetNormalizedAxis(value.y, 1);
}

// Gives the hidden part left of the view as a share of all hidden width: 0 at the left edge, 1 at
// the right. With the view from -100 to 100 and content from -150 to 250 it is 50 / 200 = 0.25.
// Values are not clamped, so overstretched content reports below 0 or above 1.
float ScrollRect::get_horizontalNormalizedPosition()
{
    UpdateBounds();
    Vector3 contentSize = contentBounds.get_size();
    Vector3 viewSize = viewBounds.get_size();
    const float viewMin = viewBounds.get_min().x;
    const float contentMin = contentBounds.get_min().x;
    // Content that fits has been grown to the view's size, so the division below would be by zero.
    // The result is then one end or the other, depending on which side the content has shifted to.
    if (contentSize.x <= viewSize.x)
        return viewMin > contentMin ? 1.0f : 0.0f;
    return (viewMin - contentMin) / (contentSize.x - viewSize.x);
}

// Same calculation on y, measured from the bottom: 0 shows the bottom of the content and 1 shows
// the top.
float ScrollRect::get_verticalNormalizedPosition()
{
    UpdateBounds();
    Vector3 contentSize = contentBounds.get_size();
    Vector3 viewSize = viewBounds.get_size();
    const float viewMin = viewBounds.get_min().y;
    const float contentMin = contentBounds.get_min().y;
    if (contentSize.y <= viewSize.y)
        return viewMin > contentMin ? 1.0f : 0.0f;
    return (viewMin - contentMin) / (contentSize.y - viewSize.y);
}

// The inverse of the normalized getters. It finds where the content's minimum edge should be and
// shifts the content by the difference. With 200 hidden, a view minimum of -100 and value 0.25,
// the wanted minimum is -150; content now at -100 moves by -50.
void ScrollRect::SetNormalizedAxis(float value, std::int32_t axis)
{
    EnsureLayoutBuilt();
    UpdateBounds();
    if (m_Content == nullptr)
        return;
    Vector3 contentSize = contentBounds.get_size();
    Vector3 viewSize = viewBounds.get_size();
    Vector3 viewMin = viewBounds.get_min();
    Vector3 contentMin = contentBounds.get_min();
    const float hidden = Along(contentSize, axis) - Along(viewSize, axis);
    const float wantedMin = Along(viewMin, axis) - value * hidden;
    Vector3 local = m_Content->get_localPosition();
    const float target = Along(local, axis) + wantedMin - Along(contentMin, axis);
    // Differences up to 0.01 are ignored, so rounding in a value passed back and forth does not
    // keep nudging the content. A real move also clears this axis's velocity, otherwise old
    // momentum would carry the content away from the requested place.
    if (std::fabs(Along(local, axis) - target) > 0.01f)
    {
        Along(local, axis) = target;
        m_Content->set_localPosition(local);
        AlongAxis(velocity, axis) = 0.0f;
        UpdateBounds();
    }
}

// Outside play mode the answer is always yes, which keeps auto-hiding bars visible while editing.
// In play mode it compares the stored boxes without refreshing them, so callers must have measured
// first. The small margin stops rounding from showing a bar for content that just fits.
bool ScrollRect::get_horizontalScrollNeeded()
{
    if (!Application::get_isPlaying())
        return true;
    return contentBounds.get_size().x > viewBounds.get_size().x + 0.01f;
}

bool ScrollRect::get_verticalScrollNeeded()
{
    if (!Application::get_isPlaying())
        return true;
    return contentBounds.get_size().y > viewBounds.get_size().y + 0.01f;
}

// Resolves the bar rectangles, their thickness and whether the view may give space to them.
// ApplyHorizontalLayout and LayoutBars read these results, so changes to a bar, the viewport or
// visibility need this run again.
void ScrollRect::CacheBarLayout()
{
    horizontalBarRect = Object::op_Implicit(m_HorizontalBar)
                            ? ScriptAs<OrvixEngine::RectTransform>(m_HorizontalBar->get_transform())
                            : nullptr;
    verticalBarRect = Object::op_Implicit(m_VerticalBar)
                          ? ScriptAs<OrvixEngine::RectTransform>(m_VerticalBar->get_transform())
                          : nullptr;
    OrvixEngine::Transform* self = get_transform();
    const bool viewIsChild = get_viewRect()->get_parent() == self;
    const bool horizontalIsChild =
        horizontalBarRect == nullptr || horizontalBarRect->get_parent() == self;
    const bool verticalIsChild =
        verticalBarRect == nullptr || verticalBarRect->get_parent() == self;
    // Expansion rewrites anchors relative to the parent, so it is allowed only when the view and
    // any present bars share this transform as direct parent. A missing bar does not block the
    // other one, but its own expand flag stays false.
    const bool allChildren = viewIsChild && horizontalIsChild && verticalIsChild;
    horizontalBarExpandsView = allChildren && horizontalBarRect != nullptr &&
                               m_HorizontalBarVisibility == BarVisibility::AutoHideAndExpandView;
    verticalBarExpandsView = allChildren && verticalBarRect != nullptr &&
                             m_VerticalBarVisibility == BarVisibility::AutoHideAndExpandView;
    horizontalBarHeight = horizontalBarRect != nullptr ? horizontalBarRect->get_rect().height : 0;
    verticalBarWidth = verticalBarRect != nullptr ? verticalBarRect->get_rect().width : 0;
}

void ScrollRect::UpdateBarVisibility()
{
    const auto update = [](Scrollbar* bar, BarVisibility visibility, bool needed)
    {
        // Bars set to Always are left alone, even if something else has deactivated them.
        if (!Object::op_Implicit(bar) || visibility == BarVisibility::Always)
            return;
        OrvixEngine::GameObject* object = bar->get_gameObject();
        // Skips the call when the state already matches, so an unchanged bar costs no activation
        // work each frame.
        if (object->get_activeSelf() != needed)
            object->SetActive(needed);
    };
    update(m_VerticalBar, m_VerticalBarVisibility, get_verticalScrollNeeded());
    update(m_HorizontalBar, m_HorizontalBarVisibility, get_horizontalScrollNeeded());
}

// Stretches each bar along its side and shortens it when the other bar is needed, so the two do
// not overlap in the corner. A bar is touched only if the opposite one expands the view.
void ScrollRect::LayoutBars()
{
    if (verticalBarExpandsView && Object::op_Implicit(m_HorizontalBar) && horizontalBarRect)
    {
        horizontalBarRect->set_anchorMin(Vector2{0.0f, horizontalBarRect->get_anchorMin().y});
        horizontalBarRect->set_anchorMax(Vector2{1.0f, horizontalBarRect->get_anchorMax().y});
        horizontalBarRect->set_anchoredPosition(
            Vector2{0.0f, horizontalBarRect->get_anchoredPosition().y});
        // With anchors at 0 and 1, the size delta is relative to the parent's width. A vertical
        // bar 20 wide with spacing 4 gives -24, leaving that much free at the end.
        const float width =
            get_verticalScrollNeeded() ? -(verticalBarWidth + m_VerticalBarSpacing) : 0.0f;
        horizontalBarRect->set_sizeDelta(Vector2{width, horizontalBarRect->get_sizeDelta().y});
    }
    if (horizontalBarExpandsView && Object::op_Implicit(m_VerticalBar) && verticalBarRect)
    {
        verticalBarRect->set_anchorMin(Vector2{verticalBarRect->get_anchorMin().x, 0.0f});
        verticalBarRect->set_anchorMax(Vector2{verticalBarRect->get_anchorMax().x, 1.0f});
        verticalBarRect->set_anchoredPosition(
            Vector2{verticalBarRect->get_anchoredPosition().x, 0.0f});
        const float height =
            get_horizontalScrollNeeded() ? -(horizontalBarHeight + m_HorizontalBarSpacing) : 0.0f;
        verticalBarRect->set_sizeDelta(Vector2{verticalBarRect->get_sizeDelta().x, height});
    }
}

// Sets each handle to the visible share of the content and then its position. Overstretch shrinks
// the handle: a 200 view on 400 content gives 0.5, or 0.45 with an offset of 20. Content without
// size gets a full handle instead of a division by zero.
void ScrollRect::UpdateBars(Vector2 offset)
{
    Vector3 contentSize = contentBounds.get_size();
    Vector3 viewSize = viewBounds.get_size();
    if (Object::op_Implicit(m_HorizontalBar))
    {
        m_HorizontalBar->set_handleSize(
            contentSize.x > 0.0f
                ? Mathf::Clamp01((viewSize.x - std::fabs(offset.x)) / contentSize.x)
                : 1.0f);
        m_HorizontalBar->set_value(get_horizontalNormalizedPosition());
    }
    if (Object::op_Implicit(m_VerticalBar))
    {
        m_VerticalBar->set_handleSize(
            contentSize.y > 0.0f
                ? Mathf::Clamp01((viewSize.y - std::fabs(offset.y)) / contentSize.y)
                : 1.0f);
        m_VerticalBar->set_value(get_verticalNormalizedPosition());
    }
}

void ScrollRect::RememberPrevious()
{
    previousPosition = m_Content != nullptr ? m_Content->get_anchoredPosition() : Vector2{};
    previousViewBounds = viewBounds;
    previousContentBounds = contentBounds;
}

// Bar data is cached in the prepare stage, before layout depends on it. At the finish stage sizes
// are settled, so bars are synced and the snapshot stored; LateUpdate then does not report the
// layout result itself as a scroll. Setting layoutBuilt lets EnsureLayoutBuilt return at once.
void ScrollRect::Rebuild(RebuildStage stage)
{
    if (stage == RebuildStage::LayoutPrepare)
        CacheBarLayout();
    if (stage == RebuildStage::LayoutFinish)
    {
        UpdateBounds();
        UpdateBars(Vector2{0.0f, 0.0f});
        RememberPrevious();
        layoutBuilt = true;
    }
}

// Decides in passes how much room the bars take from the view, because each bar reduces the space
// that determines whether the other is needed. It starts from the full area and re-measures after
// each reduction.
void ScrollRect::ApplyHorizontalLayout()
{
    OrvixEngine::RectTransform* view = get_viewRect();
    if (horizontalBarExpandsView || verticalBarExpandsView)
    {
        view->set_anchorMin(Vector2{0.0f, 0.0f});
        view->set_anchorMax(Vector2{1.0f, 1.0f});
        view->set_sizeDelta(Vector2{0.0f, 0.0f});
        view->set_anchoredPosition(Vector2{0.0f, 0.0f});
        // Content may size itself from the view, so it is laid out again before measuring;
        // otherwise the overflow checks would use sizes from the previous view.
        LayoutRebuildRequest::RebuildNow(m_Content);
        RecomputeBoxes();
    }
    if (verticalBarExpandsView && get_verticalScrollNeeded())
    {
        view->set_sizeDelta(
            Vector2{-(verticalBarWidth + m_VerticalBarSpacing), view->get_sizeDelta().y});
        // A narrower view can change the content's height or width, for example through wrapping,
        // so it is rebuilt before the horizontal check.
        LayoutRebuildRequest::RebuildNow(m_Content);
        RecomputeBoxes();
    }
    if (horizontalBarExpandsView && get_horizontalScrollNeeded())
    {
        view->set_sizeDelta(
            Vector2{view->get_sizeDelta().x, -(horizontalBarHeight + m_HorizontalBarSpacing)});
        RecomputeBoxes();
    }
    // Catches a vertical bar that became necessary only because the horizontal one took height. In
    // a 200 by 200 view, content 300 by 195 first needs just the horizontal bar; a bar 20 high
    // leaves 180, so 195 no longer fits and width is reserved too.
    if (verticalBarExpandsView && get_verticalScrollNeeded() && view->get_sizeDelta().x == 0.0f &&
        view->get_sizeDelta().y < 0.0f)
        view->set_sizeDelta(
            Vector2{-(verticalBarWidth + m_VerticalBarSpacing), view->get_sizeDelta().y});
}

// Places the bars once the view's size is decided, then measures again, which also covers the last
// width reduction in ApplyHorizontalLayout.
void ScrollRect::ApplyVerticalLayout()
{
    LayoutBars();
    RecomputeBoxes();
}

void ScrollRect::MarkLayoutDirty()
{
    if (IsActiveComponent())
        LayoutRebuildRequest::MarkForRebuild(get_rectTransform());
}

// Besides requesting layout, this registers the component itself for a rebuild, so that Rebuild
// runs CacheBarLayout again. MarkLayoutDirty does not do that.
void ScrollRect::MarkLayoutAndCacheDirty()
{
    if (!IsActiveComponent())
        return;
    CanvasRebuildRegistry::RegisterForLayoutRebuild(ScriptAs<IRebuildElement>(this));
    LayoutRebuildRequest::MarkForRebuild(get_rectTransform());
}

// Forces a canvas update when positions are needed before the first completed layout, since sizes
// may not be settled yet. It is skipped during a layout pass, which would otherwise be started
// again from within itself.
void ScrollRect::EnsureLayoutBuilt()
{
    if (!layoutBuilt && !CanvasRebuildRegistry::IsLayoutPassRunning())
        Canvas::ForceUpdateCanvases();
}

void ScrollRect::OnEnable_Impl()
{
    UIComponentBase::OnEnable_Impl();
    Listen(m_HorizontalBar, true, true);
    Listen(m_VerticalBar, false, true);
    CanvasRebuildRegistry::RegisterForLayoutRebuild(ScriptAs<IRebuildElement>(this));
}

// Undoes the registrations made on enable and clears layoutBuilt, so the next use after enabling
// waits for a new layout. Velocity is reset so that an old glide does not resume.
void ScrollRect::OnDisable_Impl()
{
    CanvasRebuildRegistry::UnregisterForRebuild(ScriptAs<IRebuildElement>(this));
    Listen(m_HorizontalBar, true, false);
    Listen(m_VerticalBar, false, false);
    layoutBuilt = false;
    velocity = Vector2{0.0f, 0.0f};
    // Requested directly rather than through MarkLayoutDirty, so the request does not depend on
    // the active check while the component is shutting down.
    LayoutRebuildRequest::MarkForRebuild(get_rectTransform());
    UIComponentBase::OnDisable_Impl();
}

void ScrollRect::OnRectTransformDimensionsChange_Impl()
{
    UIComponentBase::OnRectTransformDimensionsChange_Impl();
    MarkLayoutDirty();
}
} // namespace OrvixEngine::UI

namespace
{
using namespace OrvixEngine::UI;

// Free allows any position, Elastic lets content pass an edge and springs it back, and Clamped
// limits wheel and momentum movement at the edge.
ORVIX_SCRIPT_CLASS(ScrollBoundsMode, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    ORVIX_ENUM_VALUES(Free, Elastic, Clamped);
}
// AutoHide toggles the bar's object by need. AutoHideAndExpandView does the same and also returns
// the bar's space to the view, provided CacheBarLayout finds the required parenting.
ORVIX_SCRIPT_CLASS(BarVisibility, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    ORVIX_ENUM_VALUES(Always, AutoHide, AutoHideAndExpandView);
}

ORVIX_SCRIPT_CLASS(ScrollRectEvent, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::Events::ScriptEvent<OrvixEngine::Vector2>>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_CONSTRUCTOR();
}

// Describes the class to the script runtime: interfaces, fields and callable methods. Settings are
// registered with explicit string names, while measurements, caches and drag state are listed
// separately as private fields.
ORVIX_SCRIPT_CLASS(ScrollRect, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<UIComponentBase>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(+[]() -> System::Object* {
        return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("UI/Scroll Rect"), 37);
    });
    builder.Interface<IDragCandidateReceiver>();
    builder.Interface<IDragStartedReceiver>();
    builder.Interface<IDraggedReceiver>();
    builder.Interface<IDragEndedReceiver>();
    builder.Interface<IScrolledReceiver>();
    builder.Interface<IRebuildElement>();
    builder.Interface<ILayoutItem>();
    builder.Interface<ILayoutContainer>();
    ORVIX_STORED_FIELD("m_Content", m_Content);
    ORVIX_STORED_FIELD("m_ScrollHorizontal", m_ScrollHorizontal);
    ORVIX_STORED_FIELD("m_ScrollVertical", m_ScrollVertical);
    ORVIX_STORED_FIELD("m_BoundsMode", m_BoundsMode);
    ORVIX_STORED_FIELD("m_SpringTime", m_SpringTime);
    ORVIX_STORED_FIELD("m_Momentum", m_Momentum);
    ORVIX_STORED_FIELD("m_MomentumRetention", m_MomentumRetention);
    ORVIX_STORED_FIELD("m_WheelSpeed", m_WheelSpeed);
    ORVIX_STORED_FIELD("m_Viewport", m_Viewport);
    ORVIX_STORED_FIELD("m_HorizontalBar", m_HorizontalBar);
    ORVIX_STORED_FIELD("m_VerticalBar", m_VerticalBar);
    ORVIX_STORED_FIELD("m_HorizontalBarVisibility", m_HorizontalBarVisibility);
    ORVIX_STORED_FIELD("m_VerticalBarVisibility", m_VerticalBarVisibility);
    ORVIX_STORED_FIELD("m_HorizontalBarSpacing", m_HorizontalBarSpacing);
    ORVIX_STORED_FIELD("m_VerticalBarSpacing", m_VerticalBarSpacing);
    ORVIX_STORED_FIELD("m_PositionChanged", m_PositionChanged);
    ORVIX_PRIVATE_FIELDS(pointerStartCursor, contentStartPosition, viewRectCache, contentBounds,
                         viewBounds, velocity, dragging, previousPosition, previousContentBounds,
                         previousViewBounds, layoutBuilt, horizontalBarExpandsView,
                         verticalBarExpandsView, horizontalBarHeight, verticalBarWidth, rectCache,
                         horizontalBarRect, verticalBarRect, cornerScratch, m_FlexibleWidth);
    builder.Constructor<&ORVIX_SELF::Ctor>(kScriptMethodFamily);
    ORVIX_METHODS(get_content, set_content, get_scrollHorizontal, set_scrollHorizontal,
                  get_scrollVertical, set_scrollVertical, get_boundsMode, set_boundsMode,
                  get_springTime, set_springTime, get_momentum, set_momentum, get_momentumRetention,
                  set_momentumRetention, get_wheelSpeed, set_wheelSpeed, get_viewport, set_viewport,
                  get_horizontalBar, set_horizontalBar, get_verticalBar, set_verticalBar,
                  get_horizontalBarVisibility, set_horizontalBarVisibility,
                  get_verticalBarVisibility, set_verticalBarVisibility, get_horizontalBarSpacing,
                  set_horizontalBarSpacing, get_verticalBarSpacing, set_verticalBarSpacing,
                  get_positionChanged, set_positionChanged, get_velocity, set_velocity,
                  get_viewRect, get_rectTransform, get_normalizedPosition, set_normalizedPosition,
                  get_horizontalNormalizedPosition, set_horizontalNormalizedPosition,
                  get_verticalNormalizedPosition, set_verticalNormalizedPosition,
                  get_horizontalScrollNeeded, get_verticalScrollNeeded, StopMovement,
                  OnDragCandidate, OnDragStarted, OnDragged, OnDragEnded, OnScrolled);
    // Movement goes through virtual dispatch, so a derived class can change how content is placed
    // and still serve drag, wheel and momentum.
    ORVIX_VIRTUALS(MoveContentTo);
    ORVIX_METHODS(LateUpdate, OnHorizontalBarChanged, OnVerticalBarChanged, SetNormalizedAxis,
                  RubberBand, UpdateBounds, ComputeContentBounds, OffsetToBounds, CacheBarLayout,
                  UpdateBarVisibility, LayoutBars, UpdateBars, RememberPrevious, MarkLayoutDirty,
                  MarkLayoutAndCacheDirty, EnsureLayoutBuilt, Rebuild, get_elementTransform,
                  OnLayoutRebuilt, OnGraphicRebuilt, IsElementDestroyed, CalculateHorizontalInput,
                  CalculateVerticalInput, get_minWidth, get_preferredWidth);
    ORVIX_VIRTUALS(get_flexibleWidth, set_flexibleWidth);
    ORVIX_METHODS(get_minHeight, get_preferredHeight, get_flexibleHeight, get_layoutPriority,
                  ApplyHorizontalLayout, ApplyVerticalLayout);
    ORVIX_OVERRIDES(IsActiveComponent, OnEnable, OnDisable, OnRectTransformDimensionsChange);
}
} // namespace
