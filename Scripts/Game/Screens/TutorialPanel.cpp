/*
 * Plays the tutorial as a numbered script of text lines mixed with practice. A line routine fades
 * the old line out and the new one in, waits, then runs that line's action. The action either
 * starts the next line itself or sets up an exercise, and then beat object touches, a swipe or the
 * meter demonstration's end move the script on. The field step holds the current line and hitCount
 * the counted touches, and both are shared by the routines and the event handlers. Finishing or
 * skipping closes the panel, loads the next song and switches the game state.
 */
#include "Scripts/Game/Screens/TutorialPanel.h"

#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/BeatObjectSpawner.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/InputController.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Screens/MeterSegmentsDisplay.h"
#include "Scripts/Game/Screens/RaceMainPanel.h"
#include "Scripts/Game/Screens/SceneObjectRegistry.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
using OrvixEngine::CanvasGroup;
using OrvixEngine::GameObject;
using OrvixEngine::RectTransform;
using OrvixEngine::Transform;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;
using System::String;
using TweenKit::EaseType;
using TweenKit::TweenCallback;
using TweenKit::TweenParams;
using TweenKit::Tweens;

namespace
{
using TutorialLaneCallback = InputEvents::LaneCallback;

template <void (TutorialPanel::*Method)()> TweenCallback* TutorialCallback(TutorialPanel* panel)
{
    return ScriptDelegateNew<TweenCallback, Method>(panel);
}

template <void (TutorialPanel::*Method)(std::int32_t)>
TutorialLaneCallback* TutorialSwipe(TutorialPanel* panel)
{
    return ScriptDelegateNew<TutorialLaneCallback, Method>(panel);
}

EventCallback<String*, BeatEvent*>* TutorialTouchListener(TutorialPanel* panel)
{
    return ScriptDelegateNew<EventCallback<String*, BeatEvent*>,
                             &TutorialPanel::OnBeatObjectTouched>(panel);
}

void TutorialLog(const char* text)
{
    OrvixEngine::Debug::Log(ScriptStringNew(text));
}

// The result can be null, so callers test it and go on without spawning; the script itself does
// not stop for a missing spawner.
BeatObjectSpawner* TutorialSpawner()
{
    return Live(BeatObjectSpawner::instance);
}

InputController* TutorialInput()
{
    return Live(InputEvents::instance);
}

PanelBase* TutorialRegistryPanel(System::Type* type)
{
    SceneObjectRegistry* registry = Live(SceneObjectRegistry::instance);
    return registry != nullptr ? Live(registry->Find(type)) : nullptr;
}

// The scene's one meter segments display, as its wake published it.
PanelBase* TutorialMeterDisplay()
{
    return Live<PanelBase>(MeterSegmentsDisplay::instance);
}

// The demonstration's full meter, shown at once; and its end, through the
// display's own meter-level handler.
void TutorialMeterLevel(float level)
{
    MeterSegmentsDisplay* display = Live(MeterSegmentsDisplay::instance);
    if (display == nullptr)
        return;
    if (level > 0.0f)
        display->ShowLevel(level);
    else
        display->OnMeterLevel(level);
}

// Both the line texts and the hint root are faded through this, so each needs a CanvasGroup on its
// own object.
CanvasGroup* TutorialGroupOf(OrvixEngine::Component* component)
{
    return ScriptNullCheck(ScriptNullCheck(component)->GetComponent<CanvasGroup>());
}
} // namespace

// The line is stored in an object of its own because the panel's step has already moved on when
// the fade ends, and reading it then would hide the new line.
TweenCallback* TutorialLineHider::For(GameObject* line)
{
    auto* hider = ScriptNew<TutorialLineHider>();
    hider->line = line;
    return ScriptDelegateNew<TweenCallback, &TutorialLineHider::Hide>(hider);
}

void TutorialLineHider::Hide()
{
    // The fade can outlive the line's object, so it is checked before use.
    if (GameObject* object = Live(line))
        object->SetActive(false);
}

// One run advances the script by exactly one line. The pause comes after the new line is shown and
// before its action, so StartNextLine(4) changes the text at once and acts four seconds later.
bool TutorialLineRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    if (waitFirst)
        ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(TutorialPanel::kFirstWait));
    // Before the first line step is -1, which is no index into lineTexts, so there is nothing to
    // fade and a plain wait takes its place.
    if (panel->step == -1)
    {
        ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(TutorialPanel::kNoLineWait));
    }
    else
    {
        OrvixEngine::UI::Text* current = panel->lineTexts->At(panel->step);
        // The old line is switched off only when its fade completes; the routine does not wait for
        // that and goes straight on to the new line.
        Tweens::To(TutorialGroupOf(current), TutorialPanel::kLineFadeSeconds,
                   ScriptNew<TweenParams>()
                       ->Prop(ORVIX_STR("alpha"), 0.0f)
                       ->Ease(EaseType::EaseOutCubic)
                       ->OnComplete(TutorialLineHider::For(current->get_gameObject())));
    }
    panel->step = panel->step + 1;
    // After the last line there is no text to show and no action to run: the old line fades out
    // and the routine ends with step equal to the number of lines.
    if (panel->step == panel->lineTexts->Length())
        break;
    {
        OrvixEngine::UI::Text* next = panel->lineTexts->At(panel->step);
        CanvasGroup* group = TutorialGroupOf(next);
        // Made transparent before it is activated, so the text does not flash at full strength
        // before its fade.
        group->set_alpha(0.0f);
        next->set_text(GlyphOffsetEncoder::EncodeRange40000(panel->lines->At(panel->step)));
        next->get_gameObject()->SetActive(true);
        // The delay gives the old line time to fade before the new one appears.
        Tweens::To(group, TutorialPanel::kLineFadeSeconds,
                   ScriptNew<TweenParams>()
                       ->Prop(ORVIX_STR("alpha"), 1.0f)
                       ->Delay(TutorialPanel::kLineFadeDelay)
                       ->Ease(EaseType::EaseInCubic));
    }
    // Remembered in a field across the wait, during which a touch or swipe may have moved step on.
    shownStep = panel->step;
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(pause));
    // A newer line shown meanwhile runs its action from its own routine.
    if (panel->step == shownStep)
        panel->RunLineAction(shownStep);
    ORVIX_ITERATOR_END
}

bool TutorialMeterDemoRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(TutorialPanel::kMeterDemoSeconds));
    panel->EndMeterDemo();
    ORVIX_ITERATOR_END
}

// Waits for the song load to finish before the state changes, and then a little longer. Without a
// game flow only the wait takes place and the state stays as it is.
bool TutorialLeaveRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    flow = Live(GameFlow::instance);
    if (flow != nullptr)
        ORVIX_YIELD(flow->StartCoroutine(flow->LoadNextSongRoutine(RaceContext::songId)));
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(TutorialPanel::kLeaveWait));
    // Looked up again because the load and the wait lie in between, and the earlier object may be
    // gone by now.
    flow = Live(GameFlow::instance);
    if (flow != nullptr)
        flow->SwitchToState(TutorialPanel::kNextRaceState);
    ORVIX_ITERATOR_END
}

void TutorialPanel::Ctor()
{
    step = -1;
    lineDelay = 4.0f;
    hitCount = 0;
    lines = ScriptArrayNew<String*>(kLineCount);
    for (std::int32_t i = 0; i < kLineCount; ++i)
        lines->At(i) = ScriptStringNew(ScreenTexts::TutorialLines[i]);
}

void TutorialPanel::Awake()
{
    Init();
    // The panel stays in every race's scene: its skip button waits collapsed
    // until the tutorial opens it.
    if (Alive(skipButton))
    {
        if (auto* rect = skipButton->GetComponent<RectTransform>())
            rect->set_localScale(Vector3{0.0f, 0.0f, 0.0f});
    }
}

void TutorialPanel::AddListeners_Impl()
{
    // The skip button takes the same way out as Finish called from code, at whatever line the
    // script stands.
    ScriptNullCheck(skipButton)
        ->get_onClick()
        ->AddListener(
            ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<>, &TutorialPanel::Finish>(this));
    EventMessenger<String*, BeatEvent*>::AddListener(EventNames::BeatObjectTouched(),
                                                     TutorialTouchListener(this));
}

void TutorialPanel::RemoveListeners_Impl()
{
    // This clears the button of all its listeners, including any added elsewhere.
    ScriptNullCheck(skipButton)->get_onClick()->RemoveAllListeners();
    // TutorialTouchListener makes a new delegate here, so the removal depends on delegates
    // matching by panel and method, not by identity.
    EventMessenger<String*, BeatEvent*>::RemoveListener(EventNames::BeatObjectTouched(),
                                                        TutorialTouchListener(this));
}

void TutorialPanel::Open_Impl()
{
    PanelBase::Open_Impl();
    ShowSkipButton();
    // Only this first routine waits before it begins; later lines are started with waitFirst
    // false.
    StartCoroutine(NextLineRoutine(true, lineDelay));
}

void TutorialPanel::Close_Impl()
{
    PanelBase::Close_Impl();
    // The skip button shrinks by a tween, which goes on after the coroutines are stopped.
    HideSkipButton();
    StopAllCoroutines();
    // One call per hint name, because each call ends the trail tween of the hint it names.
    HideHint(HintUpName());
    HideHint(HintLeftName());
    HideHint(HintRightName());
}

// Fades the whole group out while the song loads, and switches the directions off so that a late
// swipe cannot start another line.
void TutorialPanel::Finish()
{
    Tweens::To(ScriptNullCheck(panelGroup), kFinishFadeSeconds,
               ScriptNew<TweenParams>()
                   ->Prop(ORVIX_STR("alpha"), 0.0f)
                   ->Ease(EaseType::EaseInCubic)
                   ->OnComplete(TutorialCallback<&TutorialPanel::HidePanelGroup>(this)));
    if (InputController* input = TutorialInput())
        input->DisableAllDirections();
    Close();
    auto* leave = ScriptNew<TutorialLeaveRoutine>();
    leave->panel = this;
    // Must follow Close, which stops the panel's coroutines and would end the leaving routine
    // before it could load the song.
    StartCoroutine(ScriptAs<System::Collections::IEnumerator>(leave));
}

System::Collections::IEnumerator* TutorialPanel::NextLineRoutine(bool waitFirst, float pause)
{
    auto* routine = ScriptNew<TutorialLineRoutine>();
    routine->panel = this;
    routine->waitFirst = waitFirst;
    routine->pause = pause;
    routine->shownStep = -1;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

// Shows the next line at once; the pause is the time that line stays before its own action runs.
void TutorialPanel::StartNextLine(float pause)
{
    StartCoroutine(NextLineRoutine(false, pause));
}

void TutorialPanel::RunLineAction(std::int32_t line)
{
    switch (line)
    {
    case 0:
        StartNextLine(lineDelay);
        break;
    case 1:
        StartNextLine(kShortPause);
        break;
    case 2:
        if (BeatObjectSpawner* spawner = TutorialSpawner())
            spawner->StartRepeatSpawn(1, 0, kUntilStopped, kPracticeInterval);
        ShowHint(HintLeftName());
        if (InputController* input = TutorialInput())
            input->SetDirectionHandler(kLeftDirection,
                                       TutorialSwipe<&TutorialPanel::OnSwipeLeft>(this));
        break;
    case 4:
        ShowHint(HintUpName());
        if (InputController* input = TutorialInput())
            input->SetDirectionHandler(kUpDirection,
                                       TutorialSwipe<&TutorialPanel::OnSwipeUp>(this));
        break;
    case 5:
        StartNextLine(1.0f);
        break;
    case 6:
        // The race's input and boost timer start here, before the swipe down is armed, and are
        // passed over when no controller is alive.
        if (RaceController* controller = Live<RaceController>(RaceContext::raceController))
        {
            controller->StartRaceInput();
            controller->StartBoostTimer(false);
        }
        if (InputController* input = TutorialInput())
            input->SetDirectionHandler(kDownDirection,
                                       TutorialSwipe<&TutorialPanel::OnSwipeDown>(this));
        break;
    case 7:
        StartMeterDemo();
        break;
    case 8:
        StartNextLine(lineDelay);
        Close();
        {
            // Started after Close for the same reason as in Finish. This way out does not fade the
            // group or switch the directions off.
            auto* leave = ScriptNew<TutorialLeaveRoutine>();
            leave->panel = this;
            StartCoroutine(ScriptAs<System::Collections::IEnumerator>(leave));
        }
        break;
    default:
        // Line 3 waits for the hit count.
        break;
    }
}

// Counts touches to pace the practice: the 1st stops the first spawning, the 5th brings the next
// line and the right swipe, the 6th stops that spawning, and the 10th brings the line after it
// with a new spawn pattern. The touches in between are only counted.
void TutorialPanel::OnBeatObjectTouched(String* partName, BeatEvent* beat)
{
    // Special collider touches and kinds 2 and 3 leave before the count, so they neither advance
    // the script nor stop a spawn.
    if (String::Equals(partName, RaceController::SpecialColliderName()))
        return;
    const std::int32_t kind = ScriptNullCheck(beat)->kind;
    if (kind == 2 || kind == 3)
        return;
    BeatObjectSpawner* spawner = TutorialSpawner();
    // Tested before the increment, so it holds for the first counted touch alone.
    if (hitCount == 0 && spawner != nullptr)
        spawner->StopRepeatSpawn();
    hitCount = hitCount + 1;
    switch (hitCount)
    {
    case 5:
        StartNextLine(kShortPause);
        if (spawner != nullptr)
            spawner->StartRepeatSpawn(2, 0, kUntilStopped, kPracticeInterval);
        ShowHint(HintRightName());
        if (InputController* input = TutorialInput())
            input->SetDirectionHandler(kRightDirection,
                                       TutorialSwipe<&TutorialPanel::OnSwipeRight>(this));
        break;
    case 6:
        if (spawner != nullptr)
            spawner->StopRepeatSpawn();
        break;
    case 10:
        // The race is reset before the new pattern starts, so the resetting does not fall into the
        // next exercise.
        if (RaceController* controller = Live<RaceController>(RaceContext::raceController))
            controller->ResetRace();
        StartNextLine(kShortPause);
        // This spawning has no touch count to end it; it runs until OnSwipeUp stops it.
        if (spawner != nullptr)
            spawner->StartRepeatSpawn(2, 3, kUntilStopped, kObstacleInterval);
        break;
    default:
        break;
    }
}

// Turns its own direction off, so the exercise takes one swipe. It does not start a line, since
// the touch count does that here.
void TutorialPanel::OnSwipeLeft(std::int32_t)
{
    if (InputController* input = TutorialInput())
        input->DisableDirection(kLeftDirection);
    TutorialLog(ScreenTexts::TutorialLeftSwipeLog);
    HideHint(HintLeftName());
}

void TutorialPanel::OnSwipeRight(std::int32_t)
{
    if (InputController* input = TutorialInput())
        input->DisableDirection(kRightDirection);
    TutorialLog(ScreenTexts::TutorialRightSwipeLog);
    HideHint(HintRightName());
}

// Ends the spawning from the tenth touch and prepares the meter exercise: just enough notes to
// reach the first meter level, the display opened, and the main panel listening. The next line
// stays two seconds longer than usual, six with the default delay, to leave time for the notes.
void TutorialPanel::OnSwipeUp(std::int32_t)
{
    BeatObjectSpawner* spawner = TutorialSpawner();
    // Stopping comes first, as a stop after the start below would end the new notes as well.
    if (spawner != nullptr)
        spawner->StopRepeatSpawn();
    if (InputController* input = TutorialInput())
        input->DisableDirection(kUpDirection);
    HideHint(HintUpName());
    StartNextLine(lineDelay + 2.0f);
    const std::int32_t n = FirstStepNotes();
    OrvixEngine::Debug::Log(
        String::Concat(ScriptStringNew(ScreenTexts::TutorialMeterNotesLog), ScriptToString(n)));
    // A count of 0 means the level could not be worked out or needs less than one full hit, and
    // then no notes are spawned while the script still goes on.
    if (spawner != nullptr && n > 0)
        spawner->StartRepeatSpawn(2, 0, n, kMeterNoteInterval);
    if (PanelBase* display = TutorialMeterDisplay())
        display->Open();
    // The main panel turns the meter into levels from now on; it stays closed.
    if (PanelBase* main = TutorialRegistryPanel(ScriptTypeObjectOf<RaceMainPanel>()))
        main->AddListeners();
}

void TutorialPanel::OnSwipeDown(std::int32_t)
{
    if (InputController* input = TutorialInput())
        input->DisableDirection(kDownDirection);
    TutorialLog(ScreenTexts::TutorialDownSwipeLog);
    StartNextLine(lineDelay);
}

// Divides the first meter level by the gain per hit in whole numbers: a level of 30 at 10 per hit
// gives 3 notes, and 25 at 10 gives 2, as the rest is dropped. Missing levels, or a first level or
// gain of zero or less, give 0.
std::int32_t TutorialPanel::FirstStepNotes()
{
    System::Collections::Generic::List<std::int32_t>* steps = RaceContext::meterLevels;
    const std::int32_t perHit = RaceContext::meterPerHit;
    // Tested first because it is the divisor; this case also gets its own log line.
    if (perHit <= 0)
    {
        TutorialLog(ScreenTexts::TutorialNoMeterPerHitLog);
        return 0;
    }
    if (steps == nullptr || steps->get_Count() < 1 || steps->get_Item(0) <= 0)
        return 0;
    return steps->get_Item(0) / perHit;
}

void TutorialPanel::StartMeterDemo()
{
    if (TutorialMeterDisplay() != nullptr)
        TutorialMeterLevel(1.0f);
    auto* demo = ScriptNew<TutorialMeterDemoRoutine>();
    demo->panel = this;
    StartCoroutine(ScriptAs<System::Collections::IEnumerator>(demo));
}

void TutorialPanel::EndMeterDemo()
{
    if (PanelBase* display = TutorialMeterDisplay())
    {
        // The meter goes back to zero before the display closes.
        TutorialMeterLevel(0.0f);
        display->Close();
    }
    StartNextLine(lineDelay);
}

// Shows one hint at a time: it switches the other children off, fades the root in, and moves the
// root along a path in the named direction over and over. The named child serves as the trail,
// stretched by the loop callbacks. A name without a child still moves the root but has no trail.
void TutorialPanel::ShowHint(String* name)
{
    Transform* root = ScriptNullCheck(hintRoot)->get_transform();
    const std::int32_t count = root->get_childCount();
    for (std::int32_t i = 0; i < count; ++i)
    {
        Transform* child = root->GetChild(i);
        if (!String::Equals(child->get_name(), HintKeepName()))
            child->get_gameObject()->SetActive(false);
    }
    Transform* found = root->Find(name);
    if (found != nullptr)
        found->get_gameObject()->SetActive(true);
    GameObject* hint = hintRoot->get_gameObject();
    hint->SetActive(true);
    CanvasGroup* group = TutorialGroupOf(hintRoot);
    group->set_alpha(0.0f);
    Tweens::To(
        group, kHintFadeSeconds,
        ScriptNew<TweenParams>()->Prop(ORVIX_STR("alpha"), 1.0f)->Ease(EaseType::EaseInCubic));

    auto* rect = ScriptNullCheck(hint->GetComponent<RectTransform>());
    // Hint paths loop without end, so an earlier one has to be killed before the new start
    // position is set, or both would move the root.
    Tweens::KillTweensOf(rect);
    Vector2 end{0.0f, 0.0f};
    hintVertical = false;
    // Horizontal hints stretch along x. The two vertical ones below swap the pair so that the
    // trail stretches along y.
    hintTrailSize = Vector2{kTrailLength, kTrailWidth};
    if (String::Equals(name, HintRightName()))
    {
        // The right hint travels from x -132 to 137, and the left hint takes the same path the
        // other way round.
        rect->set_anchoredPosition(Vector2{-132.0f, -195.0f});
        end = Vector2{137.0f, -195.0f};
    }
    else if (String::Equals(name, HintLeftName()))
    {
        rect->set_anchoredPosition(Vector2{137.0f, -195.0f});
        end = Vector2{-132.0f, -195.0f};
    }
    else if (String::Equals(name, HintUpName()))
    {
        rect->set_anchoredPosition(Vector2{198.0f, -200.0f});
        end = Vector2{198.0f, 91.0f};
        hintVertical = true;
        hintTrailSize = Vector2{kTrailWidth, kTrailLength};
    }
    else if (String::Equals(name, HintDownName()))
    {
        rect->set_anchoredPosition(Vector2{198.0f, 91.0f});
        end = Vector2{198.0f, -200.0f};
        hintVertical = true;
        hintTrailSize = Vector2{kTrailWidth, kTrailLength};
    }
    hintTrail = found != nullptr ? found->GetComponent<RectTransform>() : nullptr;
    // OnStart covers the first pass and OnStepComplete the passes after it, so the trail grows
    // again with each repeat.
    Tweens::To(rect, kHintPathSeconds,
               ScriptNew<TweenParams>()
                   ->Prop(ORVIX_STR("anchoredPosition"), end)
                   ->Loops(-1, TweenKit::LoopType::Restart)
                   ->Ease(EaseType::EaseOutCubic)
                   ->OnStart(TutorialCallback<&TutorialPanel::OnHintPathStart>(this))
                   ->OnStepComplete(TutorialCallback<&TutorialPanel::OnHintLoopEnd>(this)));
}

void TutorialPanel::OnHintPathStart()
{
    RectTransform* trail = Live(hintTrail);
    if (trail == nullptr)
        return;
    trail->set_sizeDelta(Vector2{0.0f, kTrailWidth});
    Tweens::To(trail, kTrailSeconds,
               ScriptNew<TweenParams>()
                   ->Prop(ORVIX_STR("sizeDelta"), hintTrailSize)
                   ->Ease(EaseType::EaseOutCubic));
}

void TutorialPanel::OnHintLoopEnd()
{
    RectTransform* trail = Live(hintTrail);
    if (trail == nullptr)
        return;
    // The trail is collapsed along its direction of travel and keeps its thickness: a vertical one
    // starts at height 0, a horizontal one at width 0.
    trail->set_sizeDelta(hintVertical ? Vector2{kTrailWidth, 0.0f} : Vector2{0.0f, kTrailWidth});
    Tweens::To(trail, kTrailSeconds,
               ScriptNew<TweenParams>()
                   ->Prop(ORVIX_STR("sizeDelta"), hintTrailSize)
                   ->Ease(EaseType::EaseOutCubic));
}

// Ends both endless movement and trail growth before hiding, then switches off the children as
// well, so the next ShowHint starts from a clean root.
void TutorialPanel::HideHint(String* name)
{
    Transform* root = ScriptNullCheck(hintRoot)->get_transform();
    GameObject* hint = hintRoot->get_gameObject();
    Tweens::KillTweensOf(hint->GetComponent<RectTransform>());
    if (Transform* found = root->Find(name))
        Tweens::KillTweensOf(found->GetComponent<RectTransform>());
    hint->SetActive(false);
    const std::int32_t count = root->get_childCount();
    for (std::int32_t i = 0; i < count; ++i)
    {
        Transform* child = root->GetChild(i);
        // The child with the keep name stays active under the root and is hidden only through the
        // root itself.
        if (!String::Equals(child->get_name(), HintKeepName()))
            child->get_gameObject()->SetActive(false);
    }
}

void TutorialPanel::ShowSkipButton()
{
    auto* rect = ScriptNullCheck(ScriptNullCheck(skipButton)->GetComponent<RectTransform>());
    rect->set_localScale(Vector3{0.0f, 0.0f, 0.0f});
    // Killing comes before the new tween is made, since it would otherwise end that one too; it
    // also stops a shrink still under way.
    Tweens::KillTweensOf(rect);
    Tweens::To(rect, kSkipSeconds,
               ScriptNew<TweenParams>()
                   ->Prop(ORVIX_STR("localScale"), Vector3{kSkipScale, kSkipScale, kSkipScale})
                   ->Ease(EaseType::EaseOutCubic));
}

// Shrinks the button and switches its object off at the end. It also stops all the panel's
// coroutines, so a routine that has to survive must be started after this call.
void TutorialPanel::HideSkipButton()
{
    auto* rect = ScriptNullCheck(ScriptNullCheck(skipButton)->GetComponent<RectTransform>());
    Tweens::KillTweensOf(rect);
    Tweens::To(rect, kSkipSeconds,
               ScriptNew<TweenParams>()
                   ->Prop(ORVIX_STR("localScale"), Vector3{0.0f, 0.0f, 0.0f})
                   ->Ease(EaseType::EaseInCubic)
                   ->OnComplete(TutorialCallback<&TutorialPanel::HideSkipObject>(this)));
    StopAllCoroutines();
}

void TutorialPanel::HidePanelGroup()
{
    // Runs when Finish's fade ends, by which time the group's object may already be gone.
    if (CanvasGroup* group = Live(panelGroup))
        group->get_gameObject()->SetActive(false);
}

void TutorialPanel::HideSkipObject()
{
    if (Alive(skipButton))
        skipButton->get_gameObject()->SetActive(false);
}

// The five names below must match the names of the children under hintRoot. Each call makes a new
// string, so they are compared by content with String::Equals.
String* TutorialPanel::HintLeftName()
{
    return ScriptStringNew(ScreenTexts::TutorialHintLeftName);
}
String* TutorialPanel::HintRightName()
{
    return ScriptStringNew(ScreenTexts::TutorialHintRightName);
}
String* TutorialPanel::HintUpName()
{
    return ScriptStringNew(ScreenTexts::TutorialHintUpName);
}
String* TutorialPanel::HintDownName()
{
    return ScriptStringNew(ScreenTexts::TutorialHintDownName);
}
String* TutorialPanel::HintKeepName()
{
    return ScriptStringNew(ScreenTexts::TutorialHintKeepName);
}

namespace
{
// The three routines are registered under names nested in the panel's, which differ from their C++
// type names.
ORVIX_SCRIPT_CLASS_NAMED(TutorialLineRoutine, kGameImage, kGameNamespace,
                         "TutorialPanel/NextLineRoutine")
{
    builder.Parent<ScriptIterator>();
    // Whatever has to last across a yield is a field here, shownStep included.
    ORVIX_FIELDS(panel, waitFirst, pause, shownStep);
    builder.Override<&TutorialLineRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS_NAMED(TutorialMeterDemoRoutine, kGameImage, kGameNamespace,
                         "TutorialPanel/MeterDemoRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(panel);
    builder.Override<&TutorialMeterDemoRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS_NAMED(TutorialLeaveRoutine, kGameImage, kGameNamespace,
                         "TutorialPanel/LeaveRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(panel, flow);
    builder.Override<&TutorialLeaveRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(TutorialLineHider, kGameImage, kGameNamespace)
{
    // The field keeps the line referenced by the hider until the fade's callback has run.
    ORVIX_FIELDS(line);
    ORVIX_METHODS(Hide);
}
ORVIX_SCRIPT_CLASS(TutorialPanel, kGameImage, kGameNamespace)
{
    builder.Parent<PanelBase>();
    ORVIX_FIELDS(panelGroup, skipButton, lineTexts, hintRoot, lines, step, lineDelay, hitCount,
                 hintTrail, hintVertical, hintTrailSize);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, Finish, NextLineRoutine, RunLineAction, StartNextLine, OnBeatObjectTouched,
                  OnSwipeLeft, OnSwipeRight, OnSwipeUp, OnSwipeDown, StartMeterDemo, EndMeterDemo,
                  ShowHint, HideHint, ShowSkipButton, HideSkipButton, OnHintPathStart,
                  OnHintLoopEnd, HidePanelGroup, HideSkipObject);
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, AddListeners, RemoveListeners, Open, Close);
}
} // namespace
} // namespace Kelvandor
