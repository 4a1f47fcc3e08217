/*
 * Runs a popup of colour swatches for one shop item: it flies the swatches out and back, paints
 * them from the catalogue palette and marks them by the player's progress. Awake parks the
 * swatches and subscribes to the events that pick the item, open the popup and report a selected
 * colour. A click on an owned colour is broadcast as a choice, while a click on a locked one goes
 * to the progress manager as a purchase. The item index, the selected colour and the fly sequence
 * are the state these steps share.
 */
#include "Scripts/Game/Screens/ColourSelectionPopup.h"

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/Game/Utility/ScriptUtility.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"

namespace Kelvandor
{
using OrvixEngine::Color;
using OrvixEngine::RectTransform;
using OrvixEngine::Vector3;
using System::String;
using TweenKit::EaseType;
using TweenKit::TweenCallback;
using TweenKit::TweenParams;
using TweenKit::Tweens;

namespace
{
// The method is a template argument, so each callback is bound at compile time and only the popup
// is passed at run time.
template <void (ColourSelectionPopup::*Method)()>
TweenCallback* PopupCallback(ColourSelectionPopup* popup)
{
    return ScriptDelegateNew<TweenCallback, Method>(popup);
}

bool IsHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Shared by Awake and BuildFlySequence, so the transform that is parked is also the one that
// flies.
RectTransform* SwatchRect(ColourSwatch* swatch)
{
    return ScriptNullCheck(ScriptNullCheck(swatch)->swatch)->get_rectTransform();
}
} // namespace

// A button click carries no argument, so this object remembers which swatch it belongs to.
void SwatchClick::Invoke()
{
    ScriptNullCheck(popup)->OnSwatchClicked(index);
}

// Accepts exactly six hex digits: "FF8000" is converted, while "#FF8000" has seven characters and
// yields a warning and opaque white.
Color ColourSelectionPopup::PaletteColour(String* entry)
{
    bool valid = entry != nullptr && entry->get_Length() == 6;
    // The valid flag in the condition stops at the first bad digit and keeps a null entry from
    // being read.
    for (std::int32_t i = 0; valid && i < 6; ++i)
        valid = IsHexDigit(entry->get_Chars(i));
    if (valid)
        return ScriptUtility::HexToColor(entry);
    OrvixEngine::Debug::LogWarning(String::Concat(ScriptStringNew(ScreenTexts::BadPaletteEntryLog),
                                                  entry != nullptr ? entry : String::get_Empty()));
    return Color{1.0f, 1.0f, 1.0f, 1.0f};
}

// The list has to exist before Awake appends to it.
void ColourSelectionPopup::Ctor()
{
    homePositions = ScriptNew<System::Collections::Generic::List<Vector3>>();
}

// Parks each swatch at the window's position with scale 0, the state from which the fly sequence
// starts.
void ColourSelectionPopup::Awake()
{
    origin = ScriptNullCheck(ScriptNullCheck(frame)->window)->get_localPosition();
    for (std::int32_t i = 0; i < ScriptNullCheck(swatches)->Length(); ++i)
    {
        RectTransform* rect = SwatchRect(swatches->At(i));
        // Must be read before the next line overwrites it. Entries are added in swatch order, so
        // home position i belongs to swatch i.
        homePositions->Add(rect->get_localPosition());
        rect->set_localPosition(origin);
        rect->set_localScale(Vector3{0.0f, 0.0f, 0.0f});
    }
    Init();
    EventMessenger<std::int32_t>::AddListener(
        EventNames::ColourSelected(),
        ScriptDelegateNew<EventCallback<std::int32_t>, &ColourSelectionPopup::OnColourSelected>(
            this));
    EventMessenger<>::AddListener(
        EventNames::ColourPopupOpenRequested(),
        ScriptDelegateNew<EventCallback<>, &ColourSelectionPopup::PlayShowAnimation>(this));
    EventMessenger<std::int32_t>::AddListener(
        EventNames::ItemSelected(),
        ScriptDelegateNew<EventCallback<std::int32_t>, &ColourSelectionPopup::OnItemSelected>(
            this));
}

// Each swatch gets its own SwatchClick, as a shared one would report the last index for every
// button.
void ColourSelectionPopup::AddListeners_Impl()
{
    ScriptNullCheck(ScriptNullCheck(frame)->closeButton)
        ->get_onClick()
        ->AddListener(ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<>,
                                        &ColourSelectionPopup::OnCloseClicked>(this));
    for (std::int32_t i = 0; i < ScriptNullCheck(swatches)->Length(); ++i)
    {
        auto* click = ScriptNew<SwatchClick>();
        click->popup = this;
        click->index = i;
        ScriptNullCheck(ScriptNullCheck(swatches->At(i))->button)
            ->get_onClick()
            ->AddListener(
                ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<>, &SwatchClick::Invoke>(
                    click));
    }
}

// Empties the whole click events, so listeners added to these buttons elsewhere go as well.
void ColourSelectionPopup::RemoveListeners_Impl()
{
    ScriptNullCheck(ScriptNullCheck(frame)->closeButton)->get_onClick()->RemoveAllListeners();
    for (std::int32_t i = 0; i < ScriptNullCheck(swatches)->Length(); ++i)
        ScriptNullCheck(ScriptNullCheck(swatches->At(i))->button)
            ->get_onClick()
            ->RemoveAllListeners();
}

// Hides the window at once; the backdrop fade and the swatches' flight back belong to
// PlayHideAnimation.
void ColourSelectionPopup::Close_Impl()
{
    PanelBase::Close_Impl();
    ScriptNullCheck(ScriptNullCheck(frame)->window)->get_gameObject()->SetActive(false);
}

// Fades the backdrop in from alpha 0, keeping its red, green and blue, while the swatches fly to
// their home positions.
void ColourSelectionPopup::PlayShowAnimation()
{
    ScriptNullCheck(ScriptNullCheck(frame)->window)->get_gameObject()->SetActive(true);
    ScriptNullCheck(backdrop)->get_gameObject()->SetActive(true);
    const Color colour = backdrop->get_color();
    backdrop->set_color(Color{colour.r, colour.g, colour.b, 0.0f});
    // A hide fade may still be running; left alive, it would work against the new fade and its
    // completion would switch the backdrop off.
    Tweens::KillTweensOf(backdrop);
    Tweens::To(backdrop, 0.4f,
               ScriptNew<TweenParams>()
                   ->Prop(ORVIX_STR("color"), Color{colour.r, colour.g, colour.b, 1.0f})
                   ->Ease(static_cast<EaseType>(8)));
    RefreshSwatches();
    // After a full rewind the sequence is empty and is built anew. If the popup is reopened during
    // the flight back, the existing one turns round where it is.
    if (flySequence == nullptr || flySequence->IsEmpty())
        BuildFlySequence();
    // Set on each show because hiding leaves its own speed on the same sequence.
    flySequence->set_timeScale(kShowSpeed);
    flySequence->PlayForward();
    GameAudio::PlaySoundIfPresent(5);
}

void ColourSelectionPopup::OnCloseClicked()
{
    PlayHideAnimation();
}

// The window goes at once, while the backdrop takes 0.4 seconds to fade and the swatches fly back
// by the show sequence run in reverse.
void ColourSelectionPopup::PlayHideAnimation()
{
    ScriptNullCheck(ScriptNullCheck(frame)->window)->get_gameObject()->SetActive(false);
    const Color colour = ScriptNullCheck(backdrop)->get_color();
    Tweens::KillTweensOf(backdrop);
    Tweens::To(backdrop, 0.4f,
               ScriptNew<TweenParams>()
                   ->Prop(ORVIX_STR("color"), Color{colour.r, colour.g, colour.b, 0.0f})
                   ->Ease(static_cast<EaseType>(7))
                   ->OnComplete(PopupCallback<&ColourSelectionPopup::OnBackdropHidden>(this)));
    // Sent as the hide begins, not when its animations end. Having no listener is allowed.
    EventMessenger<>::Broadcast(EventNames::ColourPopupClosed(), BroadcastMode::ListenerOptional);
    // There is no sequence yet if the popup is hidden before its first show.
    if (flySequence != nullptr)
    {
        flySequence->set_timeScale(kHideSpeed);
        flySequence->PlayBackwards();
    }
    GameAudio::PlaySoundIfPresent(6);
}

// Waits for the end of the fade, as an inactive backdrop would not be seen fading.
void ColourSelectionPopup::OnBackdropHidden()
{
    ScriptNullCheck(backdrop)->get_gameObject()->SetActive(false);
}

// Swatch i starts i * kStagger into the sequence. Its move lasts 0.6 and its growth 0.8, so with n
// swatches the sequence ends at (n - 1) * kStagger + 0.8, before the time scale is applied.
void ColourSelectionPopup::BuildFlySequence()
{
    // Without AutoKill(false) the sequence would be gone once played, and hiding could not run it
    // backwards.
    auto* parameters = ScriptNew<TweenKit::SequenceParams>()
                           ->AutoKill(false)
                           ->OnStart(PopupCallback<&ColourSelectionPopup::OnFlyStart>(this))
                           ->OnComplete(PopupCallback<&ColourSelectionPopup::OnFlyComplete>(this))
                           ->OnRewind(PopupCallback<&ColourSelectionPopup::OnFlyRewound>(this));
    flySequence = ScriptNew<TweenKit::Sequence>(parameters);
    for (std::int32_t i = 0; i < ScriptNullCheck(swatches)->Length(); ++i)
    {
        RectTransform* rect = SwatchRect(swatches->At(i));
        const float at = static_cast<float>(i) * kStagger;
        flySequence->Insert(
            at, Tweens::To(rect, 0.6f,
                           ScriptNew<TweenParams>()
                               ->Prop(ORVIX_STR("localPosition"), homePositions->get_Item(i))
                               ->Ease(static_cast<EaseType>(8))));
        flySequence->Insert(
            at, Tweens::To(rect, 0.8f,
                           ScriptNew<TweenParams>()
                               ->Prop(ORVIX_STR("localScale"), Vector3{1.0f, 1.0f, 1.0f})
                               ->Ease(static_cast<EaseType>(9))));
    }
}

// The pointer is kept, so clearing is what tells PlayShowAnimation through IsEmpty to build a new
// sequence.
void ColourSelectionPopup::OnFlyRewound()
{
    TweenKit::Sequence* sequence = ScriptNullCheck(flySequence);
    sequence->Clear();
    sequence->Kill();
}

// Finds the player's colour states for the current item. The index is valid only in the catalogue,
// so it is turned into a racer id and the progress records are searched for that id. Returns null
// when data is absent, the index is out of range or no record matches.
System::Collections::Generic::List<ItemRecord*>* ColourSelectionPopup::ColourStates()
{
    BootLoader* loader = BootLoader::instance;
    ShopCatalogue* catalogue = loader != nullptr ? loader->dataTable3 : nullptr;
    ProgressManager* manager = ProgressManager::Instance;
    if (catalogue == nullptr || catalogue->racers == nullptr || manager == nullptr ||
        manager->data == nullptr || manager->data->racers == nullptr || itemIndex < 0 ||
        itemIndex >= catalogue->racers->get_Count())
        return nullptr;
    String* id = ScriptNullCheck(catalogue->racers->get_Item(itemIndex))->id;
    for (RacerRecord* record : *manager->data->racers)
    {
        if (record != nullptr && String::Equals(record->id, id))
            return record->upgrades;
    }
    return nullptr;
}

// Palette entry i and colour state i both describe swatch i. Either list may be shorter than the
// swatches, so each is checked on its own.
void ColourSelectionPopup::RefreshSwatches()
{
    BootLoader* loader = BootLoader::instance;
    ShopCatalogue* catalogue = loader != nullptr ? loader->dataTable3 : nullptr;
    RecordList<String*>* palette = catalogue != nullptr ? catalogue->palette : nullptr;
    System::Collections::Generic::List<ItemRecord*>* states = ColourStates();
    for (std::int32_t i = 0; i < ScriptNullCheck(swatches)->Length(); ++i)
    {
        ColourSwatch* swatch = ScriptNullCheck(swatches->At(i));
        if (palette != nullptr && i < palette->get_Count())
            ScriptNullCheck(swatch->swatch)->set_color(PaletteColour(palette->get_Item(i)));
        // A missing state leaves the swatch's marks as they were.
        if (states == nullptr || i >= states->get_Count() || states->get_Item(i) == nullptr)
            continue;
        ItemRecord* state = states->get_Item(i);
        if (state->owned)
        {
            ScriptNullCheck(swatch->lockMark)->SetActive(false);
            ScriptNullCheck(swatch->selectionMark)->SetActive(state->selected);
            // Stays at its former value when no owned colour is marked as selected.
            if (state->selected)
                selectedColour = i;
            continue;
        }
        ScriptNullCheck(swatch->selectionMark)->SetActive(false);
        ScriptNullCheck(swatch->lockMark)->SetActive(true);
        auto* price = swatch->lockMark->GetComponentInChildren<OrvixEngine::UI::Text>();
        if (OrvixEngine::Object::op_Implicit(price))
        {
            // The price is cast to a whole number, formatted and encoded as glyphs before the
            // joining text and the closing glyph are appended.
            price->set_text(String::Concat(
                GlyphOffsetEncoder::EncodeRange10000(ScriptToString(
                    static_cast<std::int32_t>(state->price), ScreenTexts::NumberFormat)),
                ScriptStringNew(ScreenTexts::PriceJoin), GlyphOffsetEncoder::GlyphText50012()));
        }
    }
}

// Takes the selection marks from the progress states, not from the argument, so those states must
// be up to date before the event is sent.
void ColourSelectionPopup::OnColourSelected(std::int32_t colour)
{
    System::Collections::Generic::List<ItemRecord*>* states = ColourStates();
    if (states == nullptr)
        return;
    const std::int32_t count = ScriptNullCheck(swatches)->Length();
    // Stops at the shorter of the two lists; with 6 states and 4 swatches, only 0 to 3 are
    // visited.
    for (std::int32_t i = 0; i < states->get_Count() && i < count; ++i)
    {
        ItemRecord* state = states->get_Item(i);
        if (state == nullptr)
            continue;
        ColourSwatch* swatch = ScriptNullCheck(swatches->At(i));
        if (state->owned)
        {
            ScriptNullCheck(swatch->lockMark)->SetActive(false);
            // Takes the event's colour, not i, so it is stored as soon as one colour of the item
            // is owned.
            selectedColour = colour;
        }
        ScriptNullCheck(swatch->selectionMark)->SetActive(state->selected);
        // Once per colour state, as the shop's answer has always sounded.
        GameAudio::PlaySoundIfPresent(8);
    }
}

// Redraws nothing: the new item's colours appear when PlayShowAnimation next refreshes the
// swatches.
void ColourSelectionPopup::OnItemSelected(std::int32_t item)
{
    itemIndex = item;
}

// An index without a colour state is ignored, so such a swatch can be neither chosen nor bought.
void ColourSelectionPopup::OnSwatchClicked(std::int32_t index)
{
    System::Collections::Generic::List<ItemRecord*>* states = ColourStates();
    if (states == nullptr || index < 0 || index >= states->get_Count() ||
        states->get_Item(index) == nullptr)
        return;
    ItemRecord* state = states->get_Item(index);
    if (state->owned)
    {
        // The mark moves only on the shop's ColourSelected.
        if (selectedColour == index)
            return;
        // Stored before the broadcast, so that a ColourSelected sent in answer during the call has
        // the last word. It also makes a second click on the same swatch do nothing.
        selectedColour = index;
        EventMessenger<std::int32_t>::Broadcast(EventNames::ColourChosen(), index,
                                                BroadcastMode::ListenerOptional);
        return;
    }
    OrvixEngine::Debug::Log(String::Concat(
        ScriptStringNew(ScreenTexts::LockedSwatchLog),
        ScriptToString(
            ScriptNullCheck(ScriptNullCheck(swatches)->At(index))->swatch->get_color())));
    // Short of coins nothing is bought.
    ScriptNullCheck(ProgressManager::Instance)->BuyIfAffordable(state->id);
}

namespace
{
ORVIX_SCRIPT_CLASS(ColourSwatch, kGameImage, kGameNamespace)
{
    // The serializable flag lets the engine store these plain records within the popup's own data.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(button, swatch, lockMark, selectionMark);
}
ORVIX_SCRIPT_CLASS(PopupFrame, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(closeButton, window);
}
// Registered under a nested name, although the C++ type stands beside the popup and not inside it.
ORVIX_SCRIPT_CLASS_NAMED(SwatchClick, kGameImage, kGameNamespace,
                         "ColourSelectionPopup/SwatchClick")
{
    ORVIX_FIELDS(popup, index);
    ORVIX_METHODS(Invoke);
}
ORVIX_SCRIPT_CLASS(ColourSelectionPopup, kGameImage, kGameNamespace)
{
    builder.Parent<PanelBase>();
    ORVIX_FIELDS(backdrop, swatches, frame, homePositions, origin, flySequence, itemIndex,
                 selectedColour);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, PlayShowAnimation, OnCloseClicked, PlayHideAnimation, RefreshSwatches,
                  BuildFlySequence, OnColourSelected, OnItemSelected, OnSwatchClicked, OnFlyStart,
                  OnFlyComplete, OnFlyRewound, OnBackdropHidden);
    // These replace the base panel's virtual methods, so calls made through PanelBase reach the
    // popup's versions.
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, AddListeners, RemoveListeners, Close);
}
} // namespace
} // namespace Kelvandor
