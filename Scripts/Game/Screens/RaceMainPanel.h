// The race's main panel: slides in from the left when the race state opens
// it, shows the distance every frame and the hits of the two note kinds, and
// turns the race meter into a level from 0 to 1 over the three bar steps of
// the tuning table. The level goes out as MeterLevelEvent to the meter
// displays, at once during a boost, else tweened over 0.1 s. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/Game/Screens/PanelBase.h"

namespace OrvixEngine
{
struct GameObject;
namespace UI
{
struct Text;
}
} // namespace OrvixEngine

namespace Kelvandor
{
struct RaceMainPanel;

// One label of the panel, as the scene describes it.
struct LabelRef : System::Object
{
    OrvixEngine::UI::Text* label;
};

// The level the tween animates; the broadcasts send its value.
struct MeterLevelHolder : System::Object
{
    float value;

    void Ctor() {}
};

// The distance label's refresh, every frame until the panel's coroutines stop.
struct MainPanelDistanceRoutine : ScriptIterator
{
    RaceMainPanel* panel;

    bool MoveNext_Impl();
};

struct RaceMainPanel : PanelBase
{
    static constexpr float kSlideSeconds = 0.5f;
    static constexpr float kClosedX = -800.0f;
    static constexpr float kLevelSeconds = 0.1f;
    // The bar steps' shares of the level: six decimals, not thirds.
    static constexpr float kStepShare = 0.333333f;
    static constexpr float kTwoStepShares = 0.666666f;

    OrvixEngine::GameObject* panelObject;
    LabelRef* distanceLabel;
    LabelRef* firstHitsLabel;
    LabelRef* secondHitsLabel;
    float meterLevel;
    MeterLevelHolder* levelHolder;

    void Ctor();
    void Awake();
    void Init_Impl() {}
    void OnEnable_Impl() {}
    void OnDisable_Impl() {}
    void AddListeners_Impl();
    void RemoveListeners_Impl();
    void Open_Impl();
    void Close_Impl();
    // The distance routine, started by Open.
    System::Object* Refresh_Impl();

    void ShowDistance();
    void ShowFirstHits();
    void ShowSecondHits();
    void UpdateMeterLevel();
    void ClearLevel();
    void BroadcastLevel();
    // The slide-out's completion.
    void HidePanel();
};
} // namespace Kelvandor
