// A test behaviour that embeds the three camera settings objects and runs
// their coroutines with its own StartCoroutine_Auto, as a first-person
// controller would.
#pragma once

#include "Scripts/Game/Utility/Cameras/CameraMotionSettings.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace KelvandorTests
{
struct CameraSettingsOwner : OrvixEngine::MonoBehaviour
{
    Kelvandor::CurveStepBob* bob;
    Kelvandor::TimedDipCycle* dip;
    Kelvandor::FieldOfViewPulse* pulse;

    void Ctor();
    void Run(System::Collections::IEnumerator* routine) { StartCoroutine_Auto(routine); }
};
} // namespace KelvandorTests
