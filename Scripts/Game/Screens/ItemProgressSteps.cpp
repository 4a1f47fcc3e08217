// The item and progress panel's play of the levels a race gained: one
// auto-killed sequence per consecutive pair of the level-up steps, started
// 1.0 s apart (so they overlap), each filling and flashing the bar, dropping
// and bringing back the level number, counting the gain on a rising label
// and the total on the value line. Main thread.
#include "Scripts/Game/Screens/ItemProgressPanel.h"

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/RacerLevelStore.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/Game/Screens/UiUtil.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

#include <cmath>

namespace Kelvandor
{
using OrvixEngine::Color;
using OrvixEngine::Object;
using OrvixEngine::RectTransform;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;
using System::String;
using TweenKit::EaseType;
using TweenKit::TweenCallback;
using TweenKit::TweenParams;
using TweenKit::Tweens;

namespace
{
// Binds a callback to one step's context, so steps that overlap in time each work on their own
// label, counters and flags.
template <void (ProgressStepContext::*Method)()>
TweenCallback* StepCallback(ProgressStepContext* context)
{
    return ScriptDelegateNew<TweenCallback, Method>(context);
}

// The number is cast to EaseType unchecked, so pass only values that the enum defines.
TweenParams* StepTween(std::int32_t ease)
{
    return ScriptNew<TweenParams>()->Ease(static_cast<EaseType>(ease));
}

// Needs a race controller in the menu as well, since PlayProgressStep asks for the highlight
// colour on every step.
Color StepHighlight()
{
    RaceController* controller = RaceContext::raceController;
    return ScriptNullCheck(controller)->highlightColour;
}

// The counters show whole numbers: format "0" rounds half away from zero,
// and a format without group separators reads back.
std::int32_t CounterValue(const FloatValueBox* counter)
{
    // Rounds where a bare cast would cut: a counter at 299.6 shows 300, not 299.
    return static_cast<std::int32_t>(std::lround(ScriptNullCheck(counter)->value));
}

// The tweens count in floats, which hold whole numbers exactly up to 16,777,216.
float StepValue(const LevelStep* step)
{
    return static_cast<float>(ScriptNullCheck(step)->cumulativeXp);
}

constexpr Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};
} // namespace

// Plays n - 1 steps for n entries. The loop counter is a field because MoveNext returns at each
// yield and a local would lose its value.
bool ProgressStepsRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    // No list (no race yet) and an empty one show nothing.
    if (steps != nullptr && steps->get_Count() == 1)
    {
        // A single entry makes no pair to animate, so the panel is just redrawn from the current
        // state.
        panel->RefreshProgress();
        ORVIX_YIELD(nullptr);
    }
    else if (steps != nullptr)
    {
        for (index = 0; index < steps->get_Count() - 1; ++index)
        {
            {
                // With 3 entries the pairs are 0-1 and 1-2, and index 1 equals 3 - 2, so the
                // second pair is the last.
                const bool isLast = index == steps->get_Count() - 2;
                panel->PlayProgressStep(steps->get_Item(index), steps->get_Item(index + 1), isLast);
                // Sent when the step has started, not when its animation is over;
                // ProgressAnimationFinished reports the end.
                EventMessenger<bool>::Broadcast(EventNames::ProgressStepPlayed(), isLast,
                                                BroadcastMode::ListenerOptional);
            }
            // The wait is shorter than a step's sequence, so the next pair starts while the
            // previous gain label is still rising. It also follows the last step, whose sequence
            // outlives this routine.
            ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(1.0f));
        }
    }
    ORVIX_ITERATOR_END
}

// Only builds the routine; the caller has to run it. It keeps the store's own list rather than a
// copy, so entries added or removed while it plays change the number of steps.
System::Collections::IEnumerator* ItemProgressPanel::PlayProgressSteps()
{
    auto* routine = ScriptNew<ProgressStepsRoutine>();
    routine->panel = this;
    routine->steps = ScriptNullCheck(RacerLevelStore::Instance)->levelUpSteps;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

// Builds one timeline from absolute insert times, in sequence seconds: the bar fills until 0.4,
// bar and number flash until 0.7, the number drops out until 0.8 and returns from 1.05 to 1.35,
// while the gain label lives from 0.8 to 2.5. Moving one insert means checking the others that
// touch the same object.
void ItemProgressPanel::PlayProgressStep(LevelStep* entry, LevelStep* next, bool isLast)
{
    RacerLevelStore* store = ScriptNullCheck(RacerLevelStore::Instance);
    auto* context = ScriptNew<ProgressStepContext>();
    context->isLast = isLast;
    context->next = next;
    context->panel = this;
    // Asks about the racer as it is now, not about this pair, so earlier pairs of a run that ended
    // at the top level get true as well.
    context->lastTrack = store->IsMaxLevel();

    auto* parameters = ScriptNew<TweenKit::SequenceParams>()->AutoKill(true)->OnComplete(
        StepCallback<&ProgressStepContext::OnSequenceComplete>(context));
    auto* sequence = ScriptNew<TweenKit::Sequence>(parameters);
    // Holds only the newest step; an earlier sequence that is still playing is no longer reachable
    // through this field.
    stepSequence = sequence;

    RectTransform* bar = ScriptNullCheck(progressBar)->get_rectTransform();
    OrvixEngine::UI::Text* number = ScriptNullCheck(trackNumberLabel);
    RectTransform* numberRect = number->get_rectTransform();
    OrvixEngine::CanvasGroup* numberGroup =
        ScriptNullCheck(number->GetComponent<OrvixEngine::CanvasGroup>());
    // The number's path is relative to this point and ends on it: with p.y = 100 it drops to 70,
    // jumps to 130 and settles at 100.
    const Vector2 p = numberRect->get_anchoredPosition();
    const Color highlight = StepHighlight();
    auto size = ORVIX_STR("sizeDelta");
    auto colour = ORVIX_STR("color");
    auto position = ORVIX_STR("anchoredPosition");
    auto alpha = ORVIX_STR("alpha");

    sequence->Insert(
        0.0f, Tweens::To(bar, 0.4f, StepTween(25)->Prop(size, Vector2{kFullBarWidth, kBarHeight})));
    // Ten loops of 0.03 s take 0.3 s, so the flash fits between the full bar at 0.4 and the
    // emptying at 0.81.
    sequence->Insert(
        0.4f,
        Tweens::To(progressBar, 0.03f,
                   StepTween(8)->Prop(colour, highlight)->Loops(10, TweenKit::LoopType::Yoyo)));
    sequence->Insert(
        0.4f,
        Tweens::To(number, 0.03f,
                   StepTween(8)->Prop(colour, highlight)->Loops(10, TweenKit::LoopType::Yoyo)));
    sequence->Insert(0.5f, Tweens::To(numberRect, 0.3f,
                                      StepTween(7)->Prop(position, Vector2{p.x, p.y - 30.0f})));
    // The jump from below to above starts at 0.8, just when the fade inserted at 0.5 has brought
    // the alpha to 0, so it isn't seen.
    sequence->Insert(0.8f, Tweens::To(numberRect, 0.01f,
                                      StepTween(25)->Prop(position, Vector2{p.x, p.y + 30.0f})));
    sequence->Insert(0.81f,
                     Tweens::To(bar, 0.01f, StepTween(26)->Prop(size, Vector2{0.0f, kBarHeight})));
    sequence->Insert(0.5f, Tweens::To(numberGroup, 0.3f, StepTween(7)->Prop(alpha, 0.0f)));
    // OnLabelBack runs as this tween starts, at 1.05, while the number is still invisible.
    sequence->Insert(
        1.05f, Tweens::To(numberRect, 0.3f,
                          StepTween(26)
                              ->Prop(position, p)
                              ->OnStart(StepCallback<&ProgressStepContext::OnLabelBack>(context))));
    sequence->Insert(1.05f, Tweens::To(numberGroup, 0.3f, StepTween(8)->Prop(alpha, 1.0f)));

    // At the top level there is no next level to fill towards. The bar stays empty from 0.82 until
    // OnLabelBack redraws the panel at 1.05.
    if (!context->lastTrack)
    {
        // Only the last pair ends on the racer's real progress; a pair in between leaves the bar
        // empty for the next one to fill.
        const float fraction = isLast ? store->GetLevelProgress() : 0.0f;
        const float width = isLast ? ProgressWidth(fraction) : 0.0f;
        sequence->Insert(0.9f, Tweens::To(progressBar, 0.3f, StepTween(8)->Prop(colour, kWhite)));
        sequence->Insert(0.9f, Tweens::To(number, 0.3f, StepTween(8)->Prop(colour, kWhite)));
        sequence->Insert(
            1.2f,
            Tweens::To(bar, 0.5f,
                       StepTween(26)
                           ->Prop(size, Vector2{width, kBarHeight})
                           ->OnStart(StepCallback<&ProgressStepContext::OnNextTrack>(context))));
    }

    // The gain label rises over the panel: higher and larger in the menu.
    OrvixEngine::UI::Text* label = Object::Instantiate(ScriptNullCheck(gainLabelPrefab));
    // A template kept inactive gives an inactive copy, so the copy is switched on explicitly.
    label->get_gameObject()->SetActive(true);
    RectTransform* labelRect = label->get_rectTransform();
    // Position and scale are set again after SetParent because reparenting can change both. The
    // two branches below then replace x and y, so only the template's z remains.
    const Vector3 prefabPosition = gainLabelPrefab->get_rectTransform()->get_anchoredPosition3D();
    labelRect->SetParent(ScriptNullCheck(panelGroup)->get_transform());
    labelRect->set_anchoredPosition3D(prefabPosition);
    labelRect->set_localScale(Vector3{1.0f, 1.0f, 1.0f});
    // Registered so that the label can be found while it is alive; OnGainFadeStart takes it out
    // again.
    gainLabels->Add(label);
    // The label climbs from 332 to 402 in the menu, and from 280 to 320 at 0.73 scale on the
    // results layout.
    float rise = 70.0f;
    if (RaceContext::inMenu)
    {
        labelRect->set_anchoredPosition(Vector2{0.0f, 332.0f});
    }
    else
    {
        labelRect->set_anchoredPosition(Vector2{0.0f, 280.0f});
        labelRect->set_localScale(Vector3{0.73f, 0.73f, 0.73f});
        rise = 40.0f;
    }
    context->gainLabel = label;
    // Read after the placement above, since the rise is added to it.
    const Vector2 q = labelRect->get_anchoredPosition();
    OrvixEngine::CanvasGroup* labelGroup =
        ScriptNullCheck(label->GetComponent<OrvixEngine::CanvasGroup>());

    // The counters are objects so that the tween can write the number and the callback read it.
    // For entries of 1200 and 1500 the gain runs from a new object's 0 to 300 and the total from
    // 1200 to 1500.
    context->gainCounter = ScriptNew<FloatValueBox>();
    context->totalCounter = ScriptNew<FloatValueBox>();
    context->totalCounter->value = StepValue(entry);
    auto value = ORVIX_STR("value");
    sequence->Insert(0.8f, Tweens::To(labelGroup, 0.1f, StepTween(8)->Prop(alpha, 1.0f)));
    sequence->Insert(
        0.8f, Tweens::To(labelRect, 1.3f, StepTween(26)->Prop(position, Vector2{q.x, q.y + rise})));
    sequence->Insert(
        0.9f,
        Tweens::To(context->gainCounter, 1.2f,
                   StepTween(8)
                       ->Prop(value, StepValue(next) - StepValue(entry))
                       ->OnUpdate(StepCallback<&ProgressStepContext::OnGainUpdate>(context))));
    // The fade starts 0.2 s before the count and the rise end at 2.1, so the last numbers appear
    // on a label already fading.
    sequence->Insert(
        1.9f,
        Tweens::To(labelGroup, 0.6f,
                   StepTween(8)
                       ->Prop(alpha, 0.0f)
                       ->OnStart(StepCallback<&ProgressStepContext::OnGainFadeStart>(context))));
    sequence->Insert(
        0.9f,
        Tweens::To(context->totalCounter, 0.8f,
                   StepTween(0)
                       ->Prop(value, StepValue(next))
                       ->OnUpdate(StepCallback<&ProgressStepContext::OnTotalUpdate>(context))));

    // The timeline is 2.5 sequence seconds long: about 1.9 s at 1.3, and the full 2.5 s for the
    // last step in the menu.
    sequence->set_timeScale(isLast && RaceContext::inMenu ? 1.0f : 1.3f);
    sequence->Play();
}

void ProgressStepContext::OnSequenceComplete()
{
    // A step's sequence whose label went with a Close can report its end a
    // second time: the animation finishes once.
    if (!isLast || finished)
        return;
    // Set before the broadcast, so a listener that causes another completion can't make it report
    // twice.
    finished = true;
    OrvixEngine::Debug::Log(ScriptStringNew(ScreenTexts::ProgressAnimationDoneLog));
    EventMessenger<>::Broadcast(EventNames::ProgressAnimationFinished(),
                                BroadcastMode::ListenerOptional);
}

// Picks what follows the number's return. A racer at the top level gets a full refresh and no
// pulse; otherwise the pulse starts only on the last step of the results layout.
void ProgressStepContext::OnLabelBack()
{
    // The step outlives a panel unloaded with its scene.
    if (!OrvixEngine::Object::op_Implicit(panel))
        return;
    if (lastTrack)
    {
        panel->RefreshProgress();
        return;
    }
    if (!isLast || RaceContext::inMenu)
        return;
    OrvixEngine::UI::Graphic* pulse = ScriptNullCheck(panel->pulseGraphic);
    pulse->get_gameObject()->SetActive(true);
    // Loops without end (-1), so this tween never stops by itself.
    Tweens::To(
        pulse, 0.5f,
        StepTween(8)->Prop(ORVIX_STR("color"), kWhite)->Loops(-1, TweenKit::LoopType::YoyoInverse));
}

// Runs only for a racer below the top level, because the tween that starts it is inserted only
// then. That is why the value line is always given a following level here.
void ProgressStepContext::OnNextTrack()
{
    if (!OrvixEngine::Object::op_Implicit(panel))
        return;
    ScriptNullCheck(panel->trackNumberLabel)
        ->set_text(
            GlyphOffsetEncoder::EncodeRange10000(UiUtil::NumberText(ScriptNullCheck(next)->level)));
    ScriptNullCheck(panel->trackInfoLabel)
        ->set_text(ItemProgressPanel::LevelValueLine(ScriptToString(next->cumulativeXp), true));
}

void ProgressStepContext::OnGainUpdate()
{
    // A Close may have destroyed the label.
    if (!OrvixEngine::Object::op_Implicit(gainLabel))
        return;
    gainLabel->set_text(String::Concat(
        GlyphOffsetEncoder::GlyphText50004(),
        GlyphOffsetEncoder::EncodeRange20000(ScriptStringNew(ScreenTexts::GainPrefix)),
        GlyphOffsetEncoder::EncodeRange10000(UiUtil::NumberText(CounterValue(gainCounter)))));
}

// Destroy counts 0.7 s from now, longer than the fade's 0.6 s at scale 1.0 or about 0.46 s at 1.3,
// so the label isn't cut off while visible. It leaves the list at once, so the list never keeps a
// label past its destruction.
void ProgressStepContext::OnGainFadeStart()
{
    if (!OrvixEngine::Object::op_Implicit(gainLabel))
        return;
    OrvixEngine::Object::Destroy(gainLabel->get_gameObject(), 0.7f);
    panel->gainLabels->Remove(gainLabel);
}

// Rewrites the whole value line on each tween update; at the top level the separator and
// next-level marker are left off.
void ProgressStepContext::OnTotalUpdate()
{
    if (!OrvixEngine::Object::op_Implicit(panel))
        return;
    ScriptNullCheck(panel->trackInfoLabel)
        ->set_text(ItemProgressPanel::LevelValueLine(ScriptToString(CounterValue(totalCounter)),
                                                     !lastTrack));
}

namespace
{
// The counter tweens name their property "value", so the field has to be registered under that
// name.
ORVIX_SCRIPT_CLASS(FloatValueBox, kGameImage, kGameNamespace)
{
    ORVIX_FIELDS(value);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS_NAMED(ProgressStepContext, kGameImage, kGameNamespace,
                         "ItemProgressPanel/StepContext")
{
    ORVIX_FIELDS(isLast, lastTrack, next, gainLabel, gainCounter, totalCounter, panel, finished);
    ORVIX_METHODS(OnSequenceComplete, OnLabelBack, OnNextTrack, OnGainUpdate, OnGainFadeStart,
                  OnTotalUpdate);
}
// The routine advances through the "MoveNext" override, so the name must match the base iterator's
// method.
ORVIX_SCRIPT_CLASS_NAMED(ProgressStepsRoutine, kGameImage, kGameNamespace,
                         "ItemProgressPanel/ProgressStepsRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(panel, steps, index);
    builder.Override<&ProgressStepsRoutine::MoveNext_Impl>("MoveNext");
}
} // namespace
} // namespace Kelvandor
