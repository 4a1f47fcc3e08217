/*
 * Records what the director manager does to players and playables, in plain public members that
 * tests read back. The player class is entered in the engine's class table under its own ID, so it
 * is created through the registry like other engine objects. When it starts playing it asks for a
 * recording callback, which later notes its update point on each player listed. The playable
 * counts its prepare and process calls and keeps the last frame data.
 */
#include "DirectorTestPlayers.h"

#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Object.h"

namespace
{
// The cast is unchecked: each entry's player must be a RecordingDirectorPlayer.
void RecordCallback(dynamic_array<PlayEntry>& entries, int point)
{
    for (const PlayEntry& entry : entries)
        static_cast<RecordingDirectorPlayer*>(entry.player)->m_CallbackPoints.push_back(point);
}

// A frame callback receives only the entries, not the point it runs at, so the point is baked into
// one function per value.
template <int Point> void RecordAt(dynamic_array<PlayEntry>& entries)
{
    RecordCallback(entries, Point);
}

// Indexed by update point, so entry n must record n, and m_CallbackPoint has to lie between 0 and
// 6.
constexpr DirectorFrameCallback kRecorders[kDirectorUpdatePointCount] = {
    &RecordAt<0>, &RecordAt<1>, &RecordAt<2>, &RecordAt<3>,
    &RecordAt<4>, &RecordAt<5>, &RecordAt<6>};

Object* CreatePlayerObject(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<RecordingDirectorPlayer>(label, mode);
}

void RegisterRecordingPlayerClass()
{
    // The parent class has to be in the registry before a class that names it as its base.
    EnsureClassRegistered(DirectorPlayer::kClassID);
    RegisterClassInfo(RecordingDirectorPlayer::kClassID, DirectorPlayer::kClassID, "Animator",
                      sizeof(RecordingDirectorPlayer), &CreatePlayerObject, false);
}

const EngineClassRegistration s_RecordingPlayer(RecordingDirectorPlayer::kClassID,
                                                &RegisterRecordingPlayerClass, nullptr, nullptr,
                                                nullptr);
} // namespace

void RecordingDirectorPlayer::RegisterFrameCallbacks(
    dynamic_array<DirectorFrameCallbackRequest>& requests)
{
    // The base adds its own request first; without it the process walk would not run for this
    // player.
    DirectorPlayer::RegisterFrameCallbacks(requests);
    requests.push_back(DirectorFrameCallbackRequest{kRecorders[m_CallbackPoint], m_CallbackPoint});
}

void RecordingDirectorPlayer::OnGraphChanged(FrameData& frameData, Playable*, int)
{
    // The flags are copied, because a later time advance clears them in the frame data.
    ++m_GraphChanges;
    m_FlagsAtLastChange = frameData.flags;
}

void RecordingDirectorPlayer::ApplyUpdatePoint(DirectorPlayState& state)
{
    // A started state keeps the point it was started with, so changing m_UpdatePoint takes effect
    // at the next Play.
    if (!state.started)
        state.updatePoint = m_UpdatePoint;
}

RecordingDirectorPlayer* CreateRecordingDirectorPlayer()
{
    return static_cast<RecordingDirectorPlayer*>(Object::CreateByClassID(
        RecordingDirectorPlayer::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
}

void RecordingPlayable::PrepareFrame(const FrameData& frameData)
{
    ++m_Prepared;
    m_LastFrame = frameData;
}

void RecordingPlayable::ProcessFrame(const FrameData& frameData, DirectorPlayer* player)
{
    ++m_Processed;
    m_LastFrame = frameData;
    m_LastPlayer = player;
}

void RecordingPlayable::SetTime(double time)
{
    // GetTime is overridden to return this copy, so it must be set along with the base's time.
    m_Time = time;
    Playable::SetTime(time);
}
