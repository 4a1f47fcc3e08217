/*
 * Displays the running race's distance and hits and converts its meter into a level that other
 * displays receive as an event. Open_Impl subscribes to the race events, fills the labels once and
 * starts the distance routine; from then on events drive the hits and the meter, and the routine
 * drives the distance. UpdateMeterLevel computes the level from RaceContext and either broadcasts
 * it directly or tweens levelHolder, whose value BroadcastLevel sends at each tween update.
 * Close_Impl ends the routine and the level tween while the panel slides out.
 */
#include "Scripts/Game/Screens/RaceMainPanel.h"

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/Game/Screens/UiUtil.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Vector2.h"

namespace Kelvandor
{
using OrvixEngine::RectTransform;
using OrvixEngine::Vector2;
using System::String;
using TweenKit::TweenCallback;

namespace
{
// Makes a new delegate at each call. Removal can still find the one that was added, because
// delegates with the same target and method compare equal.
template <void (RaceMainPanel::*Method)()> EventCallback<>* MainPanelListener(RaceMainPanel* panel)
{
    return ScriptDelegateNew<EventCallback<>, Method>(panel);
}

void SetLabel(LabelRef* ref, String* text)
{
    ScriptNullCheck(ScriptNullCheck(ref)->label)->set_text(text);
}
} // namespace

bool MainPanelDistanceRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    for (;;)
    {
        panel->ShowDistance();
        ORVIX_YIELD(nullptr);
    }
    ORVIX_ITERATOR_END
}

void RaceMainPanel::Ctor()
{
    levelHolder = ScriptNew<MeterLevelHolder>();
}

void RaceMainPanel::Awake()
{
    Init();
}

void RaceMainPanel::AddListeners_Impl()
{
    EventMessenger<>::AddListener(EventNames::NoteHitKind0(),
                                  MainPanelListener<&RaceMainPanel::ShowFirstHits>(this));
    EventMessenger<>::AddListener(EventNames::NoteHitKind1(),
                                  MainPanelListener<&RaceMainPanel::ShowSecondHits>(this));
    EventMessenger<>::AddListener(EventNames::MeterChanged(),
                                  MainPanelListener<&RaceMainPanel::UpdateMeterLevel>(this));
    EventMessenger<>::AddListener(EventNames::BoostOver(),
                                  MainPanelListener<&RaceMainPanel::ClearLevel>(this));
    EventMessenger<>::AddListener(EventNames::BoostReset(),
                                  MainPanelListener<&RaceMainPanel::ClearLevel>(this));
}

// Must mirror AddListeners_Impl pair by pair: a listener left behind would go on calling this
// panel after it closed.
void RaceMainPanel::RemoveListeners_Impl()
{
    EventMessenger<>::RemoveListener(EventNames::NoteHitKind0(),
                                     MainPanelListener<&RaceMainPanel::ShowFirstHits>(this));
    EventMessenger<>::RemoveListener(EventNames::NoteHitKind1(),
                                     MainPanelListener<&RaceMainPanel::ShowSecondHits>(this));
    EventMessenger<>::RemoveListener(EventNames::MeterChanged(),
                                     MainPanelListener<&RaceMainPanel::UpdateMeterLevel>(this));
    EventMessenger<>::RemoveListener(EventNames::BoostOver(),
                                     MainPanelListener<&RaceMainPanel::ClearLevel>(this));
    EventMessenger<>::RemoveListener(EventNames::BoostReset(),
                                     MainPanelListener<&RaceMainPanel::ClearLevel>(this));
}

void RaceMainPanel::Open_Impl()
{
    isOpen = true;
    AddListeners();
    ScriptNullCheck(panelObject)->SetActive(true);
    // The events report only later changes, so the current hits and meter are shown here. The
    // distance needs no such call, as the routine's first step shows it.
    ShowFirstHits();
    ShowSecondHits();
    UpdateMeterLevel();
    UiUtil::SlideTo(panelObject->GetComponent<RectTransform>(), Vector2{0.0f, 0.0f}, kSlideSeconds,
                    TweenKit::EaseType::EaseOutCubic);
    StartCoroutine(ScriptAs<System::Collections::IEnumerator>(Refresh()));
}

void RaceMainPanel::Close_Impl()
{
    PanelBase::Close_Impl();
    // This slide acts on the RectTransform, so killing the tweens of levelHolder below does not
    // touch it, and HidePanel still runs at its end.
    UiUtil::SlideTo(ScriptNullCheck(panelObject)->GetComponent<RectTransform>(),
                    Vector2{kClosedX, 0.0f}, kSlideSeconds, TweenKit::EaseType::EaseInCubic, 0.0f,
                    ScriptDelegateNew<TweenCallback, &RaceMainPanel::HidePanel>(this));
    StopAllCoroutines();
    // Ends the level tween, whose updates would otherwise go on broadcasting for a closed panel.
    TweenKit::Tweens::KillTweensOf(levelHolder);
}

void RaceMainPanel::HidePanel()
{
    // The panel may be gone with its scene before the slide ends.
    if (OrvixEngine::Object::op_Implicit(panelObject))
        panelObject->SetActive(false);
}

System::Object* RaceMainPanel::Refresh_Impl()
{
    auto* routine = ScriptNew<MainPanelDistanceRoutine>();
    routine->panel = this;
    return routine;
}

void RaceMainPanel::ShowDistance()
{
    String* distance = ScriptToString(RaceContext::distance.Get(), ScreenTexts::NumberFormat);
    SetLabel(distanceLabel, GlyphOffsetEncoder::EncodeRange40000(
                                String::Concat(distance, ScreenTexts::DistanceUnit)));
}

void RaceMainPanel::ShowFirstHits()
{
    SetLabel(firstHitsLabel, GlyphOffsetEncoder::EncodeRange40000(ScriptToString(
                                 RaceContext::hitsKind0.Get(), ScreenTexts::NumberFormat)));
}

void RaceMainPanel::ShowSecondHits()
{
    SetLabel(secondHitsLabel,
             GlyphOffsetEncoder::EncodeRange40000(ScriptToString(RaceContext::hitsKind1.Get())));
}

void RaceMainPanel::UpdateMeterLevel()
{
    const std::int32_t meter = RaceContext::meter;
    const std::int32_t meterMax = RaceContext::meterMax;
    // The meter's maximum is the divisor of every share below; with a maximum of 0 the last level
    // stays.
    if (meterMax == 0)
        return;
    // A short table would raise here and cut short the race controller's
    // broadcast, and with it the hit that changed the meter: say so instead.
    System::Collections::Generic::List<std::int32_t>* steps = RaceContext::meterLevels;
    if (steps == nullptr || steps->get_Count() < 3)
    {
        OrvixEngine::Debug::LogError(ORVIX_STR(
            "RaceContext.meterLevels holds fewer than three bar steps; the meter level stays"));
        return;
    }
    // The steps are lengths laid end to end, not thresholds. With steps of 20, 30 and 50 the bar's
    // sections end at 20, 50 and 100. Each section fills one third of the level, however long it
    // is.
    const std::int32_t s0 = steps->get_Item(0);
    const std::int32_t s1 = steps->get_Item(1);
    const std::int32_t s2 = steps->get_Item(2);
    const float f = static_cast<float>(meter) / static_cast<float>(meterMax);
    const float a = static_cast<float>(s0) / static_cast<float>(meterMax);
    const float b = static_cast<float>(s1) / static_cast<float>(meterMax);
    const float c = static_cast<float>(s2) / static_cast<float>(meterMax);
    // With a maximum of 100 and a first step of 20, a meter of 10 gives 0.1 * 0.333333 / 0.2,
    // about 0.167. The checkpoint is left alone in this section.
    if (meter >= 0 && meter <= s0)
    {
        // An empty first step (a = 0) holds only a meter of 0: its start.
        meterLevel = a != 0.0f ? f * kStepShare / a : 0.0f;
    }
    else if (meter > s0 && meter <= s0 + s1)
    {
        // The filled part of the second section. b cannot be 0 here, since a meter above s0 and up
        // to s0 + s1 needs a positive s1. With steps of 20, 30 and 50 and a maximum of 100, a
        // meter of 35 gives e = 0.15 / 0.3 = 0.5 and a level of about 0.5.
        const float e = (f - a) / b;
        meterLevel = e * kStepShare + kStepShare;
        // The checkpoint trails the meter by one section, at the same filled part: e = 0.5 in the
        // second section gives the middle of the first, 10 of 20.
        RaceContext::meterCheckpoint = OrvixEngine::Mathf::RoundToInt(static_cast<float>(s0) * e);
    }
    else if (meter > s0 + s1)
    {
        // The same for the third section: a meter of 75 gives e = 0.25 / 0.5 = 0.5, a level of
        // about 0.833 and a checkpoint of 20 + 15 = 35.
        const float e = (f - a - b) / c;
        meterLevel = e * kStepShare + kTwoStepShares;
        RaceContext::meterCheckpoint =
            s0 + OrvixEngine::Mathf::RoundToInt(static_cast<float>(s1) * e);
        // The shares add up to 0.999999, so a full meter is set to exactly 1.
        if (meter == meterMax)
            meterLevel = 1.0f;
    }
    if (RaceContext::boostActive)
    {
        // A tween started before the boost would follow with an older level.
        TweenKit::Tweens::KillTweensOf(levelHolder);
        // Sends meterLevel itself and leaves levelHolder as it was, so the holder does not follow
        // the meter during a boost.
        EventMessenger<float>::Broadcast(EventNames::MeterLevelEvent(), meterLevel,
                                         BroadcastMode::ListenerOptional);
        return;
    }
    // Only one tween may write the holder. The new one starts from the value the old one had
    // reached, so the level moves on without a jump.
    TweenKit::Tweens::KillTweensOf(levelHolder);
    TweenKit::Tweens::To(
        levelHolder, kLevelSeconds,
        ScriptNew<TweenKit::TweenParams>()
            ->Prop(ORVIX_STR("value"), meterLevel)
            ->Ease(TweenKit::EaseType::Linear)
            ->OnUpdate(ScriptDelegateNew<TweenCallback, &RaceMainPanel::BroadcastLevel>(this)));
}

void RaceMainPanel::ClearLevel()
{
    // Makes the next tween start from 0 instead of the level held from before the boost. Nothing
    // is broadcast here, and meterLevel keeps its value.
    ScriptNullCheck(levelHolder)->value = 0.0f;
}

void RaceMainPanel::BroadcastLevel()
{
    EventMessenger<float>::Broadcast(EventNames::MeterLevelEvent(),
                                     ScriptNullCheck(levelHolder)->value,
                                     BroadcastMode::ListenerOptional);
}

namespace
{
ORVIX_SCRIPT_CLASS(LabelRef, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(label);
}
ORVIX_SCRIPT_CLASS(MeterLevelHolder, kGameImage, kGameNamespace)
{
    ORVIX_FIELDS(value);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS_NAMED(MainPanelDistanceRoutine, kGameImage, kGameNamespace,
                         "RaceMainPanel/DistanceRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(panel);
    builder.Override<&MainPanelDistanceRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(RaceMainPanel, kGameImage, kGameNamespace)
{
    builder.Parent<PanelBase>();
    ORVIX_FIELDS(panelObject, distanceLabel, firstHitsLabel, secondHitsLabel, meterLevel,
                 levelHolder);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, ShowDistance, ShowFirstHits, ShowSecondHits, UpdateMeterLevel, ClearLevel,
                  BroadcastLevel, HidePanel);
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, AddListeners, RemoveListeners, Open, Close, Refresh);
}
} // namespace
} // namespace Kelvandor
