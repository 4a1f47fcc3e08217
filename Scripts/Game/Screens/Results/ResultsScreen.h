// The screen after a race: the race's statistics, each with the new-best
// glyph where it beats the stored best (the player record in mode 0, the
// song's mode-1 record in mode 1), the score counted up from 0 and reported,
// the race controller's results routine, the bonus-reward popup or the
// progress announcement, a rewarded video, four action buttons (video,
// share, continue, other page), the leaderboard and the web link. Opened and
// closed by the race-end states through the scene object registry; main
// thread only (the delayed start is an invoke by name, the waits are
// coroutines of this screen, the sequence's callbacks run in the tween kit's
// update).
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/Game/Screens/PanelBase.h"

#include <cstdint>

namespace OrvixEngine
{
struct Component;
namespace UI
{
struct Button;
struct Text;
} // namespace UI
} // namespace OrvixEngine

namespace Kelvandor
{
struct ResultsScreen;

// Plays a paused count on one frame after the granted video's popup hid.
struct ResumeAfterVideoRoutine : ScriptIterator
{
    ResultsScreen* screen;

    bool MoveNext_Impl();
};

// The ready screen's wait before it announces the progress.
struct AnnounceProgressRoutine : ScriptIterator
{
    bool MoveNext_Impl();
};

// The item carousel to the showcase, the racer's reset and slide-in, then
// the item and progress panel opened at its place.
struct PresentResultsRoutine : ScriptIterator
{
    ResultsScreen* screen;

    bool MoveNext_Impl();
};

struct ResultsScreen : ScreenBase
{
    static constexpr float kShowSpeed = 1.3f;
    static constexpr float kHideSpeed = 1.5f;
    static constexpr float kRewindSpeed = 5.0f;
    static constexpr float kSequenceTimeScale = 1.2f;
    static constexpr float kCountStart = 0.05f;
    static constexpr float kCountSeconds = 2.0f;
    static constexpr float kCountStingSeconds = 1.7f;
    static constexpr float kResultsRoutineAt = 0.5f;
    static constexpr float kLongStartDelay = 1.2f;
    static constexpr float kShortStartDelay = 0.4f;
    static constexpr float kAnnounceDelay = 0.1f;
    static constexpr float kItemPanelHideSpeed = 7.3f;
    static constexpr float kVideoButtonWaitingAlpha = 0.1f;
    static constexpr float kVideoButtonUnavailableAlpha = 0.2f;
    // The game states the continue and other-page buttons lead to.
    static constexpr std::int32_t kModeZeroMenuState = 1;
    static constexpr std::int32_t kModeOneMenuState = 11;
    static constexpr std::int32_t kOtherPageState = 17;

    OrvixEngine::UI::Button* leaderboardButton;
    OrvixEngine::UI::Button* linkButton;
    OrvixEngine::UI::Text* distanceText;
    OrvixEngine::UI::Text* firstHitsText;
    OrvixEngine::UI::Text* secondHitsText;
    OrvixEngine::UI::Text* bonusCountText;
    OrvixEngine::UI::Text* bestComboText;
    OrvixEngine::UI::Text* scoreText;
    OrvixEngine::UI::Text* videoRewardText;
    OrvixEngine::UI::Text* caption1;
    OrvixEngine::UI::Text* caption2;
    OrvixEngine::UI::Text* caption3;
    OrvixEngine::UI::Text* caption4;
    OrvixEngine::UI::Text* caption5;
    OrvixEngine::UI::Text* caption6;
    // 0 video offer, 1 share, 2 continue, 3 other page.
    ScriptArray<OrvixEngine::UI::Button*>* actionButtons;
    // The count-up tween drives it by name.
    float shownScore;
    OrvixEngine::Component* closeObjectA;
    OrvixEngine::Component* closeObjectB;
    OrvixEngine::Component* countingObjectA;
    OrvixEngine::Component* countingObjectB;
    TweenKit::Sequence* scoreSequence;
    // The score's new-best glyph text, or empty; shown with the final count.
    System::String* scoreMarker;
    // The count was paused by the video offer and waits for its result.
    bool pausedForVideo;

    void Ctor();
    void Awake();
    void Init_Impl() {}
    void OnEnable_Impl() {}
    void OnDisable_Impl() {}
    void AddListeners_Impl();
    void RemoveListeners_Impl();
    void Open_Impl();
    // A start that Open scheduled and that has not run yet is cancelled.
    void Close_Impl();

    void FillResults();
    void StartResults();
    void BuildScoreSequence(float startTime);
    System::Collections::IEnumerator* PresentRoutine();
    void OnCountDone();
    void OfferRewards();
    System::Collections::IEnumerator* AnnounceProgress();
    void OnActionButton(std::int32_t index, OrvixEngine::UI::Button* button);
    void PauseSequences();
    System::Collections::IEnumerator* ResumeAfterVideo();
    // Callable by name; nothing in the game calls it.
    void ResumeSequences();
    void StopAll();
    void RefreshVideoButton();
    void SetVideoButton(bool available);
    // Every video result refreshes the button; a failed or skipped one (0,
    // 1) also plays on a count the video offer paused.
    void OnVideoClosed(std::int32_t result);

    // The score sequence's and the count tween's callbacks.
    void OnScoreSequenceStart();
    void OnScoreSequenceRewound();
    void OnCountUpdate();
    void OnCountComplete();
    void StartResultsRoutine();

    // The leaderboard and the web link buttons, and the count's sting.
    static void ShowLeaderboards();
    static void OpenWebAddress();
    static void PlayCountSting();

    // The new-best glyph text, or empty when the best is not strictly lower.
    static System::String* MarkerFor(bool beatsBest);
};
} // namespace Kelvandor
