/*
 * Runs a pooled flame from hand-out to return. OnPoolSpawned opens the sound and starts the light
 * at zero; Update then watches the mouse button and moves the light while lightState is not 0. The
 * release stops the particles, turns the light to fading out and sets a one-shot timer whose
 * callback gives the object back to the pool. Awake must have run first, since the release uses
 * the particle system it caches.
 */
#include "Scripts/Game/WeaponKit/Effects/FlamethrowerEffect.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/WeaponKit/KitServices.h"
#include "Scripts/Game/WeaponKit/WeaponKitNamespace.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/Light.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor::WeaponKit
{
namespace
{
constexpr float kReleaseSeconds = 1.0f;
constexpr float kReleaseIntensity = 0.6f;
// Both fade targets lie beyond the intensity that ends the fade, because a Lerp by a fraction only
// nears its target: aiming at 0 might not get there, while -0.1 crosses it.
constexpr float kFadeOutTarget = -0.1f;
constexpr float kFadeInTarget = 0.7f;
constexpr float kSteadyIntensity = 0.5f;
} // namespace

void FlamethrowerEffect::Awake()
{
    flameParticles = GetComponent<OrvixEngine::ParticleSystem>();
}

void FlamethrowerEffect::OnPoolSpawned()
{
    triggerReleased = false;
    KitAudio()->FlameOpen(get_transform(), get_transform()->get_position());
    lightState = 1;
    ScriptNullCheck(flameLight)->set_intensity(0.0f);
}

void FlamethrowerEffect::Update()
{
    // The flag keeps a second click during the closing second from setting another timer and so
    // despawning twice.
    if (OrvixEngine::Input::GetMouseButtonUp(0) && !triggerReleased)
    {
        triggerReleased = true;
        KitTimers()->AddTimer(
            1, ScriptDelegateNew<WeaponTimerCallback, &FlamethrowerEffect::ReturnToPool>(this),
            kReleaseSeconds);
        ScriptNullCheck(flameParticles)->Stop();
        if (OrvixEngine::Object::op_Implicit(extraParticles))
            extraParticles->Stop();
        KitAudio()->FlameClose(get_transform()->get_position());
        ScriptNullCheck(flameLight)->set_intensity(kReleaseIntensity);
        lightState = -1;
    }
    if (lightState == 0)
        return;
    OrvixEngine::Light* light = ScriptNullCheck(flameLight);
    const float factor = OrvixEngine::Mathf::Clamp01(OrvixEngine::Time::get_deltaTime() * 10.0f);
    if (lightState == -1)
    {
        light->set_intensity(
            OrvixEngine::Mathf::Lerp(light->get_intensity(), kFadeOutTarget, factor));
        if (light->get_intensity() <= 0.0f)
            lightState = 0;
    }
    else if (lightState == 1)
    {
        // At 60 frames a second the factor is about 0.17, so the light goes 0, 0.12, 0.21 and
        // passes 0.5 on the seventh frame, where it stays.
        light->set_intensity(
            OrvixEngine::Mathf::Lerp(light->get_intensity(), kFadeInTarget, factor));
        if (light->get_intensity() >= kSteadyIntensity)
            lightState = 0;
    }
}

void FlamethrowerEffect::ReturnToPool()
{
    KitPool()->Despawn(get_transform());
}

namespace
{
ORVIX_SCRIPT_CLASS(FlamethrowerEffect, kGameImage, kWeaponKitNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(flameLight, extraParticles);
    ORVIX_PRIVATE_FIELDS(lightState, triggerReleased, flameParticles);
    ORVIX_METHODS(Awake, OnPoolSpawned, Update, ReturnToPool);
}
} // namespace
} // namespace Kelvandor::WeaponKit
