/*
 * Drives two effects, each through one shader property and the transform's scale. The pulse wave
 * grows from zero towards its target scale and, once fading is set, fades its colour until the
 * alpha is used up, then restarts or goes idle. The flash spins all the time and moves its shader
 * amount up or down depending on lit. Both look up their property id and renderer in Awake, which
 * must run before their other methods.
 */
#include "Scripts/Game/WeaponKit/Effects/PulseFlashEffects.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/WeaponKit/KitServices.h"
#include "Scripts/Game/WeaponKit/WeaponKitNamespace.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor::WeaponKit
{
using OrvixEngine::Color;
using OrvixEngine::Vector3;

void PulseWaveEffect::Awake()
{
    selfTransform = GetComponent<OrvixEngine::Transform>();
    waveRenderer = GetComponent<OrvixEngine::MeshRenderer>();
    colorPropertyId = OrvixEngine::Shader::PropertyToID(ColorProperty());
    // The colour is read before a fade can change it, so that each restart has the full one to
    // return to.
    initialColor =
        ScriptNullCheck(ScriptNullCheck(waveRenderer)->get_material())->GetColor(colorPropertyId);
}

void PulseWaveEffect::Start()
{
    // Without repeatPulse the wave stays idle until RestartPulse is called, as Update does nothing
    // while pulsing is false.
    if (repeatPulse)
        RestartPulse();
}

void PulseWaveEffect::RestartPulse()
{
    // A restart without it left the last fade timer running for good.
    StopFadeTimer();
    ScriptNullCheck(selfTransform)->set_localScale(Vector3::get_zero());
    fading = false;
    pulsing = true;
    // This timer has no repeat count and goes on ticking, so its handle is kept for StopFadeTimer.
    fadeTimerId = KitTimers()->AddTimer(
        ScriptDelegateNew<WeaponTimerCallback, &PulseWaveEffect::BeginFade>(this), fadeDelay);
    ScriptNullCheck(ScriptNullCheck(waveRenderer)->get_material())
        ->SetColor(colorPropertyId, initialColor);
    // The fade works on this copy. Left at the last pulse's end value, its alpha would already be
    // at or below zero and the next fade would end on its first frame.
    currentColor = initialColor;
}

void PulseWaveEffect::StopFadeTimer()
{
    // Handles count from 1: the only negative one is -1.
    StopKitTimer(fadeTimerId);
}

void PulseWaveEffect::Update()
{
    if (!pulsing)
        return;
    const float deltaTime = OrvixEngine::Time::get_deltaTime();
    OrvixEngine::Transform* self = ScriptNullCheck(selfTransform);
    // Each frame closes a share of the distance that remains, so the growth slows down: with a
    // share of 0.1 the wave reaches 10, 19 and then 27 percent of the target.
    self->set_localScale(Vector3::Lerp(self->get_localScale(), targetScale, deltaTime * growSpeed));
    if (!fading)
        return;
    // The alpha target of -0.1 lets the fade cross zero, which a Lerp towards 0 would only
    // approach. From alpha 1 with a share of 0.1 it gives 0.89, then 0.79, and passes zero on the
    // 23rd frame.
    currentColor = Color::Lerp(currentColor, Color{0.0f, 0.0f, 0.0f, -0.1f}, deltaTime * fadeSpeed);
    ScriptNullCheck(ScriptNullCheck(waveRenderer)->get_material())
        ->SetColor(colorPropertyId, currentColor);
    if (currentColor.a > 0.0f)
        return;
    // The flag is cleared before the restart, which sets it again; in the other order a repeating
    // wave would stop after one pulse.
    pulsing = false;
    // A finished pulse keeps no timer.
    StopFadeTimer();
    if (repeatPulse)
        RestartPulse();
}

void ShaderFlashEffect::Awake()
{
    selfTransform = GetComponent<OrvixEngine::Transform>();
    flashRenderer = GetComponent<OrvixEngine::MeshRenderer>();
    amountPropertyId = OrvixEngine::Shader::PropertyToID(AmountProperty());
}

void ShaderFlashEffect::OnPoolSpawned()
{
    lit = false;
    ScriptNullCheck(ScriptNullCheck(flashRenderer)->get_material())
        ->SetFloat(amountPropertyId, 0.0f);
    WeaponTimerService* timers = KitTimers();
    // Both delays count from the hand-out, not from one another, and each timer calls FlipLit
    // once.
    timers->AddTimer(1, ScriptDelegateNew<WeaponTimerCallback, &ShaderFlashEffect::FlipLit>(this),
                     onDelay);
    timers->AddTimer(1, ScriptDelegateNew<WeaponTimerCallback, &ShaderFlashEffect::FlipLit>(this),
                     offDelay);
    OrvixEngine::Transform* self = ScriptNullCheck(selfTransform);
    // The last use may have left the flash grown, so its scale is set back to 1.
    self->set_localScale(Vector3{1.0f, 1.0f, 1.0f});
    // The random roll is multiplied onto the present rotation, so it turns the flash about its own
    // z axis and keeps the way it faces.
    const auto roll = static_cast<float>(OrvixEngine::Random::RandomRangeInt(-360, 360));
    self->set_localRotation(OrvixEngine::Quaternion::Multiply(
        self->get_localRotation(), OrvixEngine::Quaternion::Euler(0.0f, 0.0f, roll)));
}

void ShaderFlashEffect::Update()
{
    const float deltaTime = OrvixEngine::Time::get_deltaTime();
    OrvixEngine::Transform* self = ScriptNullCheck(selfTransform);
    self->Rotate(0.0f, 0.0f, spinSpeed * deltaTime);
    // The scale grows only while lit; otherwise the flash holds its size and just the amount falls
    // towards 0.
    if (lit)
    {
        self->set_localScale(
            Vector3::Lerp(self->get_localScale(), targetScale, deltaTime * growSpeed));
        flashAmount = OrvixEngine::Mathf::Lerp(flashAmount, 1.0f, deltaTime * fadeInSpeed);
    }
    else
    {
        flashAmount = OrvixEngine::Mathf::Lerp(flashAmount, 0.0f, deltaTime * fadeOutSpeed);
    }
    ScriptNullCheck(ScriptNullCheck(flashRenderer)->get_material())
        ->SetFloat(amountPropertyId, flashAmount);
}

namespace
{
ORVIX_SCRIPT_CLASS(PulseWaveEffect, kGameImage, kWeaponKitNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(fadeDelay, fadeSpeed, growSpeed, targetScale, repeatPulse);
    ORVIX_PRIVATE_FIELDS(selfTransform, waveRenderer, fadeTimerId, fading, pulsing, initialColor,
                         currentColor, colorPropertyId);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, Start, RestartPulse, StopFadeTimer, Update, BeginFade);
}

ORVIX_SCRIPT_CLASS(ShaderFlashEffect, kGameImage, kWeaponKitNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_PRIVATE_FIELDS(selfTransform, flashRenderer);
    ORVIX_FIELDS(onDelay, offDelay, targetScale, growSpeed, fadeInSpeed, fadeOutSpeed, spinSpeed);
    ORVIX_PRIVATE_FIELDS(lit, flashAmount, amountPropertyId);
    ORVIX_METHODS(Awake, OnPoolSpawned, Update, FlipLit);
}
} // namespace
} // namespace Kelvandor::WeaponKit
