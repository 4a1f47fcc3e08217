// The menu's three tabs: the two race modes' ways into a race and the video
// reward popup (0). It slides its entries in when its game state opens it
// and out when the state closes it, recolours the two mode tabs for the
// race mode and for whether the shown item is owned (ItemShown, also while
// closed), keeps the song carousel's focused track (CarouselIndexEvent) for
// mode 1's race, and its first tab can blink for the game flow. It is the
// menus' overlay screen. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/Game/Screens/PanelBase.h"

#include <cstdint>

namespace Kelvandor
{
struct ModeTabsPanel;

struct ModeTabEntry : System::Object
{
    OrvixEngine::UI::Button* button;
    // Faded and slid.
    OrvixEngine::UI::Graphic* fadeGraphic;
    // Tinted; the first entry's holds the lock mark.
    OrvixEngine::UI::Graphic* tintGraphic;
    // Shown and tinted while the item is not owned.
    OrvixEngine::UI::Graphic* extraGraphic;
};

// A tab's click listener: the panel and the entry's index.
struct ModeTabClick : System::Object
{
    ModeTabsPanel* panel;
    std::int32_t index;

    void Invoke();
};

struct ModeTabsPanel : PanelBase
{
    static constexpr float kOpenSpeed = 1.0f;
    static constexpr float kCloseSpeed = 1.3f;
    static constexpr float kSlideSeconds = 0.5f;
    static constexpr float kRaceDelay = 0.3f;
    // Layout index whose first tint graphic is 720 x 512.
    static constexpr std::int32_t kTallLayout = 1;

    OrvixEngine::GameObject* panelObject;
    // 0 the first mode's tab, 1 the second's, 2 the video tab.
    ScriptArray<ModeTabEntry*>* entries;
    TweenKit::Sequence* slideSequence;
    std::int32_t drawnMode;
    bool ownedInMode0;
    bool ownedInMode1;
    // The song carousel's last focused track index.
    std::int32_t selectedTrackIndex;

    void Awake();
    void Init_Impl();
    void OnEnable_Impl() {}
    void OnDisable_Impl() {}
    System::Object* Refresh_Impl() { return nullptr; }
    void AddListeners_Impl();
    void RemoveListeners_Impl();
    void Open_Impl();
    void Close_Impl();

    void BlinkFirstEntry();
    void BuildSlideSequence();
    // Redraws when the flag or the mode differs from the last redraw's.
    void OnItemShown(bool owned);
    void Redraw(bool owned, std::int32_t modeIndex);
    // Nothing while the press gate blocks.
    void OnEntryClicked(std::int32_t index);
    void OnTrackFocused(std::int32_t index);

    // The sequence's callbacks.
    void OnSlideStart() {}
    void EnableButtons();
    void OnSlideRewound();
    // The race after the beat map's load in the tools' play menu.
    static void ShowRacePage();
};
} // namespace Kelvandor
