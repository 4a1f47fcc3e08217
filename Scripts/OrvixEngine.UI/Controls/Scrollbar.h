// OrvixEngine.UI.Scrollbar (menu "UI/Scrollbar", 34): a selectable whose
// handle slides along its parent, the track. The value runs from 0 to 1,
// optionally in steps; the handle is a fraction of the track long. Dragging
// moves it, a press on the track pages towards the pointer once per frame
// until release or a drag, and moves along its axis step it. A rebuild
// element with nothing to rebuild. Main thread.
#pragma once

#include "Scripts/OrvixEngine.UI/Controls/BarDirection.h"
#include "Scripts/OrvixEngine.UI/Controls/Selectable.h"
#include "Scripts/OrvixEngine.UI/Rebuild/IRebuildElement.h"
#include "Scripts/OrvixEngine/Events/ScriptEvent.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine
{
struct Coroutine;
struct RectTransform;
} // namespace OrvixEngine

namespace System::Collections
{
struct IEnumerator;
}

namespace OrvixEngine::UI
{
struct ScrollEvent : OrvixEngine::Events::ScriptEvent<float>
{
    void Ctor() { OrvixEngine::Events::ScriptEvent<float>::Ctor(); }
};

struct Scrollbar : Selectable
{
    OrvixEngine::RectTransform* m_Handle;
    BarDirection m_Direction;
    float m_Value;
    float m_HandleSize;
    std::int32_t m_StepCount;
    ScrollEvent* m_ValueChanged;
    OrvixEngine::RectTransform* track;
    Vector2 dragOffset;
    OrvixEngine::Coroutine* repeatRoutine;
    bool repeatActive;

    void Ctor();

    OrvixEngine::RectTransform* get_handle() { return m_Handle; }
    void set_handle(OrvixEngine::RectTransform* value);
    BarDirection get_direction() { return m_Direction; }
    void set_direction(BarDirection value);
    // The stepped value.
    float get_value();
    void set_value(float value) { SetValue(value, true); }
    float get_handleSize() { return m_HandleSize; }
    void set_handleSize(float value);
    std::int32_t get_stepCount() { return m_StepCount; }
    void set_stepCount(std::int32_t value);
    ScrollEvent* get_valueChanged() { return m_ValueChanged; }
    void set_valueChanged(ScrollEvent* value) { m_ValueChanged = value; }
    float get_keyStep();
    std::int32_t get_axis() { return AxisOf(m_Direction); }
    bool get_isReversed() { return IsReversed(m_Direction); }

    void SetValue(float value) { SetValue(value, true); }
    void SetValue(float value, bool notify);
    void PlaceHandle();
    void FindTrack();
    bool CanDrag(PointerEventInfo* eventInfo);
    void DragToPointer(PointerEventInfo* eventInfo);
    // The page-repeat routine, not started.
    System::Collections::IEnumerator* PageRepeat(PointerEventInfo* eventInfo);
    // One pass of the page repeat: false once it has stopped.
    bool PageOnce(PointerEventInfo* eventInfo);
    void ChangeDirection(BarDirection direction, bool flipLayout);

    void OnPointerPressed_Impl(PointerEventInfo* eventInfo);
    void OnPointerReleased_Impl(PointerEventInfo* eventInfo);
    void OnDragCandidate(PointerEventInfo* eventInfo);
    void OnDragStarted(PointerEventInfo* eventInfo);
    void OnDragged(PointerEventInfo* eventInfo);
    void OnMoved_Impl(AxisEventInfo* eventInfo);
    Selectable* FindLeftTarget_Impl();
    Selectable* FindRightTarget_Impl();
    Selectable* FindUpTarget_Impl();
    Selectable* FindDownTarget_Impl();

    void Rebuild(RebuildStage) {}
    OrvixEngine::Transform* get_elementTransform() { return get_transform(); }
    void OnLayoutRebuilt() {}
    void OnGraphicRebuilt() {}
    bool IsElementDestroyed() { return WasDestroyed(); }

    void OnEnable_Impl();
    void OnDisable_Impl();
    void OnRectTransformDimensionsChange_Impl();
};
} // namespace OrvixEngine::UI
