/*
 * Polls the keyboard once per frame while recording and turns each M or Space press into a line of
 * text stamped with the music source's position, a marker effect near the racer and a broadcast of
 * that time. StartRecording must come first, because it creates the buffer that WriteBeatLine
 * appends to and SaveRecording reads. The recording flag is the link to the coroutine, which
 * leaves its loop once the flag is cleared. Taps take a second path: they broadcast at once and
 * write their line after a short delay, without a marker. Saving leaves the buffer as it is.
 */
#include "Scripts/Game/Race/BeatRecorder.h"

#include "Platform/ScriptRuntime/BaseLibrary/File.h"
#include "Scripts/Game/Boot/ContentConstants.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/GameTimer.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/BeatMapFormat.h"
#include "Scripts/Game/Race/BeatObject.h"
#include "Scripts/Game/Race/BeatObjectSpawner.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"

#include <cmath>

namespace Kelvandor
{
using OrvixEngine::Vector3;
using System::String;

bool BeatRecordRoutine::MoveNext_Impl()
{
    BeatRecorder* recorder = ScriptNullCheck(owner);
    ORVIX_ITERATOR_BEGIN
    while (recorder->recording)
    {
        if (OrvixEngine::Input::get_anyKeyDown())
            recorder->keyArmed = true;
        // Another key also arms the flag and leaves it set, but GetKeyDown still decides whether a
        // line is written in this frame. The flag is tested once for both keys, so an M press that
        // clears it does not swallow a Space press of the same frame.
        if (recorder->keyArmed)
        {
            // Both keys of one frame are both recorded, M first.
            if (OrvixEngine::Input::GetKeyDown(BeatRecorder::kKeyM))
            {
                OrvixEngine::Debug::Log(
                    String::Concat(BeatRecorder::KeyMarkLog(), OrvixEngine::Time::get_time()));
                recorder->WriteBeatLine(ScriptStringNew(TokenKind1));
                recorder->SpawnMarker(1);
                EventMessenger<float>::Broadcast(EventNames::BeatRecorded(), recorder->MusicTime(),
                                                 BroadcastMode::ListenerOptional);
                recorder->keyArmed = false;
            }
            if (OrvixEngine::Input::GetKeyDown(BeatRecorder::kKeySpace))
            {
                recorder->WriteBeatLine(ScriptStringNew(TokenKind0));
                recorder->SpawnMarker(0);
                EventMessenger<float>::Broadcast(EventNames::BeatRecorded(), recorder->MusicTime(),
                                                 BroadcastMode::ListenerOptional);
                recorder->keyArmed = false;
            }
        }
        ORVIX_YIELD(nullptr);
    }
    ORVIX_ITERATOR_END
}

void BeatRecorder::Awake()
{
    // Leads to the same handler as RecordTap, so both give an immediate broadcast and a delayed
    // line.
    EventMessenger<>::AddListener(
        EventNames::RecorderCommandEvent(),
        ScriptDelegateNew<EventCallback<>, &BeatRecorder::RecordTapDelayed>(this));
}

void BeatRecorder::Play()
{
    ScriptNullCheck(musicSource)->Play();
}

void BeatRecorder::Stop()
{
    ScriptNullCheck(musicSource)->Stop();
}

void BeatRecorder::Pause()
{
    ScriptNullCheck(musicSource)->Pause();
}

void BeatRecorder::Resume()
{
    ScriptNullCheck(musicSource)->UnPause();
}

// A new buffer replaces the old one, so lines not saved before this call are lost. The flag is set
// before the coroutine starts, since a routine that finds it false on its first step ends at once.
void BeatRecorder::StartRecording()
{
    lines = ScriptNew<System::Text::StringBuilder>();
    recording = true;
    StartCoroutine(RecordRoutine());
}

void BeatRecorder::StopRecording()
{
    recording = false;
}

System::Collections::IEnumerator* BeatRecorder::RecordRoutine()
{
    auto* routine = ScriptNew<BeatRecordRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

// The broadcast carries the music time of the tap itself, while WriteBeatLine reads the time again
// when the delay ends. With the song playing, a tap at 12.0 s is broadcast as 12.0 and written as
// roughly 12.1.
void BeatRecorder::RecordTapDelayed()
{
    GameTimer::Once(ScriptDelegateNew<EventCallback<>, &BeatRecorder::WriteTapLine>(this),
                    kTapLineDelay);
    EventMessenger<float>::Broadcast(EventNames::BeatRecorded(), MusicTime(),
                                     BroadcastMode::ListenerOptional);
}

void BeatRecorder::RecordTap()
{
    RecordTapDelayed();
}

void BeatRecorder::WriteTapLine()
{
    // The recorder may be gone with its scene before the delay ends.
    if (OrvixEngine::Object::op_Implicit(this))
        WriteBeatLine(ScriptStringNew(TokenKind0));
}

float BeatRecorder::MusicTime()
{
    return ScriptNullCheck(musicSource)->get_time();
}

// The cast drops the fraction: 125.5 s gives 2, and SecondsText formats the remaining 5.5.
std::int32_t BeatRecorder::WholeMinutes(float seconds)
{
    return static_cast<std::int32_t>(seconds / 60.0f);
}

String* BeatRecorder::SecondsText(float seconds)
{
    return ScriptToString(std::fmod(seconds, 60.0f), ProgressNumberFormat);
}

void BeatRecorder::WriteBeatLine(String* token)
{
    // Read once so that minutes and seconds belong to one moment; two reads around a full minute
    // could pair the old minute with the new seconds. A time of 75.5 s gives minute 1 and the
    // formatted 15.5.
    const float time = MusicTime();
    System::Text::StringBuilder* buffer = ScriptNullCheck(lines);
    // The time, then three columns of which only the middle one holds the token.
    buffer->Append(WholeMinutes(time));
    buffer->Append(ScriptStringNew(RecordedTimeSeparator));
    buffer->Append(SecondsText(time));
    buffer->Append(static_cast<char16_t>(BeatMapColumnSeparator));
    buffer->Append(static_cast<char16_t>(BeatMapColumnSeparator));
    buffer->Append(token);
    buffer->Append(static_cast<char16_t>(BeatMapColumnSeparator));
    buffer->Append(static_cast<char16_t>(BeatMapLineSeparator));
}

void BeatRecorder::SpawnMarker(std::int32_t kind)
{
    String* kindName = ScriptNullCheck(BeatObjectSpawner::KindName(kind))->ToLowerInvariant();
    OrvixEngine::GameObject* marker =
        ScriptNullCheck(Live(PrefabPool::instance))
            ->Spawn(String::Concat(BeatObject::HitEffectPrefix(), kindName), true);
    // The beat's line is already in the buffer at this point, so a missing pool entry costs only
    // the marker.
    if (marker == nullptr)
    {
        OrvixEngine::Debug::LogError(String::Concat(MissingMarkerError(), kindName));
        return;
    }
    OrvixEngine::Transform* transform = marker->get_transform();
    // The parent is set before the local scale, rotation and position, so those are relative to
    // markerParent and replace what the pooled object kept from its last use.
    transform->set_parent(ScriptNullCheck(markerParent)->get_transform());
    transform->set_localScale(Vector3{1.0f, 1.0f, 1.0f});
    transform->set_localRotation(OrvixEngine::Quaternion::Euler(-90.0f, 0.0f, 0.0f));
    // A racer at (2, 0, 10) puts the marker at (2, 0.5, 10), or at z 12 while the shield is
    // active.
    const Vector3 racer = RaceContext::racerPosition;
    transform->set_localPosition(
        Vector3{racer.x, racer.y + 0.5f, racer.z + (RaceContext::shieldActive ? 2.0f : 0.0f)});
    if (auto* particles = marker->GetComponent<OrvixEngine::ParticleSystem>())
        particles->Play(true);
}

String* BeatRecorder::RecordingPath()
{
    // Two integers of the race context: the name cannot leave the folder.
    String* fileName = String::Concat(BeatMapFilePrefix, RaceContext::songId.Get(),
                                      BeatMapLevelSeparator, RaceContext::level.Get());
    return String::Concat(OrvixEngine::Application::get_streamingAssetsPath(), PathSeparator,
                          fileName, BeatMapFileExtension);
}

void BeatRecorder::SaveRecording()
{
    String* path = RecordingPath();
    String* text = ScriptNullCheck(lines)->ToString();
    // Declared outside the try so the handler can tell a failed open, which leaves it null, from a
    // failed write, which leaves a stream to close.
    System::IO::StreamWriter* writer = nullptr;
    try
    {
        writer = System::IO::File::CreateText(path);
        writer->Write(text);
        // Closing flushes the writer's buffered text, so a write error may show up only here; that
        // is why it belongs inside the try.
        writer->Close();
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        // The result is null for an exception that is not an IOException, and such a one goes on
        // to the caller.
        auto* failure = ScriptCatch<System::IO::IOException>(wrapper);
        if (failure == nullptr)
            throw;
        // Closed also when the write failed; the buffer stays for a later save.
        if (writer != nullptr)
            writer->Finalize_Impl();
        OrvixEngine::Debug::LogError(String::Concat(SaveFailedError(), failure->get_Message()));
        return;
    }
    OrvixEngine::Debug::Log(String::Concat(SavedLog(), path));
}

namespace
{
ORVIX_SCRIPT_CLASS_NAMED(BeatRecordRoutine, kGameImage, kGameNamespace,
                         "BeatRecorder/RecordRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    builder.Override<&BeatRecordRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(BeatRecorder, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(musicSource, markerParent, keyArmed, lines, recording);
    ORVIX_METHODS(Awake, Play, Stop, Pause, Resume, StartRecording, StopRecording, SaveRecording,
                  RecordTapDelayed, RecordTap, RecordRoutine, WriteBeatLine, SpawnMarker,
                  WriteTapLine, MusicTime, WholeMinutes, SecondsText, RecordingPath);
}
} // namespace
} // namespace Kelvandor
