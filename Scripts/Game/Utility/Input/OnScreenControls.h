// On-screen and tilt controls: UI elements and behaviours that turn pointer
// events of the UI event system, touches and device tilt into the named axes
// and buttons of the virtual input registry. Channels are registered when a
// control is enabled and removed (by name) when it is disabled; the
// per-frame steps run in Update. Main thread only.
#pragma once

#include "Scripts/Game/Utility/Input/VirtualInputRegistry.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine::UI
{
struct Image;
struct PointerEventInfo;
} // namespace OrvixEngine::UI

namespace Kelvandor
{
enum class AxisUse : std::int32_t
{
    Both = 0,
    HorizontalOnly = 1,
    VerticalOnly = 2,
};

enum class PadMode : std::int32_t
{
    FixedCentre = 0,
    PressCentre = 1,
    TrailingCentre = 2,
};

enum class TiltOutputKind : std::int32_t
{
    NamedAxis = 0,
    PointerX = 1,
    PointerY = 2,
    PointerZ = 3,
};

enum class TiltMeasure : std::int32_t
{
    RollAngle = 0,
    PitchAngle = 1,
};

// Where a tilt control writes.
struct TiltOutput : System::Object
{
    TiltOutputKind outputKind;
    System::String* axisName;
};

// Steps its axis toward the press value once per pointer-down event and
// toward 0 once per pointer-up event; buttons of one axis name share one
// channel.
struct AxisPressButton : OrvixEngine::MonoBehaviour
{
    System::String* axisName;
    float pressValue;
    float stepRate;
    AxisChannel* axisChannel;

    void Ctor();
    void OnEnable();
    void OnDisable();
    void OnPointerPressed(OrvixEngine::UI::PointerEventInfo* eventInfo);
    void OnPointerReleased(OrvixEngine::UI::PointerEventInfo* eventInfo);
};

// Public operations for UI events wired in the scene.
struct ButtonEventRelay : OrvixEngine::MonoBehaviour
{
    System::String* buttonName;

    void Ctor() {}
    void SendPress();
    void SendRelease();
    void SendAxisPositive();
    void SendAxisZero();
    void SendAxisNegative();
};

// A stick dragged within a square of ±travelRange around where it rested
// when enabled; the axes are the offset over the range.
struct DragStick : OrvixEngine::MonoBehaviour
{
    std::int32_t travelRange;
    AxisUse axisUse;
    System::String* horizontalAxisName;
    System::String* verticalAxisName;
    OrvixEngine::Vector3 restPosition;
    bool usesX;
    bool usesY;
    AxisChannel* xChannel;
    AxisChannel* yChannel;

    void Ctor();
    void OnEnable();
    void OnDisable();
    void RegisterAxes();
    void WriteAxes(OrvixEngine::Vector3 position);
    void OnPointerPressed(OrvixEngine::UI::PointerEventInfo*) {}
    void OnDragged(OrvixEngine::UI::PointerEventInfo* eventInfo);
    void OnPointerReleased(OrvixEngine::UI::PointerEventInfo* eventInfo);
};

// While a finger holds the pad, the axes are the direction from the pad's
// centre to that finger.
struct TouchPadArea : OrvixEngine::MonoBehaviour
{
    AxisUse axisUse;
    PadMode padMode;
    System::String* horizontalAxisName;
    System::String* verticalAxisName;
    float horizontalScale;
    float verticalScale;
    bool usesX;
    bool usesY;
    AxisChannel* xChannel;
    AxisChannel* yChannel;
    bool isTracking;
    std::int32_t pointerIndex;
    OrvixEngine::Vector2 lastTouchPosition;
    OrvixEngine::Vector3 padCentre;
    OrvixEngine::UI::Image* padImage;

    void Ctor();
    void OnEnable();
    void OnDisable();
    void RegisterAxes();
    void WriteAxes(float x, float y, float z);
    void OnPointerPressed(OrvixEngine::UI::PointerEventInfo* eventInfo);
    void OnPointerReleased(OrvixEngine::UI::PointerEventInfo* eventInfo);
    void Update();
};

// Device tilt (roll or pitch) as an axis value in -1..1, or as one
// coordinate of the registry's pointer.
struct TiltSteer : OrvixEngine::MonoBehaviour
{
    static constexpr float kRadiansToDegrees = 57.29578f;

    TiltOutput* tiltOutput;
    TiltMeasure tiltMeasure;
    float fullTiltDegrees;
    float zeroOffsetDegrees;
    AxisChannel* steerChannel;

    void Ctor();
    void OnEnable();
    void OnDisable();
    void Update();
};

// A scrollbar's 0..1 value as an axis in -1..1.
struct ScrollbarAxis : OrvixEngine::MonoBehaviour
{
    System::String* axisName;

    void Ctor() {}
    void OnScrollValue(float value);
};

// Shows the controls under it: its direct children.
struct TouchControlRig : OrvixEngine::MonoBehaviour
{
    void Ctor() {}
    void OnEnable() { ShowControls(true); }
    void RefreshControls() { ShowControls(true); }
    void ShowControls(bool show);
};
} // namespace Kelvandor
