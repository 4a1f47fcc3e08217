/*
 * Drives the particle systems of a race scene and ties them to game events. Awake publishes the
 * instance, subscribes the handlers and leaves the speed lines at rest and paused until a game
 * state starts them. Boost events swap whole presets on the speed lines and the level particles
 * together. Unlock events start a coroutine that lights the burst after a wait, and the burst then
 * schedules its own stop by method name. RaceContext decides details at the moment of use: inMenu
 * picks the layer, shieldActive the colour or speed.
 */
#include "Scripts/Game/Race/RaceParticles.h"

#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/GameStateSupport.h"
#include "Scripts/Game/Race/ParticleBurst.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceConstants.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerController.h"
#include "Scripts/Game/Race/SceneComponent.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/LayerMask.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
namespace
{
using OrvixEngine::Color;
using OrvixEngine::GameObject;
using OrvixEngine::ParticleSystem;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;
using System::String;

constexpr Color kSpeedLineWhite{1.0f, 1.0f, 1.0f, 1.0f};

// One of the race controller's colours; white without a controller.
Color RaceControllerColour(Color RaceController::*colour)
{
    // The colour is read through a member pointer at the time of the call, so a change on the
    // controller shows from the next use on.
    RaceController* controller = LiveController();
    return controller != nullptr ? controller->*colour : kSpeedLineWhite;
}

// Checks the pointer, so callers can use the same system directly afterwards.
GameObject* ParticleObject(ParticleSystem* particles)
{
    return ScriptNullCheck(particles)->get_gameObject();
}

// The layer the unlock presentation's objects go on: in the menus the one
// every camera draws, else the item camera's.
std::int32_t PresentationLayer()
{
    // NameToLayer gives -1 for a name no layer has. Users of the result must test for that before
    // they set a layer.
    return OrvixEngine::LayerMask::NameToLayer(RaceContext::inMenu
                                                   ? RaceConstants::NormalLayerName()
                                                   : RaceConstants::ShowcaseLayerName());
}

// The object and its active descendants; a name no layer has moves nothing.
void PutOnLayer(GameObject* root, std::int32_t layer)
{
    if (layer < 0)
        return;
    ScriptArray<Transform*>* transforms =
        ScriptNullCheck(root)->GetComponentsInChildren<Transform>();
    // Setting an object's layer does not reach its children, so each one is set in turn.
    for (std::int32_t i = 0; i < transforms->Length(); ++i)
        transforms->AtUnchecked(i)->get_gameObject()->set_layer(layer);
}

// The system and its active descendants' systems.
ScriptArray<ParticleSystem*>* HierarchyOf(ParticleSystem* particles)
{
    return ParticleObject(particles)->GetComponentsInChildren<ParticleSystem>();
}

void SetStartSpeeds(ParticleSystem* particles, float speed)
{
    ScriptArray<ParticleSystem*>* systems = HierarchyOf(particles);
    for (std::int32_t i = 0; i < systems->Length(); ++i)
        systems->AtUnchecked(i)->set_startSpeed(speed);
}

// The presets below never touch the lifetime, so the 6.0 set here also holds through the normal
// and boost looks. The speed of -20 lasts until StartSpeedLines or a preset replaces it.
void SetRestingSpeedLines(ParticleSystem* speedLines)
{
    ScriptNullCheck(speedLines)->set_startSpeed(RaceParticles::kRestingSpeed);
    speedLines->set_startLifetime(RaceParticles::kRestingLifetime);
}

// Start values apply to particles emitted from now on, so those already in flight keep their
// colour, size and speed while the render mode changes for all at once. The level particles get
// only a speed, which may differ from that of the speed lines.
void ApplySpeedLinePreset(ParticleSystem* speedLines, ParticleSystem* levelParticles,
                          OrvixEngine::ParticleSystemRenderMode mode, Color colour, float size,
                          float speed, float rate, float levelSpeed)
{
    GameObject* owner = ParticleObject(speedLines);
    // The renderer is optional: without one the mode is skipped and the other values still apply.
    if (auto* renderer = owner->GetComponent<OrvixEngine::ParticleSystemRenderer>();
        Live(renderer) != nullptr)
        renderer->set_renderMode(mode);
    speedLines->set_startColor(colour);
    speedLines->set_startSize(size);
    speedLines->set_startSpeed(speed);
    speedLines->set_emissionRate(rate);
    SetStartSpeeds(levelParticles, levelSpeed);
}
} // namespace

void RaceParticles::Awake()
{
    // Set before the subscriptions, so the instance can be found as soon as a handler may run.
    instance = this;
    EventMessenger<>::AddListener(
        EventNames::BoostRequestEvent(),
        ScriptDelegateNew<EventCallback<>, &RaceParticles::SpawnSpark>(this));
    EventMessenger<>::AddListener(
        EventNames::FullBoostRequestEvent(),
        ScriptDelegateNew<EventCallback<>, &RaceParticles::ApplyBoostLook>(this));
    // The end and the reset of a boost both lead to the normal look. It only writes fixed values,
    // so getting both events does no harm.
    EventMessenger<>::AddListener(
        EventNames::BoostOver(),
        ScriptDelegateNew<EventCallback<>, &RaceParticles::ApplyNormalLook>(this));
    EventMessenger<>::AddListener(
        EventNames::BoostReset(),
        ScriptDelegateNew<EventCallback<>, &RaceParticles::ApplyNormalLook>(this));
    EventMessenger<std::int32_t, bool, std::int32_t>::AddListener(
        EventNames::ThemeLevelChanged(),
        ScriptDelegateNew<EventCallback<std::int32_t, bool, std::int32_t>,
                          &RaceParticles::OnThemeLevelChanged>(this));
    EventMessenger<std::int32_t>::AddListener(
        EventNames::ItemBought(),
        ScriptDelegateNew<EventCallback<std::int32_t>, &RaceParticles::OnItemUnlocked>(this));
    EventMessenger<bool>::AddListener(
        EventNames::ProgressStepPlayed(),
        ScriptDelegateNew<EventCallback<bool>, &RaceParticles::OnUnlockStep>(this));
    Begin();
}

// Leaves the systems frozen: the speed lines move again only after StartSpeedLines or ResumeAll.
void RaceParticles::Begin_Impl()
{
    SetRestingSpeedLines(speedLines);
    PauseAll();
}

// Restores the speed and lifetime of the speed lines; their colour, size and rate are the business
// of ApplyNormalLook. The level particles stay hidden until the top theme level is reached again.
void RaceParticles::ResetEffects_Impl()
{
    SetRestingSpeedLines(speedLines);
    ScriptNullCheck(levelParticles)->Clear(true);
    ParticleObject(levelParticles)->SetActive(false);
    StopShowcaseEffect();
}

// Call it after ResetEffects, which would put the speed back from -30 to -20.
void RaceParticles::StartSpeedLines_Impl()
{
    ScriptNullCheck(speedLines)->set_startSpeed(kNormalSpeed);
    speedLines->Play(true);
}

// Pause freezes the living particles where they are, so ResumeAll carries on from the same
// picture. The argument true includes the child systems.
void RaceParticles::PauseAll_Impl()
{
    ScriptNullCheck(speedLines)->Pause(true);
    ScriptNullCheck(levelParticles)->Pause(true);
}

void RaceParticles::ResumeAll_Impl()
{
    ScriptNullCheck(speedLines)->Play(true);
    ScriptNullCheck(levelParticles)->Play(true);
}

void RaceParticles::ShowMenuParticles_Impl()
{
    // Activated before Play, because a system on an inactive object does not run.
    ParticleObject(menuParticles)->SetActive(true);
    menuParticles->Play(true);
}

void RaceParticles::HideMenuParticles_Impl()
{
    ParticleObject(menuParticles)->SetActive(false);
    menuParticles->Stop(true);
}

void RaceParticles::ShowShowcaseEffect()
{
    GameObject* shown = ParticleObject(showcaseParticles);
    shown->SetActive(true);
    // Sets the layer of this one object and not of its children, unlike PutOnLayer. With an
    // unknown layer the object keeps the one it has.
    if (const std::int32_t layer = PresentationLayer(); layer >= 0)
        shown->set_layer(layer);
    showcaseParticles->Play(true);
}

void RaceParticles::StopShowcaseEffect()
{
    // Stop only ends the emission; Clear then removes the particles still alive, so none are left
    // when the object is next shown.
    ScriptNullCheck(showcaseParticles)->Stop(true);
    showcaseParticles->Clear(true);
    ParticleObject(showcaseParticles)->SetActive(false);
}

// Runs by name kBurstSeconds after LightBurst. Both objects are switched off whether or not the
// alternate one was lit.
void RaceParticles::StopBurst()
{
    ScriptNullCheck(burstParticles)->Stop(true);
    ParticleObject(burstParticles)->SetActive(false);
    ParticleObject(altBurstParticles)->SetActive(false);
}

void RaceParticles::SpawnSpark()
{
    PrefabPool* pool = Live(PrefabPool::instance);
    // A missing pool and a failed spawn both end as null and are logged the same way.
    GameObject* spark = pool != nullptr ? pool->Spawn(SparkPrefab(), true) : nullptr;
    if (spark == nullptr)
    {
        OrvixEngine::Debug::LogError(SparkMissingError());
        return;
    }
    Transform* transform = spark->get_transform();
    // With false the local values are kept instead of the world position, so the position set
    // below is relative to the spark root.
    if (Live(sparkRoot) != nullptr)
        transform->SetParent(sparkRoot->get_transform(), false);
    RacerController* racer = Live(RacerController::instance);
    const Vector3 front = racer != nullptr ? racer->FrontPoint() : Vector3{0.0f, 0.0f, 0.0f};
    // The racer's height is replaced by a fixed one: a front point of (2, 1, 10) puts the spark at
    // (2, 0.2, 11). Without a racer the point is the origin and the spark lands at (0, 0.2, 1).
    transform->set_localPosition(Vector3{front.x, kSparkHeight, front.z + kSparkAhead});
    if (ParticleBurst* burst = Live(spark->GetComponent<ParticleBurst>()))
        burst->Play(RaceControllerColour(RaceContext::shieldActive ? &RaceController::shieldColor
                                                                   : &RaceController::sparkColor));
}

// Speed lines become stretched, in the shield colour, with size 0.6, speed -200 and 80 particles a
// second. The level particles get the gentler -90.
void RaceParticles::ApplyBoostLook()
{
    ApplySpeedLinePreset(speedLines, levelParticles, OrvixEngine::ParticleSystemRenderMode::Stretch,
                         RaceControllerColour(&RaceController::shieldColor), kBoostSize,
                         kBoostSpeed, kBoostRate, kShieldLevelSpeed);
}

// Back to white billboards with size 0.1 and 10 particles a second; speed lines and level
// particles share the speed of -30 here.
void RaceParticles::ApplyNormalLook()
{
    ApplySpeedLinePreset(speedLines, levelParticles,
                         OrvixEngine::ParticleSystemRenderMode::Billboard, kSpeedLineWhite,
                         kNormalSize, kNormalSpeed, kNormalRate, kNormalSpeed);
}

void RaceParticles::OnThemeLevelChanged(std::int32_t level, bool, std::int32_t)
{
    // Levels 0 to 2 hide the extra particles and level 3 shows them. A negative level or one above
    // 3 changes nothing.
    if (level >= 0 && level < kTopThemeLevel)
    {
        ParticleObject(levelParticles)->SetActive(false);
        return;
    }
    if (level != kTopThemeLevel)
        return;
    // Activated first, since HierarchyOf looks for active systems. The speed is set anew because a
    // boost may have begun or ended while the object was hidden.
    ParticleObject(levelParticles)->SetActive(true);
    SetStartSpeeds(levelParticles, RaceContext::shieldActive ? kShieldLevelSpeed : kNormalSpeed);
}

void RaceParticles::OnItemUnlocked(std::int32_t)
{
    // Coloured here and again by the burst itself, with the same colour.
    const Color colour = RaceControllerColour(&RaceController::burstColor);
    ScriptArray<ParticleSystem*>* systems = HierarchyOf(burstParticles);
    for (std::int32_t i = 0; i < systems->Length(); ++i)
        systems->AtUnchecked(i)->set_startColor(colour);
    StartCoroutine(Burst(false, 0.0f));
}

// The showcase effect starts at once and the burst follows half a second later, independently of
// it.
void RaceParticles::OnUnlockStep(bool)
{
    StartCoroutine(Burst(true, kUnlockStepDelay));
    ShowShowcaseEffect();
}

// Only builds the routine. Nothing happens until the result is given to StartCoroutine.
System::Collections::IEnumerator* RaceParticles::Burst(bool alternate, float delay)
{
    auto* routine = ScriptNew<RaceParticlesBurstRoutine>();
    routine->owner = this;
    routine->alternate = alternate;
    routine->delay = delay;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

void RaceParticles::LightBurst(bool alternate)
{
    // Drops the stop still pending from an earlier burst. With bursts at 0 s and 3 s, the old stop
    // would end the second one at 4 s; cancelled, it runs until 7 s.
    CancelInvoke(StopBurstInvokeName());
    // Read when the burst lights, not when it was requested, so a change between menu and race
    // during the wait is respected.
    const std::int32_t layer = PresentationLayer();
    GameObject* burst = ParticleObject(burstParticles);
    // Has to be active before the next calls, which find only active descendants.
    burst->SetActive(true);
    PutOnLayer(burst, layer);
    ScriptArray<ParticleSystem*>* systems = HierarchyOf(burstParticles);
    for (std::int32_t i = 0; i < systems->Length(); ++i)
    {
        ParticleSystem* system = systems->AtUnchecked(i);
        // The plain burst needs just its colour; the alternate one uses the base colour and lights
        // the second object as well.
        if (!alternate)
        {
            system->set_startColor(RaceControllerColour(&RaceController::burstColor));
            continue;
        }
        system->set_startColor(RaceControllerColour(&RaceController::baseColor));
        GameObject* alt = ParticleObject(altBurstParticles);
        alt->SetActive(true);
        PutOnLayer(alt, layer);
        altBurstParticles->Play(true);
    }
    // Played after the colouring, because a start colour only affects particles emitted later.
    burstParticles->Play(true);
    Invoke(StopBurstInvokeName(), kBurstSeconds);
}

bool RaceParticlesBurstRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    // A delay of 0 still waits one frame.
    if (delay > 0.0f)
    {
        ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(delay));
    }
    else
    {
        // Yielding null resumes on the next frame.
        ORVIX_YIELD(nullptr);
    }
    // The owner does the work, so the routine carries only the arguments across the wait.
    ScriptNullCheck(owner)->LightBurst(alternate);
    ORVIX_ITERATOR_END
}

namespace
{
ORVIX_SCRIPT_CLASS_NAMED(RaceParticlesBurstRoutine, kGameImage, kGameNamespace,
                         "RaceParticles/BurstRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, alternate, delay);
    builder.Override<&RaceParticlesBurstRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(RaceParticles, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Interface<ISceneComponent>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(sparkRoot, speedLines, levelParticles, menuParticles, burstParticles,
                 altBurstParticles, showcaseParticles);
    ORVIX_CONSTRUCTOR();
    ORVIX_VIRTUALS(Begin, ResetEffects, StartSpeedLines, PauseAll, ResumeAll, ShowMenuParticles,
                   HideMenuParticles);
    // StopBurst has to stay registered under this very name, since LightBurst invokes and cancels
    // it by string.
    ORVIX_METHODS(Awake, ShowShowcaseEffect, StopShowcaseEffect, StopBurst, SpawnSpark,
                  ApplyBoostLook, ApplyNormalLook, OnThemeLevelChanged, OnItemUnlocked,
                  OnUnlockStep, Burst, LightBurst);
    // Callers that know the component only as an ISceneComponent reach the effects reset through
    // ResetComponent.
    builder.ExplicitImplementation<ISceneComponent, &RaceParticles::ResetEffects_Impl>(
        "ResetComponent");
}
} // namespace
} // namespace Kelvandor
