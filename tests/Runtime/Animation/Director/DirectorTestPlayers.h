// A director player and a native playable that record what the director
// manager does to them, shared by the director tests and the in-process
// player test. The player takes the Animator's class ID (95, base
// DirectorPlayer), spare until the Animator lands, so that class checks see a
// director player; the engine only accepts IDs of its class table.
#pragma once

#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Director/Playable.h"

#include <vector>

class RecordingDirectorPlayer : public DirectorPlayer
{
public:
    static constexpr int kClassID = 95;

    RecordingDirectorPlayer(MemoryLabel label, ObjectCreationMode mode)
        : DirectorPlayer(label, mode)
    {
    }
    int GetClassID() const override { return kClassID; }

    // Asks for the base process walk and a recording callback at m_CallbackPoint.
    void RegisterFrameCallbacks(dynamic_array<DirectorFrameCallbackRequest>& requests) override;
    void OnGraphChanged(FrameData& frameData, Playable* root, int port) override;
    int GetTimeSource() const override { return m_TimeSource; }
    void ApplyUpdatePoint(DirectorPlayState& state) override;

    int m_TimeSource = kDirectorTimeScaled;
    int m_UpdatePoint = kDirectorAfterUpdate;
    int m_CallbackPoint = kDirectorAfterUpdate;
    int m_GraphChanges = 0;
    std::uint32_t m_FlagsAtLastChange = 0;
    // One entry per recording callback that listed this player.
    std::vector<int> m_CallbackPoints;
};

// Creates a registered player (no game object); destroy it with
// DestroyObjectNow.
RecordingDirectorPlayer* CreateRecordingDirectorPlayer();

class RecordingPlayable : public Playable
{
public:
    RecordingPlayable() = default;
    void PrepareFrame(const FrameData& frameData) override;
    void ProcessFrame(const FrameData& frameData, DirectorPlayer* player) override;
    void SetTime(double time) override;
    double GetTime() const override { return m_Time; }

    int m_Prepared = 0;
    int m_Processed = 0;
    double m_Time = 0.0;
    DirectorPlayer* m_LastPlayer = nullptr;
    FrameData m_LastFrame;
};
