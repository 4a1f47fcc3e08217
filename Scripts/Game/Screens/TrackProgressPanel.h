// The row of numbered steps that shows the way through the tracks: laid out
// across the reference width, the steps grow in one after another and their
// fills run up to the progress (the player record's in the menu, the track
// plus the song's in a race). Dark on light in the menu, light on dark in
// the race. Opened and closed by the game states. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/Game/Screens/PanelBase.h"

#include <cstdint>

namespace OrvixEngine
{
struct GameObject;
namespace UI
{
struct Graphic;
struct Text;
} // namespace UI
} // namespace OrvixEngine

namespace Kelvandor
{
// One step: its number, its frame (sized, placed and coloured) and the fill
// that grows inside the frame.
struct TrackStepView : System::Object
{
    OrvixEngine::UI::Text* label;
    OrvixEngine::UI::Graphic* bar;
    OrvixEngine::UI::Graphic* fill;

    void Ctor() {}
};

// The progress value the reveal tweens; the bars follow it.
struct ProgressValueHolder : System::Object
{
    float value;

    void Ctor() {}
};

struct TrackProgressPanel;

// Waits the reveal's delay, then plays the reveal at three times its speed.
struct TrackRevealRoutine : ScriptIterator
{
    TrackProgressPanel* owner;
    float seconds;

    bool MoveNext_Impl();
};

struct TrackProgressPanel : PanelBase
{
    static constexpr float kBarHeight = 57.2f;
    static constexpr float kMinimumFill = 38.0f;
    // The steps touch: width and step share one factor pair.
    static constexpr float kSideMargin = 190.0f;
    static constexpr float kWidthDivisor = 0.3545f;
    static constexpr float kStepFactor = 0.345f;
    static constexpr float kLeftOffset = 100.0f;

    OrvixEngine::GameObject* panelObject;
    ScriptArray<TrackStepView*>* steps;
    OrvixEngine::UI::Text* titleLabel;
    TweenKit::Sequence* revealSequence;
    TweenKit::Sequence* barSequence;
    ProgressValueHolder* barValue;

    void Ctor();
    void Awake();
    void Start();
    void Init_Impl() {}
    void OnEnable_Impl() {}
    void OnDisable_Impl() {}
    void AddListeners_Impl() {}
    void RemoveListeners_Impl() {}
    void Open_Impl();
    // The sequences run back quickly; the panel goes at once. A reveal still
    // waiting is dropped.
    void Close_Impl();

    // The current track's title (clamped to the catalogue's list; none: empty).
    void ShowTrackName();
    // Sizes, places, numbers and colours the steps. Off any canvas it
    // reports and leaves them as they are.
    void Layout();
    void BuildBarSequence();
    void BuildRevealSequence();
    TrackRevealRoutine* RevealRoutine();
    // The reveal's target: the player record's progress in the menu, else
    // the track and song progress of the race's mode.
    static float TargetProgress();

    // Sequence callbacks.
    void ApplyMinimumFill();
    void MoveBarsToValue();
    void OnBarsRewound();
    void OnRevealRewound();
};
} // namespace Kelvandor
