// OrvixEngine.GUISliderControl: one slider or scroll-bar trough for the
// length of one GUI event, built on the caller's stack, and the drag state
// its control keeps by ID. Handle routes the current event to the handler of
// its type and returns the new value; the geometry below is in pixels
// unless a name says value units. Main thread, inside GUI callbacks.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Rect.h"

#include <cstdint>

namespace OrvixEngine
{
struct GUIStyle;

// Held sliders, troughs and arrow buttons step at once, then after the
// first delay, then at the repeat delay.
inline constexpr double kScrollFirstStepDelayMs = 250.0;
inline constexpr double kScrollRepeatStepDelayMs = 30.0;

// Kept per control ID in the state-object table; zero when new.
struct SliderState : System::Object
{
    float dragStartPos;
    float dragStartValue;
    bool isDragging;

    void Ctor() {}
};

struct GUISliderControl
{
    Rect controlRect;
    float value;
    float thumbSize;
    float startValue;
    float endValue;
    GUIStyle* trackStyle;
    GUIStyle* thumbStyle;
    bool isHorizontal;
    std::int32_t controlId;

    void Ctor(Rect rect, float inValue, float size, float start, float end, GUIStyle* track,
              GUIStyle* thumb, bool horizontal, std::int32_t id);

    // The value after the current event; no clamp of its own. With either
    // style null the event is not even read.
    float Handle();
    // NullReferenceException without a current event.
    std::int32_t CurrentEventType();
    float HandleMouseDown();
    float HandleMouseUp();
    float HandleMouseDrag();
    float HandleRepaint();

    float MinValue();
    float MaxValue();
    float Clamp(float v);
    float ThumbSize();
    // Negative for a reversed range.
    float PixelsPerValue();
    Rect ThumbRect();
    // ThumbRect grown about its centre to at least 12 by 12.
    Rect ThumbSelectionRect();
    float MousePosition();
    float ValueForMousePosition();
    std::int32_t TroughSide();
    float PageUpBound();
    float PageValue();
    bool SupportsPaging();
    bool IsEmpty();
    SliderState* State();
    void StartDraggingWithValue(float dragStartValue);
};
} // namespace OrvixEngine
