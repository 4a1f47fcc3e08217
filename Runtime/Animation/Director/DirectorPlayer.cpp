/*
 * Lets a behaviour drive a playable graph through a play state whose memory belongs to the
 * director manager. Playing releases any earlier state, then creates, binds and starts a new one.
 * At the update point the frame callback walks each entry's graph and runs ProcessFrame on the
 * nodes it reaches.
 */
#include "Runtime/Animation/Director/DirectorPlayer.h"

#include "Runtime/Base/Log/LogAssert.h"

namespace
{
void ProcessCallback(PlayableTraversal&, FrameData& frameData, Playable& playable, Playable*,
                     DirectorPlayer* player, int)
{
    playable.ProcessFrame(frameData, player);
}
} // namespace

void DirectorProcessFrames(dynamic_array<PlayEntry>& entries)
{
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        PlayEntry& entry = entries[i];
        PlayableTraversal traversal;
        traversal.callback = &ProcessCallback;
        traversal.followPlaying = false;
        // The root enters with weight 1.0, so it passes the positive-weight test; with
        // followPlaying off, a playing input of weight 0 is not processed.
        TraversePlayables(traversal, entry.state->frameData, entry.root, nullptr, entry.player,
                          entry.port, 1.0f);
    }
}

void DirectorPlayer::RegisterFrameCallbacks(dynamic_array<DirectorFrameCallbackRequest>& requests)
{
    requests.push_back(DirectorFrameCallbackRequest{&DirectorProcessFrames, kDirectorAfterUpdate});
}

void DirectorPlayer::SetTime(double time)
{
    if (m_PlayState != nullptr)
        m_PlayState->frameData.time = time;
}

double DirectorPlayer::GetTime() const
{
    return m_PlayState != nullptr ? m_PlayState->frameData.time : 0.0;
}

void DirectorPlayer::Play(Playable* root, ScriptingObjectPtr scriptObject)
{
    Stop();
    DirectorManager* manager = GetDirectorManagerPtr();
    if (manager == nullptr)
    {
        ReportLogMessage("There is no director manager: the player cannot play.", 0, __FILE__,
                         __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    m_PlayState = manager->CreatePlayState(*this);
    manager->Bind(*m_PlayState, this, root, -1, scriptObject);
    manager->Start(*m_PlayState);
}

void DirectorPlayer::Stop()
{
    if (m_PlayState == nullptr)
        return;
    DirectorPlayState* state = m_PlayState;
    // The pointer is dropped before the release, because the manager frees the state later on its
    // own schedule.
    m_PlayState = nullptr;
    if (DirectorManager* manager = GetDirectorManagerPtr())
        manager->Release(*state);
}

void DirectorPlayer::ApplyUpdatePoint(DirectorPlayState& state)
{
    // The point can only be chosen before Start; afterwards the state keeps the one it has.
    if (!state.started)
        state.updatePoint = kDirectorAfterUpdate;
}

void DirectorPlayer::ForgetPlayState(const DirectorPlayState& state)
{
    // The address is compared so that forgetting an older state leaves a newer one in place.
    if (m_PlayState == &state)
        m_PlayState = nullptr;
}

void DirectorPlayer::PrepareForDelete()
{
    Behaviour::PrepareForDelete();
    if (DirectorManager* manager = GetDirectorManagerPtr())
        manager->DropPerFrameStatesOf(*this);
    Stop();
}
