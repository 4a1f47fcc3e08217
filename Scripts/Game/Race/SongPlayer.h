// Plays the current song and owns its beat map: keeps the beat-map text of
// every song, parses the current one, plays, pauses and stops the music, and
// while the music plays publishes its position to RaceContext and hands each
// beat to BeatReached when the music reaches it, at most one per frame.
// One per race scene; the game states drive it. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct AudioSource;
struct WWW;
namespace UI
{
struct Text;
}
} // namespace OrvixEngine

namespace System::Collections
{
struct IEnumerator;
}

namespace Kelvandor
{
struct BeatEvent;
struct SongPlayer;

// Reads one song's beat map from the streaming-assets folder.
struct LoadBeatMapRoutine : ScriptIterator
{
    SongPlayer* owner;
    std::int32_t songId;
    System::String* path;
    OrvixEngine::WWW* request;

    bool MoveNext_Impl();
};

// One step per frame: position, song end, dispatch.
struct ProgressRoutine : ScriptIterator
{
    SongPlayer* owner;

    bool MoveNext_Impl();
};

struct SongPlayer : OrvixEngine::MonoBehaviour
{
    using BeatMapTexts = System::Collections::Generic::Dictionary<std::int32_t, System::String*>;

    static System::String* LoadingBeatMapLog() { return ORVIX_STR("Loading beat map "); }
    static System::String* LoadedBeatMapLog() { return ORVIX_STR("Loaded beat map "); }
    static System::String* BeatMapReadError()
    {
        return ORVIX_STR("Beat map not read, kept the stored text: ");
    }
    static System::String* MissingBeatMapError() { return ORVIX_STR("No beat map for song "); }
    static System::String* SongEndLog() { return ORVIX_STR("Song ended at "); }
    static System::String* ProgressTextPrefix() { return ORVIX_STR("Progress: "); }

    static inline SongPlayer* instance;

    OrvixEngine::AudioSource* musicSource;
    System::Collections::Generic::List<BeatEvent*>* beatEvents;
    // The index in beatEvents of the next event to dispatch; past the end
    // when the list is exhausted.
    std::int32_t beatCursor;
    OrvixEngine::UI::Text* progressText;
    bool beatsDone;
    float clipLength;
    bool songEnded;
    BeatMapTexts* beatMapTexts;
    // The source played at the last progress step, and whether the player
    // itself paused or stopped it since: a source that stopped by itself
    // has reached the end of its clip.
    bool sourceWasPlaying;
    bool heldByPlayer;

    void Ctor();
    void Awake();
    void Begin();
    void StoreBeatMapText(std::int32_t songId, System::String* text);
    void LoadBeatMap(std::int32_t songId);
    System::Collections::IEnumerator* CreateLoadBeatMapRoutine(std::int32_t songId);
    ORVIX_VIRTUAL(ParseBeatMap) void ParseBeatMap_Impl();
    void CountBeatKinds();
    ORVIX_VIRTUAL(ResetComponent) void ResetComponent_Impl();
    ORVIX_VIRTUAL(StartProgress) void StartProgress_Impl();
    ORVIX_VIRTUAL(StopProgress) void StopProgress_Impl();
    ORVIX_VIRTUAL(Play) void Play_Impl();
    ORVIX_VIRTUAL(Stop) void Stop_Impl();
    ORVIX_VIRTUAL(Pause) void Pause_Impl();
    ORVIX_VIRTUAL(Resume) void Resume_Impl();
    System::Collections::IEnumerator* CreateProgressRoutine();
    // One step of the progress routine.
    void ProgressStep();

private:
    BeatEvent* CurrentBeat();
};
} // namespace Kelvandor
