// The menu's item and progress panel beside the item carousel: the selected
// racer's name, owned or its price, the select-or-buy button (the colour
// popup for an owned racer), the level number and value line with the bar
// towards the next level, and the level-unlock offer button. The menu layout
// (RaceContext::inMenu set) has both buttons; the results layout has none.
// Opened and closed by the game states; main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/Game/Screens/PanelBase.h"

#include <cstdint>

namespace OrvixEngine
{
struct CanvasGroup;
struct Component;
struct RectTransform;
namespace UI
{
struct Text;
}
} // namespace OrvixEngine

namespace System::Collections::Generic
{
template <class T> struct List;
}

namespace Kelvandor
{
struct ItemProgressPanel;
struct ItemRecord;
struct LevelStep;
struct RacerItem;

// The select-or-buy button and its visible part (which carries the press
// feedback).
struct SelectControl : System::Object
{
    OrvixEngine::UI::Button* button;
    OrvixEngine::UI::Graphic* graphic;
};

// OnItemSelected's refresh 0.1 s later.
struct ItemShowRoutine : ScriptIterator
{
    ItemProgressPanel* panel;
    std::int32_t index;

    bool MoveNext_Impl();
};

// A counting number as a tween target: the tween's property is `value`.
struct FloatValueBox : System::Object
{
    float value;

    void Ctor() {}
};

// What one step of the levels gained reads in its callbacks.
struct ProgressStepContext : System::Object
{
    bool isLast;
    // The racer was at its top level when the step was built.
    bool lastTrack;
    LevelStep* next;
    OrvixEngine::UI::Text* gainLabel;
    FloatValueBox* gainCounter;
    FloatValueBox* totalCounter;
    ItemProgressPanel* panel;
    bool finished;

    void OnSequenceComplete();
    void OnLabelBack();
    void OnNextTrack();
    void OnGainUpdate();
    void OnGainFadeStart();
    void OnTotalUpdate();
};

// One step per consecutive pair of the levels gained, 1.0 s apart.
struct ProgressStepsRoutine : ScriptIterator
{
    ItemProgressPanel* panel;
    System::Collections::Generic::List<LevelStep*>* steps;
    std::int32_t index;

    bool MoveNext_Impl();
};

struct ItemProgressPanel : PanelBase
{
    static constexpr float kBarHeight = 57.2f;
    static constexpr float kFullBarWidth = 357.0f;
    static constexpr float kBarSpan = 319.0f;
    static constexpr float kBarMinimum = 38.0f;
    static constexpr float kInfoNarrowWidth = 150.0f;
    static constexpr float kInfoWideWidth = 620.0f;
    static constexpr float kInfoHeight = 127.0f;
    static constexpr float kResultsLabelScale = 1.36f;
    static constexpr float kOpenSpeed = 2.0f;
    static constexpr float kCloseSpeed = 3.0f;

    OrvixEngine::CanvasGroup* panelGroup;
    OrvixEngine::UI::Text* trackNumberLabel;
    OrvixEngine::UI::Text* itemNameLabel;
    OrvixEngine::UI::Text* trackInfoLabel;
    OrvixEngine::UI::Text* gainLabelPrefab;
    OrvixEngine::RectTransform* infoPanel;
    OrvixEngine::GameObject* infoPanelContent;
    OrvixEngine::UI::Graphic* lastTrackBadge;
    OrvixEngine::UI::Graphic* progressBar;
    OrvixEngine::UI::Button* offerButton;
    OrvixEngine::UI::Graphic* pulseGraphic;
    SelectControl* selectControl;
    OrvixEngine::Component* ownedView;
    OrvixEngine::UI::Text* priceLabel;
    OrvixEngine::UI::Graphic* lockOverlay;

    TweenKit::Sequence* showSequence;
    TweenKit::Sequence* stepSequence;
    ItemRecord* itemState;
    RacerItem* itemDefinition;
    System::Collections::Generic::List<OrvixEngine::UI::Text*>* gainLabels;
    bool infoPanelShown;

    // The bar's width for a level fraction: 0 stays 0, anything above
    // starts at 38, so 1 gives the full 357.
    static float ProgressWidth(float fraction);
    // The track marker, the value upper-cased, then the separator and
    // marker 50007 while a next level follows.
    static System::String* LevelValueLine(System::String* value, bool withNext);

    void Ctor();
    void Awake();
    void Init_Impl() {}
    void OnEnable_Impl() {}
    // The results screen's position reset.
    void OnDisable_Impl();
    void AddListeners_Impl();
    void RemoveListeners_Impl();
    void Open_Impl();
    void Close_Impl();
    // Close at `speed` without forgetting that the info panel widened.
    void HideFast(float speed);
    void BuildShowSequence();

    System::Collections::IEnumerator* PlayProgressSteps();
    void PlayProgressStep(LevelStep* entry, LevelStep* next, bool isLast);

    void OnItemSelected(std::int32_t index);
    System::Collections::IEnumerator* ShowItemRoutine(std::int32_t index);
    // An index outside the catalogue's racers leaves the panel as it was.
    void ShowItem(std::int32_t index);
    void RefreshProgress();
    void CollapseInfoPanel();
    void ExpandInfoPanel();
    void OnSelectClicked();
    static void OnOfferClicked();

    // The event and tween callbacks.
    void OnItemBought(std::int32_t index);
    void OnColourPopupClosed();
    void OnScreenShown();
    void OnProgressUpdated();
    void OnShowSequenceStart();
    void OnShowSequenceComplete() {}
    void OnShowSequenceRewound();
    void OnInfoPanelWidened();
    void OnInfoPanelNarrowed();
    void OnLockOverlayFaded();
    void OnLockOverlayGone();

    bool IsItemOwned();
    void CloseSteps(float speed);
};
} // namespace Kelvandor
