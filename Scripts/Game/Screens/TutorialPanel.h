// The tutorial race's panel: nine lines faded in one after another over the
// live track, each waiting for time, a swipe or a number of note hits; a
// swipe is enabled one direction at a time with a hint travelling along its
// path, and the beat spawner feeds practice notes and obstacles. At the end
// (or on skip) it closes and hands over to the next race. It stays
// registered in every race so the meter display can show its down hint.
// `step` and `hitCount` are never reset: the sequence runs once per scene.
// Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/Game/Screens/PanelBase.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine
{
struct CanvasGroup;
struct Component;
struct GameObject;
struct RectTransform;
namespace UI
{
struct Button;
struct Text;
} // namespace UI
} // namespace OrvixEngine

namespace TweenKit
{
struct TweenCallback;
}

namespace Kelvandor
{
struct BeatEvent;
struct GameFlow;
struct TutorialPanel;

// A faded-out line's game object switched off at the fade's end.
struct TutorialLineHider : System::Object
{
    OrvixEngine::GameObject* line;

    static TweenKit::TweenCallback* For(OrvixEngine::GameObject* line);
    void Hide();
};

// Fades the current line out, the next one in, waits `pause` and runs the
// new line's action, but only while that line is still the current one: a
// newer line's routine runs its own action once.
struct TutorialLineRoutine : ScriptIterator
{
    TutorialPanel* panel;
    bool waitFirst;
    float pause;
    std::int32_t shownStep;

    bool MoveNext_Impl();
};

// Line 7's demonstration: 3 s of a full meter, then the display emptied and
// closed and line 8.
struct TutorialMeterDemoRoutine : ScriptIterator
{
    TutorialPanel* panel;

    bool MoveNext_Impl();
};

// Loads the next song on the game flow, waits for it, 1 s more, state 12.
struct TutorialLeaveRoutine : ScriptIterator
{
    TutorialPanel* panel;
    GameFlow* flow;

    bool MoveNext_Impl();
};

struct TutorialPanel : PanelBase
{
    static constexpr std::int32_t kLineCount = 9;
    static constexpr float kLineFadeSeconds = 0.8f;
    static constexpr float kLineFadeDelay = 0.2f;
    static constexpr float kFirstWait = 1.0f;
    static constexpr float kNoLineWait = 2.0f;
    static constexpr float kShortPause = 2.0f;
    static constexpr float kPracticeInterval = 0.7f;
    // The spawner's limit for a stream that runs until stopped; any other
    // limit counts every beat against the spawner's lifelong count.
    static constexpr std::int32_t kUntilStopped = -1;
    static constexpr float kObstacleInterval = 3.0f;
    static constexpr float kMeterNoteInterval = 0.2f;
    static constexpr float kMeterDemoSeconds = 3.0f;
    static constexpr float kLeaveWait = 1.0f;
    static constexpr float kFinishFadeSeconds = 0.4f;
    static constexpr float kSkipScale = 0.371f;
    static constexpr float kSkipSeconds = 0.2f;
    static constexpr float kHintFadeSeconds = 0.4f;
    static constexpr float kHintPathSeconds = 1.0f;
    static constexpr float kTrailSeconds = 0.8f;
    static constexpr float kTrailLength = 794.0f;
    static constexpr float kTrailWidth = 165.0f;
    static constexpr std::int32_t kLeftDirection = 0;
    static constexpr std::int32_t kRightDirection = 2;
    static constexpr std::int32_t kUpDirection = 3;
    static constexpr std::int32_t kDownDirection = 4;
    static constexpr std::int32_t kNextRaceState = 12;

    OrvixEngine::CanvasGroup* panelGroup;
    OrvixEngine::UI::Button* skipButton;
    ScriptArray<OrvixEngine::UI::Text*>* lineTexts;
    OrvixEngine::Component* hintRoot;
    ScriptArray<System::String*>* lines;
    std::int32_t step;
    float lineDelay;
    std::int32_t hitCount;
    // The running hint's trail and its sizes, for the path tween's callbacks.
    OrvixEngine::RectTransform* hintTrail;
    bool hintVertical;
    OrvixEngine::Vector2 hintTrailSize;

    void Ctor();
    void Awake();
    void Init_Impl() {}
    void OnEnable_Impl() {}
    void OnDisable_Impl() {}
    void AddListeners_Impl();
    void RemoveListeners_Impl();
    void Open_Impl();
    void Close_Impl();

    void Finish();
    System::Collections::IEnumerator* NextLineRoutine(bool waitFirst, float pause);
    // The action of `line` after its pause.
    void RunLineAction(std::int32_t line);
    void StartNextLine(float pause);
    void OnBeatObjectTouched(System::String* partName, BeatEvent* beat);

    // Each takes the race input's lane and ignores it; each disables its own
    // direction first, so it runs once.
    void OnSwipeLeft(std::int32_t lane);
    void OnSwipeRight(std::int32_t lane);
    void OnSwipeUp(std::int32_t lane);
    void OnSwipeDown(std::int32_t lane);

    // Line 7's full meter and its end.
    void StartMeterDemo();
    void EndMeterDemo();
    // The plain note hits that fill the meter's first step; 0 for a bad
    // tuning table.
    static std::int32_t FirstStepNotes();

    void ShowHint(System::String* name);
    void HideHint(System::String* name);
    void ShowSkipButton();
    void HideSkipButton();

    // The tween callbacks.
    void OnHintPathStart();
    void OnHintLoopEnd();
    void HidePanelGroup();
    void HideSkipObject();

    // The hint children's names and the log lines.
    static System::String* HintLeftName();
    static System::String* HintRightName();
    static System::String* HintUpName();
    static System::String* HintDownName();
    static System::String* HintKeepName();
};
} // namespace Kelvandor
