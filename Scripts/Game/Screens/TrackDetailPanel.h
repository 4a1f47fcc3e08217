// The song carousel's detail panel: the focused track's title and artist,
// the best score of the current mode counted up, the completion badge, and
// for a locked track that is not free its price with the buy button. It
// follows the carousel's focus (CarouselIndexEvent) for its whole life and
// tells whether the focused track can be played (ItemShown). Opened and
// closed by the game states; main thread only.
#pragma once

#include "Scripts/Game/Screens/PanelBase.h"
#include "Scripts/OrvixEngine/Color.h"

#include <cstdint>

namespace OrvixEngine
{
struct CanvasGroup;
namespace UI
{
struct Text;
}
} // namespace OrvixEngine

namespace Kelvandor
{
struct ItemRecord;
struct PressFeedback;
struct TrackDetailPanel;
struct TrackItem;
struct TrackResult;

// The buy button and the element that carries the price.
struct TrackPriceTag : System::Object
{
    OrvixEngine::UI::Button* buyButton;
    OrvixEngine::GameObject* priceElement;
};

// One focus change, read by the lock cover's fade callbacks.
struct TrackFocus : System::Object
{
    std::int32_t index;
    // The cover's colour with alpha 0.
    OrvixEngine::Color clearColour;
    PressFeedback* feedback;
    TrackDetailPanel* panel;

    // The first fade ended: out for a playable track, back in otherwise.
    void OnCoverCleared();
    void OnCoverGone();
};

struct TrackDetailPanel : PanelBase
{
    static constexpr float kOpenSpeed = 2.0f;
    static constexpr float kCloseSpeed = 3.0f;
    static constexpr float kCountSeconds = 0.4f;

    OrvixEngine::UI::Text* trackTitleText;
    OrvixEngine::CanvasGroup* completionBadge;
    OrvixEngine::UI::Text* bestValueText;
    TrackPriceTag* priceTag;
    OrvixEngine::UI::Text* priceText;
    OrvixEngine::UI::Graphic* lockCover;

    // The counted-up best score; the count's tween runs on this field.
    float displayedValue;
    TweenKit::Sequence* detailSequence;
    // The focused track's entry in the progress tracks and in the catalogue.
    ItemRecord* economyEntry;
    TrackItem* songEntry;

    // Free (owned) or unlocked in the current mode; false for an index
    // without an entry or record.
    static bool IsPlayable(std::int32_t index);
    // The record of track `number` in the current mode; null without the
    // save store or its entry.
    static TrackResult* CurrentModeRecord(std::int32_t number);

    void Awake();
    void Init_Impl() {}
    void OnEnable_Impl() {}
    void OnDisable_Impl() {}
    void AddListeners_Impl();
    void RemoveListeners_Impl();
    void Open_Impl();
    void Close_Impl();

    void OnTrackFocused(std::int32_t index);
    // Returns what ItemShown announced: whether the track can be played.
    // An index outside the catalogue or the progress tracks, or without a
    // record, is reported and leaves the panel as it was (false).
    bool Fill(std::int32_t index);
    // Buys the focused track with the second currency when it is not free;
    // short of it nothing is bought.
    void BuyTrack();

    // The best-value line for the counted value.
    void ShowBestValue();
    void BuildDetailSequence();
    void OnSequenceStart();
    void OnSequenceComplete() {}
    void OnSequenceRewound();
};
} // namespace Kelvandor
