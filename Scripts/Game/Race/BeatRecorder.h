// The beat-map authoring tool: while a song plays on its own music source,
// M and Space (and the recording screen's tap button) become beat-map lines
// at the music time, each shown as a marker at the racer, and the lines are
// saved as the song's beat-map file in the streaming-assets folder under the
// name the song player reads. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/BaseLibrary/StringBuilder.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct AudioSource;
struct GameObject;
} // namespace OrvixEngine

namespace Kelvandor
{
struct BeatRecorder;

// One step per frame while recording; ends once recording stops.
struct BeatRecordRoutine : ScriptIterator
{
    BeatRecorder* owner;

    bool MoveNext_Impl();
};

struct BeatRecorder : OrvixEngine::MonoBehaviour
{
    static System::String* KeyMarkLog() { return ORVIX_STR("Beat marked at "); }
    static System::String* MissingMarkerError()
    {
        return ORVIX_STR("No beat marker in the pool: ");
    }
    static System::String* SaveFailedError() { return ORVIX_STR("The beat map was not saved: "); }
    static System::String* SavedLog() { return ORVIX_STR("Beat map saved: "); }
    static constexpr std::int32_t kKeyM = 109;
    static constexpr std::int32_t kKeySpace = 32;
    // A tap's line waits this long; its broadcast does not.
    static constexpr float kTapLineDelay = 0.1f;

    OrvixEngine::AudioSource* musicSource;
    OrvixEngine::GameObject* markerParent;
    bool keyArmed;
    System::Text::StringBuilder* lines;
    bool recording;

    void Awake();
    void Play();
    void Stop();
    void Pause();
    void Resume();
    void StartRecording();
    void StopRecording();
    // The whole buffer, as UTF-8 without a byte-order mark; a failed write is
    // logged with the file system's reason and the buffer stays.
    void SaveRecording();
    void RecordTapDelayed();
    void RecordTap();
    System::Collections::IEnumerator* RecordRoutine();
    void WriteBeatLine(System::String* token);
    void SpawnMarker(std::int32_t kind);

    // The tap's line, written when its delay has passed.
    void WriteTapLine();
    float MusicTime();
    // A time as the lines and the recorder panel show it: whole minutes,
    // truncated, and the remainder's seconds in ProgressNumberFormat.
    static std::int32_t WholeMinutes(float seconds);
    static System::String* SecondsText(float seconds);
    // The streaming-assets path of the current song's and level's beat map.
    static System::String* RecordingPath();
};
} // namespace Kelvandor
