// The leaves of an animator's graph. A clip playable keeps its own local
// time, binds to the animator's clip binding entry of its clip, samples the
// clip into the evaluation's values (root motion, write defaults, additive
// and loop-pose corrections, the humanoid pose) and reports the animation
// event window of its last step. A pose playable replays a layer output it
// captured once.
#pragma once

#include "Runtime/Animation/Playables/AnimationPlayable.h"

#include <cstdint>
#include <limits>

struct ClipBindingMap;
struct ClipMuscleConstant;
struct ClipSampleCache;

class AnimationClipPlayable : public AnimationPlayable
{
public:
    struct Memory
    {
    };

    AnimationClipPlayable();
    ~AnimationClipPlayable() override;

    // Advances once per frame id by the time scale times the frame's step;
    // a paused node stays where it is.
    void PrepareFrame(const FrameData& frameData) override;
    // Previous time = time, then time = t; nothing forwarded.
    void SetTime(double time) override;
    double GetTime() const override;
    void ReleaseScriptHandle() override;
    // Once until the bindings are cleared: the first binding entry of this
    // clip with a muscle constant, else clipless.
    void Bind(const PlayableEvaluationConstant& constant) override;
    void Evaluate(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input,
                  PlayableEvaluationOutput& output) override;
    void CollectClips(std::vector<AnimationClip*>& clips) override;
    void CollectAnimationEvents(std::vector<AnimationEventRecord>& events, float weight) override;
    void ClearBindings() override;
    Object* GetAsset() const override;
    void SetEventMode(std::int32_t mode) override;

    void SetClip(AnimationClip* clip) { m_Clip = clip; }
    AnimationClip* GetClip() const { return m_Clip; }
    const ClipMuscleConstant* GetMuscleConstant() const { return m_MuscleConstant; }

    float GetPreviousTime() const { return m_PreviousTime; }
    void SetPreviousTime(float time) { m_PreviousTime = time; }
    void SetSpeed(float speed) { m_Speed = speed; }
    float GetSpeed() const { return m_Speed; }
    void SetMirror(bool mirror) { m_Mirror = mirror; }
    bool GetMirror() const { return m_Mirror != 0; }
    void SetCycleOffset(float offset) { m_CycleOffset = offset; }
    float GetCycleOffset() const { return m_CycleOffset; }
    void SetWriteDefaults(bool writeDefaults) { m_WriteDefaults = writeDefaults; }
    bool GetWriteDefaults() const { return m_WriteDefaults != 0; }
    std::int32_t GetEventMode() const { return m_EventMode; }
    void SetStateMachineMemory(const StateMachineMemory* memory) { m_StateMachineMemory = memory; }
    const StateMachineMemory* GetStateMachineMemory() const { return m_StateMachineMemory; }
    AnimatorStateInfo& GetStateInfo() { return m_StateInfo; }
    void SetTimeScale(float scale) { m_TimeScale = scale; }

    // The muscle constant's clip length (0 without one).
    static float ClipLength(const ClipMuscleConstant& constant);

private:
    void DestroyClipMemory();
    // The clip time of a playable time (seconds) and its normalized position.
    float ClipTime(float time, float length, float& normalizedOut) const;

    Memory m_Memory;
    const ClipMuscleConstant* m_MuscleConstant = nullptr;
    const ClipBindingMap* m_BindingMap = nullptr;
    ClipSampleCache* m_ClipMemory = nullptr;
    float m_Time = 0.0f;
    float m_PreviousTime = 0.0f;
    float m_Speed = 1.0f;
    std::uint8_t m_Mirror = 0;
    float m_CycleOffset = 0.0f;
    std::uint8_t m_WriteDefaults = 1;
    std::int32_t m_EventMode = 128;
    const StateMachineMemory* m_StateMachineMemory = nullptr;
    AnimatorStateInfo m_StateInfo;
    AnimationClip* m_Clip = nullptr;
    float m_TimeScale = 1.0f;
    // Frame ids start at 0: the first PrepareFrame always advances.
    std::int32_t m_LastFrameId = std::numeric_limits<std::int32_t>::min();
};

class AnimationPosePlayable : public AnimationPlayable
{
public:
    AnimationPosePlayable() = default;
    ~AnimationPosePlayable() override;

    void ReleaseScriptHandle() override;
    void Bind(const PlayableEvaluationConstant& constant) override;
    // The captured output, through the caller's human pose mask.
    void Evaluate(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input,
                  PlayableEvaluationOutput& output) override;
    // With capture set: the kept output copied in whole, capture cleared.
    void PrepareEvaluation(const PlayableEvaluationConstant& constant,
                           const PlayableEvaluationOutput* keptOutput) override;

    void SetCapture(bool capture) { m_Capture = capture; }
    bool GetCapture() const { return m_Capture; }

private:
    bool m_Capture = false;
    PlayableEvaluationOutput* m_Output = nullptr;
};
