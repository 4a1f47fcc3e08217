/*
 * This gives the test behaviour its three settings objects when it is constructed, then registers
 * those fields and its base class with the script runtime.
 */
#include "tests/Scripts/Game/Utility/Cameras/CameraSettingsOwner.h"

namespace KelvandorTests
{
void CameraSettingsOwner::Ctor()
{
    bob = ScriptNew<Kelvandor::CurveStepBob>();
    dip = ScriptNew<Kelvandor::TimedDipCycle>();
    pulse = ScriptNew<Kelvandor::FieldOfViewPulse>();
}

namespace
{
ORVIX_SCRIPT_CLASS(CameraSettingsOwner, "KelvandorTests.dll", "KelvandorTests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(bob, dip, pulse);
    ORVIX_CONSTRUCTOR();
}
} // namespace
} // namespace KelvandorTests
