/*
 * Draws the race meter as three segments and turns a down swipe into a boost request. Level events
 * enter at OnMeterLevel; ShowLevel moves the fill sequence to the level, lights the reached
 * segments and stores the stage, which later decides whether a boost may be requested and which
 * segment sparkles. A level of 1 starts a coroutine that sweeps over the segments, and ResetFull
 * stops it and restores the colours. The display also shows and hides a swipe hint on the tutorial
 * panel, which it looks up once. Enabling the panel builds the fill sequence, opening it adds most
 * of the listeners.
 */
#include "Scripts/Game/Screens/MeterSegmentsDisplay.h"

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Platform/TweenKit/Tween.h"
#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Screens/SceneObjectRegistry.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/Game/Screens/TutorialPanel.h"
#include "Scripts/Game/Screens/UiUtil.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

#include <cmath>

namespace Kelvandor
{
using OrvixEngine::Color;
using OrvixEngine::ParticleSystem;
using OrvixEngine::RectTransform;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;
using System::String;
using TweenKit::EaseType;
using TweenKit::TweenCallback;

namespace
{
// Serves the events without arguments. Each call builds a new delegate, so adding and removing
// must name the same method for the two to match.
template <void (MeterSegmentsDisplay::*Method)()>
EventCallback<>* SegmentsListener(MeterSegmentsDisplay* display)
{
    return ScriptDelegateNew<EventCallback<>, Method>(display);
}

EventCallback<BeatEvent*>* SegmentsMissListener(MeterSegmentsDisplay* display)
{
    return ScriptDelegateNew<EventCallback<BeatEvent*>, &MeterSegmentsDisplay::OnBeatMissed>(
        display);
}
EventCallback<float>* SegmentsLevelListener(MeterSegmentsDisplay* display)
{
    return ScriptDelegateNew<EventCallback<float>, &MeterSegmentsDisplay::OnMeterLevel>(display);
}
EventCallback<String*, BeatEvent*>* SegmentsTouchListener(MeterSegmentsDisplay* display)
{
    return ScriptDelegateNew<EventCallback<String*, BeatEvent*>,
                             &MeterSegmentsDisplay::OnBeatTouched>(display);
}
EventCallback<std::int32_t>* SegmentsSongListener(MeterSegmentsDisplay* display)
{
    return ScriptDelegateNew<EventCallback<std::int32_t>, &MeterSegmentsDisplay::OnSongFinished>(
        display);
}
InputEvents::LaneCallback* SegmentsSwipeListener(MeterSegmentsDisplay* display)
{
    return ScriptDelegateNew<InputEvents::LaneCallback, &MeterSegmentsDisplay::OnDownSwipe>(
        display);
}

// Checks the array and the entry, but not the entry's own members; callers check those before use.
MeterSegment* SegmentAt(ScriptArray<MeterSegment*>* segments, std::int32_t i)
{
    return ScriptNullCheck(ScriptNullCheck(segments)->At(i));
}

// Recolours the systems found through the root's hierarchy, so that a burst built from nested
// systems changes as a whole.
void SetStartColours(ParticleSystem* root, Color colour)
{
    ScriptArray<ParticleSystem*>* systems =
        ScriptNullCheck(root)->GetComponentsInChildren<ParticleSystem>();
    for (std::int32_t i = 0; i < systems->Length(); ++i)
        systems->At(i)->set_startColor(colour);
}

RaceController* SegmentsController()
{
    return ScriptNullCheck(RaceContext::raceController.Get());
}

// Boosts taken so far, the record's and this session's: the hint helps with
// the first three only.
std::int32_t BoostsTaken()
{
    // Without a store or a record the stored count is taken as 0, and the session's count alone
    // decides. One stored and one new boost give 2, which still allows the hint; 3 does not.
    PlayerStore* store = Live(PlayerStore::Instance);
    PlayerRecord* record = store != nullptr ? store->data : nullptr;
    return (record == nullptr ? 0 : record->totalCountB) + RaceContext::refillCount;
}
} // namespace

// One step of the full sweep, from the last segment to the first: fullCycle 1, 2, 3 gives segment
// 2, 1, 0. The step colours the segment, starts an endless swing between that colour and white,
// bursts and shakes it, then waits and starts a new routine for the next one. The swings outlast
// the sweep and go on until ResetFull kills them.
bool MeterFullRoutine::MoveNext_Impl()
{
    // The locals live in a block that closes before the yield; after the wait the code reads its
    // state through owner alone.
    ORVIX_ITERATOR_BEGIN
    {
        MeterSegmentsDisplay* display = owner;
        const std::int32_t k = 3 - display->fullCycle;
        MeterSegment* segment = SegmentAt(display->segments, k);
        const Color full = SegmentsController()->fullSegmentColour;
        SetStartColours(segment->burst, full);
        OrvixEngine::UI::Graphic* graphic = ScriptNullCheck(segment->graphic);
        graphic->set_color(full);
        TweenKit::Tweens::KillTweensOf(graphic);
        TweenKit::Tweens::To(graphic, MeterSegmentsDisplay::kFullPulseSeconds,
                             ScriptNew<TweenKit::TweenParams>()
                                 ->Prop(ORVIX_STR("color"), Color{1.0f, 1.0f, 1.0f, 1.0f})
                                 ->Ease(EaseType::EaseInQuad)
                                 ->Loops(-1, TweenKit::LoopType::Yoyo));
        ScriptNullCheck(segment->burst)->Play(true);
        GameAudio::PlaySoundIfPresent(MeterSegmentsDisplay::kLightSound);
        display->Shake(k, MeterSegmentsDisplay::kFullStrength);
        display->fullCycle += 1;
    }
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(MeterSegmentsDisplay::kFullStepSeconds));
    // The count was raised before the wait, so 4 means segment 0 has had its turn. The sweep then
    // ends and the count goes back to 1.
    if (owner->fullCycle >= 4)
        owner->fullCycle = 1;
    else
        owner->StartCoroutine(owner->FullRoutine());
    ORVIX_ITERATOR_END
}

void MeterSegmentsDisplay::Ctor()
{
    // Starts at 1 because the sweep uses 3 - fullCycle as an index; 0 would give 3, past the last
    // of the three segments.
    fullCycle = 1;
}

void MeterSegmentsDisplay::Awake()
{
    Init();
    instance = this;
    // For the panel's whole life: a cancelled boost ends the full state even
    // while the panel is closed.
    EventMessenger<>::AddListener(EventNames::BoostReset(),
                                  SegmentsListener<&MeterSegmentsDisplay::OnBoostStopped>(this));
}

// The sequence is built here and not in Open_Impl, so it exists whenever the object has been
// enabled. ShowLevel and OnBoostEnded still allow for it being null.
void MeterSegmentsDisplay::OnEnable_Impl()
{
    BuildSequence();
}

void MeterSegmentsDisplay::AddListeners_Impl()
{
    EventMessenger<BeatEvent*>::AddListener(EventNames::NoteMissed(), SegmentsMissListener(this));
    EventMessenger<float>::AddListener(EventNames::MeterLevelEvent(), SegmentsLevelListener(this));
    EventMessenger<>::AddListener(EventNames::BoostOver(),
                                  SegmentsListener<&MeterSegmentsDisplay::OnBoostEnded>(this));
    EventMessenger<String*, BeatEvent*>::AddListener(EventNames::BeatObjectTouched(),
                                                     SegmentsTouchListener(this));
    EventMessenger<>::AddListener(EventNames::HitDriftEnded(),
                                  SegmentsListener<&MeterSegmentsDisplay::OnBeatEffect>(this));
    // This event and RefillEnded share one handler, since after either the hint may be due again.
    EventMessenger<>::AddListener(EventNames::BoostEffectEnded(),
                                  SegmentsListener<&MeterSegmentsDisplay::OnBoostAvailable>(this));
    EventMessenger<>::AddListener(EventNames::RefillEnded(),
                                  SegmentsListener<&MeterSegmentsDisplay::OnBoostAvailable>(this));
    EventMessenger<std::int32_t>::AddListener(EventNames::SongFinished(),
                                              SegmentsSongListener(this));
    InputEvents::Add(InputEvents::onSwipeDown, SegmentsSwipeListener(this));
}

// Mirrors AddListeners_Impl entry by entry; a listener added there needs its line here. BoostReset
// is absent because Awake adds that one for longer than a single opening.
void MeterSegmentsDisplay::RemoveListeners_Impl()
{
    EventMessenger<BeatEvent*>::RemoveListener(EventNames::NoteMissed(),
                                               SegmentsMissListener(this));
    EventMessenger<float>::RemoveListener(EventNames::MeterLevelEvent(),
                                          SegmentsLevelListener(this));
    EventMessenger<>::RemoveListener(EventNames::BoostOver(),
                                     SegmentsListener<&MeterSegmentsDisplay::OnBoostEnded>(this));
    EventMessenger<String*, BeatEvent*>::RemoveListener(EventNames::BeatObjectTouched(),
                                                        SegmentsTouchListener(this));
    EventMessenger<>::RemoveListener(EventNames::HitDriftEnded(),
                                     SegmentsListener<&MeterSegmentsDisplay::OnBeatEffect>(this));
    EventMessenger<>::RemoveListener(
        EventNames::BoostEffectEnded(),
        SegmentsListener<&MeterSegmentsDisplay::OnBoostAvailable>(this));
    EventMessenger<>::RemoveListener(
        EventNames::RefillEnded(), SegmentsListener<&MeterSegmentsDisplay::OnBoostAvailable>(this));
    EventMessenger<std::int32_t>::RemoveListener(EventNames::SongFinished(),
                                                 SegmentsSongListener(this));
    InputEvents::Remove(InputEvents::onSwipeDown, SegmentsSwipeListener(this));
}

void MeterSegmentsDisplay::Open_Impl()
{
    isOpen = true;
    AddListeners();
    ScriptNullCheck(panelObject)->SetActive(true);
    UiUtil::SlideTo(panelObject->GetComponent<RectTransform>(), Vector2{0.0f, 0.0f}, kSlideSeconds,
                    EaseType::EaseOutCubic, kSlideDelay);
    // Lets the next sweep begin at the last segment, whatever an earlier one left behind.
    fullCycle = 1;
}

void MeterSegmentsDisplay::Close_Impl()
{
    PanelBase::Close_Impl();
    UiUtil::SlideTo(ScriptNullCheck(panelObject)->GetComponent<RectTransform>(),
                    Vector2{0.0f, kClosedY}, kSlideSeconds, EaseType::EaseInCubic, 0.0f,
                    ScriptDelegateNew<TweenCallback, &MeterSegmentsDisplay::HidePanel>(this));
    // The hint belongs to the tutorial panel, so it would stay on the screen if this panel just
    // slid away.
    HideDownHint();
}

void MeterSegmentsDisplay::ShowPanel()
{
    if (Live(panelObject) != nullptr)
        panelObject->SetActive(true);
}

void MeterSegmentsDisplay::HidePanel()
{
    // The panel may be gone with its scene before the slide ends.
    if (Live(panelObject) != nullptr)
        panelObject->SetActive(false);
}

// Chains three tweens that scale the fills to 1, one after the other. ShowLevel uses the sequence
// as a scale to move along, with GoTo, and does not play it: level 0.5 goes to position 1.5. The
// segments must therefore stay in the order 0, 1, 2, and kFillSeconds has to fit the factor 3 used
// there.
void MeterSegmentsDisplay::BuildSequence()
{
    // AutoKill is off because the sequence must survive reaching its end: the level can fall from
    // 1 and move it back.
    fillSequence = ScriptNew<TweenKit::Sequence>(
        ScriptNew<TweenKit::SequenceParams>()->AutoKill(false)->OnStart(
            ScriptDelegateNew<TweenCallback, &MeterSegmentsDisplay::ShowPanel>(this)));
    for (std::int32_t i = 0; i < 3; ++i)
    {
        fillSequence->Append(
            TweenKit::Tweens::To(ScriptNullCheck(SegmentAt(segments, i)->fill), kFillSeconds,
                                 ScriptNew<TweenKit::TweenParams>()
                                     ->Prop(ORVIX_STR("localScale"), Vector3{1.0f, 1.0f, 1.0f})
                                     ->Ease(EaseType::Linear)));
    }
}

void MeterSegmentsDisplay::OnMeterLevel(float level)
{
    // Comes first, so listeners told of the full state's end already find the new stage here.
    // ResetFull then needs a level of exactly 0; a fall to another level keeps the full state.
    ShowLevel(level);
    if (level == 0.0f)
        ResetFull();
}

// Moves the fills on every accepted level, but changes lights, bursts and the hint just when the
// stage changes. The negated comparison below turns away NaN together with negative levels.
void MeterSegmentsDisplay::ShowLevel(float level)
{
    // The main panel sends no such level; one from elsewhere changes nothing.
    if (!(level >= 0.0f))
        return;
    // Runs before the stage is stored, so listeners of FullMeterEvent still see the previous
    // stage.
    if (level == 1.0f)
        StartFull();
    const auto s = static_cast<std::int32_t>(std::floor(level / kStageDivisor));
    if (fillSequence != nullptr)
        fillSequence->GoTo(level * 3.0f);
    // Stands before the early return, so during a boost the segments tremble at each level event
    // and not just at a change of stage. Stage 3 is left out because the loop includes s itself,
    // and there is no segment 3.
    if (RaceContext::boostActive && s != 3)
    {
        for (std::int32_t i = 0; i <= s; ++i)
            Shake(i, i < s ? kHitStrength : std::fmod(level, kStrengthModulus) * 6.0f);
    }
    if (s == stage)
        return;
    const std::int32_t before = stage;
    // All lights go out first and the switch relights the reached ones, so a falling stage needs
    // no code of its own. The loop also checks each litObject, which the light helper below relies
    // on.
    for (std::int32_t i = 0; i < 3; ++i)
        ScriptNullCheck(SegmentAt(segments, i)->litObject)->get_gameObject()->SetActive(false);
    auto light = [this](std::int32_t i)
    { SegmentAt(segments, i)->litObject->get_gameObject()->SetActive(true); };
    // Particles and sound together, used when a stage is reached from below.
    auto burst = [this](std::int32_t i)
    {
        ScriptNullCheck(SegmentAt(segments, i)->burst)->Play(true);
        GameAudio::PlaySoundIfPresent(kLightSound);
    };
    switch (s)
    {
    case 0:
        HideDownHint();
        break;
    case 1:
        // A fall from 2 to 1 relights segment 0 without the burst.
        if (before <= 0)
            burst(0);
        light(0);
        // Also reached when the stage falls; the flag in ShowDownHint keeps a hint already up from
        // being shown again.
        ShowDownHint();
        break;
    case 2:
        // Bursts segment 1, the one just completed. A jump from 0 to 2 bursts this one and not
        // segment 0 as well.
        if (s > before)
            burst(s - 1);
        light(0);
        light(1);
        ShowDownHint();
        break;
    // Lights alone: the bursts and sounds of a full meter come from the sweep that StartFull
    // begins.
    case 3:
        light(0);
        light(1);
        light(2);
        break;
    default:
        break;
    }
    stage = s;
}

void MeterSegmentsDisplay::StartFull()
{
    if (isFull)
        return;
    // Needed because ResetFull can stop a sweep midway. Stopped during its last wait, the sweep
    // leaves 4 behind, and the next one would ask for segment -1.
    fullCycle = 1;
    StartCoroutine(FullRoutine());
    // Set before the broadcast, so a listener that brings in another level of 1 cannot start a
    // second sweep.
    isFull = true;
    EventMessenger<>::Broadcast(EventNames::FullMeterEvent(), BroadcastMode::ListenerOptional);
}

System::Collections::IEnumerator* MeterSegmentsDisplay::FullRoutine()
{
    auto* routine = ScriptNew<MeterFullRoutine>();
    // Must be set before the routine is started, as its first step already reads the segments
    // through owner.
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

void MeterSegmentsDisplay::ResetFull()
{
    if (!isFull)
        return;
    // First, so that no later step of the sweep can recolour a segment after the loop below. It
    // stops all coroutines of this display, so a new one added for another purpose would end here
    // too.
    StopAllCoroutines();
    const Color select = SegmentsController()->selectColour;
    for (std::int32_t i = 0; i < 3; ++i)
    {
        MeterSegment* segment = SegmentAt(segments, i);
        ScriptNullCheck(segment->burst)->Stop(true);
        ScriptNullCheck(segment->sparkle)->Stop(true);
        SetStartColours(segment->burst, select);
        // The endless colour swing has to be killed before the colour is set, or it would write
        // over it.
        TweenKit::Tweens::KillTweensOf(ScriptNullCheck(segment->graphic));
        segment->graphic->set_color(select);
    }
    isFull = false;
    EventMessenger<>::Broadcast(EventNames::FullMeterEndedEvent(), BroadcastMode::ListenerOptional);
}

// Jolts segment i, which must be 0 to 2, around a fixed place: x is 90, 170 or 250 and y is -96.
// Each axis moves by a random amount of up to strength either way. Moving the segments in the
// scene has no lasting effect unless these numbers change too.
void MeterSegmentsDisplay::Shake(std::int32_t i, float strength)
{
    RectTransform* rect = ScriptNullCheck(SegmentAt(segments, i)->rect);
    const Vector2 base{80.0f * static_cast<float>(i) + 90.0f, -96.0f};
    const Vector2 offset{OrvixEngine::Random::Range(-1.0f, 1.0f) * strength,
                         OrvixEngine::Random::Range(-1.0f, 1.0f) * strength};
    const Vector2 jolted{base.x + offset.x, base.y + offset.y};
    // Starting from the fixed base and not from the current position keeps repeated jolts from
    // adding up to a drift.
    rect->set_anchoredPosition(base);
    // During a boost ShowLevel calls this at each level event, so the segment is simply put in the
    // jolted place and the next call moves it on; no tween is started.
    if (RaceContext::boostActive)
    {
        rect->set_anchoredPosition(jolted);
        return;
    }
    // An earlier punch still running would pull the same position in another direction.
    TweenKit::Tweens::KillTweensOf(rect);
    // The kit's elastic punch: from the jolted place back to the base.
    TweenKit::Tweens::Shake(rect, kJoltSeconds, ORVIX_STR("anchoredPosition"), jolted, 20.0f,
                            0.03f);
}

void MeterSegmentsDisplay::OnBoostStopped()
{
    ResetFull();
}

void MeterSegmentsDisplay::OnBeatMissed(BeatEvent* beat)
{
    const std::int32_t kind = ScriptNullCheck(beat)->kind;
    // The other kinds have no effect when missed; OnBeatTouched deals with 2 and 3.
    if (kind == 0 || kind == 1)
        ResetFull();
}

// ResetFull restores colours and particles but not the fills, so the sequence is moved to 0 to
// empty them. The stage stays as it was until the next level event.
void MeterSegmentsDisplay::OnBoostEnded()
{
    ResetFull();
    if (fillSequence != nullptr)
        fillSequence->GoTo(0.0f);
}

// Touches by another part are dropped before the beat is looked at. Kinds 2 and 3 end the full
// state; kinds 0 and 1 spark and shake the segment now filling.
void MeterSegmentsDisplay::OnBeatTouched(String* partName, BeatEvent* beat)
{
    if (!String::Equals(partName, RacerParts::RacerPartA()))
        return;
    const std::int32_t kind = ScriptNullCheck(beat)->kind;
    if (kind == 2 || kind == 3)
    {
        ResetFull();
        return;
    }
    // The stage doubles as the index of the segment being filled: at stage 1 segment 0 is complete
    // and segment 1 is next. At stage 3 no such segment is left.
    if ((kind == 0 || kind == 1) && stage < 3)
    {
        ScriptNullCheck(SegmentAt(segments, stage)->sparkle)->Emit(1);
        Shake(stage, kHitStrength);
    }
}

void MeterSegmentsDisplay::OnBeatEffect()
{
    if (stage >= 3 || stage < 0)
        return;
    ParticleSystem* sparkle = ScriptNullCheck(SegmentAt(segments, stage)->sparkle);
    sparkle->Emit(1);
    // The second particle system is optional: a missing child, or one without the component, is
    // skipped.
    OrvixEngine::Transform* child =
        sparkle->get_transform()->Find(ScriptStringNew(ScreenTexts::SegmentSparkleChildName));
    if (ParticleSystem* second = child == nullptr ? nullptr : child->GetComponent<ParticleSystem>())
        second->Play();
    Shake(stage, kHitStrength);
}

void MeterSegmentsDisplay::OnBoostAvailable()
{
    // The same lower limit as in RequestBoost, so the hint is not shown where a swipe would have
    // no effect.
    if (stage >= 1)
        ShowDownHint();
}

void MeterSegmentsDisplay::OnSongFinished(std::int32_t)
{
    HideDownHint();
}

void MeterSegmentsDisplay::OnDownSwipe(std::int32_t)
{
    RequestBoost();
}

// Refuses while a boost is active or before the first step is reached. With a full meter two
// events go out, the full request and then the ordinary one, unless the race is over; below the
// maximum just the ordinary one is sent. The preview is written before either, so listeners can
// read it.
void MeterSegmentsDisplay::RequestBoost()
{
    if (RaceContext::boostActive || stage < 1)
        return;
    HideDownHint();
    // The one computation of the meter one step lower: the main panel's.
    RaceContext::meterPreview = RaceContext::meterCheckpoint.Get();
    if (RaceContext::meter == RaceContext::meterMax)
    {
        if (RaceContext::raceOver)
            return;
        EventMessenger<>::Broadcast(EventNames::FullBoostRequestEvent(),
                                    BroadcastMode::ListenerOptional);
    }
    EventMessenger<>::Broadcast(EventNames::BoostRequestEvent(), BroadcastMode::ListenerOptional);
}

// Searches once and remembers a failure as well, so later calls return null without another search
// or log entry. The stored panel goes through Live each time, because it may be destroyed after it
// was found.
PanelBase* MeterSegmentsDisplay::FindTutorialPanel()
{
    if (tutorialLookedUp)
        return Live(tutorialPanel);
    // Set before the search, so the branch without a registry also counts as the one attempt.
    tutorialLookedUp = true;
    SceneObjectRegistry* registry = Live(SceneObjectRegistry::instance);
    if (registry == nullptr)
    {
        OrvixEngine::Debug::Log(ScriptStringNew(ScreenTexts::NoTutorialPanelHintLog));
        return nullptr;
    }
    // Find logs the missing panel itself, once here for the whole scene.
    tutorialPanel = registry->Find(ScriptTypeObjectOf<TutorialPanel>());
    return tutorialPanel;
}

// Shows the hint if it is not up, a boost has ended and at most two boosts have been taken.
void MeterSegmentsDisplay::ShowDownHint()
{
    if (downHintShown || !RaceContext::boostEnded || BoostsTaken() > 2)
        return;
    auto* panel = ScriptAs<TutorialPanel>(FindTutorialPanel());
    if (panel == nullptr)
        return;
    panel->ShowHint(ScriptStringNew(ScreenTexts::TutorialHintDownName));
    // Set after the panel has been found and told, so with no panel the flag stays false and
    // HideDownHint has nothing to do.
    downHintShown = true;
}

// Callers need not know whether the hint is up: without the flag this returns at once.
void MeterSegmentsDisplay::HideDownHint()
{
    if (!downHintShown || BoostsTaken() > 2)
        return;
    auto* panel = ScriptAs<TutorialPanel>(FindTutorialPanel());
    if (panel == nullptr)
        return;
    panel->HideHint(ScriptStringNew(ScreenTexts::TutorialHintDownName));
    downHintShown = false;
}

namespace
{
ORVIX_SCRIPT_CLASS(MeterSegment, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(rect, graphic, litObject, fill, sparkle, burst);
    ORVIX_CONSTRUCTOR();
}
// Registered under a name nested in the display's, while the C++ type stands on its own.
ORVIX_SCRIPT_CLASS_NAMED(MeterFullRoutine, kGameImage, kGameNamespace,
                         "MeterSegmentsDisplay/FullRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    builder.Override<&MeterFullRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(MeterSegmentsDisplay, kGameImage, kGameNamespace)
{
    builder.Parent<PanelBase>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(panelObject, segments);
    // From here on the fields are run-time state and marked as not serialized; the two for the
    // tutorial lookup are private as well.
    builder.Field("isFull", &MeterSegmentsDisplay::isFull,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    builder.Field("stage", &MeterSegmentsDisplay::stage,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    builder.Field("fillSequence", &MeterSegmentsDisplay::fillSequence,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    builder.Field("fullCycle", &MeterSegmentsDisplay::fullCycle,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    builder.Field("downHintShown", &MeterSegmentsDisplay::downHintShown,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    builder.Field("tutorialPanel", &MeterSegmentsDisplay::tutorialPanel,
                  kScriptFieldPrivate | kScriptFieldNotSerialized);
    builder.Field("tutorialLookedUp", &MeterSegmentsDisplay::tutorialLookedUp,
                  kScriptFieldPrivate | kScriptFieldNotSerialized);
    ORVIX_CONSTRUCTOR();
    // FindTutorialPanel is not in this list: it is called directly from C++ by the two hint
    // methods.
    ORVIX_METHODS(Awake, BuildSequence, OnMeterLevel, ShowLevel, StartFull, FullRoutine, ResetFull,
                  Shake, OnBoostStopped, OnBeatMissed, OnBoostEnded, OnBeatTouched, OnBeatEffect,
                  OnBoostAvailable, OnSongFinished, OnDownSwipe, RequestBoost, ShowDownHint,
                  HideDownHint, ShowPanel, HidePanel);
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, AddListeners, RemoveListeners, Open, Close);
}
} // namespace
} // namespace Kelvandor
