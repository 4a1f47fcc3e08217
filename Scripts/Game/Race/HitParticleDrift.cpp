/*
 * Shifts the live particles of a system sideways on every update of a half-second tween. Play
 * readies the buffer, the camera reference and the tween, and DriftStep relies on all three: it
 * copies the particles out, moves their x and writes them back. The tween serves only as a clock,
 * and its end broadcasts one event.
 */
#include "Scripts/Game/Race/HitParticleDrift.h"

#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/DeviceProfile.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/FloatHolder.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Screens/MeterSegmentsDisplay.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
using OrvixEngine::Vector3;

void HitParticleDrift::Ctor()
{
    // Made once and kept, because Play finds a running tween by this same object.
    driftProgress = ScriptNew<FloatHolder>();
}

Vector3 HitParticleDrift::CameraPosition()
{
    OrvixEngine::Camera* camera = OrvixEngine::Camera::get_main();
    // Without a main camera the origin stands in, so the camera term of the drift stays zero.
    return camera == nullptr ? Vector3{0.0f, 0.0f, 0.0f}
                             : camera->get_transform()->get_localPosition();
}

void HitParticleDrift::Play()
{
    if (particles == nullptr)
        particles = GetComponent<OrvixEngine::ParticleSystem>();
    const std::int32_t capacity = ScriptNullCheck(particles)->get_maxParticles();
    // Sized to the system's maximum, so the live particles fit. A larger buffer is kept, which is
    // why DriftStep loops to the returned count and not to the array's length.
    if (buffer == nullptr || buffer->Length() < capacity)
        buffer = ScriptArrayNew<Particle>(capacity);
    // Taken before the first step; otherwise that step would add the camera's whole travel since
    // the previous run.
    lastCameraPosition = CameraPosition();
    driftProgress->value = 0.0f;
    // A replay during a running drift would otherwise leave two tweens calling DriftStep, doubling
    // the push.
    TweenKit::Tweens::KillTweensOf(driftProgress);
    TweenKit::Tweens::To(
        driftProgress, 0.5f,
        ScriptNew<TweenKit::TweenParams>()
            ->Prop(ProgressProperty(), 1.0f)
            ->Ease(TweenKit::EaseType::EaseInOutQuad)
            ->OnUpdate(
                ScriptDelegateNew<TweenKit::TweenCallback, &HitParticleDrift::DriftStep>(this))
            ->OnComplete(
                ScriptDelegateNew<TweenKit::TweenCallback, &HitParticleDrift::OnDriftEnded>(this)));
}

void HitParticleDrift::DriftStep()
{
    OrvixEngine::ParticleSystem* system = ScriptNullCheck(particles);
    const std::int32_t count = system->GetParticles(buffer);
    // The lit segments of the meter display push further; without one, none.
    MeterSegmentsDisplay* display = Live(MeterSegmentsDisplay::instance);
    const float segments = display != nullptr ? static_cast<float>(display->get_stage()) : 0.0f;
    // Lane 0 pushes by +0.08, the middle lane 1 by nothing and lane 2 by -0.08.
    const float lanePush = -0.08f * static_cast<float>(RaceContext::lane - 1);
    const float aspect =
        DeviceProfile::instance != nullptr ? DeviceProfile::instance->aspectOffset : 0.0f;
    for (std::int32_t i = 0; i < count; ++i)
    {
        // Only the first particle of a step sees the camera's move: the
        // reference is taken again after each one.
        const Vector3 camera = CameraPosition();
        const float dx = camera.x - lastCameraPosition.x;
        Particle& particle = buffer->AtUnchecked(i);
        // With 3 segments, lane 2, no aspect offset and the camera 0.5 further right, the first
        // particle moves 0.3 - 0.08 - 0.05 = 0.17 and the following ones 0.22.
        particle.m_Position.x += 0.1f * segments + lanePush - 0.1f * dx + aspect;
        lastCameraPosition = camera;
    }
    // Written back once: every pass wrote the same array.
    system->SetParticles(buffer, count);
}

void HitParticleDrift::OnDriftEnded()
{
    EventMessenger<>::Broadcast(EventNames::HitDriftEnded(), BroadcastMode::ListenerOptional);
}

namespace
{
ORVIX_SCRIPT_CLASS(HitParticleDrift, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(particles, buffer, driftProgress, lastCameraPosition);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Play, DriftStep, OnDriftEnded);
}
} // namespace
} // namespace Kelvandor
