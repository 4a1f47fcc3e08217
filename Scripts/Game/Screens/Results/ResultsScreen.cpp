/*
 * Presents the result of a race and leads on to its rewards. Opening fills the texts and starts
 * StartResults at once or after a delay; that shows the screen and plays a sequence counting the
 * score up. When the sequence completes, the earned currency is offered in a popup, and progress
 * is announced once that popup hides, or directly if nothing was earned. A rewarded video pauses
 * the sequence in between, with pausedForVideo marking that state. Closing cancels the delayed
 * start, stops the coroutines and plays the sequences backwards, and the rewind empties the score
 * sequence so that the next opening builds a new one.
 */
#include "Scripts/Game/Screens/Results/ResultsScreen.h"

#include "Platform/TweenKit/Tween.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Boot/RewardedAdController.h"
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/RacerLevelStore.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/ItemCarousel.h"
#include "Scripts/Game/Race/RaceCameraRig.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerController.h"
#include "Scripts/Game/Race/RewardGranter.h"
#include "Scripts/Game/Race/TrackStreamer.h"
#include "Scripts/Game/Screens/Common/VideoButtonPulse.h"
#include "Scripts/Game/Screens/ItemProgressPanel.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/SceneObjectRegistry.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/Game/Screens/Social/SocialServices.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Events/ListenerCalls.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
using OrvixEngine::Object;
using OrvixEngine::Events::ScriptCallback;
using System::String;
using TweenKit::TweenCallback;

namespace
{
// Created on first use and kept: the two fixed button actions and the
// count's start callback.
struct ResultsCallbacks : System::Object
{
    // These delegates are created with a null target, so they hold no screen and the same objects
    // can serve any later one. The methods behind them must not use instance state.
    static inline ScriptStatic<ScriptCallback<>*, ResultsCallbacks> leaderboard;
    static inline ScriptStatic<ScriptCallback<>*, ResultsCallbacks> webLink;
    static inline ScriptStatic<TweenCallback*, ResultsCallbacks> countSting;
};

// The method is a template argument, so one helper binds any parameterless ResultsScreen method to
// the given screen as a tween callback.
template <void (ResultsScreen::*Method)()> TweenCallback* ResultsCallback(ResultsScreen* screen)
{
    return ScriptDelegateNew<TweenCallback, Method>(screen);
}

// Called for adding and again for removing. The two delegates are separate objects, so removal
// depends on them comparing equal by target and method.
EventCallback<std::int32_t>* ResultsVideoClosedListener(ResultsScreen* screen)
{
    return ScriptDelegateNew<EventCallback<std::int32_t>, &ResultsScreen::OnVideoClosed>(screen);
}

// Once the progress animation finishes, the video button is set from the ad's readiness again.
// This can bring back a button that OnCountDone switched off.
EventCallback<>* ResultsProgressListener(ResultsScreen* screen)
{
    return ScriptDelegateNew<EventCallback<>, &ResultsScreen::RefreshVideoButton>(screen);
}

System::String* ResultsValueText(std::int32_t value)
{
    return GlyphOffsetEncoder::EncodeRange10000(ScriptToString(value));
}

void SetResultsObjectActive(OrvixEngine::Component* component, bool active)
{
    ScriptNullCheck(component)->get_gameObject()->SetActive(active);
}

// A scene without a carousel counts as not busy, so the buttons still work there.
bool ResultsCarouselBusy()
{
    ItemCarousel* carousel = Live(ItemCarousel::instance);
    return carousel != nullptr && carousel->IsBusy();
}

// Null when either the registry or the panel is gone; callers test for it and skip the panel step.
ItemProgressPanel* ResultsItemPanel()
{
    SceneObjectRegistry* registry = Live(SceneObjectRegistry::instance);
    if (registry == nullptr)
        return nullptr;
    return Live(
        ScriptCast<ItemProgressPanel>(registry->Find(ScriptTypeObjectOf<ItemProgressPanel>())));
}

// The stored bests a race is compared with, by mode.
struct ResultsBests
{
    // Stays false until a stored record has been found. The zeros below are then not taken for
    // real bests, and no value gets a marker.
    bool compare = false;
    float score = 0.0f;
    float distance = 0.0f;
    std::int32_t hitsA = 0;
    std::int32_t hitsB = 0;
    std::int32_t countB = 0;
    // Mode 0 keeps the combo as a float, the song's record as an integer.
    bool comboAsFloat = false;
    float comboFloat = 0.0f;
    std::int32_t comboInt = 0;
};

// A scene without the stores (the race test scene) compares with nothing.
ResultsBests ResultsBestsForMode(std::int32_t mode)
{
    ResultsBests bests;
    if (mode == 0)
    {
        PlayerStore* store = Live(PlayerStore::Instance);
        PlayerRecord* player = store != nullptr ? store->data : nullptr;
        if (player == nullptr)
            return bests;
        bests.compare = true;
        bests.score = player->bestScore;
        bests.distance = player->bestDistance;
        bests.hitsA = player->bestHitsA;
        bests.hitsB = player->bestHitsB;
        bests.comboAsFloat = true;
        bests.comboFloat = player->bestCombo;
        bests.countB = player->bestCountB;
    }
    else if (mode == 1)
    {
        SaveStore* store = Live(SaveStore::Instance);
        // The entry is looked up before the record for the current mode is asked for, so a song
        // without an entry leaves here with nothing to compare.
        if (store == nullptr || store->data == nullptr ||
            store->FindEntry(RaceContext::songId) == nullptr)
            return bests;
        TrackResult* record = store->GetRecordForCurrentMode(RaceContext::songId);
        if (record == nullptr)
            return bests;
        bests.compare = true;
        bests.distance = record->bestDistance;
        bests.hitsA = record->bestHitsA;
        bests.hitsB = record->bestHitsB;
        bests.comboInt = record->bestEndCombo;
        bests.countB = record->bestCountB;
        bests.score = record->bestScore;
    }
    return bests;
}
} // namespace

// Gives the marker a valid empty string before FillResults has run, since OnCountComplete joins it
// to the score.
void ResultsScreen::Ctor()
{
    scoreMarker = String::get_Empty();
}

void ResultsScreen::Awake()
{
    ScreenBase::Awake();
}

void ResultsScreen::AddListeners_Impl()
{
    ScreenBase::AddListeners_Impl();
    // Created on the first call and reused afterwards, unlike the action button lambdas below,
    // which are new each time.
    if (ResultsCallbacks::leaderboard.Get() == nullptr)
        ResultsCallbacks::leaderboard =
            ScriptDelegateNew<ScriptCallback<>, &ResultsScreen::ShowLeaderboards>(nullptr);
    if (ResultsCallbacks::webLink.Get() == nullptr)
        ResultsCallbacks::webLink =
            ScriptDelegateNew<ScriptCallback<>, &ResultsScreen::OpenWebAddress>(nullptr);
    ScriptNullCheck(leaderboardButton)->get_onClick()->AddListener(ResultsCallbacks::leaderboard);
    ScriptNullCheck(linkButton)->get_onClick()->AddListener(ResultsCallbacks::webLink);
    ScriptArray<OrvixEngine::UI::Button*>* buttons = ScriptNullCheck(actionButtons);
    for (std::int32_t i = 0; i < buttons->Length(); ++i)
    {
        OrvixEngine::UI::Button* button = ScriptNullCheck(buttons->At(i));
        // Index 0 is the video button, so its state is set from the ad's readiness before its
        // listener goes on.
        if (i == 0)
            RefreshVideoButton();
        ResultsScreen* screen = this;
        // The index and the button are captured by value, so each listener keeps its own pair
        // after the loop has moved on.
        button->get_onClick()->AddListener(ScriptLambda<ScriptCallback<>>(
            [i, button, screen]() { screen->OnActionButton(i, button); }));
    }
    EventMessenger<std::int32_t>::AddListener(EventNames::RewardedVideoClosed(),
                                              ResultsVideoClosedListener(this));
    EventMessenger<>::AddListener(EventNames::ProgressAnimationFinished(),
                                  ResultsProgressListener(this));
}

void ResultsScreen::RemoveListeners_Impl()
{
    ScreenBase::RemoveListeners_Impl();
    ScriptNullCheck(leaderboardButton)->get_onClick()->RemoveAllListeners();
    ScriptNullCheck(linkButton)->get_onClick()->RemoveAllListeners();
    ScriptArray<OrvixEngine::UI::Button*>* buttons = ScriptNullCheck(actionButtons);
    // The click lambdas were not stored anywhere, so they cannot be removed one by one; the whole
    // list is cleared instead.
    for (std::int32_t i = 0; i < buttons->Length(); ++i)
        ScriptNullCheck(buttons->At(i))->get_onClick()->RemoveAllListeners();
    if (buttons->Length() > 0)
    {
        // Returns the video button to its normal look. Otherwise the dimmed, disabled state of a
        // waiting or unavailable video would outlast the listeners.
        OrvixEngine::UI::Button* video = ScriptNullCheck(buttons->At(0));
        video->set_interactable(true);
        ScriptNullCheck(VideoButtonPulse::GroupOf(video))->set_alpha(1.0f);
    }
    EventMessenger<std::int32_t>::RemoveListener(EventNames::RewardedVideoClosed(),
                                                 ResultsVideoClosedListener(this));
    EventMessenger<>::RemoveListener(EventNames::ProgressAnimationFinished(),
                                     ResultsProgressListener(this));
}

// Modes other than 0 and 1 fill the texts but do not start the presentation.
void ResultsScreen::Open_Impl()
{
    isOpen = true;
    AddListeners();
    FillResults();
    const std::int32_t mode = RaceContext::mode;
    if (mode == 0)
    {
        // Invoke finds the method by this string, so it must match the name registered at the end
        // and the one CancelInvoke uses in Close_Impl.
        Invoke(ORVIX_STR("StartResults"),
               RaceContext::songCompleted ? kLongStartDelay : kShortStartDelay);
    }
    else if (mode == 1)
    {
        RaceController* controller = Live(RaceContext::raceController.Get());
        // A missing controller counts as not flawless. With secondStartFlag unset the results
        // start at once; with it set they start at once only after a flawless run, and otherwise
        // after the long delay.
        const bool flawless = controller != nullptr && controller->IsFlawlessRun();
        if (!RaceContext::secondStartFlag || flawless)
            StartResults();
        else
            Invoke(ORVIX_STR("StartResults"), kLongStartDelay);
    }
}

// Has to work at any stage of the presentation: before the delayed start, during the count, or
// while a coroutine is still waiting.
void ResultsScreen::Close_Impl()
{
    if (!isOpen)
        return;
    PanelBase::Close_Impl();
    // A state left before the delayed start never shows the screen or
    // reports a score afterwards.
    CancelInvoke(ORVIX_STR("StartResults"));
    Hide(false, kHideSpeed);
    SetResultsObjectActive(closeObjectA, false);
    SetResultsObjectActive(closeObjectB, false);
    StopAll();
    if (ItemProgressPanel* panel = ResultsItemPanel())
        panel->HideFast(kItemPanelHideSpeed);
}

// Gives the prefix joined in front of a value: a glyph and a separator for a new best, otherwise
// an empty string, so callers can join it without a test.
System::String* ResultsScreen::MarkerFor(bool beatsBest)
{
    if (!beatsBest)
        return String::get_Empty();
    return String::Concat(GlyphOffsetEncoder::GlyphText50008(),
                          ScriptStringNew(ScreenTexts::NewBestSeparator));
}

void ResultsScreen::FillResults()
{
    // The order must follow ScreenTexts::ResultsCaptions, which is read with the same index.
    OrvixEngine::UI::Text* captions[] = {caption1, caption2, caption3,
                                         caption4, caption5, caption6};
    for (std::int32_t i = 0; i < 6; ++i)
        ScriptNullCheck(captions[i])
            ->set_text(GlyphOffsetEncoder::EncodeRange40000(
                ScriptStringNew(ScreenTexts::ResultsCaptions[i])));

    scoreMarker = String::get_Empty();
    const ResultsBests bests = ResultsBestsForMode(RaceContext::mode);
    const float distance = RaceContext::distance;
    const std::int32_t hitsA = RaceContext::hitsKind0;
    const std::int32_t hitsB = RaceContext::hitsKind1;
    const std::int32_t combo = RaceContext::bestCombo;
    const std::int32_t countB = RaceContext::refillCount;
    const float score = static_cast<float>(RaceContext::score.Get());
    // The record's own number type decides the comparison. With a stored best of 40, a combo of 40
    // is no new best and 41 is; the comparisons for the other values are just as strict.
    const bool comboBeaten =
        bests.comboAsFloat ? bests.comboFloat < static_cast<float>(combo) : bests.comboInt < combo;
    // Kept in a field instead of being shown now, because the score text is rewritten throughout
    // the count. OnCountComplete puts the marker in front of the final number.
    scoreMarker = MarkerFor(bests.compare && bests.score < score);

    ScriptNullCheck(distanceText)
        ->set_text(String::Concat(MarkerFor(bests.compare && bests.distance < distance),
                                  GlyphOffsetEncoder::EncodeRange10000(
                                      ScriptToString(distance, ScreenTexts::ResultsNumberFormat))));
    ScriptNullCheck(firstHitsText)
        ->set_text(String::Concat(MarkerFor(bests.compare && bests.hitsA < hitsA),
                                  ResultsValueText(hitsA)));
    ScriptNullCheck(secondHitsText)
        ->set_text(String::Concat(MarkerFor(bests.compare && bests.hitsB < hitsB),
                                  ResultsValueText(hitsB)));
    ScriptNullCheck(bonusCountText)
        ->set_text(String::Concat(MarkerFor(bests.compare && bests.countB < countB),
                                  ResultsValueText(countB)));
    ScriptNullCheck(bestComboText)
        ->set_text(
            String::Concat(MarkerFor(bests.compare && comboBeaten), ResultsValueText(combo)));
    ScriptNullCheck(scoreText)->set_text(
        GlyphOffsetEncoder::EncodeRange10000(ScriptStringNew(ScreenTexts::ResultsNumberFormat)));
    // The count tween animates this field from its current value, so it has to be back at zero
    // before the sequence is built.
    shownScore = 0.0f;

    // Without the granter's video offer (a scene without the granter) the
    // line stays empty rather than naming an amount no video pays.
    RewardGranter* granter = Live(RewardGranter::instance);
    // The same entry is handed to the ad controller in OnActionButton, so the amount named here is
    // the amount that the video is asked to pay.
    RewardEntry* offer = granter != nullptr ? granter->rewardEntry2 : nullptr;
    ScriptNullCheck(videoRewardText)
        ->set_text(offer == nullptr
                       ? String::get_Empty()
                       : String::Concat(GlyphOffsetEncoder::GlyphText50012(),
                                        ScriptStringNew(ScreenTexts::VideoRewardSeparator),
                                        ResultsValueText(offer->amount)));
}

// Reached directly from Open_Impl or through the delayed Invoke. The score is reported here and
// not on opening, so a start that was cancelled reports nothing.
void ResultsScreen::StartResults()
{
    Show(kShowSpeed);
    // The sequence is missing on the first opening and empty after a completed rewind; both cases
    // need a new one.
    if (scoreSequence == nullptr || scoreSequence->IsEmpty())
        BuildScoreSequence(0.0f);
    StartCoroutine(PresentRoutine());
    if (SocialServices* social = Live(SocialServices::instance))
        social->ReportScore(RaceContext::score);
}

// Lays out the timeline: the score count begins kCountStart after startTime, and a callback at
// kResultsRoutineAt starts the race controller's results routine.
void ResultsScreen::BuildScoreSequence(float startTime)
{
    auto* parameters =
        ScriptNew<TweenKit::SequenceParams>()
            ->AutoKill(false)
            ->OnStart(ResultsCallback<&ResultsScreen::OnScoreSequenceStart>(this))
            ->OnComplete(ResultsCallback<&ResultsScreen::OnCountDone>(this))
            ->OnRewind(ResultsCallback<&ResultsScreen::OnScoreSequenceRewound>(this));
    scoreSequence = ScriptNew<TweenKit::Sequence>(parameters);
    if (ResultsCallbacks::countSting.Get() == nullptr)
        ResultsCallbacks::countSting =
            ScriptDelegateNew<TweenCallback, &ResultsScreen::PlayCountSting>(nullptr);
    TweenKit::Tween* count = TweenKit::Tweens::To(
        this, kCountSeconds,
        ScriptNew<TweenKit::TweenParams>()
            ->Prop(ORVIX_STR("shownScore"), static_cast<float>(RaceContext::score.Get()))
            ->Ease(static_cast<TweenKit::EaseType>(0))
            ->OnStart(ResultsCallbacks::countSting)
            ->OnUpdate(ResultsCallback<&ResultsScreen::OnCountUpdate>(this))
            ->OnComplete(ResultsCallback<&ResultsScreen::OnCountComplete>(this)));
    scoreSequence->Insert(startTime + kCountStart, count);
    scoreSequence->InsertCallback(kResultsRoutineAt,
                                  ResultsCallback<&ResultsScreen::StartResultsRoutine>(this));
    scoreSequence->set_timeScale(kSequenceTimeScale);
    scoreSequence->Play();
}

void ResultsScreen::OnScoreSequenceStart()
{
    SetResultsObjectActive(countingObjectA, true);
    SetResultsObjectActive(countingObjectB, true);
}

// Runs when the backwards play started by StopAll reaches the beginning. Clearing makes IsEmpty
// true, which tells StartResults to build a new sequence, and the kill ends the old one.
void ResultsScreen::OnScoreSequenceRewound()
{
    TweenKit::Sequence* sequence = ScriptNullCheck(scoreSequence);
    sequence->Clear();
    sequence->Kill();
}

// While the sequence runs backwards the text is left alone, so a closing screen does not show its
// score counting down.
void ResultsScreen::OnCountUpdate()
{
    if (ScriptNullCheck(scoreSequence)->IsReversed())
        return;
    ScriptNullCheck(scoreText)->set_text(GlyphOffsetEncoder::EncodeRange10000(
        ScriptToString(shownScore, ScreenTexts::ResultsCountFormat)));
}

// Replaces the last text of the count with the same number plus the marker. With a best of 900 and
// a score of 1500, the count runs without a marker and the final 1500 gets it.
void ResultsScreen::OnCountComplete()
{
    if (ScriptNullCheck(scoreSequence)->IsReversed())
        return;
    ScriptNullCheck(scoreText)->set_text(
        String::Concat(scoreMarker, GlyphOffsetEncoder::EncodeRange10000(ScriptToString(
                                        shownScore, ScreenTexts::ResultsCountFormat))));
}

// The controller supplies the routine, but it runs on this screen, so StopAllCoroutines in StopAll
// ends it too. A rewind passing this point must not start it again.
void ResultsScreen::StartResultsRoutine()
{
    if (ScriptNullCheck(scoreSequence)->IsReversed())
        return;
    if (RaceController* controller = Live(RaceContext::raceController.Get()))
        StartCoroutine(controller->CreateResultsRoutine(this));
}

System::Collections::IEnumerator* ResultsScreen::PresentRoutine()
{
    auto* routine = ScriptNew<PresentResultsRoutine>();
    routine->screen = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

// Brings in the scene objects in steps. Each one is looked up after the wait before it, because it
// may have gone in the meantime, and a missing one is skipped without holding up the rest.
bool PresentResultsRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(0.5f));
    if (ItemCarousel* carousel = Live(ItemCarousel::instance))
        carousel->ShowOnItemLayer(3, false);
    // The reset comes first so that the slide starts from a fresh racer and not from the state in
    // which the race ended.
    if (RacerController* racer = Live(RacerController::instance))
    {
        racer->ResetComponent();
        racer->IntroSlide();
    }
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(0.2f));
    if (ItemProgressPanel* panel = ResultsItemPanel())
    {
        panel->Open();
        // The panel's disable hook puts it back at its anchored place.
        panel->OnDisable();
    }
    ORVIX_ITERATOR_END
}

// Ends the counting phase and moves on to the rewards. A multi level up switches the video button
// off until a later refresh, such as the one after the progress animation.
void ResultsScreen::OnCountDone()
{
    SetResultsObjectActive(countingObjectA, false);
    SetResultsObjectActive(countingObjectB, false);
    if (RacerLevelStore* levels = Live(RacerLevelStore::Instance);
        levels != nullptr && levels->IsMultiLevelUp())
        SetVideoButton(false);
    OfferRewards();
}

// Shows what the race paid, then lets progress be announced. With nothing earned there is no popup
// to wait for, so the announcement starts straight away.
void ResultsScreen::OfferRewards()
{
    const std::int32_t first = RaceContext::primaryReward;
    const std::int32_t second = RaceContext::secondaryReward;
    if (first <= 0 && second <= 0)
    {
        StartCoroutine(AnnounceProgress());
        return;
    }
    // The key selects the popup's line: rewards of 5 and 3 give the key for both, 5 and 0 the
    // first currency's, 0 and 3 the second's.
    String* key = first > 0 && second > 0 ? ScriptStringNew(RewardBothText)
                  : first > 0             ? EconomyConstants::CurrencyAId()
                                          : EconomyConstants::CurrencyBId();
    ScreenBase* popup =
        PopupDispatcher::ShowResultPopup(PopupType::BonusReward, key, first, second);
    if (popup == nullptr)
        return;
    ResultsScreen* screen = this;
    ScriptEventAdd(popup->hiddenCallback,
                   ScriptLambda<ScreenHiddenCallback>(
                       [screen, popup](bool)
                       {
                           // The popup outlives this showing. Without clearing the callback, its
                           // next hide would announce progress a second time. The assignment drops
                           // all subscribers, not just this lambda.
                           popup->hiddenCallback = nullptr;
                           screen->StartCoroutine(screen->AnnounceProgress());
                       }));
}

System::Collections::IEnumerator* ResultsScreen::AnnounceProgress()
{
    return ScriptAs<System::Collections::IEnumerator>(ScriptNew<AnnounceProgressRoutine>());
}

// The wait lies between the end of the reward step and the broadcast. It runs as a coroutine of
// the screen, so closing the screen within the delay cancels the announcement.
bool AnnounceProgressRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(ResultsScreen::kAnnounceDelay));
    EventMessenger<>::Broadcast(EventNames::ProgressUpdated(), BroadcastMode::ListenerOptional);
    ORVIX_ITERATOR_END
}

// The index is the button's place in actionButtons, so reordering that array changes what the
// buttons do. Indices without a case are ignored.
void ResultsScreen::OnActionButton(std::int32_t index, OrvixEngine::UI::Button* button)
{
    switch (index)
    {
    case 0:
    {
        if (ResultsCarouselBusy())
            return;
        // The count stands still while the video plays; it continues through ResumeAfterVideo or
        // OnVideoClosed.
        PauseSequences();
        pausedForVideo = true;
        auto* rewards = ScriptNew<RewardList>();
        rewards->Add(ScriptNullCheck(RewardGranter::instance)->rewardEntry2);
        // The flag is set first: a show that fails at once answers inside.
        ScriptNullCheck(RewardedAdController::instance)->Show(rewards, false, ResumeAfterVideo());
        ScriptNullCheck(button)->set_interactable(false);
        ScriptNullCheck(VideoButtonPulse::GroupOf(button))->set_alpha(kVideoButtonWaitingAlpha);
        return;
    }
    case 1:
        SocialServices::Share();
        return;
    case 2:
    {
        if (ResultsCarouselBusy())
            return;
        GameFlow* flow = ScriptNullCheck(GameFlow::instance);
        // The stage is refreshed and the track rebuilt before the state switch, so the menu state
        // is entered with the new segments in place. A scene without a track streamer skips the
        // rebuild.
        flow->RefreshStage();
        if (TrackStreamer* track = Live(TrackStreamer::instance))
        {
            track->BuildSongSegments();
            track->SpawnNextSegment();
        }
        // The menu state depends on the mode of the race just finished; any other mode stays in
        // the current state.
        const std::int32_t mode = RaceContext::mode;
        if (mode == 0)
            flow->SwitchToState(kModeZeroMenuState);
        else if (mode == 1)
            flow->SwitchToState(kModeOneMenuState);
        return;
    }
    case 3:
        if (ResultsCarouselBusy())
            return;
        // Resetting the camera is optional and is skipped without a rig, while the state switch
        // needs a GameFlow instance.
        if (RaceCameraRig* rig = Live(RaceCameraRig::instance))
            rig->ResetView();
        ScriptNullCheck(GameFlow::instance)->SwitchToState(kOtherPageState);
        return;
    default:
        return;
    }
}

namespace
{
// Supplies wording for the pause log and has no effect on the sequence.
const char* ResultsSequenceState(TweenKit::Sequence* sequence)
{
    if (sequence == nullptr)
        return ScreenTexts::ResultsNoSequenceText;
    return sequence->m_IsPaused ? ScreenTexts::ResultsPausedText : ScreenTexts::ResultsPlayingText;
}

// Accepts null and leaves a sequence that is already paused alone, so PauseSequences can pass both
// without testing them.
void PauseResultsSequence(TweenKit::Sequence* sequence)
{
    if (sequence != nullptr && !sequence->m_IsPaused)
        sequence->Pause();
}
} // namespace

void ResultsScreen::PauseSequences()
{
    OrvixEngine::Debug::Log(ScriptStringNew(ScreenTexts::ResultsPauseLog));
    // Logged before the pausing below, so the entry shows which sequences were still running.
    OrvixEngine::Debug::Log(
        String::Concat(ScreenTexts::ResultsSequencesLogA, ResultsSequenceState(showSequence),
                       ScreenTexts::ResultsSequencesLogB, ResultsSequenceState(scoreSequence)));
    PauseResultsSequence(showSequence);
    PauseResultsSequence(scoreSequence);
}

// Creates the routine without starting it; OnActionButton hands it to the ad controller together
// with the reward.
System::Collections::IEnumerator* ResultsScreen::ResumeAfterVideo()
{
    auto* routine = ScriptNew<ResumeAfterVideoRoutine>();
    routine->screen = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

// Yields once before it resumes the count. Clearing the flag keeps a later OnVideoClosed from
// acting again, and the paused test makes the order of the two harmless.
bool ResumeAfterVideoRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(nullptr);
    {
        ResultsScreen* owner = ScriptNullCheck(screen);
        owner->pausedForVideo = false;
        if (owner->scoreSequence != nullptr && owner->scoreSequence->m_IsPaused)
            owner->scoreSequence->Play();
    }
    ORVIX_ITERATOR_END
}

void ResultsScreen::ResumeSequences()
{
    OrvixEngine::Debug::Log(ScriptStringNew(ScreenTexts::ResultsResumeLog));
    if (scoreSequence != nullptr && scoreSequence->m_IsPaused)
        scoreSequence->Play();
}

// The event is shared with other users of rewarded videos, so the flag limits the resume to a
// pause made by this screen. With a result other than 0 or 1 the resume is left to
// ResumeAfterVideo, but the button is refreshed in every case.
void ResultsScreen::OnVideoClosed(std::int32_t result)
{
    // Without this a failed or skipped video left the count paused for good:
    // no reward popup, no progress, a dead screen until it closed.
    if ((result == 0 || result == 1) && pausedForVideo)
    {
        pausedForVideo = false;
        if (scoreSequence != nullptr && scoreSequence->m_IsPaused)
            scoreSequence->Play();
    }
    RefreshVideoButton();
}

// Ends everything the presentation started. Coroutines stop before the rewind begins, so none of
// them goes on to open panels or announce progress while the screen is leaving.
void ResultsScreen::StopAll()
{
    SetResultsObjectActive(closeObjectA, false);
    SetResultsObjectActive(closeObjectB, false);
    StopAllCoroutines();
    // A video still pending must not set the sequence playing again through OnVideoClosed.
    pausedForVideo = false;
    for (TweenKit::Sequence* sequence : {showSequence, scoreSequence})
    {
        // A sequence that was not built, or that an earlier rewind has emptied, has nothing to
        // play back.
        if (sequence != nullptr && !sequence->IsEmpty())
        {
            // Replaces the speed used for the count, so that the way back runs at its own rate.
            sequence->set_timeScale(kRewindSpeed);
            sequence->PlayBackwards();
        }
    }
    // Cuts off the sound begun by PlayCountSting if the screen closes before its time has run out.
    if (GameAudio* audio = Live(GameAudio::instance))
        audio->StopTimedLoop();
}

void ResultsScreen::RefreshVideoButton()
{
    SetVideoButton(RewardedAdController::IsReady());
}

// Works on the button at index 0, the one OnActionButton treats as the video button. The array
// must therefore hold at least one button, and that button needs a canvas group.
void ResultsScreen::SetVideoButton(bool available)
{
    OrvixEngine::UI::Button* button = ScriptNullCheck(ScriptNullCheck(actionButtons)->At(0));
    button->set_interactable(available);
    ScriptNullCheck(VideoButtonPulse::GroupOf(button))
        ->set_alpha(available ? 1.0f : kVideoButtonUnavailableAlpha);
}

void ResultsScreen::ShowLeaderboards()
{
    SocialServices::ShowLeaderboards();
}

void ResultsScreen::OpenWebAddress()
{
    OrvixEngine::Application::OpenURL(ScriptStringNew(ScreenTexts::GameWebAddress));
}

// Runs when the count tween starts, not when the sequence does. It uses no screen state, which
// allows the shared delegate with a null target; without a live audio object the count is silent.
void ResultsScreen::PlayCountSting()
{
    if (GameAudio* audio = Live(GameAudio::instance))
        audio->PlayTimedLoop(kCountStingSeconds);
}

namespace
{
ORVIX_SCRIPT_CLASS(ResultsCallbacks, kGameImage, kGameNamespace)
{
    ORVIX_STATIC_FIELDS(leaderboard, webLink, countSting);
}

ORVIX_SCRIPT_CLASS_NAMED(ResumeAfterVideoRoutine, kGameImage, kGameNamespace,
                         "ResultsScreen/ResumeAfterVideoRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(screen);
    builder.Override<&ResumeAfterVideoRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS_NAMED(AnnounceProgressRoutine, kGameImage, kGameNamespace,
                         "ResultsScreen/AnnounceProgressRoutine")
{
    builder.Parent<ScriptIterator>();
    builder.Override<&AnnounceProgressRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS_NAMED(PresentResultsRoutine, kGameImage, kGameNamespace,
                         "ResultsScreen/PresentRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(screen);
    builder.Override<&PresentResultsRoutine::MoveNext_Impl>("MoveNext");
}

// Makes fields and methods known to the script runtime by name. StartResults and shownScore are
// also looked up by string in the code above, so those entries must stay in step with the strings.
ORVIX_SCRIPT_CLASS(ResultsScreen, kGameImage, kGameNamespace)
{
    builder.Parent<ScreenBase>();
    ORVIX_FIELDS(leaderboardButton, linkButton, distanceText, firstHitsText, secondHitsText,
                 bonusCountText, bestComboText, scoreText, videoRewardText, caption1, caption2,
                 caption3, caption4, caption5, caption6, actionButtons, shownScore, closeObjectA,
                 closeObjectB, countingObjectA, countingObjectB);
    // This field and the next two hold state of a running presentation, so they are registered as
    // not serialized and are not saved with the scene.
    builder.Field("scoreSequence", &ResultsScreen::scoreSequence,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    builder.Field("scoreMarker", &ResultsScreen::scoreMarker,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    builder.Field("pausedForVideo", &ResultsScreen::pausedForVideo,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, AddListeners, RemoveListeners, Open, Close);
    ORVIX_METHODS(Awake, FillResults, StartResults, BuildScoreSequence, PresentRoutine, OnCountDone,
                  OfferRewards, AnnounceProgress, PauseSequences, ResumeAfterVideo, ResumeSequences,
                  StopAll, RefreshVideoButton, SetVideoButton, OnVideoClosed, OnScoreSequenceStart,
                  OnScoreSequenceRewound, OnCountUpdate, OnCountComplete, StartResultsRoutine,
                  ShowLeaderboards, OpenWebAddress, PlayCountSting);
}
} // namespace
} // namespace Kelvandor
