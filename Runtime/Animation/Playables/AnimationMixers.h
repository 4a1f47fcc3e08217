// The two blending nodes of an animator's graph. The mixer forms the weighted
// sum of its inputs (a state's blend tree leaves, or a layer's current and
// next state); the layer mixer lays its inputs, one per layer, over each
// other in input order with per-layer weight, additive mode, body mask and
// value mask, and keeps each layer's last output for the clips that do not
// write defaults. Neither normalises its weights: a total below 1 leaves the
// missing weight to the defaults and the identity rotations; zero and
// negative weights drop an input.
#pragma once

#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "Runtime/Base/Memory/StlAllocator.h"

#include <cstdint>
#include <vector>

class AnimationMixerPlayable : public AnimationPlayable
{
public:
    AnimationMixerPlayable() = default;

    void Evaluate(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input,
                  PlayableEvaluationOutput& output) override;
};

struct AnimationLayerRecord
{
    // Generic root motion of the layer is blended only when set.
    bool rootMotion = false;
    bool additive = false;
    // The values the layer may write; null: all of them.
    const ValueArrayMask* valueMask = nullptr;
    // Null: the evaluation input's mask.
    const HumanPoseMask* bodyMask = nullptr;
};

class AnimationLayerMixerPlayable : public AnimationPlayable
{
public:
    AnimationLayerMixerPlayable() = default;
    // Kept outputs still held (destroyed without a release) are freed too.
    ~AnimationLayerMixerPlayable() override;

    // Destroys the kept outputs, then the AnimationPlayable form.
    void ReleaseScriptHandle() override;
    // On success the layer records follow the input count (new ones all
    // false and null).
    bool SetInputConnection(Playable* source, int index) override;
    // Kept outputs, one per input, filled with the defaults.
    void Bind(const PlayableEvaluationConstant& constant) override;
    void Evaluate(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input,
                  PlayableEvaluationOutput& output) override;

    // index below the input count.
    virtual AnimationLayerRecord* GetLayer(std::uint32_t index);
    virtual const AnimationLayerRecord* GetLayerForRead(std::uint32_t index);

    // Null when the layer keeps no output (not bound, or no such layer).
    const PlayableEvaluationOutput* GetKeptOutput(std::uint32_t index) const;

private:
    void DestroyKeptOutputs();
    // A record of all false and null past the records kept.
    const AnimationLayerRecord& LayerAt(std::uint32_t index) const;
    // The layer's input: its additive flag and body mask, and the reference
    // values given.
    PlayableEvaluationInput LayerInput(const PlayableEvaluationInput& input, std::uint32_t layer,
                                       const ValueArray* referenceValues) const;

    template <class T> using AnimationVector = std::vector<T, StlAllocator<T, kMemAnimation>>;
    AnimationVector<PlayableEvaluationOutput*> m_KeptOutputs;
    AnimationVector<AnimationLayerRecord> m_Layers;
    bool m_KeepLayerOutputs = true;
};
