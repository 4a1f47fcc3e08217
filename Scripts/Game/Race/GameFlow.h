// The one state switcher of the game scene: the states found under its
// object, the current one, and the switch by id. Main thread only; a switch
// runs at once inside its caller, nested switches included.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct Coroutine;
}

namespace Kelvandor
{
struct BeatRecorder;
struct Chaser;
struct GameFlow;
struct GameAudio;
struct GameState;
struct IScenePresenter;
struct InputController;
struct ItemCarousel;
struct RaceCameraRig;
struct RaceParticles;
struct RacerController;
struct SongPlayer;
struct TrackStreamer;

// The song sequence's routines, one object per kind; `kind` picks the steps.
struct SongRoutine : ScriptIterator
{
    enum Kind : std::int32_t
    {
        kLoadNextSong,
        kLoadSongThenRace,
        kLoadSongThenRecord,
        kSwitchAfterDelay,
    };

    GameFlow* owner;
    std::int32_t kind;
    std::int32_t songId;
    std::int32_t stateId;
    float seconds;
    // The beat map's load, and the engine time it started at (then the wait
    // still owed to the minimum).
    OrvixEngine::Coroutine* beatMapLoad;
    float loadStart;

    bool MoveNext_Impl();
    // Ends the routine from inside its steps.
    bool Finish();
};

struct GameFlow : OrvixEngine::MonoBehaviour
{
    using StateList = System::Collections::Generic::List<GameState*>;

    static System::String* NotAStateLogFormat() { return ORVIX_STR("{0} holds no game state"); }
    static System::String* StateNotFoundMessage() { return ORVIX_STR("No game state of id "); }

    static System::String* SongFinishedLogFormat() { return ORVIX_STR("Song {0} finished"); }
    static System::String* SongListLogPart1() { return ORVIX_STR("Song "); }
    static System::String* SongListLogPart2() { return ORVIX_STR(" of "); }
    static System::String* SongListLogPart3() { return ORVIX_STR(" tracks, all done: "); }
    static System::String* AllSongsDoneLogMessage() { return ORVIX_STR("All songs done"); }
    static System::String* TrackLoopRestartedLogMessage()
    {
        return ORVIX_STR("Track loop restarted");
    }
    static System::String* LoadSongLogFormat() { return ORVIX_STR("Loading song {0}"); }
    static System::String* NoBootLoaderWarning()
    {
        return ORVIX_STR("No boot loader: song content not loaded for song ");
    }
    // The beat map's read is given at least this long before the race parses it.
    static constexpr float kBeatMapMinimumWait = 0.3f;
    static constexpr float kFinaleSpeedFactor = 1.8f;
    static constexpr float kFinishSwitchDelay = 2.4f;

    static inline GameFlow* instance;

    TrackStreamer* trackBuilder;
    InputController* input;
    RaceCameraRig* cameraRig;
    RaceParticles* raceParticles;
    GameAudio* musicSource;
    SongPlayer* songPlayer;
    // Only the recording race uses it.
    BeatRecorder* recorder;
    // Empty in the game's scene; a state skips an empty presenter.
    IScenePresenter* stagePresenter;
    ItemCarousel* carousel;
    RacerController* racer;
    Chaser* chaser;
    IScenePresenter* extraPresenter;
    StateList* states;
    GameState* currentState;

    ORVIX_VIRTUAL(SetCurrentState) void SetCurrentState_Impl(GameState* state);

    void Ctor();
    void Awake();
    void CollectStates();
    void StartGame(bool firstRun);
    void SwitchToState(std::int32_t id);
    GameState* FindState(std::int32_t id);

    // The song sequence and the gates (GameFlowSequence.cpp).
    void AddSequenceListeners();
    void OnSongFinished(std::int32_t songId);
    void OnFinishGateReached(System::String* name, System::String* gateTag);
    void OnLoopGateReached(System::String* name, System::String* gateTag);
    void OnTrackSongReady(std::int32_t songId);
    void OnTrackLoopRestarted();
    void RestartSong();
    void PlayFinale();
    System::Collections::IEnumerator* LoadNextSongRoutine(std::int32_t songId);
    System::Collections::IEnumerator* LoadSongThenRaceRoutine(std::int32_t songId);
    System::Collections::IEnumerator* LoadSongThenRecordRoutine(std::int32_t songId);
    System::Collections::IEnumerator* SwitchAfterDelayRoutine(std::int32_t stateId, float seconds);
    // The boot loader's content routine for the song started on this object;
    // null (logged) when the scene has no boot loader.
    OrvixEngine::Coroutine* StartSongContent(std::int32_t songId);

    // The presenters' operations, each skipped when the presenter is empty.
    void RefreshStage();
    void ResetExtraPresenter();
};
} // namespace Kelvandor
