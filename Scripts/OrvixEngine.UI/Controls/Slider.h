// OrvixEngine.UI.Slider (menu "UI/Slider", 33): a selectable that edits a
// number between a minimum and a maximum, optionally whole. A fill (its
// parent is the fill area; or a filled image given the fraction) and a
// handle (its parent is the handle area) show it; a press jumps to the
// pointer or grabs the handle, drags keep the grab, moves along its axis
// step it. A rebuild element with nothing to rebuild. Main thread.
#pragma once

#include "Scripts/OrvixEngine.UI/Controls/BarDirection.h"
#include "Scripts/OrvixEngine.UI/Controls/Selectable.h"
#include "Scripts/OrvixEngine.UI/Rebuild/IRebuildElement.h"
#include "Scripts/OrvixEngine/Events/ScriptEvent.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine
{
struct Camera;
struct RectTransform;
struct Transform;
} // namespace OrvixEngine

namespace OrvixEngine::UI
{
struct Image;

struct SliderEvent : OrvixEngine::Events::ScriptEvent<float>
{
    void Ctor() { OrvixEngine::Events::ScriptEvent<float>::Ctor(); }
};

struct Slider : Selectable
{
    OrvixEngine::RectTransform* m_Fill;
    OrvixEngine::RectTransform* m_Handle;
    BarDirection m_Direction;
    float m_Minimum;
    float m_Maximum;
    bool m_IntegersOnly;
    float m_Value;
    SliderEvent* m_ValueChanged;
    Image* fillImage;
    OrvixEngine::Transform* fillTransform;
    OrvixEngine::RectTransform* fillArea;
    OrvixEngine::Transform* handleTransform;
    OrvixEngine::RectTransform* handleArea;
    Vector2 dragOffset;

    void Ctor();

    OrvixEngine::RectTransform* get_fill() { return m_Fill; }
    void set_fill(OrvixEngine::RectTransform* value);
    OrvixEngine::RectTransform* get_handle() { return m_Handle; }
    void set_handle(OrvixEngine::RectTransform* value);
    BarDirection get_direction() { return m_Direction; }
    void set_direction(BarDirection value);
    float get_minimum() { return m_Minimum; }
    void set_minimum(float value);
    float get_maximum() { return m_Maximum; }
    void set_maximum(float value);
    bool get_integersOnly() { return m_IntegersOnly; }
    void set_integersOnly(bool value);
    ORVIX_VIRTUAL(get_value) float get_value_Impl();
    void set_value(float value);
    float get_fraction();
    void set_fraction(float value);
    SliderEvent* get_valueChanged() { return m_ValueChanged; }
    void set_valueChanged(SliderEvent* value) { m_ValueChanged = value; }
    float get_keyStep();
    std::int32_t get_axis() { return AxisOf(m_Direction); }
    bool get_isReversed() { return IsReversed(m_Direction); }

    float Constrain(float input);
    ORVIX_VIRTUAL(SetValue) void SetValue_Impl(float input, bool notify);
    void PlaceFillAndHandle();
    void FindAreas();
    bool CanDrag(PointerEventInfo* eventInfo);
    void DragToPointer(PointerEventInfo* eventInfo, OrvixEngine::Camera* camera);
    void ChangeDirection(BarDirection direction, bool flipLayout);

    void OnPointerPressed_Impl(PointerEventInfo* eventInfo);
    void OnDragCandidate(PointerEventInfo* eventInfo);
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
    void OnDidApplyAnimationProperties_Impl();
};
} // namespace OrvixEngine::UI
