/*
 * Drives a scale from two counters and the race's shared music values. Rendering by the main
 * camera raises renderCount and sets visible, Tick then moves the parent's scale, and
 * CheckVisibility compares renderCount with seenCount to find out whether rendering has stopped.
 * Start has to store baseScale first, because both the pulse target and the restore are built from
 * it.
 */
#include "Scripts/Game/Screens/MusicPulseScale.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
using OrvixEngine::Vector3;

namespace
{
// Share of the remaining gap closed per second of frame time: a 0.02 s frame closes 0.16 of it at
// rate 8 and 0.3 at rate 15.
constexpr float kTickRate = 8.0f;
constexpr float kRoutineRate = 15.0f;
constexpr float kLevelHeight = 10.0f;
} // namespace

// Endless: one step, then a yield until the next MoveNext. The owner must be set before the first
// call, as PulseRoutine does.
bool MusicPulseRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    for (;;)
    {
        ScriptNullCheck(owner)->PulseStep(kRoutineRate);
        ORVIX_YIELD(nullptr);
    }
    ORVIX_ITERATOR_END
}

void MusicPulseScale::Start()
{
    Init();
}

void MusicPulseScale::Update()
{
    Tick();
}

void MusicPulseScale::LateUpdate()
{
    CheckVisibility();
}

// Run this while the parent is at rest. A call during a pulse would store the swollen scale as the
// base.
void MusicPulseScale::Init()
{
    baseScale = ScriptNullCheck(get_transform()->get_parent())->get_localScale();
}

void MusicPulseScale::OnWillRenderObject()
{
    // The first test drops a missing current camera, which could otherwise match a missing main
    // one.
    OrvixEngine::Camera* current = OrvixEngine::Camera::get_current();
    if (OrvixEngine::Object::op_Implicit(current) &&
        OrvixEngine::Object::op_Equality(current, OrvixEngine::Camera::get_main()))
    {
        visible = true;
        ++renderCount;
    }
}

void MusicPulseScale::PulseStep(float rate)
{
    OrvixEngine::Transform* parent = ScriptNullCheck(get_transform()->get_parent());
    // The target starts from baseScale, not from the current scale, so swelling never adds up over
    // frames; a level of 0.1 puts the target 1.0 above the base height.
    const Vector3 swollen{baseScale.x, baseScale.y + RaceContext::musicLevel * kLevelHeight,
                          baseScale.z};
    parent->set_localScale(Vector3::Lerp(parent->get_localScale(), swollen,
                                         OrvixEngine::Time::get_deltaTime() * rate));
}

void MusicPulseScale::Tick()
{
    if (visible && RaceContext::musicTime > kQuietSeconds && RaceContext::stateId == kPulseState)
        PulseStep(kTickRate);
}

void MusicPulseScale::CheckVisibility()
{
    // Both counters are zero before the first render and after each hide, so there is nothing to
    // restore.
    if (renderCount == 0 && seenCount == 0)
        return;
    if (seenCount >= renderCount)
    {
        // No render since the last check.
        if (hiddenHandled)
            return;
        visible = false;
        becameVisible = false;
        // Zeroing both counters sends later checks to the early return until the next render.
        renderCount = 0;
        seenCount = 0;
        hiddenHandled = true;
        RestoreScale();
        return;
    }
    if (!becameVisible)
    {
        visible = true;
        becameVisible = true;
        hiddenHandled = false;
    }
    // Example: one render gives 1 against 0, so this stores 1; with no further render the next
    // check finds 1 against 1 and hides.
    seenCount = renderCount;
}

void MusicPulseScale::RestoreScale()
{
    ScriptNullCheck(get_transform()->get_parent())->set_localScale(baseScale);
}

System::Collections::IEnumerator* MusicPulseScale::PulseRoutine()
{
    auto* routine = ScriptNew<MusicPulseRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

namespace
{
ORVIX_SCRIPT_CLASS(MusicPulseRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    builder.Override<&MusicPulseRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(MusicPulseScale, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(visible, becameVisible, hiddenHandled, renderCount, seenCount, baseScale);
    ORVIX_METHODS(Start, Update, LateUpdate, OnWillRenderObject, Init, Tick, CheckVisibility,
                  RestoreScale, PulseRoutine, PulseStep);
}
} // namespace
} // namespace Kelvandor
