// Settings objects a first-person camera controller embeds: a head bob from
// a curve, a dip that rises and falls over fixed steps, and a field-of-view
// pulse. The owner calls them and starts their coroutines itself.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace OrvixEngine
{
struct AnimationCurve;
struct Camera;
struct Component;
} // namespace OrvixEngine

namespace Kelvandor
{
struct CurveStepBob : System::Object
{
    float horizontalRange;
    float verticalRange;
    OrvixEngine::AnimationCurve* strideCurve;
    float verticalRateFactor;
    float cyclePhaseX;
    float cyclePhaseY;
    float strideInterval;
    OrvixEngine::Vector3 restPosition;
    float curveEndTime;

    void Ctor();
    void Prepare(OrvixEngine::Component* camera, float interval);
    // The camera's new local position for this frame's stride.
    OrvixEngine::Vector3 OffsetForStride(float speed);
};

struct TimedDipCycle : System::Object
{
    float dipDuration;
    float dipDepth;
    float currentDip;

    void Ctor() {}
    float CurrentDip() { return currentDip; }
    System::Collections::IEnumerator* RunDip();
};

struct TimedDipRoutine : ScriptIterator
{
    TimedDipCycle* owner;
    float t;

    bool MoveNext_Impl();
};

struct FieldOfViewPulse : System::Object
{
    OrvixEngine::Camera* targetCamera;
    float baseFieldOfView;
    float fieldOfViewBoost;
    float riseSeconds;
    float fallSeconds;
    OrvixEngine::AnimationCurve* pulseCurve;

    void Ctor();
    void Prepare(OrvixEngine::Camera* camera);
    void Validate(OrvixEngine::Camera* camera);
    void SwitchCamera(OrvixEngine::Camera* camera) { targetCamera = camera; }
    System::Collections::IEnumerator* PulseUp();
    System::Collections::IEnumerator* PulseDown();
    // Where along the pulse the current field of view stands.
    float CurrentPulseTime();
};

struct FieldOfViewPulseUpRoutine : ScriptIterator
{
    FieldOfViewPulse* owner;
    float t;

    bool MoveNext_Impl();
};

struct FieldOfViewPulseDownRoutine : ScriptIterator
{
    FieldOfViewPulse* owner;
    float t;

    bool MoveNext_Impl();
};
} // namespace Kelvandor
