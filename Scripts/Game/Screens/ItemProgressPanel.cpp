/*
 * Shows one shop item with its ownership, price and level progress, and animates the panel around
 * it. Events registered in Awake drive it: a selection starts ItemShowRoutine, where ShowItem
 * stores the item and its record before RefreshProgress reads them to choose a layout, and the
 * lock overlay fades around that change. Opening and closing play one sequence forwards and
 * backwards; once rewound it is emptied, and the next opening builds it anew. The info panel runs
 * its own chain of size tweens, which CollapseInfoPanel can cut short at any point.
 */
#include "Scripts/Game/Screens/ItemProgressPanel.h"

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/RacerLevelStore.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/ItemCarousel.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/PressFeedback.h"
#include "Scripts/Game/Screens/PressGate.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/Game/Screens/UiUtil.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
using OrvixEngine::Color;
using OrvixEngine::GameObject;
using OrvixEngine::Object;
using OrvixEngine::RectTransform;
using OrvixEngine::TextAnchor;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;
using System::String;
using TweenKit::EaseType;
using TweenKit::TweenCallback;
using TweenKit::TweenParams;
using TweenKit::Tweens;

namespace
{
// The method is a template argument, so each callback is fixed at compile time and only the panel
// is bound at run time.
template <void (ItemProgressPanel::*Method)()>
TweenCallback* PanelCallback(ItemProgressPanel* panel)
{
    return ScriptDelegateNew<TweenCallback, Method>(panel);
}

// Read from the current race controller on each call, so a controller must exist whenever a colour
// is asked for.
Color HighlightColour()
{
    RaceController* controller = RaceContext::raceController;
    return ScriptNullCheck(controller)->highlightColour;
}

Color LockedColour()
{
    RaceController* controller = RaceContext::raceController;
    return ScriptNullCheck(controller)->lockedColour;
}

// Views are switched through their parent so that whatever surrounds the label or image goes with
// it. A component without a parent fails the null check.
GameObject* ParentObject(OrvixEngine::Component* component)
{
    return ScriptNullCheck(ScriptNullCheck(component)->get_transform()->get_parent())
        ->get_gameObject();
}

// Does not stop a colour tween already running on the graphic; each caller kills those first, or
// two tweens would write the same colour.
void TweenColour(OrvixEngine::UI::Graphic* graphic, Color colour, float duration, EaseType ease,
                 TweenCallback* done = nullptr)
{
    auto* parameters = ScriptNew<TweenParams>()->Prop(ORVIX_STR("color"), colour)->Ease(ease);
    if (done != nullptr)
        parameters->OnComplete(done);
    Tweens::To(graphic, duration, parameters);
}

String* StepValueText(LevelStep* step)
{
    return ScriptToString(ScriptNullCheck(step)->cumulativeXp);
}
} // namespace

bool ItemShowRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(0.1f));
    // The order matters: RefreshProgress takes the ownership and the name from what ShowItem has
    // just stored.
    panel->ShowItem(index);
    panel->RefreshProgress();
    {
        OrvixEngine::UI::Graphic* lock = ScriptNullCheck(panel->lockOverlay);
        lock->get_gameObject()->SetActive(true);
        Tweens::KillTweensOf(lock);
        const Color colour = lock->get_color();
        // Only the alpha changes. This is the first half of the lock's transition;
        // OnLockOverlayFaded then picks the second half by ownership.
        TweenColour(lock, Color{colour.r, colour.g, colour.b, 0.0f}, 0.3f, TweenKit::EaseOfNumber(8),
                    PanelCallback<&ItemProgressPanel::OnLockOverlayFaded>(panel));
    }
    ORVIX_ITERATOR_END
}

float ItemProgressPanel::ProgressWidth(float fraction)
{
    // Any progress above zero gets kBarMinimum on top, so a tiny fraction is still visible. A
    // fraction of 0 gives width 0, and 0.5 gives half of kBarSpan plus kBarMinimum.
    return fraction * kBarSpan + (fraction > 0.0f ? kBarMinimum : 0.0f);
}

String* ItemProgressPanel::LevelValueLine(String* value, bool withNext)
{
    // The value must not be null; callers without a name pass the empty string. It is only put in
    // upper case, while the separator goes through the encoder.
    String* line = String::Concat(GlyphOffsetEncoder::GlyphText50004(), value->ToUpperInvariant());
    if (withNext)
    {
        line = String::Concat(line, GlyphOffsetEncoder::EncodeRange20000(
                                        ScriptStringNew(ScreenTexts::LevelValueSeparator)));
        line = String::Concat(line, GlyphOffsetEncoder::GlyphText50007());
    }
    return line;
}

void ItemProgressPanel::Ctor()
{
    // Created with the panel so that CloseSteps can read the list without a null test, even if no
    // label was ever added.
    gainLabels = ScriptNew<System::Collections::Generic::List<OrvixEngine::UI::Text*>>();
}

void ItemProgressPanel::Awake()
{
    // Init comes before the registrations, so no event can reach the panel ahead of it.
    // RemoveListeners_Impl takes off only button handlers, so closing the panel leaves these event
    // listeners in place.
    Init();
    EventMessenger<std::int32_t>::AddListener(
        EventNames::ItemBought(),
        ScriptDelegateNew<EventCallback<std::int32_t>, &ItemProgressPanel::OnItemBought>(this));
    EventMessenger<std::int32_t>::AddListener(
        EventNames::ItemSelected(),
        ScriptDelegateNew<EventCallback<std::int32_t>, &ItemProgressPanel::OnItemSelected>(this));
    EventMessenger<>::AddListener(
        EventNames::ProgressUpdated(),
        ScriptDelegateNew<EventCallback<>, &ItemProgressPanel::OnProgressUpdated>(this));
    EventMessenger<>::AddListener(
        EventNames::ColourPopupClosed(),
        ScriptDelegateNew<EventCallback<>, &ItemProgressPanel::OnColourPopupClosed>(this));
    EventMessenger<>::AddListener(
        EventNames::ScreenShownEvent(),
        ScriptDelegateNew<EventCallback<>, &ItemProgressPanel::OnScreenShown>(this));
}

void ItemProgressPanel::OnDisable_Impl()
{
    // Parks the group 185 units up; Open_Impl brings it back to zero.
    ScriptNullCheck(panelGroup)
        ->GetComponent<RectTransform>()
        ->set_anchoredPosition(Vector2{0.0f, 185.0f});
}

void ItemProgressPanel::AddListeners_Impl()
{
    // Outside the menu the select button gets no handler and the offer is hidden, so the results
    // layout cannot buy or open anything from here.
    if (!RaceContext::inMenu)
    {
        ScriptNullCheck(offerButton)->get_gameObject()->SetActive(false);
        return;
    }
    ScriptNullCheck(ScriptNullCheck(selectControl)->button)
        ->get_onClick()
        ->AddListener(ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<>,
                                        &ItemProgressPanel::OnSelectClicked>(this));
    ScriptNullCheck(offerButton)->get_gameObject()->SetActive(true);
    // Bound to no panel, which works because OnOfferClicked touches no member. A handler that
    // reads panel state would need this passed here.
    offerButton->get_onClick()->AddListener(
        ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<>,
                          &ItemProgressPanel::OnOfferClicked>(nullptr));
}

void ItemProgressPanel::RemoveListeners_Impl()
{
    if (!RaceContext::inMenu)
        return;
    // RemoveAllListeners is not limited to this panel's handlers: those other code added to the
    // two buttons at run time go as well.
    ScriptNullCheck(ScriptNullCheck(selectControl)->button)->get_onClick()->RemoveAllListeners();
    ScriptNullCheck(offerButton)->get_onClick()->RemoveAllListeners();
}

void ItemProgressPanel::Open_Impl()
{
    isOpen = true;
    AddListeners();
    ScriptNullCheck(infoPanelContent)->SetActive(true);
    ScriptNullCheck(panelGroup)
        ->GetComponent<RectTransform>()
        ->set_anchoredPosition(Vector2{0.0f, 0.0f});
    const bool inMenu = RaceContext::inMenu;
    const float scale = inMenu ? 1.0f : kResultsLabelScale;
    ScriptNullCheck(trackNumberLabel)
        ->get_transform()
        ->set_localScale(Vector3{scale, scale, scale});
    ScriptNullCheck(trackInfoLabel)->get_gameObject()->SetActive(inMenu);
    // The sequence is missing on the first opening and empty after a full rewind. If a close is
    // still playing backwards it is neither, and PlayForward turns it round from where it stands.
    if (showSequence == nullptr || showSequence->IsEmpty())
        BuildShowSequence();
    showSequence->set_timeScale(kOpenSpeed);
    showSequence->PlayForward();
}

void ItemProgressPanel::Close_Impl()
{
    // Unlike HideFast, a normal close also clears infoPanelShown, so the info panel may widen
    // again after the next opening.
    CloseSteps(kCloseSpeed);
    infoPanelShown = false;
}

void ItemProgressPanel::HideFast(float speed)
{
    CloseSteps(speed);
}

void ItemProgressPanel::CloseSteps(float speed)
{
    PanelBase::Close_Impl();
    CollapseInfoPanel();
    // A sequence that was never built, or was emptied by its rewind, has nothing to play back.
    if (showSequence != nullptr && !showSequence->IsEmpty())
    {
        showSequence->set_timeScale(speed);
        showSequence->PlayBackwards();
    }
    // Labels may already have been destroyed elsewhere, so each is tested before its object is
    // destroyed. The list is cleared afterwards to keep no references to dead labels.
    for (std::int32_t i = 0; i < gainLabels->get_Count(); ++i)
    {
        OrvixEngine::UI::Text* label = gainLabels->get_Item(i);
        if (Object::op_Implicit(label))
            Object::Destroy(label->get_gameObject());
    }
    gainLabels->Clear();
}

void ItemProgressPanel::BuildShowSequence()
{
    // AutoKill is off because the finished sequence must survive to be played backwards on
    // closing; OnShowSequenceRewound kills it instead.
    auto* parameters =
        ScriptNew<TweenKit::SequenceParams>()
            ->AutoKill(false)
            ->OnStart(PanelCallback<&ItemProgressPanel::OnShowSequenceStart>(this))
            ->OnComplete(PanelCallback<&ItemProgressPanel::OnShowSequenceComplete>(this))
            ->OnRewind(PanelCallback<&ItemProgressPanel::OnShowSequenceRewound>(this));
    showSequence = ScriptNew<TweenKit::Sequence>(parameters);
    // The start values are set before the tweens are made, as the tweens name only their end
    // values. At normal speed the alpha rises from 0.1 to 0.5 s and the button grows from 0.5 to
    // 1.0 s.
    ScriptNullCheck(panelGroup)->set_alpha(0.0f);
    showSequence->Insert(
        0.1f, Tweens::To(panelGroup, 0.4f,
                         ScriptNew<TweenParams>()->Prop(ORVIX_STR("alpha"), 1.0f)->Ease(TweenKit::EaseOfNumber(7))));
    RectTransform* button =
        ScriptNullCheck(ScriptNullCheck(selectControl)->button)->GetComponent<RectTransform>();
    button->set_localScale(Vector3{0.0f, 0.0f, 0.0f});
    showSequence->Insert(0.5f,
                         Tweens::To(button, 0.5f,
                                    ScriptNew<TweenParams>()
                                        ->Prop(ORVIX_STR("localScale"), Vector3{1.0f, 1.0f, 1.0f})
                                        ->Ease(TweenKit::EaseOfNumber(8))));
}

void ItemProgressPanel::OnShowSequenceStart()
{
    // A sequence can outlive the scene's objects, so the group is tested before use.
    if (!Object::op_Implicit(panelGroup))
        return;
    ScriptNullCheck(panelGroup)->get_gameObject()->SetActive(true);
    ScriptNullCheck(ScriptNullCheck(selectControl)->graphic)
        ->get_gameObject()
        ->SetActive(RaceContext::inMenu);
}

void ItemProgressPanel::OnShowSequenceRewound()
{
    if (Object::op_Implicit(panelGroup))
        panelGroup->get_gameObject()->SetActive(false);
    // The select graphic is hidden apart from the group, as OnShowSequenceStart also switches it
    // separately.
    if (selectControl != nullptr && Object::op_Implicit(selectControl->graphic))
        selectControl->graphic->get_gameObject()->SetActive(false);
    TweenKit::Sequence* sequence = ScriptNullCheck(showSequence);
    // Emptying the sequence is what makes IsEmpty true in Open_Impl, so the next opening builds a
    // new one rather than playing a killed one.
    sequence->Clear();
    sequence->Kill();
}

void ItemProgressPanel::OnItemSelected(std::int32_t index)
{
    OrvixEngine::UI::Graphic* pulse = ScriptNullCheck(pulseGraphic);
    // A pulse left from the previous item would go on writing its colour, so it is killed before
    // the graphic is hidden and reset to the highlight.
    Tweens::KillTweensOf(pulse);
    pulse->get_gameObject()->SetActive(false);
    pulse->set_color(HighlightColour());
    StartCoroutine(ShowItemRoutine(index));
}

System::Collections::IEnumerator* ItemProgressPanel::ShowItemRoutine(std::int32_t index)
{
    // Nothing runs yet: the routine only carries the panel and the index until StartCoroutine
    // steps it.
    auto* routine = ScriptNew<ItemShowRoutine>();
    routine->panel = this;
    routine->index = index;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

void ItemProgressPanel::OnLockOverlayFaded()
{
    // The fade may finish after the overlay was destroyed with its scene.
    if (!Object::op_Implicit(lockOverlay))
        return;
    OrvixEngine::UI::Graphic* lock = ScriptNullCheck(lockOverlay);
    PressFeedback* feedback =
        ScriptNullCheck(ScriptNullCheck(selectControl)->graphic)->GetComponent<PressFeedback>();
    const Color colour = lock->get_color();
    Tweens::KillTweensOf(lock);
    // By now ShowItem has stored the new item. An owned one keeps the overlay transparent and then
    // switches it off; a locked one brings it back to full alpha in 0.2 s.
    if (IsItemOwned())
    {
        TweenColour(lock, Color{colour.r, colour.g, colour.b, 0.0f}, 0.3f, TweenKit::EaseOfNumber(8),
                    PanelCallback<&ItemProgressPanel::OnLockOverlayGone>(this));
        // The press feedback follows the side that ShowItem made visible: the owned view's parent,
        // or the price label's.
        if (Object::op_Implicit(feedback))
            feedback->target = ParentObject(ownedView)->GetComponent<RectTransform>();
    }
    else
    {
        lock->get_gameObject()->SetActive(true);
        TweenColour(lock, Color{colour.r, colour.g, colour.b, 1.0f}, 0.2f, TweenKit::EaseOfNumber(7));
        if (Object::op_Implicit(feedback))
            feedback->target = ParentObject(priceLabel)->GetComponent<RectTransform>();
    }
    // Taken after the target has changed, so the rest position is that of the new target. A
    // graphic without PressFeedback is allowed.
    if (Object::op_Implicit(feedback))
        feedback->RememberRestPosition();
}

void ItemProgressPanel::OnLockOverlayGone()
{
    if (Object::op_Implicit(lockOverlay))
        lockOverlay->get_gameObject()->SetActive(false);
}

bool ItemProgressPanel::IsItemOwned()
{
    // Before the first successful ShowItem there is no state, which counts as not owned. The flag
    // is read from the progress record itself, not from a copy.
    return itemState != nullptr && itemState->owned;
}

void ItemProgressPanel::ShowItem(std::int32_t index)
{
    BootLoader* loader = BootLoader::instance;
    ShopCatalogue* catalogue = loader != nullptr ? loader->dataTable3 : nullptr;
    RecordList<RacerItem*>* racers = catalogue != nullptr ? catalogue->racers : nullptr;
    // With 3 racers the valid indexes are 0 to 2. A missing catalogue or an index of 3 is logged,
    // and the item shown before stays.
    if (racers == nullptr || index < 0 || index >= racers->get_Count())
    {
        OrvixEngine::Debug::LogError(String::Concat(
            ScriptStringNew(ScreenTexts::ItemIndexOutsideLog), ScriptToString(index)));
        return;
    }
    RacerItem* definition = ScriptNullCheck(racers->get_Item(index));
    ProgressManager* manager = ScriptNullCheck(ProgressManager::Instance);
    RecordList<RacerRecord*>* records = ScriptNullCheck(ScriptNullCheck(manager->data)->racers);
    RacerRecord* record = nullptr;
    // The index applies to the catalogue only; the record is found by id, so the two lists need
    // not share an order. Null entries are skipped and the first match wins.
    for (std::int32_t i = 0; i < records->get_Count() && record == nullptr; ++i)
    {
        RacerRecord* candidate = records->get_Item(i);
        if (candidate != nullptr && String::Equals(candidate->id, definition->id))
            record = candidate;
    }
    if (record == nullptr)
    {
        OrvixEngine::Debug::LogError(
            String::Concat(ScriptStringNew(ScreenTexts::ItemWithoutRecordLog), definition->id));
        return;
    }
    // Stored only once both were found, so the definition and the state always belong to the same
    // item.
    itemDefinition = definition;
    itemState = record;
    OrvixEngine::UI::Graphic* graphic = ScriptNullCheck(ScriptNullCheck(selectControl)->graphic);
    const bool owned = record->owned;
    // Exactly one of the two sides is visible; the price text is written only when its side is.
    ParentObject(ownedView)->SetActive(owned);
    ParentObject(priceLabel)->SetActive(!owned);
    if (!owned)
    {
        String* price =
            ScriptToString(static_cast<std::int32_t>(definition->price), ScreenTexts::NumberFormat);
        priceLabel->set_text(String::Concat(GlyphOffsetEncoder::EncodeRange10000(price),
                                            ScriptStringNew(ScreenTexts::PriceJoin),
                                            GlyphOffsetEncoder::GlyphText50012()));
    }
    // A quick change of item could otherwise leave the previous tint tween fighting the new one.
    Tweens::KillTweensOf(graphic);
    TweenColour(graphic, owned ? Color{1.0f, 1.0f, 1.0f, 1.0f} : LockedColour(), 0.4f, TweenKit::EaseOfNumber(8));
    String* name = definition->name != nullptr ? definition->name : String::get_Empty();
    ScriptNullCheck(itemNameLabel)
        ->set_text(GlyphOffsetEncoder::EncodeRange30000(name->ToUpperInvariant()));
    // Sent last, so listeners find the panel's item, price and name already updated.
    EventMessenger<bool>::Broadcast(EventNames::ItemShown(), owned,
                                    BroadcastMode::ListenerOptional);
}

void ItemProgressPanel::RefreshProgress()
{
    RacerLevelStore* store = ScriptNullCheck(RacerLevelStore::Instance);
    // The progress comes from the level store and not from the chosen item; the item decides only
    // which of the three layouts below shows it.
    const float fraction = store->GetLevelProgress();
    const float width = ProgressWidth(fraction);
    LevelStep* step = store->GetCurrentStep();
    RectTransform* bar = ScriptNullCheck(progressBar)->get_rectTransform();
    OrvixEngine::UI::Text* number = ScriptNullCheck(trackNumberLabel);
    RectTransform* numberRect = number->get_rectTransform();
    const bool owned = IsItemOwned();
    // First layout, an owned item at the last level: the badge replaces the bar and the info line
    // gives only the step's value.
    if (owned && store->IsMaxLevel())
    {
        const Color highlight = HighlightColour();
        ScriptNullCheck(lastTrackBadge)->get_gameObject()->SetActive(true);
        lastTrackBadge->set_color(highlight);
        ParentObject(progressBar)->SetActive(false);
        // The bar's parent has just been hidden, so its width is set at once instead of being
        // tweened.
        bar->set_sizeDelta(Vector2{width, kBarHeight});
        number->set_text(
            GlyphOffsetEncoder::EncodeRange40000(ScriptStringNew(ScreenTexts::LastLevelText)));
        number->set_color(highlight);
        numberRect->set_sizeDelta(Vector2{54.0f, 190.0f});
        number->set_alignment(TextAnchor::MiddleCenter);
        ScriptNullCheck(trackInfoLabel)->set_text(LevelValueLine(StepValueText(step), false));
        CollapseInfoPanel();
        return;
    }
    String* numberText =
        GlyphOffsetEncoder::EncodeRange10000(UiUtil::NumberText(ScriptNullCheck(step)->level));
    if (owned)
    {
        // A second refresh may come while the bar is still moving; the old tween is killed so the
        // new one starts from the current width.
        Tweens::KillTweensOf(bar);
        ScriptNullCheck(lastTrackBadge)->get_gameObject()->SetActive(false);
        ParentObject(progressBar)->SetActive(true);
        if (width > 0.0f)
        {
            if (!RaceContext::inMenu)
            {
                // The results layout flashes the bar before it grows.
                Tweens::KillTweensOf(progressBar);
                progressBar->set_color(Color{1.0f, 1.0f, 1.0f, 1.0f});
                // Ten passes of 0.05 s last 0.5 s, the same as the growth tween started right
                // after. An even number of back-and-forth passes ends on the white set above.
                Tweens::To(progressBar, 0.05f,
                           ScriptNew<TweenParams>()
                               ->Prop(ORVIX_STR("color"), HighlightColour())
                               ->Ease(TweenKit::EaseOfNumber(8))
                               ->Loops(10, TweenKit::LoopType::Yoyo));
            }
            Tweens::To(bar, 0.5f,
                       ScriptNew<TweenParams>()
                           ->Prop(ORVIX_STR("sizeDelta"), Vector2{width, kBarHeight})
                           ->Ease(TweenKit::EaseOfNumber(8)));
        }
        else
        {
            // With no progress the bar shrinks to nothing, in 0.2 s instead of 0.5 s.
            Tweens::To(bar, 0.2f,
                       ScriptNew<TweenParams>()
                           ->Prop(ORVIX_STR("sizeDelta"), Vector2{0.0f, kBarHeight})
                           ->Ease(TweenKit::EaseOfNumber(7)));
        }
        number->set_text(numberText);
        number->set_color(Color{1.0f, 1.0f, 1.0f, 1.0f});
        numberRect->set_sizeDelta(Vector2{210.0f, 190.0f});
        number->set_alignment(TextAnchor::MiddleLeft);
        ScriptNullCheck(trackInfoLabel)->set_text(LevelValueLine(StepValueText(step), true));
        // The flag is set only once the panel has fully widened, so a refresh during the widening
        // starts it over, and later ones leave it alone until Close_Impl clears the flag.
        if (!infoPanelShown && RaceContext::inMenu)
            ExpandInfoPanel();
        return;
    }
    // Third layout, an item not owned: the badge turns white, the bar is hidden, and the info line
    // shows the item's name instead of a step value.
    ScriptNullCheck(lastTrackBadge)->set_color(Color{1.0f, 1.0f, 1.0f, 1.0f});
    lastTrackBadge->get_gameObject()->SetActive(true);
    ParentObject(progressBar)->SetActive(false);
    bar->set_sizeDelta(Vector2{width, kBarHeight});
    number->set_text(numberText);
    number->set_color(Color{1.0f, 1.0f, 1.0f, 1.0f});
    numberRect->set_sizeDelta(Vector2{54.0f, 190.0f});
    number->set_alignment(TextAnchor::MiddleCenter);
    // No item may have been shown yet, and a definition may lack a name; both give the empty
    // string, since LevelValueLine needs a real one.
    String* name = itemDefinition != nullptr && itemDefinition->name != nullptr
                       ? itemDefinition->name
                       : String::get_Empty();
    ScriptNullCheck(trackInfoLabel)->set_text(LevelValueLine(name, false));
    CollapseInfoPanel();
}

void ItemProgressPanel::CollapseInfoPanel()
{
    RectTransform* info = ScriptNullCheck(infoPanel);
    // Killing the tween also drops a delayed one and its completion callback, so a panel collapsed
    // early neither widens later nor sets infoPanelShown.
    Tweens::KillTweensOf(info);
    ScriptNullCheck(infoPanelContent)->SetActive(false);
    info->set_sizeDelta(Vector2{kInfoNarrowWidth, kInfoHeight});
}

void ItemProgressPanel::ExpandInfoPanel()
{
    // The content is switched on before the panel grows, because CollapseInfoPanel and
    // OnInfoPanelNarrowed both leave it off.
    ScriptNullCheck(infoPanelContent)->SetActive(true);
    RectTransform* info = ScriptNullCheck(infoPanel);
    Tweens::KillTweensOf(info);
    // Widening waits 0.8 s and takes 0.5 s, and narrowing does the same from its callback, so the
    // whole showing lasts 2.6 s.
    Tweens::To(info, 0.5f,
               ScriptNew<TweenParams>()
                   ->Prop(ORVIX_STR("sizeDelta"), Vector2{kInfoWideWidth, kInfoHeight})
                   ->Delay(0.8f)
                   ->Ease(TweenKit::EaseOfNumber(8))
                   ->OnComplete(PanelCallback<&ItemProgressPanel::OnInfoPanelWidened>(this)));
}

void ItemProgressPanel::OnInfoPanelWidened()
{
    // The tween outlives a panel unloaded with its scene.
    if (!Object::op_Implicit(infoPanel))
        return;
    // Marks the info as shown for this opening, which stops RefreshProgress from expanding it
    // again.
    infoPanelShown = true;
    Tweens::To(ScriptNullCheck(infoPanel), 0.5f,
               ScriptNew<TweenParams>()
                   ->Prop(ORVIX_STR("sizeDelta"), Vector2{kInfoNarrowWidth, kInfoHeight})
                   ->Delay(0.8f)
                   ->Ease(TweenKit::EaseOfNumber(7))
                   ->OnComplete(PanelCallback<&ItemProgressPanel::OnInfoPanelNarrowed>(this)));
}

void ItemProgressPanel::OnInfoPanelNarrowed()
{
    // Off only after the narrowing has ended, so the content stays visible while the panel
    // shrinks.
    if (Object::op_Implicit(infoPanelContent))
        infoPanelContent->SetActive(false);
}

void ItemProgressPanel::OnSelectClicked()
{
    // One button serves two purposes: an owned item opens the colour popup, and any other is
    // offered for purchase.
    if (IsItemOwned())
    {
        CollapseInfoPanel();
        // Hidden while the popup is open; OnColourPopupClosed shows it again.
        ScriptNullCheck(ScriptNullCheck(selectControl)->graphic)
            ->get_gameObject()
            ->SetActive(false);
        EventMessenger<>::Broadcast(EventNames::ColourPopupOpenRequested(),
                                    BroadcastMode::ListenerOptional);
        return;
    }
    // Short of coins nothing is bought; a purchase answers with ItemBought.
    if (itemDefinition != nullptr)
        ScriptNullCheck(ProgressManager::Instance)->BuyIfAffordable(itemDefinition->id);
}

void ItemProgressPanel::OnOfferClicked()
{
    // A blocked press is dropped rather than kept for later, as is one made while the carousel is
    // busy. A scene without a carousel does not hold the popup back.
    if (PressGate::blocked)
        return;
    ItemCarousel* carousel = ItemCarousel::instance;
    if (Object::op_Implicit(carousel) && carousel->IsBusy())
        return;
    PopupDispatcher::Show(PopupType::LevelUnlock);
}

void ItemProgressPanel::OnItemBought(std::int32_t)
{
    // Whichever item was bought, the bar is emptied at once, so the next refresh of an owned item
    // grows it from zero.
    ScriptNullCheck(progressBar)->get_rectTransform()->set_sizeDelta(Vector2{0.0f, kBarHeight});
}

void ItemProgressPanel::OnColourPopupClosed()
{
    // Undoes the hiding in OnSelectClicked, without which the item could no longer be pressed.
    ScriptNullCheck(ScriptNullCheck(selectControl)->graphic)->get_gameObject()->SetActive(true);
}

void ItemProgressPanel::OnScreenShown()
{
    // Also cancels a widening still waiting out its delay, so it cannot start over the screen that
    // has just appeared.
    CollapseInfoPanel();
}

void ItemProgressPanel::OnProgressUpdated()
{
    // Each update starts a routine of its own; one already running is not stopped here.
    StartCoroutine(PlayProgressSteps());
}

namespace
{
ORVIX_SCRIPT_CLASS(SelectControl, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(button, graphic);
}
// The registered name differs from the struct's, so renaming the struct must leave this string as
// it is.
ORVIX_SCRIPT_CLASS_NAMED(ItemShowRoutine, kGameImage, kGameNamespace,
                         "ItemProgressPanel/ShowItemRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(panel, index);
    builder.Override<&ItemShowRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(ItemProgressPanel, kGameImage, kGameNamespace)
{
    builder.Parent<PanelBase>();
    ORVIX_FIELDS(panelGroup, trackNumberLabel, itemNameLabel, trackInfoLabel, gainLabelPrefab,
                 infoPanel, infoPanelContent, lastTrackBadge, progressBar, offerButton,
                 pulseGraphic, selectControl, ownedView, priceLabel, lockOverlay, showSequence,
                 stepSequence, itemState, itemDefinition, gainLabels, infoPanelShown);
    ORVIX_CONSTRUCTOR();
    // The methods bound to events, buttons and tween callbacks above are listed here by name, so
    // renaming a handler means changing this list too.
    ORVIX_METHODS(Awake, HideFast, BuildShowSequence, OnItemSelected, ShowItem, RefreshProgress,
                  CollapseInfoPanel, ExpandInfoPanel, OnSelectClicked, OnOfferClicked, OnItemBought,
                  OnColourPopupClosed, OnScreenShown, OnProgressUpdated, OnShowSequenceStart,
                  OnShowSequenceComplete, OnShowSequenceRewound, OnInfoPanelWidened,
                  OnInfoPanelNarrowed, OnLockOverlayFaded, OnLockOverlayGone);
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, AddListeners, RemoveListeners, Open, Close);
}
} // namespace
} // namespace Kelvandor
