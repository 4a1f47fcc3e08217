// OrvixEngine.UI.ScrollRect (menu "UI/Scroll Rect", 37): moves a content
// rect inside a view by pointer drags and the wheel, with free, elastic or
// clamped edges, momentum after a drag, and two optional scrollbars that
// show and set the position (hidden when not needed, the view growing into
// their room when asked). A rebuild element, a layout item and a driver of
// its view and bars. Main thread: drag and wheel events, the layout passes
// and LateUpdate.
#pragma once

#include "Scripts/OrvixEngine.UI/EventSystem/UIComponentBase.h"
#include "Scripts/OrvixEngine.UI/Events/EventReceivers.h"
#include "Scripts/OrvixEngine.UI/Rebuild/IRebuildElement.h"
#include "Scripts/OrvixEngine/Bounds.h"
#include "Scripts/OrvixEngine/Events/ScriptEvent.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
// Forward declarations are enough here because the class holds and returns these two only as
// pointers. Vector2 and Bounds are stored by value, so they need their full headers.
struct RectTransform;
struct Transform;
} // namespace OrvixEngine

namespace OrvixEngine::UI
{
struct Scrollbar;

// The 32-bit base type and the written-out numbers fix each mode's value, so a mode kept as a
// number stays valid only while these numbers do.
enum class ScrollBoundsMode : std::int32_t
{
    Free = 0,
    Elastic = 1,
    Clamped = 2,
};

enum class BarVisibility : std::int32_t
{
    Always = 0,
    AutoHide = 1,
    AutoHideAndExpandView = 2,
};

// One event carries both axes in a single Vector2, unlike a bar's own event, which carries one
// float.
struct ScrollRectEvent : OrvixEngine::Events::ScriptEvent<Vector2>
{
    void Ctor() { OrvixEngine::Events::ScriptEvent<Vector2>::Ctor(); }
};

// The m_ fields hold the settings and the layout width; the others are working state. Accessors
// written inline only read or store a field, or pass straight on to SetNormalizedAxis, while those
// defined out of line may do more than that.
struct ScrollRect : UIComponentBase
{
    OrvixEngine::RectTransform* m_Content;
    bool m_ScrollHorizontal;
    bool m_ScrollVertical;
    ScrollBoundsMode m_BoundsMode;
    float m_SpringTime;
    bool m_Momentum;
    float m_MomentumRetention;
    float m_WheelSpeed;
    OrvixEngine::RectTransform* m_Viewport;
    Scrollbar* m_HorizontalBar;
    Scrollbar* m_VerticalBar;
    BarVisibility m_HorizontalBarVisibility;
    BarVisibility m_VerticalBarVisibility;
    float m_HorizontalBarSpacing;
    float m_VerticalBarSpacing;
    ScrollRectEvent* m_PositionChanged;

    Vector2 pointerStartCursor;
    Vector2 contentStartPosition;
    OrvixEngine::RectTransform* viewRectCache;
    Bounds contentBounds;
    Bounds viewBounds;
    Vector2 velocity;
    bool dragging;
    // Second copies of a position and of both boxes stand beside the current ones, so before and
    // after can be compared without computing the old state again.
    Vector2 previousPosition;
    Bounds previousContentBounds;
    Bounds previousViewBounds;
    bool layoutBuilt;
    bool horizontalBarExpandsView;
    bool verticalBarExpandsView;
    float horizontalBarHeight;
    float verticalBarWidth;
    OrvixEngine::RectTransform* rectCache;
    OrvixEngine::RectTransform* horizontalBarRect;
    OrvixEngine::RectTransform* verticalBarRect;
    ScriptArray<Vector3>* cornerScratch;
    float m_FlexibleWidth;

    void Ctor();

    OrvixEngine::RectTransform* get_content() { return m_Content; }
    // Only the pointer is replaced. contentBounds and velocity still describe the former content
    // until other code renews them.
    void set_content(OrvixEngine::RectTransform* value) { m_Content = value; }
    bool get_scrollHorizontal() { return m_ScrollHorizontal; }
    void set_scrollHorizontal(bool value) { m_ScrollHorizontal = value; }
    bool get_scrollVertical() { return m_ScrollVertical; }
    void set_scrollVertical(bool value) { m_ScrollVertical = value; }
    ScrollBoundsMode get_boundsMode() { return m_BoundsMode; }
    void set_boundsMode(ScrollBoundsMode value) { m_BoundsMode = value; }
    float get_springTime() { return m_SpringTime; }
    void set_springTime(float value) { m_SpringTime = value; }
    bool get_momentum() { return m_Momentum; }
    void set_momentum(bool value) { m_Momentum = value; }
    float get_momentumRetention() { return m_MomentumRetention; }
    void set_momentumRetention(float value) { m_MomentumRetention = value; }
    float get_wheelSpeed() { return m_WheelSpeed; }
    void set_wheelSpeed(float value) { m_WheelSpeed = value; }
    OrvixEngine::RectTransform* get_viewport() { return m_Viewport; }
    void set_viewport(OrvixEngine::RectTransform* value);
    Scrollbar* get_horizontalBar() { return m_HorizontalBar; }
    void set_horizontalBar(Scrollbar* value);
    Scrollbar* get_verticalBar() { return m_VerticalBar; }
    void set_verticalBar(Scrollbar* value);
    BarVisibility get_horizontalBarVisibility() { return m_HorizontalBarVisibility; }
    void set_horizontalBarVisibility(BarVisibility value);
    BarVisibility get_verticalBarVisibility() { return m_VerticalBarVisibility; }
    void set_verticalBarVisibility(BarVisibility value);
    float get_horizontalBarSpacing() { return m_HorizontalBarSpacing; }
    void set_horizontalBarSpacing(float value);
    float get_verticalBarSpacing() { return m_VerticalBarSpacing; }
    void set_verticalBarSpacing(float value);
    ScrollRectEvent* get_positionChanged() { return m_PositionChanged; }
    void set_positionChanged(ScrollRectEvent* value) { m_PositionChanged = value; }
    Vector2 get_velocity() { return velocity; }
    // The vector is stored as given, with no limit and no regard to m_Momentum or to which axes
    // may scroll.
    void set_velocity(Vector2 value) { velocity = value; }
    OrvixEngine::RectTransform* get_viewRect();
    OrvixEngine::RectTransform* get_rectTransform();
    Vector2 get_normalizedPosition();
    void set_normalizedPosition(Vector2 value);
    float get_horizontalNormalizedPosition();
    // Axis 0 is horizontal and axis 1 vertical throughout the class. A position set from code and
    // one reported by a bar take the same route, so a change in SetNormalizedAxis affects both.
    void set_horizontalNormalizedPosition(float value) { SetNormalizedAxis(value, 0); }
    float get_verticalNormalizedPosition();
    void set_verticalNormalizedPosition(float value) { SetNormalizedAxis(value, 1); }
    bool get_horizontalScrollNeeded();
    bool get_verticalScrollNeeded();

    // Clears the speed alone. The content stays where it is and the dragging flag is untouched, so
    // this does not end a drag in progress.
    void StopMovement() { velocity = Vector2{0.0f, 0.0f}; }
    void OnDragCandidate(PointerEventInfo* eventInfo);
    void OnDragStarted(PointerEventInfo* eventInfo);
    void OnDragged(PointerEventInfo* eventInfo);
    void OnDragEnded(PointerEventInfo* eventInfo);
    void OnScrolled(PointerEventInfo* eventInfo);
    ORVIX_VIRTUAL(MoveContentTo) void MoveContentTo_Impl(Vector2 position);
    void LateUpdate();
    // The bar's value is used directly as the normalized position, without scaling or reversal. A
    // Scrollbar reports its stepped value, so a bar with 5 steps can pass only 0, 0.25, 0.5, 0.75
    // or 1, and the content moves in the same jumps.
    void OnHorizontalBarChanged(float value) { SetNormalizedAxis(value, 0); }
    void OnVerticalBarChanged(float value) { SetNormalizedAxis(value, 1); }
    // Expects 0 or 1 for the axis; the four inline callers in this class pass nothing else.
    void SetNormalizedAxis(float value, std::int32_t axis);
    // Static, so the result depends on the two arguments alone and not on the bounds or speed of
    // an instance.
    static float RubberBand(float overStretch, float viewSize);
    void UpdateBounds();
    Bounds ComputeContentBounds();
    Vector2 OffsetToBounds(Vector2 delta);
    void CacheBarLayout();
    void UpdateBarVisibility();
    void LayoutBars();
    void UpdateBars(Vector2 offset);
    void RememberPrevious();
    void MarkLayoutDirty();
    void MarkLayoutAndCacheDirty();
    void EnsureLayoutBuilt();

    // The rebuild element.
    void Rebuild(RebuildStage stage);
    // The element is this component's own transform, not the content's or the view's.
    OrvixEngine::Transform* get_elementTransform() { return get_transform(); }
    // Both notifications are empty because the work of a rebuild belongs in Rebuild and the two
    // layout methods.
    void OnLayoutRebuilt() {}
    void OnGraphicRebuilt() {}
    bool IsElementDestroyed() { return WasDestroyed(); }

    // The layout item: nothing reported but the flexible width.
    void CalculateHorizontalInput() {}
    void CalculateVerticalInput() {}
    // Here -1 means that no size is reported, which differs from reporting a size of 0. The
    // content's size therefore does not reach a parent layout through these getters.
    float get_minWidth() { return -1.0f; }
    float get_preferredWidth() { return -1.0f; }
    ORVIX_VIRTUAL(get_flexibleWidth) float get_flexibleWidth_Impl() { return m_FlexibleWidth; }
    // Stores the width without calling MarkLayoutDirty, so the assignment alone requests no new
    // layout pass.
    ORVIX_VIRTUAL(set_flexibleWidth) void set_flexibleWidth_Impl(float value)
    {
        m_FlexibleWidth = value;
    }
    float get_minHeight() { return -1.0f; }
    float get_preferredHeight() { return -1.0f; }
    float get_flexibleHeight() { return -1.0f; }
    // A constant, so the priority cannot be tuned per instance.
    std::int32_t get_layoutPriority() { return -1; }
    // The driver of the view and the bars.
    void ApplyHorizontalLayout();
    void ApplyVerticalLayout();

    // Active and enabled, with a content to move.
    bool IsActiveComponent_Impl();
    void OnEnable_Impl();
    void OnDisable_Impl();
    void OnRectTransformDimensionsChange_Impl();

private:
    void RecomputeBoxes();
    Scrollbar* ReplaceBar(Scrollbar* old, Scrollbar* value, bool horizontal);
    void Listen(Scrollbar* bar, bool horizontal, bool add);
};
} // namespace OrvixEngine::UI
