/*
 * Sorts whatever enters the gate by the name of its game object: the two racer part names take the
 * racer branch, and other names take a branch that the shield can switch off. Each branch
 * recolours its own sprite group, moves it to the passer's current position and then pulses it, so
 * the flash starts in the right place and colour. PulseFlash hands the animator to a FlashRelease
 * object, which a game timer calls back to end the flash. The finish and loop broadcasts come
 * after both branches, so a shield suppresses the flash, effect and sound but not the event.
 */
#include "Scripts/Game/Race/GateTrigger.h"

#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/GameTimer.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/Chaser.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/GameStateSupport.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerController.h"
#include "Scripts/Game/Race/ThemeManager.h"
#include "Scripts/OrvixEngine/Animator.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
using OrvixEngine::GameObject;
using OrvixEngine::Vector3;
using System::String;

void FlashRelease::Release()
{
    // The animator can be destroyed between the pulse and this delayed call, so it is tested again
    // here.
    if (Live(animator) != nullptr)
        animator->SetBool(GateTrigger::FlashAnimatorFlag(), false);
}

void GateTrigger::OnTriggerEnter(OrvixEngine::Collider* other)
{
    const float now = OrvixEngine::Time::get_time();
    // The comparison is strict: after an accepted entry at 10.0 s, one at 10.4 s is dropped and
    // one at 10.5 s passes. A dropped entry returns before lastTriggerTime is written, so it does
    // not lengthen the wait.
    if (RaceContext::paused || RaceContext::raceOver || now - lastTriggerTime < kRetriggerSeconds)
        return;
    String* name = ScriptNullCheck(ScriptNullCheck(other)->get_gameObject())->get_name();
    if (String::Equals(name, RacerParts::RacerPartA()) ||
        String::Equals(name, RacerParts::RacerPartB()))
    {
        // The theme, racer and audio lookups are guarded one by one, so a missing one skips only
        // its own step. Without a theme the sprites keep the colour they had.
        if (ThemeManager* theme = Live(ThemeManager::instance))
            SetSpriteColours(racerFlash, theme->GetTextColor());
        if (RacerController* racer = Live(RacerController::instance))
        {
            const Vector3 p = racer->MarkerPosition();
            PlaceFlash(racerFlash, p.x, p.y);
        }
        PulseFlash(racerFlash);
        if (GameAudio* audio = Live(GameAudio::instance))
            audio->PlayRacerSound(kRacerSound);
    }
    else if (!RaceContext::shieldActive)
    {
        if (RaceController* controller = Live(RaceContext::raceController.Get()))
            SetSpriteColours(otherFlash, controller->obstacleFlashColor);
        if (Chaser* chaser = Live(Chaser::instance))
        {
            const Vector3 p = chaser->Position();
            PlaceFlash(otherFlash, p.x, p.y);
        }
        PulseFlash(otherFlash);
        // Only this branch spawns the particle effect; a racer part gets the flash and the sound
        // alone.
        SpawnGateEffect();
        if (GameAudio* audio = Live(GameAudio::instance))
            audio->PlayGateSound(kGateSound);
    }
    // Listeners receive the passer's name along with the tag, since racer and non-racer objects
    // both reach this point. A gate with any other tag broadcasts nothing.
    if (String::Equals(tag, FinishTag()))
        EventMessenger<String*, String*>::Broadcast(EventNames::FinishGateReached(), name, tag,
                                                    BroadcastMode::ListenerOptional);
    else if (String::Equals(tag, LoopTag()))
        EventMessenger<String*, String*>::Broadcast(EventNames::LoopGateReached(), name, tag,
                                                    BroadcastMode::ListenerOptional);
    lastTriggerTime = now;
}

void GateTrigger::SetSpriteColours(GameObject* group, OrvixEngine::Color colour)
{
    if (Live(group) == nullptr)
        return;
    ScriptArray<OrvixEngine::SpriteRenderer*>* sprites =
        group->GetComponentsInChildren<OrvixEngine::SpriteRenderer>();
    for (std::int32_t i = 0; sprites != nullptr && i < sprites->Length(); ++i)
        sprites->AtUnchecked(i)->set_color(colour);
}

void GateTrigger::PlaceFlash(GameObject* group, float x, float y)
{
    if (Live(group) == nullptr)
        return;
    OrvixEngine::Transform* transform = group->get_transform();
    const Vector3 at = transform->get_localPosition();
    transform->set_localPosition(Vector3{x, y, at.z});
}

void GateTrigger::PulseFlash(GameObject* group)
{
    if (Live(group) == nullptr)
        return;
    auto* animator = Live(group->GetComponent<OrvixEngine::Animator>());
    if (animator == nullptr)
        return;
    animator->SetBool(FlashAnimatorFlag(), true);
    // Each pulse gets its own release object holding its own animator, so the racer's flash and
    // the other one can overlap without one ending the other.
    auto* release = ScriptNew<FlashRelease>();
    release->animator = animator;
    GameTimer::Once(ScriptDelegateNew<EventCallback<>, &FlashRelease::Release>(release),
                    kFlashSeconds);
}

void GateTrigger::SpawnGateEffect()
{
    PrefabPool* pool = Live(PrefabPool::instance);
    // A missing pool and a failed spawn both end up as a null effect and share the error path
    // below.
    GameObject* effect = pool != nullptr ? pool->Spawn(GateEffectPrefab(), true) : nullptr;
    if (effect == nullptr)
    {
        OrvixEngine::Debug::LogError(GateEffectMissingError());
        return;
    }
    RaceController* controller = ScriptNullCheck(RaceContext::raceController.Get());
    OrvixEngine::Transform* transform = effect->get_transform();
    // The parent is set first because the scale, rotation and position that follow are local to
    // it.
    transform->set_parent(ScriptNullCheck(controller->effectsRoot)->get_transform());
    transform->set_localScale(Vector3{1.0f, 1.0f, 1.0f});
    transform->set_localRotation(OrvixEngine::Quaternion::Euler(0.0f, 180.0f, 180.0f));
    // The gate's world position is used as a local one, which relies on effectsRoot sitting at the
    // origin, unrotated and unscaled. The effect stands 0.7 above the gate.
    const Vector3 gate = get_transform()->get_position();
    transform->set_localPosition(Vector3{gate.x, gate.y + 0.7f, gate.z});
    if (auto* particles = effect->GetComponent<OrvixEngine::ParticleSystem>())
        particles->Play(true);
}

namespace
{
ORVIX_SCRIPT_CLASS(FlashRelease, kGameImage, kGameNamespace)
{
    ORVIX_FIELDS(animator);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Release);
}

ORVIX_SCRIPT_CLASS(GateTrigger, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(tag, racerFlash, otherFlash, lastTriggerTime);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnTriggerEnter, SetSpriteColours, PlaceFlash, PulseFlash, SpawnGateEffect);
}
} // namespace
} // namespace Kelvandor
