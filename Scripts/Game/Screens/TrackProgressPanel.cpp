/*
 * Lays out a row of numbered steps, grows them in and runs their fills up to a progress value.
 * Opening sizes the steps first, then builds a bar sequence whose time stands for progress and a
 * reveal sequence that tweens barValue, and a waiting coroutine plays the reveal. During the
 * reveal, each change of barValue moves the bar sequence to that time. Closing runs both sequences
 * back, and their rewind callbacks clear and kill them so that the next opening builds fresh ones.
 * The build order matters, because each builder reads sizes that the step before it left on the
 * bars.
 */
#include "Scripts/Game/Screens/TrackProgressPanel.h"

#include "Platform/TweenKit/Tween.h"
#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/Game/Screens/UiUtil.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

#include <algorithm>

namespace Kelvandor
{
using OrvixEngine::Color;
using OrvixEngine::Object;
using OrvixEngine::RectTransform;
using OrvixEngine::Vector2;
using TweenKit::EaseType;
using TweenKit::TweenCallback;

namespace
{
constexpr float kMenuWaitSeconds = 0.15f;
constexpr float kRaceWaitSeconds = 0.7f;
constexpr float kLateRaceWaitSeconds = 2.0f;
// Times inside the reveal are divided by this when it plays: a bar's 0.25 seconds of growth takes
// about 0.08 on screen.
constexpr float kRevealTimeScale = 3.0f;
constexpr float kCloseRevealTimeScale = 40.0f;
constexpr float kCloseBarTimeScale = 8.0f;
constexpr float kStepStagger = 0.1f;
constexpr float kBarGrowSeconds = 0.25f;
constexpr float kLabelFadeSeconds = 0.4f;
// One second per step makes the bar sequence's time equal to progress counted in steps, which
// MoveBarsToValue relies on. Another duration here would need the value passed to GoTo scaled to
// match.
constexpr float kFillSecondsPerStep = 1.0f;
// Start times of the value tween within the reveal, before the time scale: 1.0 in a race is about
// a third of a second after the reveal begins.
constexpr float kMenuValueStart = 0.2f;
constexpr float kRaceValueStart = 1.0f;
constexpr float kMenuPanelTop = -234.0f;
// Mode 1's progress runs to eight (progress x 8); its minimum fill reads an
// eighth of it.
constexpr float kModeOneValueScale = 0.125f;

template <void (TrackProgressPanel::*Method)()>
TweenCallback* TrackCallback(TrackProgressPanel* panel)
{
    return ScriptDelegateNew<TweenCallback, Method>(panel);
}

RectTransform* StepRect(OrvixEngine::UI::Graphic* graphic)
{
    return ScriptNullCheck(graphic)->get_rectTransform();
}

Color TrackColourAlpha(Color colour, float alpha)
{
    return Color{colour.r, colour.g, colour.b, alpha};
}

bool TrackInMenuLook()
{
    return RaceContext::inMenu.Get();
}

// A sequence still at its start does not run back (nothing to rewind), so
// it is dropped as its rewind would drop it.
void RunTrackSequenceBack(TweenKit::Sequence* sequence, float timeScale)
{
    // A killed sequence counts as absent, so closing twice does no further work on it.
    if (sequence == nullptr || sequence->m_IsKilled)
        return;
    if (sequence->Elapsed() <= 0.0f && !sequence->IsComplete())
    {
        // Clearing and killing makes TrackSequenceMissing true, so the next opening builds the
        // sequence anew.
        sequence->Clear();
        sequence->Kill();
        return;
    }
    sequence->set_timeScale(timeScale);
    sequence->PlayBackwards();
}

// The pointers are not reset after a kill, so a sequence that was killed or emptied has to count
// as missing along with null.
bool TrackSequenceMissing(TweenKit::Sequence* sequence)
{
    return sequence == nullptr || sequence->m_IsKilled || sequence->IsEmpty();
}
} // namespace

// The reveal is read from the owner after the wait, not kept from before it, and is started only
// if one exists.
bool TrackRevealRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(seconds));
    {
        TweenKit::Sequence* reveal = ScriptNullCheck(owner)->revealSequence;
        if (reveal != nullptr)
        {
            // The scale is set before every play because Close_Impl leaves 40 on a sequence it
            // turned back.
            reveal->set_timeScale(kRevealTimeScale);
            reveal->PlayForward();
        }
    }
    ORVIX_ITERATOR_END
}

void TrackProgressPanel::Ctor()
{
    // The holder lasts as long as the panel; each reveal build resets its value and tweens this
    // same object.
    barValue = ScriptNew<ProgressValueHolder>();
}

void TrackProgressPanel::Awake()
{
    Init();
}

void TrackProgressPanel::Start()
{
    ShowTrackName();
}

void TrackProgressPanel::Open_Impl()
{
    PanelBase::Open_Impl();
    ScriptNullCheck(panelObject)->SetActive(true);
    // Layout must come first: it gives the bars their full width, which BuildBarSequence takes as
    // the fills' goal. BuildRevealSequence must come last, as it sets those widths to zero. With
    // the two builders swapped, the fills would grow to a width of zero.
    Layout();
    if (TrackSequenceMissing(barSequence))
        BuildBarSequence();
    if (TrackSequenceMissing(revealSequence))
        BuildRevealSequence();
    StartCoroutine(ScriptAs<System::Collections::IEnumerator>(RevealRoutine()));
}

void TrackProgressPanel::Close_Impl()
{
    PanelBase::Close_Impl();
    // Stopped before the sequences turn back, otherwise a reveal still waiting would later play
    // forward again.
    StopAllCoroutines();
    RunTrackSequenceBack(revealSequence, kCloseRevealTimeScale);
    // The bars get their own slower rewind, and MoveBarsToValue stays out while the reveal is
    // reversed, so the two do not pull at the fills together.
    RunTrackSequenceBack(barSequence, kCloseBarTimeScale);
    ScriptNullCheck(panelObject)->SetActive(false);
}

void TrackProgressPanel::ShowTrackName()
{
    System::String* title = ORVIX_STR("");
    BootLoader* boot = BootLoader::instance;
    ShopCatalogue* catalogue = Object::op_Implicit(boot) ? boot->dataTable3 : nullptr;
    RecordList<TrackItem*>* tracks = catalogue != nullptr ? catalogue->tracks : nullptr;
    // A catalogue shorter than the track id shows its last title.
    if (tracks != nullptr && tracks->get_Count() > 0)
    {
        // Track ids count from 1, so id 1 reads entry 0, and an id of 0 or less also falls back to
        // entry 0.
        const std::int32_t index =
            std::clamp(RaceContext::songId.Get() - 1, 0, tracks->get_Count() - 1);
        TrackItem* track = tracks->get_Item(index);
        if (track != nullptr && track->title != nullptr)
            title = track->title;
    }
    // With no boot loader, catalogue, entry or title the label is set to the empty text, so an old
    // title does not stay on it.
    ScriptNullCheck(titleLabel)->set_text(GlyphOffsetEncoder::EncodeRange40000(title));
}

// Works from the reference width on each opening. For a width of 1080 and eight steps, (1080 -
// 190) / 8 / 0.3545 gives bars about 313.8 wide, placed 313.8 x 0.345 = 108.3 apart: step 0 at
// 100, step 1 at about 208.3.
void TrackProgressPanel::Layout()
{
    const std::int32_t n = ScriptNullCheck(steps)->Length();
    float referenceWidth = 0.0f;
    // Leaves before the division by n below.
    if (n == 0)
        return;
    if (!UiUtil::ReferenceWidth(this, referenceWidth))
    {
        OrvixEngine::Debug::LogError(
            ORVIX_STR("The track progress panel is on no canvas; its steps keep their places"));
        return;
    }
    // A reference narrower than the margins leaves no room: the steps are
    // empty rather than turned inside out.
    const float w =
        std::max((referenceWidth - kSideMargin) / static_cast<float>(n) / kWidthDivisor, 0.0f);
    const bool menu = TrackInMenuLook();
    const std::int32_t mode = RaceContext::mode.Get();
    if (menu)
    {
        auto* panel = ScriptCast<RectTransform>(panelObject->get_transform());
        ScriptNullCheck(panel)->set_offsetMin(Vector2{0.0f, 0.0f});
        panel->set_offsetMax(Vector2{0.0f, kMenuPanelTop});
    }
    else
    {
        auto* panel = ScriptCast<RectTransform>(panelObject->get_transform());
        ScriptNullCheck(panel)->set_anchoredPosition(Vector2{0.0f, 0.0f});
    }
    const Color black{0.0f, 0.0f, 0.0f, 1.0f};
    const Color white{1.0f, 1.0f, 1.0f, 1.0f};
    const Color menuBar = OrvixEngine::Color32::ToColor(OrvixEngine::Color32{195, 195, 195, 255});
    for (std::int32_t i = 0; i < n; ++i)
    {
        TrackStepView* step = ScriptNullCheck(steps->At(i));
        RectTransform* bar = StepRect(step->bar);
        bar->set_sizeDelta(Vector2{w, kBarHeight});
        bar->set_anchoredPosition(
            Vector2{w * static_cast<float>(i) * kStepFactor + kLeftOffset, 0.0f});
        // Steps after the first show their place in the row. The first shows 1, except in mode 1,
        // where it shows the song's id.
        const std::int32_t number = i > 0 ? i + 1 : (mode == 1 ? RaceContext::songId.Get() : 1);
        OrvixEngine::UI::Text* label = ScriptNullCheck(step->label);
        label->set_text(GlyphOffsetEncoder::EncodeRange10000(
            ScriptToString(number, ScreenTexts::StepNumberFormat)));
        if (menu)
        {
            step->bar->set_color(menuBar);
            ScriptNullCheck(step->fill)->set_color(black);
            label->set_color(black);
            label->get_gameObject()->SetActive(true);
        }
        else
        {
            // The frame is left faint so that the opaque white fill stands out against it.
            step->bar->set_color(TrackColourAlpha(white, 0.166f));
            ScriptNullCheck(step->fill)->set_color(white);
            label->set_color(white);
            // Mode 0 numbers all steps. Other modes hide the numbers after the first and leave the
            // first label's active state as it was.
            if (mode == 0)
                label->get_gameObject()->SetActive(true);
            else if (i > 0)
                label->get_gameObject()->SetActive(false);
        }
    }
}

// Chains one linear fill per step, so the time reached says how far the row is filled: at 2.5 the
// first two fills are full and the third is half its bar's width. Nothing here plays it forward;
// MoveBarsToValue places it.
void TrackProgressPanel::BuildBarSequence()
{
    barSequence = ScriptNew<TweenKit::Sequence>(
        ScriptNew<TweenKit::SequenceParams>()
            ->AutoKill(true)
            ->OnRewind(TrackCallback<&TrackProgressPanel::OnBarsRewound>(this))
            ->OnUpdate(TrackCallback<&TrackProgressPanel::ApplyMinimumFill>(this)));
    for (std::int32_t i = 0; i < ScriptNullCheck(steps)->Length(); ++i)
    {
        TrackStepView* step = ScriptNullCheck(steps->At(i));
        const Vector2 barSize = StepRect(step->bar)->get_sizeDelta();
        RectTransform* fill = StepRect(step->fill);
        // The fill starts at zero width but takes the bar's height at once, so the tween changes
        // the width alone.
        fill->set_sizeDelta(Vector2{0.0f, barSize.y});
        barSequence->Append(TweenKit::Tweens::To(fill, kFillSecondsPerStep,
                                                 ScriptNew<TweenKit::TweenParams>()
                                                     ->Prop(ORVIX_STR("sizeDelta"), barSize)
                                                     ->Ease(EaseType::Linear)));
    }
}

// Steps overlap rather than follow one another: step 3 starts at 0.3 while step 2, started at 0.2,
// is still growing. AutoKill is off so that a finished reveal is still there for Close_Impl to run
// backwards.
void TrackProgressPanel::BuildRevealSequence()
{
    revealSequence = ScriptNew<TweenKit::Sequence>(
        ScriptNew<TweenKit::SequenceParams>()->AutoKill(false)->OnRewind(
            TrackCallback<&TrackProgressPanel::OnRevealRewound>(this)));
    for (std::int32_t i = 0; i < ScriptNullCheck(steps)->Length(); ++i)
    {
        TrackStepView* step = ScriptNullCheck(steps->At(i));
        const float at = static_cast<float>(i) * kStepStagger;
        RectTransform* bar = StepRect(step->bar);
        // The full size is read before the bar is collapsed, since it is the tween's goal.
        const Vector2 size = bar->get_sizeDelta();
        bar->set_sizeDelta(Vector2{0.0f, size.y});
        revealSequence->Insert(at, TweenKit::Tweens::To(bar, kBarGrowSeconds,
                                                        ScriptNew<TweenKit::TweenParams>()
                                                            ->Prop(ORVIX_STR("sizeDelta"), size)
                                                            ->Ease(EaseType::EaseOutBack)));
        OrvixEngine::UI::Text* label = ScriptNullCheck(step->label);
        const Color colour = label->get_color();
        // The label keeps the colour Layout chose and fades from alpha 0 to 1 in it.
        label->set_color(TrackColourAlpha(colour, 0.0f));
        revealSequence->Insert(
            at, TweenKit::Tweens::To(label, kLabelFadeSeconds,
                                     ScriptNew<TweenKit::TweenParams>()
                                         ->Prop(ORVIX_STR("color"), TrackColourAlpha(colour, 1.0f))
                                         ->Ease(EaseType::EaseInCubic)));
    }
    const float target = TargetProgress();
    // The holder still has the last opening's value, so it is reset for the count to start from
    // zero.
    barValue->value = 0.0f;
    // A longer way takes longer, though not in proportion: a target of 5 lasts 5 x 0.2 + 2 = 3
    // seconds, or one second at the reveal's time scale, and a target of 0 still lasts 2.
    revealSequence->Insert(
        TrackInMenuLook() ? kMenuValueStart : kRaceValueStart,
        TweenKit::Tweens::To(
            barValue, target * 0.2f + 2.0f,
            ScriptNew<TweenKit::TweenParams>()
                ->Prop(ORVIX_STR("value"), target)
                ->Ease(EaseType::EaseOutBack)
                ->OnUpdate(TrackCallback<&TrackProgressPanel::MoveBarsToValue>(this))));
}

TrackRevealRoutine* TrackProgressPanel::RevealRoutine()
{
    auto* routine = ScriptNew<TrackRevealRoutine>();
    routine->owner = this;
    if (TrackInMenuLook())
    {
        routine->seconds = kMenuWaitSeconds;
        return routine;
    }
    RaceController* controller = RaceContext::raceController.Get();
    const bool flawless = Object::op_Implicit(controller) && controller->IsFlawlessRun();
    const bool late = RaceContext::secondStartFlag.Get() || RaceContext::songCompleted.Get();
    // The long wait needs a late condition and a run that was not flawless; a flawless run gets
    // the short wait even when the song was completed. Without a controller the run does not count
    // as flawless.
    routine->seconds = late && !flawless ? kLateRaceWaitSeconds : kRaceWaitSeconds;
    return routine;
}

// The result is in steps of the row. In mode 0, song 3 at progress 0.4 gives 2.4, two full steps
// and 40% of the third. In mode 1, progress 0.5 gives 4. Other modes, or a menu without player
// data, give 0 and the fills stay empty.
float TrackProgressPanel::TargetProgress()
{
    if (TrackInMenuLook())
    {
        PlayerStore* store = PlayerStore::Instance;
        return Object::op_Implicit(store) && store->data != nullptr ? store->data->bestCareer
                                                                    : 0.0f;
    }
    switch (RaceContext::mode.Get())
    {
    case 0:
        return RaceContext::progress.Get() + static_cast<float>(RaceContext::songId.Get() - 1);
    case 1:
        return RaceContext::progress.Get() * 8.0f;
    default:
        return 0.0f;
    }
}

void TrackProgressPanel::ApplyMinimumFill()
{
    // While the bars run back the fills have to shrink to nothing; the minimum would hold one of
    // them open.
    if (barSequence == nullptr || barSequence->IsReversed())
        return;
    float v = barValue->value;
    if (RaceContext::mode.Get() == 1)
        v *= kModeOneValueScale;
    const std::int32_t n = ScriptNullCheck(steps)->Length();
    // Rounding up picks the step being filled: 2.3 becomes 3, so index 2. A value past the row's
    // end stays on the last step. In mode 1 a value of 4 is scaled to 0.5, which picks index 0.
    const std::int32_t k = std::min(OrvixEngine::Mathf::CeilToInt(v), n) - 1;
    // At the very start (v <= 0) no step is under way.
    if (k < 0)
        return;
    RectTransform* fill = StepRect(ScriptNullCheck(steps->At(k))->fill);
    if (fill->get_sizeDelta().x < kMinimumFill)
        fill->set_sizeDelta(Vector2{kMinimumFill, kBarHeight});
}

// The kit's GoTo moves a sequence without its update callback, so the
// minimum fill follows each move here. While the reveal runs back the bars
// run back on their own clock.
void TrackProgressPanel::MoveBarsToValue()
{
    if (barSequence == nullptr || barSequence->m_IsKilled ||
        (revealSequence != nullptr && revealSequence->IsReversed()))
        return;
    barSequence->GoTo(barValue->value);
    ApplyMinimumFill();
}

// The killed sequence stays in the field, where TrackSequenceMissing recognises it at the next
// opening.
void TrackProgressPanel::OnBarsRewound()
{
    TweenKit::Sequence* sequence = ScriptNullCheck(barSequence);
    sequence->Clear();
    sequence->Kill();
}

void TrackProgressPanel::OnRevealRewound()
{
    TweenKit::Sequence* sequence = ScriptNullCheck(revealSequence);
    sequence->Clear();
    sequence->Kill();
}

namespace
{
ORVIX_SCRIPT_CLASS(TrackStepView, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(label, bar, fill);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(ProgressValueHolder, kGameImage, kGameNamespace)
{
    // BuildRevealSequence names this field in a string for its tween, so the two names have to
    // change together.
    ORVIX_FIELDS(value);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(TrackRevealRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, seconds);
    builder.Override<&TrackRevealRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(TrackProgressPanel, kGameImage, kGameNamespace)
{
    builder.Parent<PanelBase>();
    ORVIX_FIELDS(panelObject, steps, titleLabel);
    // The three fields below hold objects made at run time, by the constructor or on opening, and
    // are therefore marked as not serialized.
    builder.Field("revealSequence", &TrackProgressPanel::revealSequence,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    builder.Field("barSequence", &TrackProgressPanel::barSequence,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    builder.Field("barValue", &TrackProgressPanel::barValue,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, Start);
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, AddListeners, RemoveListeners, Open, Close);
    ORVIX_METHODS(ShowTrackName, Layout, BuildBarSequence, BuildRevealSequence, RevealRoutine,
                  TargetProgress, ApplyMinimumFill, MoveBarsToValue, OnBarsRewound,
                  OnRevealRewound);
}
} // namespace
} // namespace Kelvandor
