/*
 * Runs a fire's light, a spray controlled by the mouse, the effect of spray particles on what they
 * hit, and a random start sound. The nozzle eases its pressure towards a goal and passes it to the
 * particle systems. When particles strike something, the pusher shoves the body and broadcasts the
 * douse message to the struck object. The fire light flickers until Douse clears its lit flag.
 */
#include "Scripts/Game/Utility/Effects/FireAndSpray.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/AudioClip.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/Light.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Rigidbody.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
using OrvixEngine::Mathf;
using OrvixEngine::ParticleCollisionEvent;
using OrvixEngine::Vector3;

void FlickeringFireLight::Ignite()
{
    // A random starting point in the noise, from 0 to 100, keeps several fires from flickering in
    // step.
    noiseSeed = OrvixEngine::Random::get_value() * 100.0f;
    fireLight = GetComponent<OrvixEngine::Light>();
}

void FlickeringFireLight::Flicker()
{
    if (!lit)
        return;
    const float t = OrvixEngine::Time::get_time();
    const float s = noiseSeed;
    // Noise between 0 and 1 becomes an intensity between 0 and 2. Both coordinates advance with
    // time, so the sample moves diagonally through the noise.
    ScriptNullCheck(fireLight)->set_intensity(2.0f * Mathf::PerlinNoise(s + t, s + 1.0f + t));
    // Each axis reads its own part of the noise, at twice the speed of the intensity. Subtracting
    // 0.5 centres the motion: a sample of 0.75 moves the light by 0.25 around a point one unit
    // above the parent's origin.
    const float x = Mathf::PerlinNoise(s + 2.0f * t, s + 1.0f + 2.0f * t) - 0.5f;
    const float y = Mathf::PerlinNoise(s + 2.0f + 2.0f * t, s + 3.0f + 2.0f * t) - 0.5f;
    const float z = Mathf::PerlinNoise(s + 4.0f + 2.0f * t, s + 5.0f + 2.0f * t) - 0.5f;
    get_transform()->set_localPosition(Vector3{0.0f, 1.0f, 0.0f} + Vector3{x, y, z} * 1.0f);
}

void FlickeringFireLight::Douse()
{
    // Clearing the flag also stops the movement. Repeated calls change nothing more, which matters
    // because one spray hit can send the message many times.
    lit = false;
    ScriptNullCheck(fireLight)->set_enabled(false);
}

void SprayNozzleControl::UpdatePressure()
{
    const float goal = OrvixEngine::Input::GetMouseButton(0) ? fullPressure : idlePressure;
    // Each frame closes part of the remaining gap. With a frame time of 0.02 and a response of 5
    // that is a tenth: from 0 towards 10 the pressure goes 1, then 1.9.
    pressure = Mathf::Lerp(pressure, goal, OrvixEngine::Time::get_deltaTime() * pressureResponse);
    // The key hides or shows the renderer only; pressure and emission carry on.
    if (OrvixEngine::Input::GetKeyDownInt(kRendererToggleKey))
        ScriptNullCheck(sprayRenderer)->set_enabled(!sprayRenderer->get_enabled());
    ScriptArray<OrvixEngine::ParticleSystem*>* systems = ScriptNullCheck(spraySystems);
    for (std::int32_t i = 0; i < systems->Length(); ++i)
    {
        OrvixEngine::ParticleSystem* system = ScriptNullCheck(systems->AtUnchecked(i));
        system->set_startSpeed(pressure);
        // The pressure approaches idle gradually, so the cutoff lies a tenth above it. With an
        // idle pressure of 2, emission stops at 2.2 instead of trailing on.
        system->set_enableEmission(pressure > idlePressure * 1.1f);
    }
}

void SprayImpactPusher::FindSystem()
{
    spraySystem = GetComponent<OrvixEngine::ParticleSystem>();
}

void SprayImpactPusher::OnParticleCollision(OrvixEngine::GameObject* other)
{
    const std::int32_t needed =
        OrvixEngine::ParticleSystemExtensionsImpl::GetSafeCollisionEventSize(spraySystem);
    // The buffer grows when needed and is kept between collisions, which avoids an allocation on
    // every hit.
    if (ScriptNullCheck(eventBuffer)->Length() < needed)
        eventBuffer = ScriptArrayNew<ParticleCollisionEvent>(needed);
    const std::int32_t count = OrvixEngine::ParticleSystemExtensionsImpl::GetCollisionEvents(
        spraySystem, other, eventBuffer);
    // Only the first count entries belong to this collision; a longer buffer may still hold older
    // events behind them.
    for (std::int32_t i = 0; i < count; ++i)
    {
        ParticleCollisionEvent& event = eventBuffer->At(i);
        OrvixEngine::Collider* collider =
            ParticleCollisionEvent::InstanceIDToCollider(event.m_ColliderInstanceID);
        OrvixEngine::Rigidbody* body = ScriptNullCheck(collider)->get_attachedRigidbody();
        // Colliders without a body are not pushed, but their object still receives the message
        // below.
        if (OrvixEngine::Object::op_Inequality(body, nullptr))
            body->AddForce(event.get_velocity() * pushStrength, OrvixEngine::ForceMode::Impulse);
        // Sent once per event, so handlers must accept repeats. Objects that have no handler are
        // allowed.
        ScriptNullCheck(other)->BroadcastMessage(
            UtilityNames::DouseMessage(), OrvixEngine::SendMessageOptions::DontRequireReceiver);
    }
}

void RandomClipOnStart::PlayRandomClip()
{
    OrvixEngine::AudioSource* source = GetComponent<OrvixEngine::AudioSource>();
    ScriptArray<OrvixEngine::AudioClip*>* choices = ScriptNullCheck(clips);
    // The upper bound is exclusive: three clips give index 0, 1 or 2. At least one clip is
    // required. It must be assigned before Play, which starts the source's current clip.
    ScriptNullCheck(source)->set_clip(
        choices->At(OrvixEngine::Random::RandomRangeInt(0, choices->Length())));
    ScriptNullCheck(GetComponent<OrvixEngine::AudioSource>())->Play();
}

namespace
{
using OrvixEngine::MonoBehaviour;

ORVIX_SCRIPT_CLASS(FlickeringFireLight, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(lit);
    ORVIX_PRIVATE_FIELDS(noiseSeed, fireLight);
    ORVIX_CONSTRUCTOR();
    // Douse is listed so that a message can reach it by name.
    ORVIX_METHODS(Start, Update, Ignite, Flicker, Douse);
}
ORVIX_SCRIPT_CLASS(SprayNozzleControl, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(fullPressure, idlePressure, pressureResponse, spraySystems, sprayRenderer);
    ORVIX_PRIVATE_FIELDS(pressure);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Update, UpdatePressure);
}
ORVIX_SCRIPT_CLASS(SprayImpactPusher, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(pushStrength);
    ORVIX_PRIVATE_FIELDS(eventBuffer, spraySystem);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, FindSystem, OnParticleCollision);
}
ORVIX_SCRIPT_CLASS(RandomClipOnStart, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(clips);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, PlayRandomClip);
}
} // namespace
} // namespace Kelvandor
