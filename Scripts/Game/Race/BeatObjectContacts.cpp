// The beat object's per-frame checks, its contacts and its effects: the hit
// and miss particles from the pool, the effects table's presets and the
// combo popup.
#include "Scripts/Game/Race/BeatObject.h"

#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/DeviceProfile.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/BeatObjectSpawner.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/HitParticleDrift.h"
#include "Scripts/Game/Race/ItemCarousel.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/Tables/EffectsTable.h"
#include "Scripts/Game/Race/Tables/RaceTuningTable.h"
#include "Scripts/Game/Race/ThemeManager.h"
#include "Scripts/Game/Race/TrackStreamer.h"
#include "Scripts/Game/Screens/MeterSegmentsDisplay.h"
#include "Scripts/Game/Utility/ScriptUtility.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/TextComponents.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
namespace
{
using OrvixEngine::Color;
using OrvixEngine::GameObject;
using OrvixEngine::Vector3;
using System::String;

// Measured along z only, from the object to a racer who has passed it; the pull distance is the
// straight line between the two, height included.
constexpr float kMissDistance = 2.5f;
constexpr float kPullDistance = 2.5f;
constexpr float kPullRate = 8.0f;
constexpr std::int32_t kTutorialHitSound = 25;
// A theme milestone (the first two multiples of the milestone step) takes
// the theme's text colour and grows more; the others the first text colour.
constexpr float kMilestoneScale = 1.5f;
constexpr float kThemeMilestoneScale = 2.3f;

bool IsNote(BeatEvent* beat)
{
    return ScriptNullCheck(beat)->kind == 0 || beat->kind == 1;
}

void Broadcast(String* name, BeatEvent* beat)
{
    EventMessenger<BeatEvent*>::Broadcast(name, beat, BroadcastMode::ListenerOptional);
}

void BroadcastTouched(String* collider, BeatEvent* beat)
{
    EventMessenger<String*, BeatEvent*>::Broadcast(EventNames::BeatObjectTouched(), collider, beat,
                                                   BroadcastMode::ListenerOptional);
}

// A combo multiple of `step`: 0 never matches, -1 always.
bool IsMultiple(std::int32_t combo, std::int32_t step)
{
    // Zero has to be caught before the remainder, which would divide by it. A combo of 0 would
    // count as a multiple of every other step, but the popup code returns before asking about it.
    if (step == 0)
        return false;
    if (step == -1)
        return true;
    return combo % step == 0;
}

Color WithAlpha(Color color, float alpha)
{
    color.a = alpha;
    return color;
}

// Parent under the effects root, unit scale, turned -90 degrees about x, at
// the object plus `offset`.
void Place(GameObject* effect, GameObject* root, Vector3 at, Vector3 offset)
{
    // The parent is set first because the local scale, rotation and position that follow are
    // relative to it. The callers pass the object's world position as `at`, so the effect lands on
    // the object only while the effects root itself sits unmoved, unturned and unscaled at the
    // origin.
    OrvixEngine::Transform* transform = effect->get_transform();
    transform->set_parent(ScriptNullCheck(root)->get_transform());
    transform->set_localScale(Vector3{1.0f, 1.0f, 1.0f});
    transform->set_localRotation(OrvixEngine::Quaternion::Euler(-90.0f, 0.0f, 0.0f));
    transform->set_localPosition(Vector3{at.x + offset.x, at.y + offset.y, at.z + offset.z});
}

void PlayParticles(GameObject* effect)
{
    if (auto* particles = effect->GetComponent<OrvixEngine::ParticleSystem>())
        particles->Play(true);
}
} // namespace

void BeatObject::Update()
{
    // The difference r.z - p.z grows as the racer moves past the object: negative ahead, positive
    // behind. With the object at z 10, a racer at z 12.6 has missed it, and one beyond z 34 sends
    // it back to the pool at the default despawn distance of 24.
    const Vector3 r = RaceContext::racerPosition;
    OrvixEngine::Transform* transform = get_cachedTransform();
    const Vector3 p = transform->get_localPosition();
    // Tested before the pause check, so an object already far enough behind is returned even while
    // the race is paused or over. The return matters: after Despawn the object belongs to the pool
    // and must not be moved or reported.
    if (r.z - p.z > despawnDistance)
    {
        Despawn();
        return;
    }
    if (RaceContext::paused || RaceContext::raceOver)
        return;
    // The flag limits this report to one per placement; Activate clears it. An active shield holds
    // the report back without setting the flag, so a shield that ends while the object is still
    // within the despawn distance lets the miss through then. Obstacles broadcast the event too,
    // but without the particles.
    if (r.z - p.z > kMissDistance && !missReported && !RaceContext::shieldActive)
    {
        if (IsNote(beat))
            PlayMissEffect();
        Broadcast(EventNames::NoteMissed(), beat);
        missReported = true;
    }
    if (!IsNote(beat) || RaceContext::jumpActive)
        return;
    // Draws a nearby note towards the racer in x and z and keeps its height. Each frame moves it
    // by a share of the gap left, so the pull eases off as the note closes in; the clamp stops a
    // long frame from carrying it past the racer. Jumping turns the pull off, and obstacles are
    // never pulled.
    if (Vector3::Distance(r, p) < kPullDistance)
    {
        const float t = OrvixEngine::Mathf::Clamp01(OrvixEngine::Time::get_deltaTime() * kPullRate);
        transform->set_localPosition(Vector3{OrvixEngine::Mathf::Lerp(p.x, r.x, t), p.y,
                                             OrvixEngine::Mathf::Lerp(p.z, r.z, t)});
    }
}

void BeatObject::OnTriggerEnter(OrvixEngine::Collider* other)
{
    // Read at the start because both branches report the name of what was touched, the second one
    // as its last step.
    String* name = ScriptNullCheck(ScriptNullCheck(other)->get_gameObject())->get_name();
    if (RacerParts::IsRacerPart(name))
    {
        // Listeners hear of the touch before the effects start, so a combo they change in response
        // is the one that the effect level and the popup read from RaceContext.
        BroadcastTouched(name, beat);
        PlayHitEffect();
        if (IsNote(beat))
        {
            // Must come before Despawn: the popup is placed from this object's transform.
            ShowComboPopup();
            if (RaceContext::tutorialActive)
                GameAudio::PlaySoundIfPresent(kTutorialHitSound);
            // Read before the object goes back to the pool.
            const bool pulses = beat->kind == 1;
            Despawn();
            TrackStreamer* track = TrackStreamer::instance;
            if (pulses && !DeviceProfile::lowEndDevice && !RaceContext::shieldActive &&
                OrvixEngine::Object::op_Implicit(track))
                track->PlayPulse(0.2f, 1.0f);
        }
        else
        {
            // An obstacle stays on the track after a hit, so its collider goes off to keep a
            // second racer part from triggering the hit again. Activate turns it back on at the
            // next placement.
            if (OrvixEngine::Collider* own = get_cachedCollider())
                own->set_enabled(false);
            SetMarkersVisible(false);
        }
        return;
    }
    // Contacts with anything but the racer count only while the race runs; the racer branch above
    // has no such check.
    if (RaceContext::paused || RaceContext::raceOver)
        return;
    // Something other than the racer reached the object. A note counts as missed and leaves at
    // once, while an obstacle loses its markers, shows the hit effect and stays in place.
    if (IsNote(beat))
    {
        Broadcast(EventNames::NoteMissed(), beat);
        Despawn();
    }
    else
    {
        SetMarkersVisible(false);
        PlayHitEffect();
    }
    BroadcastTouched(name, beat);
}

void BeatObject::PlayHitEffect_Impl()
{
    // Builds the pool name from the kind and, for notes, the carousel's current key: kind 0 gives
    // "HitEffect_tap_" plus the key, kind 2 gives "HitEffect_block". The two forms also come from
    // different pool calls, so a new effect prefab has to be named and stored to match its kind.
    PrefabPool* pool = ScriptNullCheck(PrefabPool::instance);
    String* kindName = ScriptNullCheck(BeatObjectSpawner::KindName(ScriptNullCheck(beat)->kind))
                           ->ToLowerInvariant();
    const bool note = IsNote(beat);
    String* name = nullptr;
    GameObject* effect = nullptr;
    if (note)
    {
        String* key = ScriptNullCheck(ItemCarousel::instance)->GetCurrentKey(true);
        name = String::Concat(HitEffectPrefix(), kindName, HitEffectSeparator(), key);
        effect = pool->SpawnContent(name, true);
    }
    else
    {
        name = String::Concat(HitEffectPrefix(), kindName);
        effect = pool->Spawn(name, true);
    }
    if (effect == nullptr)
    {
        OrvixEngine::Debug::LogError(String::Concat(HitEffectMissingError(), name));
        return;
    }
    if (note)
    {
        // Counted before the preset is applied, because the preset reads the count with this
        // effect included and takes 1 off it.
        BeatObjectSpawner::hitEffectCount += 1;
        ApplyEffectPreset(effect, beat->kind == 0);
    }
    // Along z, the effect sits 2 units beyond the object while the shield is active and 1 unit
    // before it otherwise.
    const float depth = RaceContext::shieldActive ? 2.0f : -1.0f;
    Place(effect, effectsRoot, get_cachedTransform()->get_position(), Vector3{0.0f, 0.2f, depth});
    PlayParticles(effect);
    // The drift plays unless the meter display shows a full meter; without a
    // display the meter is not full.
    if (auto* drift = effect->GetComponent<HitParticleDrift>())
    {
        MeterSegmentsDisplay* display = Live(MeterSegmentsDisplay::instance);
        if (display == nullptr || !display->get_isFull())
            drift->Play();
        else if (OrvixEngine::ParticleSystem* system =
                     Live(drift->particles) != nullptr
                         ? drift->particles
                         : drift->GetComponent<OrvixEngine::ParticleSystem>())
            system->Stop(true);
    }
}

void BeatObject::PlayMissEffect()
{
    GameObject* effect = ScriptNullCheck(PrefabPool::instance)->Spawn(MissEffectPrefab(), true);
    if (effect == nullptr)
    {
        OrvixEngine::Debug::LogError(MissEffectMissingError());
        return;
    }
    // Between 2.3 and 2.5 units above the object, so that misses close together do not sit at
    // exactly the same height.
    const float lift = 1.8f + OrvixEngine::Random::Range(0.5f, 0.7f);
    Place(effect, effectsRoot, get_cachedTransform()->get_position(), Vector3{0.0f, lift, 0.0f});
    PlayParticles(effect);
}

void BeatObject::ApplyEffectPreset(GameObject* effect, bool boosted)
{
    RaceController* controller = ScriptNullCheck(RaceContext::raceController.Get());
    EffectsTable* table = ScriptNullCheck(ScriptNullCheck(BootLoader::instance)->dataTable4);
    // Each note kind has its own list of levels. An empty or absent list leaves the effect as it
    // came from the pool.
    RecordList<EffectLevel*>* levels = beat->kind == 0 ? table->levelsKind0 : table->levelsKind1;
    const std::int32_t levelCount = levels == nullptr ? 0 : levels->get_Count();
    if (levelCount == 0)
        return;
    // The combo picks the level by whole division: combo 45 with step 20 gives index 2. A step of
    // 0 stays at level 0 and avoids the division. The controller's override replaces the combo's
    // choice altogether.
    std::int32_t index = 0;
    if (controller->effectLevelOverride)
        index = controller->effectLevelIndex;
    else if (RaceContext::effectComboStep != 0)
        index = RaceContext::combo / RaceContext::effectComboStep;
    // Holds both the override and long combos inside the table: index 2 in a table of two levels
    // becomes 1, so the last level serves every higher combo.
    index = OrvixEngine::Mathf::Clamp(index, 0, levelCount - 1);
    const std::int32_t out = BeatObjectSpawner::hitEffectCount;
    EffectProfile* profile = ScriptNullCheck(controller->effectProfile);
    // The boosted effect's scale, max(minScale, scaleStart - scaleStep * (out - 1)),
    // is for the effect prefab's scaling component, which no prefab has yet.
    RecordList<EffectChildSetting*>* children = ScriptNullCheck(levels->get_Item(index))->children;
    const std::int32_t childCount = children == nullptr ? 0 : children->get_Count();
    for (std::int32_t i = 0; i < childCount; ++i)
    {
        EffectChildSetting* setting = ScriptNullCheck(children->get_Item(i));
        OrvixEngine::Transform* child = effect->get_transform()->Find(setting->childName);
        // A child named in the table but absent from this prefab is passed over, so one level can
        // serve prefabs with different children.
        if (child == nullptr)
            continue;
        child->get_gameObject()->SetActive(setting->childActive);
        auto* particles = child->GetComponent<OrvixEngine::ParticleSystem>();
        if (particles == nullptr)
            continue;
        if (!setting->childActive)
        {
            // Effects are pooled, so a speed boosted in an earlier use is reset even on a child
            // that is now switched off.
            particles->set_playbackSpeed(1.0f);
            continue;
        }
        // Later boosted effects play faster while the count is up: with a speed step of 0.1, a
        // count of 1 gives speed 1.0 and a count of 3 gives 1.2. Unboosted effects are set to 1
        // explicitly to clear an earlier boost.
        particles->set_playbackSpeed(
            boosted ? static_cast<float>(out - 1) * profile->speedStep + 1.0f : 1.0f);
        // A size of 0 or less means no override, and the particles keep the size they have.
        if (setting->startSize > 0.0f)
            particles->set_startSize(setting->startSize);
        if (!String::Equals(setting->colorText, NoColorText()))
            particles->set_startColor(ScriptUtility::HexToColor(setting->colorText));
        // emitCount waits for the particle system's Emit in the script API.
    }
}

String* BeatObject::MilestoneDigits(std::int32_t combo)
{
    // Character '0' is 48, so adding 49 gives 97, the letter 'a'; combo 120 becomes "bca". This
    // holds for digits alone: a minus sign would turn into some other character, but the popup
    // passes only combos above 0.
    String* digits = ScriptToString(combo);
    ScriptTextBuffer raised;
    for (std::int32_t i = 0; i < digits->get_Length(); ++i)
        raised.Append(static_cast<char16_t>(digits->GetChars()[i] + 49));
    return raised.ToManagedString();
}

void BeatObject::ShowComboPopup()
{
    const std::int32_t combo = RaceContext::combo;
    if (combo <= 0)
        return;
    GameObject* popup = ScriptNullCheck(PrefabPool::instance)->Spawn(ComboPopupPrefab(), true);
    if (popup == nullptr)
    {
        OrvixEngine::Debug::LogError(ComboPopupMissingError());
        return;
    }
    OrvixEngine::Transform* transform = popup->get_transform();
    transform->set_parent(ScriptNullCheck(effectsRoot)->get_transform());
    const Vector3 at = get_cachedTransform()->get_position();
    // The depth follows the shield as the hit effect's does, with the popup slightly nearer than
    // that effect when no shield is active.
    transform->set_localPosition(
        Vector3{at.x, at.y + 0.65f, at.z + (RaceContext::shieldActive ? 2.0f : -1.8f)});

    MeterTuning* meter =
        ScriptNullCheck(ScriptNullCheck(ScriptNullCheck(BootLoader::instance)->dataTable2)->meter);
    // Either step makes the popup large, but only the milestone step can bring in the theme's
    // colour and scale below.
    const bool milestone =
        IsMultiple(combo, meter->comboPerLevel) || IsMultiple(combo, meter->comboMilestoneStep);
    RaceController* controller = ScriptNullCheck(RaceContext::raceController.Get());
    // The default colour is needed for every popup, so the controller's list must hold at least
    // one entry.
    Color base = ScriptNullCheck(controller->textColors)->At(0);
    float milestoneScale = kMilestoneScale;
    ThemeManager* theme =
        OrvixEngine::Object::op_Implicit(ThemeManager::instance) ? ThemeManager::instance : nullptr;
    // With a step of 50, combos 50 and 100 give quotients 1 and 2 and take the theme's look, while
    // 150 gives 3 and does not. The zero test must stay ahead of the division.
    if (theme != nullptr && meter->comboMilestoneStep != 0 &&
        IsMultiple(combo, meter->comboMilestoneStep) && combo / meter->comboMilestoneStep < 3)
    {
        base = theme->GetTextColor();
        milestoneScale = kThemeMilestoneScale;
    }
    OrvixEngine::Transform* textTransform =
        transform->Find(milestone ? PopupBigTextName() : PopupSmallTextName());
    if (textTransform == nullptr)
        return;
    auto* text = ScriptNullCheck(textTransform->GetComponent<OrvixEngine::TextMesh>());
    // The fade switches this text off when it ends, so a popup reused from the pool needs it
    // switched on again.
    textTransform->get_gameObject()->SetActive(true);
    // Each popup gets its own fade object, which carries the text mesh from the fade-in's
    // completion to the fade-out and then to the switch-off.
    auto* fade = ScriptNew<PopupTextFade>();
    fade->text = text;
    auto* fadeOut = ScriptDelegateNew<TweenKit::TweenCallback, &PopupTextFade::FadeOut>(fade);
    // Starts fully transparent in the final colour, so the tween changes only the alpha and no
    // earlier colour shows through.
    text->set_color(WithAlpha(base, 0.0f));
    if (milestone)
    {
        TweenKit::Tweens::To(text, 0.15f,
                             ScriptNew<TweenKit::TweenParams>()
                                 ->Prop(ColorProperty(), WithAlpha(base, 1.0f))
                                 ->Ease(TweenKit::EaseType::EaseInCubic)
                                 ->OnComplete(fadeOut));
        // Grows from 0.8 to the milestone scale in 0.1 s, ahead of the 0.15 s fade-in, so the text
        // has its full size before it is fully opaque.
        textTransform->set_localScale(Vector3{0.8f, 0.8f, 0.8f});
        TweenKit::Tweens::To(
            textTransform, 0.1f,
            ScriptNew<TweenKit::TweenParams>()
                ->Prop(ScaleProperty(), Vector3{milestoneScale, milestoneScale, milestoneScale})
                ->Ease(TweenKit::EaseType::EaseInBack));
        textTransform->set_localPosition(Vector3{0.0f, 3.5f, 2.5f});
        text->set_text(String::Concat(ComboTextPrefix(), MilestoneDigits(combo)));
    }
    else
    {
        TweenKit::Tweens::To(text, 0.1f,
                             ScriptNew<TweenKit::TweenParams>()
                                 ->Prop(ColorProperty(), WithAlpha(base, 0.85f))
                                 ->Ease(TweenKit::EaseType::EaseInCubic)
                                 ->OnComplete(fadeOut));
        textTransform->set_localScale(Vector3{1.2f, 1.2f, 1.2f});
        // Ordinary popups are scattered, x from 1.0 to 3.2 and y from 3.0 to 4.0, so that quick
        // hits do not stack their texts. Milestone texts keep one fixed place.
        textTransform->set_localPosition(Vector3{1.0f + OrvixEngine::Random::Range(0.0f, 2.2f),
                                                 3.0f + OrvixEngine::Random::Range(0.0f, 1.0f),
                                                 2.5f});
        text->set_text(String::Concat(ComboTextPrefix(), combo));
    }
}

void PopupTextFade::FadeOut()
{
    // Reads the colour the text has now and lowers only its alpha, so the same fade serves both
    // the opaque milestone text and the 0.85 of the ordinary one.
    OrvixEngine::TextMesh* mesh = ScriptNullCheck(text);
    TweenKit::Tweens::To(
        mesh, 1.5f,
        ScriptNew<TweenKit::TweenParams>()
            ->Prop(BeatObject::ColorProperty(), WithAlpha(mesh->get_color(), 0.0f))
            ->Ease(TweenKit::EaseType::EaseOutCubic)
            ->OnComplete(ScriptDelegateNew<TweenKit::TweenCallback, &PopupTextFade::Hide>(this)));
}

void PopupTextFade::Hide()
{
    // Switches off the text's own object, not the popup that holds it.
    ScriptNullCheck(ScriptNullCheck(text)->get_gameObject())->SetActive(false);
}

namespace
{
ORVIX_SCRIPT_CLASS(PopupTextFade, kGameImage, kGameNamespace)
{
    ORVIX_FIELDS(text);
    ORVIX_METHODS(FadeOut, Hide);
}
} // namespace
} // namespace Kelvandor
