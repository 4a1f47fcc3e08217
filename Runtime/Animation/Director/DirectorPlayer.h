// DirectorPlayer (class 320, abstract): a behaviour that plays a playable
// graph through one DirectorPlayState owned by the director manager. Its
// stored form is Behaviour's. Animator is the concrete kind. Main thread.
#pragma once

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Core/Scene/Behaviours/Behaviour.h"

class DirectorPlayer : public Behaviour
{
public:
    static constexpr int kClassID = 320;

    DirectorPlayer(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    // Drops the per-frame states this player alone feeds at once, then
    // releases its own.
    void PrepareForDelete() override;
    int GetClassID() const override { return kClassID; }

    // Virtual operations after Behaviour's, in this order.
    void AddToManager() override {}
    void RemoveFromManager() override {}
    // The base asks for the process walk at point 2 (AfterUpdate).
    virtual void RegisterFrameCallbacks(dynamic_array<DirectorFrameCallbackRequest>& requests);
    virtual void OnGraphChanged(FrameData& frameData, Playable* root, int port) {}
    // DirectorTimeSource.
    virtual int GetTimeSource() const { return kDirectorTimeScaled; }
    virtual void SetTime(double time);
    // The play state's time, 0 without one.
    virtual double GetTime() const;
    // Stops, then plays a new state bound to the root (null: reported, the
    // state feeds nothing); the script object is "ProcessFrame"'s player data.
    virtual void Play(Playable* root, ScriptingObjectPtr scriptObject);
    // Releases the play state; none afterwards.
    virtual void Stop();
    // Point 2 unless the state has started.
    virtual void ApplyUpdatePoint(DirectorPlayState& state);

    DirectorPlayState* GetPlayState() const { return m_PlayState; }
    // The manager frees a state it still owns at its own destruction.
    void ForgetPlayState(const DirectorPlayState& state);

private:
    DirectorPlayState* m_PlayState = nullptr;
};

// The base frame callback: ProcessFrame over each entry's graph (weight 1.0,
// no following of playing inputs), with the entry's port and player.
void DirectorProcessFrames(dynamic_array<PlayEntry>& entries);
