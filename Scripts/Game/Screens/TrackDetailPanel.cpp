/*
 * Shows the focused track's title, best score and price, and starts its purchase. A carousel event
 * brings an index to OnTrackFocused, which has Fill write the details at once and fades the lock
 * cover out; when that fade ends, a TrackFocus decides whether the cover goes or returns. Fill
 * also leaves songEntry and economyEntry set, and the buy button and the opening sequence rely on
 * the latter. Open and Close play one sequence forwards and backwards. List indices start at 0,
 * but saved records are numbered from 1.
 */
#include "Scripts/Game/Screens/TrackDetailPanel.h"

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/TweenKit/Tween.h"
#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Screens/PressFeedback.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Events/ListenerCalls.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace Kelvandor
{
using OrvixEngine::Color;
using OrvixEngine::Vector3;
using System::String;
using TweenKit::EaseType;
using TweenKit::TweenCallback;
using TweenKit::TweenParams;
using TweenKit::Tweens;

namespace
{
Color WithAlpha(Color colour, float alpha)
{
    return Color{colour.r, colour.g, colour.b, alpha};
}

// The end colour is taken from the graphic's colour at the call, so only its opacity changes.
// Running tweens are left alone: a caller that may interrupt an earlier fade has to kill it first.
// The graphic must not be null.
void TweenDetailColour(OrvixEngine::UI::Graphic* graphic, float alpha, float seconds,
                       std::int32_t ease, TweenCallback* done = nullptr)
{
    auto* parameters = ScriptNew<TweenParams>()
                           ->Prop(ORVIX_STR("color"), WithAlpha(graphic->get_color(), alpha))
                           ->Ease(TweenKit::EaseOfNumber(ease));
    if (done != nullptr)
        parameters->OnComplete(done);
    Tweens::To(graphic, seconds, parameters);
}

void TweenButtonScale(OrvixEngine::UI::Button* button, float scale, std::int32_t ease)
{
    OrvixEngine::Transform* transform = ScriptNullCheck(button)->get_transform();
    // A grow and a shrink could otherwise run on the same button together. The new tween starts
    // from whatever scale the old one had reached.
    Tweens::KillTweensOf(transform);
    Tweens::To(transform, 0.2f,
               ScriptNew<TweenParams>()
                   ->Prop(ORVIX_STR("localScale"), Vector3{scale, scale, scale})
                   ->Ease(TweenKit::EaseOfNumber(ease)));
}

// Null stands for "not loaded yet": the manager or its data may be absent. IsPlayable then answers
// false and Fill reports the index and gives up.
RecordList<ItemRecord*>* ProgressTracks()
{
    ProgressManager* manager = Live(ProgressManager::Instance);
    return manager != nullptr && manager->data != nullptr ? manager->data->tracks : nullptr;
}

RecordList<TrackItem*>* CatalogueTracks()
{
    BootLoader* loader = Live(BootLoader::instance);
    return loader != nullptr && loader->dataTable3 != nullptr ? loader->dataTable3->tracks
                                                              : nullptr;
}

// Without a race controller, test mode counts as off.
bool TestModeOn()
{
    RaceController* controller = Live(RaceContext::raceController.Get());
    return controller != nullptr && controller->testMode;
}

// A null title or artist becomes empty text, and the invariant lower-casing keeps the result
// independent of the device's language.
String* LowerSongText(String* text)
{
    return GlyphOffsetEncoder::EncodeRange30000(text != nullptr ? text->ToLowerInvariant()
                                                                : String::get_Empty());
}

void ReportBadTrack(std::int32_t index)
{
    OrvixEngine::Debug::LogError(String::Concat(
        ScriptStringNew(ScreenTexts::TrackDetailBadIndexLog), ScriptToString(index)));
}
} // namespace

// The number counts from 1. The entry is looked up first so that a track with no saved entry
// yields null instead of reaching the mode lookup.
TrackResult* TrackDetailPanel::CurrentModeRecord(std::int32_t number)
{
    SaveStore* store = Live(SaveStore::Instance);
    if (store == nullptr || store->data == nullptr || store->FindEntry(number) == nullptr)
        return nullptr;
    return store->GetRecordForCurrentMode(number);
}

// Owning the track or having it unlocked in the current mode's record is enough. Index 4 reads
// item 4 of the progress list but saved record 5. An index out of range, or a track with neither,
// is not playable.
bool TrackDetailPanel::IsPlayable(std::int32_t index)
{
    RecordList<ItemRecord*>* tracks = ProgressTracks();
    if (tracks == nullptr || index < 0 || index >= tracks->get_Count())
        return false;
    ItemRecord* entry = tracks->get_Item(index);
    if (entry != nullptr && entry->owned)
        return true;
    TrackResult* record = CurrentModeRecord(index + 1);
    return record != nullptr && record->unlocked;
}

void TrackDetailPanel::Awake()
{
    Init();
    // Subscribed here and not in Open_Impl, so a focus change fills in the details even before the
    // panel is first opened.
    EventMessenger<std::int32_t>::AddListener(
        EventNames::CarouselIndexEvent(),
        ScriptDelegateNew<EventCallback<std::int32_t>, &TrackDetailPanel::OnTrackFocused>(this));
}

void TrackDetailPanel::AddListeners_Impl()
{
    ScriptNullCheck(ScriptNullCheck(priceTag)->buyButton)
        ->get_onClick()
        ->AddListener(
            ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<>, &TrackDetailPanel::BuyTrack>(
                this));
}

void TrackDetailPanel::RemoveListeners_Impl()
{
    ScriptNullCheck(ScriptNullCheck(priceTag)->buyButton)->get_onClick()->RemoveAllListeners();
}

void TrackDetailPanel::Open_Impl()
{
    isOpen = true;
    AddListeners();
    // The rewind callback empties the sequence, so an empty one has to be built again. Reopening
    // while the close is still playing back finds it filled and simply turns it forwards.
    if (detailSequence == nullptr || detailSequence->IsEmpty())
        BuildDetailSequence();
    // Set on every open, because the last close left its own speed on the sequence.
    detailSequence->set_timeScale(kOpenSpeed);
    detailSequence->PlayForward();
}

void TrackDetailPanel::Close_Impl()
{
    PanelBase::Close_Impl();
    // An empty sequence has already been rewound and killed, so there is nothing left to play
    // back.
    if (detailSequence != nullptr && !detailSequence->IsEmpty())
    {
        detailSequence->set_timeScale(kCloseSpeed);
        detailSequence->PlayBackwards();
    }
    if (OrvixEngine::CanvasGroup* badge = Live(completionBadge))
    {
        // The badge can carry a tween that loops without end, which would overwrite the alpha set
        // on the next line.
        Tweens::KillTweensOf(badge);
        badge->set_alpha(0.0f);
    }
}

// The sequence must outlive its forward run, hence AutoKill(false): Close_Impl plays the same
// object backwards. The start callback shows the title and price objects, and the rewind callback
// hides them and discards the sequence.
void TrackDetailPanel::BuildDetailSequence()
{
    auto* parameters =
        ScriptNew<TweenKit::SequenceParams>()
            ->AutoKill(false)
            ->OnStart(ScriptDelegateNew<TweenCallback, &TrackDetailPanel::OnSequenceStart>(this))
            ->OnComplete(
                ScriptDelegateNew<TweenCallback, &TrackDetailPanel::OnSequenceComplete>(this))
            ->OnRewind(
                ScriptDelegateNew<TweenCallback, &TrackDetailPanel::OnSequenceRewound>(this));
    detailSequence = ScriptNew<TweenKit::Sequence>(parameters);
    OrvixEngine::UI::Text* title = ScriptNullCheck(trackTitleText);
    const Color colour = title->get_color();
    // The tween takes its start from the title's present colour, so the title is made transparent
    // first. The end alpha is a fixed 1, not the value read, so a rebuild still works when the
    // title was left transparent. From 0.1 s for 0.4 s, the sequence lasts 0.5 s at normal speed.
    title->set_color(WithAlpha(colour, 0.0f));
    detailSequence->Insert(0.1f, Tweens::To(title, 0.4f,
                                            ScriptNew<TweenParams>()
                                                ->Prop(ORVIX_STR("color"), WithAlpha(colour, 1.0f))
                                                ->Ease(TweenKit::EaseOfNumber(7))));
}

void TrackDetailPanel::OnSequenceStart()
{
    if (!Alive(trackTitleText))
        return;
    trackTitleText->get_gameObject()->SetActive(true);
    // With no track filled in yet there is no economy entry, and the price stays hidden.
    const bool priced = economyEntry != nullptr && !economyEntry->owned;
    if (priceTag != nullptr && Alive(priceTag->priceElement))
        priceTag->priceElement->SetActive(priced);
}

void TrackDetailPanel::OnSequenceRewound()
{
    if (Alive(trackTitleText))
        trackTitleText->get_gameObject()->SetActive(false);
    if (priceTag != nullptr && Alive(priceTag->priceElement))
        priceTag->priceElement->SetActive(false);
    if (priceTag != nullptr && Alive(priceTag->buyButton))
        priceTag->buyButton->get_transform()->set_localScale(Vector3{0.0f, 0.0f, 0.0f});
    TweenKit::Sequence* sequence = ScriptNullCheck(detailSequence);
    // Clearing is what makes IsEmpty true and tells Open_Impl to rebuild. The kill has to be
    // explicit because the sequence was created not to kill itself.
    sequence->Clear();
    sequence->Kill();
}

void TrackDetailPanel::OnTrackFocused(std::int32_t index)
{
    // The listener outlives a panel destroyed with its scene.
    if (!Alive(this))
        return;
    OrvixEngine::UI::Graphic* cover = ScriptNullCheck(lockCover);
    // Each focus gets its own object, so the callbacks that run after the fades still know the
    // index they were started for, even if the carousel has moved on.
    auto* focus = ScriptNew<TrackFocus>();
    focus->index = index;
    focus->clearColour = WithAlpha(cover->get_color(), 0.0f);
    focus->feedback = priceTag != nullptr && Alive(priceTag->priceElement)
                          ? priceTag->priceElement->GetComponent<PressFeedback>()
                          : nullptr;
    focus->panel = this;
    Fill(index);
    cover->get_gameObject()->SetActive(true);
    // During quick scrolling this drops the previous track's fade together with its callback,
    // leaving the newest focus to decide about the cover.
    Tweens::KillTweensOf(cover);
    TweenDetailColour(cover, 0.0f, 0.2f, 8,
                      ScriptDelegateNew<TweenCallback, &TrackFocus::OnCoverCleared>(focus));
}

// Runs 0.2 s after the focus, when the cover is transparent. For a playable track a further 0.3 s
// passes before OnCoverGone switches the cover off, 0.5 s in all. For a locked one the cover fades
// back in over 0.2 s, so it is opaque again after 0.4 s.
void TrackFocus::OnCoverCleared()
{
    TrackDetailPanel* owner = Live(panel);
    if (owner == nullptr || !Alive(owner->lockCover))
        return;
    OrvixEngine::UI::Graphic* cover = owner->lockCover;
    if (TrackDetailPanel::IsPlayable(index))
    {
        Tweens::To(
            cover, 0.3f,
            ScriptNew<TweenParams>()
                ->Prop(ORVIX_STR("color"), clearColour)
                ->Ease(TweenKit::EaseOfNumber(8))
                ->OnComplete(ScriptDelegateNew<TweenCallback, &TrackFocus::OnCoverGone>(this)));
        return;
    }
    cover->get_gameObject()->SetActive(true);
    TweenDetailColour(cover, 1.0f, 0.2f, 7);
    if (PressFeedback* press = Live(feedback))
    {
        OrvixEngine::Transform* parent =
            ScriptNullCheck(owner->priceText)->get_transform()->get_parent();
        press->target =
            parent != nullptr ? parent->GetComponent<OrvixEngine::RectTransform>() : nullptr;
        // Has to follow the change of target, so that the rest position belongs to the price
        // text's parent and not to the former target.
        press->RememberRestPosition();
    }
}

void TrackFocus::OnCoverGone()
{
    // The panel or its cover may have been destroyed while the fade ran, so both are checked
    // again.
    TrackDetailPanel* owner = Live(panel);
    if (owner != nullptr && Alive(owner->lockCover))
        owner->lockCover->get_gameObject()->SetActive(false);
}

// Returns whether the track can be played. A bad index or a missing record is logged and returns
// false before anything is changed, so the former track's texts and entries stay and no ItemShown
// event goes out. A priced track also returns false, but only after everything has been filled in.
bool TrackDetailPanel::Fill(std::int32_t index)
{
    RecordList<TrackItem*>* songs = CatalogueTracks();
    RecordList<ItemRecord*>* tracks = ProgressTracks();
    // The catalogue and progress lists are read with the same index, so it has to fit both.
    if (songs == nullptr || tracks == nullptr || index < 0 || index >= songs->get_Count() ||
        index >= tracks->get_Count())
    {
        ReportBadTrack(index);
        return false;
    }
    TrackResult* record = CurrentModeRecord(index + 1);
    if (record == nullptr)
    {
        ReportBadTrack(index);
        return false;
    }
    songEntry = ScriptNullCheck(songs->get_Item(index));
    ScriptNullCheck(trackTitleText)
        ->set_text(String::Concat(LowerSongText(songEntry->title),
                                  ScriptStringNew(ScreenTexts::TrackTitleJoin),
                                  LowerSongText(songEntry->artist)));

    OrvixEngine::UI::Text* bestLine = ScriptNullCheck(bestValueText);
    OrvixEngine::CanvasGroup* badge = ScriptNullCheck(completionBadge);
    // Fades left from the former track would fight the new ones, and a looping badge tween would
    // never end by itself.
    Tweens::KillTweensOf(bestLine);
    Tweens::KillTweensOf(badge);
    if (record->bestScore > 0.0f)
    {
        // The score counts up: a tween drives this field from 0 to the best score and
        // ShowBestValue turns it into text at every update. The direct call below replaces the
        // former track's number before the first update comes. The old count is killed first, as
        // it writes the same field.
        displayedValue = 0.0f;
        Tweens::KillTweensOf(this);
        ShowBestValue();
        Tweens::To(
            this, kCountSeconds,
            ScriptNew<TweenParams>()
                ->Prop(ORVIX_STR("displayedValue"), record->bestScore)
                ->Ease(TweenKit::EaseOfNumber(0))
                ->OnUpdate(
                    ScriptDelegateNew<TweenCallback, &TrackDetailPanel::ShowBestValue>(this)));
        bestLine->set_color(WithAlpha(bestLine->get_color(), 0.0f));
        TweenDetailColour(bestLine, 1.0f, 0.4f, 7);
        if (record->fullCombo)
        {
            Tweens::To(
                badge, 0.4f,
                ScriptNew<TweenParams>()->Prop(ORVIX_STR("alpha"), 0.0f)->Ease(TweenKit::EaseOfNumber(8)));
        }
        else
        {
            badge->set_alpha(0.0f);
            Tweens::To(badge, 0.5f,
                       ScriptNew<TweenParams>()
                           ->Prop(ORVIX_STR("alpha"), 1.0f)
                           ->Ease(TweenKit::EaseOfNumber(7))
                           ->Delay(0.4f)
                           ->Loops(-1, TweenKit::LoopType::YoyoInverse));
        }
    }
    else
    {
        TweenDetailColour(bestLine, 0.0f, 0.3f, 8);
        Tweens::To(badge, 0.4f,
                   ScriptNew<TweenParams>()->Prop(ORVIX_STR("alpha"), 0.0f)->Ease(TweenKit::EaseOfNumber(8)));
    }

    economyEntry = ScriptNullCheck(tracks->get_Item(index));
    TrackPriceTag* tag = ScriptNullCheck(priceTag);
    // Any one of ownership, a saved unlock or test mode removes the price. A track not owned but
    // unlocked in the current mode therefore shows no buy button and counts as playable.
    const bool priced = !economyEntry->owned && !record->unlocked && !TestModeOn();
    if (priced)
    {
        ScriptNullCheck(tag->priceElement)->SetActive(true);
        String* price = ScriptToString(static_cast<std::int32_t>(economyEntry->price),
                                       ScreenTexts::NumberFormat);
        ScriptNullCheck(priceText)->set_text(String::Concat(
            GlyphOffsetEncoder::EncodeRange10000(price), ScriptStringNew(ScreenTexts::PriceJoin),
            GlyphOffsetEncoder::MarkerGlyph()));
        TweenButtonScale(tag->buyButton, 1.0f, 8);
    }
    else
    {
        TweenButtonScale(tag->buyButton, 0.0f, 7);
    }
    const bool playable = !priced;
    // Tells other listeners whether the shown track is playable; having none is allowed.
    EventMessenger<bool>::Broadcast(EventNames::ItemShown(), playable,
                                    BroadcastMode::ListenerOptional);
    return playable;
}

void TrackDetailPanel::ShowBestValue()
{
    // The count-up tween can still call this after the text has been destroyed.
    if (!Alive(bestValueText))
        return;
    // The cast drops the fraction, so 1234.9 on the way up shows as 1234.
    String* number =
        ScriptToString(static_cast<std::int32_t>(displayedValue), ScreenTexts::NumberFormat);
    bestValueText->set_text(String::Concat(GlyphOffsetEncoder::GlyphText50003(),
                                           ScriptStringNew(ScreenTexts::PriceJoin),
                                           GlyphOffsetEncoder::EncodeRange10000(number)));
}

// Acts on the entry of the last successful Fill and does nothing if there is none or it is already
// owned. The purchase goes by the entry's id, not its list index, and nothing on the panel is
// refreshed here.
void TrackDetailPanel::BuyTrack()
{
    if (economyEntry == nullptr || economyEntry->owned)
        return;
    OrvixEngine::Debug::Log(
        String::Concat(ScriptStringNew(ScreenTexts::TrackBuyLog), economyEntry->id));
    ScriptNullCheck(ProgressManager::Instance)->BuyWithSecondCurrency(economyEntry->id);
}

namespace
{
ORVIX_SCRIPT_CLASS(TrackPriceTag, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(buyButton, priceElement);
}
ORVIX_SCRIPT_CLASS_NAMED(TrackFocus, kGameImage, kGameNamespace, "TrackDetailPanel/TrackFocus")
{
    ORVIX_FIELDS(index, clearColour, feedback, panel);
    ORVIX_METHODS(OnCoverCleared, OnCoverGone);
}
ORVIX_SCRIPT_CLASS(TrackDetailPanel, kGameImage, kGameNamespace)
{
    builder.Parent<PanelBase>();
    // The tween in Fill refers to displayedValue by name, so renaming the field means changing
    // that string too.
    ORVIX_FIELDS(trackTitleText, completionBadge, bestValueText, priceTag, priceText, lockCover,
                 displayedValue, detailSequence, economyEntry, songEntry);
    ORVIX_METHODS(Awake, OnTrackFocused, Fill, BuyTrack, ShowBestValue, BuildDetailSequence,
                  OnSequenceStart, OnSequenceComplete, OnSequenceRewound);
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, AddListeners, RemoveListeners, Open, Close);
}
} // namespace
} // namespace Kelvandor
