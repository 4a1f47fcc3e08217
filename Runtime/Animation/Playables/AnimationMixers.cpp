/*
 * Blends what the child nodes evaluate into one output record, either as a weighted sum or as a
 * stack of layers. Outside the single-input shortcuts, each input is pulled into an intermediate
 * record and merged before the next one runs. The sum marks written values as it goes, while the
 * stack tracks the values still open and flips its mask at the end, so callers read both masks
 * alike. Bind must have made the kept outputs before Evaluate can reuse them.
 */
#include "Runtime/Animation/Playables/AnimationMixers.h"

#include "Runtime/Animation/Kinevra/Evaluation/AvatarConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/MotionOutput.h"
#include "Runtime/Animation/Kinevra/HumanPoseOperations.h"
#include "Runtime/Animation/Kinevra/HumanRig.h"
#include "Runtime/Animation/Kinevra/KinevraAllocator.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Kinevra/ValueArrayBlend.h"

namespace
{
struct ActiveInput
{
    AnimationPlayable* node;
    float weight;
};

} // namespace

// Takes one of three paths: pass-through, nothing to blend, or the weighted sum. For weights 0.7,
// 0 and 0.3 the middle port is dropped and the sum runs over two entries.
void AnimationMixerPlayable::Evaluate(const PlayableEvaluationConstant& constant,
                                      const PlayableEvaluationInput& input,
                                      PlayableEvaluationOutput& output)
{
    const bool rootMotion = constant.genericRootMotion != 0;
    const bool humanoid = constant.humanoid != 0;
    kinevra::memory::KinevraAllocator temporary(kMemTempAlloc);
    const int count = GetInputCount();
    ActiveInput* active =
        count > 0 ? static_cast<ActiveInput*>(temporary.Allocate(
                        sizeof(ActiveInput) * std::uint64_t(count), alignof(ActiveInput)))
                  : nullptr;
    int activeCount = 0;
    for (int i = 0; active != nullptr && i < count; ++i)
    {
        AnimationPlayable* node = GetAnimationInput(i);
        const float weight = GetInputWeight(i);
        if (node != nullptr && weight > 0.0f)
            active[activeCount++] = {node, weight};
    }
    // A lone input at exactly full weight can write the caller's record directly, without
    // temporaries. A lone weight of 0.5 goes through the sum, so that the finishing step sees the
    // missing half.
    if (activeCount == 1 && active[0].weight == 1.0f)
    {
        AnimationPlayable* only = active[0].node;
        temporary.Deallocate(active);
        only->Evaluate(constant, input, output);
        return;
    }
    // Also reached when the array could not be allocated. The caller may pass a record that still
    // holds another input's result, so the mask has to be cleared here.
    if (activeCount == 0)
    {
        temporary.Deallocate(active);
        ClearValueArrayMask(*output.mask);
        ResetEvaluationMotion(constant, output);
        return;
    }

    ValueArrayWeight* weights = CreateValueArrayWeight(*constant.valueConstant, temporary);
    PlayableEvaluationOutput* sample = CreateEvaluationOutput(
        *constant.valueConstant, rootMotion, humanoid, constant.noSecondHumanPose != 0, temporary);
    if (weights == nullptr || sample == nullptr)
    {
        DestroyValueArrayWeight(weights, temporary);
        DestroyEvaluationOutput(sample, temporary);
        temporary.Deallocate(active);
        ClearValueArrayMask(*output.mask);
        ResetEvaluationMotion(constant, output);
        return;
    }
    const bool motion =
        (rootMotion || humanoid) && output.motion != nullptr && sample->motion != nullptr;
    const bool pose = humanoid && output.humanPose != nullptr && sample->humanPose != nullptr;
    const bool secondPose =
        pose && output.secondHumanPose != nullptr && sample->secondHumanPose != nullptr;
    float total = 0.0f;
    ClearValueArrayMask(*output.mask);
    // Summing has to begin from zero, so the records are zeroed here instead of being reset as on
    // the empty path.
    if (motion)
        MotionOutputSetZero(*output.motion, rootMotion, humanoid);
    if (pose)
        HumanPoseSetZero(*output.humanPose);
    if (secondPose)
        HumanPoseSetZero(*output.secondHumanPose);
    for (int k = 0; k < activeCount; ++k)
    {
        const ActiveInput& entry = active[k];
        total += entry.weight;
        // The sample record is reused for each input, so its content must be added to the output
        // before the next pass overwrites it.
        entry.node->Evaluate(constant, input, *sample);
        ValueArrayAccumulate(*output.values, *weights, *output.mask, *sample->values, *sample->mask,
                             entry.weight);
        if (motion)
            MotionOutputAccumulate(*output.motion, *sample->motion, rootMotion, humanoid,
                                   input.humanPoseMask, entry.weight);
        if (pose)
            HumanPoseAccumulate(*output.humanPose, *sample->humanPose, entry.weight);
        if (secondPose)
            HumanPoseAccumulate(*output.secondHumanPose, *sample->secondHumanPose, entry.weight);
    }
    // Values finish by the weight each one gathered, motion and poses by the common total. Weights
    // 0.25 and 0.5 give a total of 0.75, while a value written only by the second input has
    // gathered 0.5.
    ValueArrayFinishAccumulate(*output.values, *output.mask, *weights, constant.defaultValues);
    if (motion)
        MotionOutputFinishAccumulate(*output.motion, rootMotion, humanoid, input.humanPoseMask,
                                     total);
    if (pose)
        HumanPoseFinishAccumulate(*output.humanPose, &total);
    if (secondPose)
        HumanPoseFinishAccumulate(*output.secondHumanPose, &total);
    DestroyValueArrayWeight(weights, temporary);
    DestroyEvaluationOutput(sample, temporary);
    temporary.Deallocate(active);
}

AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable()
{
    DestroyKeptOutputs();
}

// The records must go back to m_Allocator, which Bind took them from. The emptied list leaves a
// second call nothing to destroy.
void AnimationLayerMixerPlayable::DestroyKeptOutputs()
{
    for (PlayableEvaluationOutput* kept : m_KeptOutputs)
        DestroyEvaluationOutput(kept, m_Allocator);
    m_KeptOutputs.clear();
    m_KeptOutputs.shrink_to_fit();
}

void AnimationLayerMixerPlayable::ReleaseScriptHandle()
{
    // The flag has to be read before the base call, which clears it.
    if (m_Bound)
        DestroyKeptOutputs();
    AnimationPlayable::ReleaseScriptHandle();
}

bool AnimationLayerMixerPlayable::SetInputConnection(Playable* source, int index)
{
    if (!AnimationPlayable::SetInputConnection(source, index))
        return false;
    const std::size_t count = static_cast<std::size_t>(GetInputCount());
    // Records below the new count survive, but the storage may move, so a pointer taken from
    // GetLayer must not be held across a new connection.
    if (m_Layers.size() != count)
    {
        m_Layers.reserve(count);
        m_Layers.resize(count);
    }
    return true;
}

void AnimationLayerMixerPlayable::Bind(const PlayableEvaluationConstant& constant)
{
    // Once bound, this block is skipped until ReleaseScriptHandle clears the flag, so a repeated
    // bind does not overwrite the kept values.
    if (m_KeepLayerOutputs && !m_Bound && constant.valueConstant != nullptr)
    {
        const std::size_t count = static_cast<std::size_t>(GetInputCount());
        if (m_KeptOutputs.size() != count)
        {
            DestroyKeptOutputs();
            for (std::size_t i = 0; i < count; ++i)
                m_KeptOutputs.push_back(CreateEvaluationOutput(
                    *constant.valueConstant, constant.genericRootMotion != 0,
                    constant.humanoid != 0, constant.noSecondHumanPose != 0, m_Allocator));
        }
        // The defaults give the first frame something to read as the previous output of layer 0.
        for (PlayableEvaluationOutput* kept : m_KeptOutputs)
        {
            if (kept != nullptr && constant.defaultValues != nullptr)
                ValueArrayCopy(*constant.defaultValues, *kept->values);
        }
    }
    m_Bound = true;
}

AnimationLayerRecord* AnimationLayerMixerPlayable::GetLayer(std::uint32_t index)
{
    return index < m_Layers.size() ? &m_Layers[index] : nullptr;
}

const AnimationLayerRecord* AnimationLayerMixerPlayable::GetLayerForRead(std::uint32_t index)
{
    return GetLayer(index);
}

const PlayableEvaluationOutput*
AnimationLayerMixerPlayable::GetKeptOutput(std::uint32_t index) const
{
    return m_KeepLayerOutputs && index < m_KeptOutputs.size() ? m_KeptOutputs[index] : nullptr;
}

const AnimationLayerRecord& AnimationLayerMixerPlayable::LayerAt(std::uint32_t index) const
{
    static const AnimationLayerRecord kNoRecord;
    return index < m_Layers.size() ? m_Layers[index] : kNoRecord;
}

// Works on a copy, so the caller's input is unchanged for the next layer. A body mask replaces the
// incoming mask and is not intersected with it.
PlayableEvaluationInput
AnimationLayerMixerPlayable::LayerInput(const PlayableEvaluationInput& input, std::uint32_t layer,
                                        const ValueArray* referenceValues) const
{
    PlayableEvaluationInput layerInput = input;
    const AnimationLayerRecord& record = LayerAt(layer);
    layerInput.additive = record.additive;
    if (record.bodyMask != nullptr)
        layerInput.humanPoseMask = *record.bodyMask;
    layerInput.referenceValues = referenceValues;
    return layerInput;
}

void AnimationLayerMixerPlayable::Evaluate(const PlayableEvaluationConstant& constant,
                                           const PlayableEvaluationInput& input,
                                           PlayableEvaluationOutput& output)
{
    const bool rootMotion = constant.genericRootMotion != 0;
    const bool humanoid = constant.humanoid != 0;
    const std::uint32_t count = static_cast<std::uint32_t>(GetInputCount());
    const PlayableEvaluationOutput* keptLayer0 = GetKeptOutput(0);
    const ValueArray* layer0Values = keptLayer0 != nullptr ? keptLayer0->values : nullptr;

    // One layer needs no blending. Its kept output is read as the reference during the call and
    // refreshed only afterwards, so no copy of the previous values is needed.
    if (count == 1)
    {
        AnimationPlayable* node = GetAnimationInput(0);
        if (node == nullptr)
        {
            ClearValueArrayMask(*output.mask);
            ResetEvaluationMotion(constant, output);
            return;
        }
        const PlayableEvaluationInput layerInput = LayerInput(input, 0, layer0Values);
        node->Evaluate(constant, layerInput, output);
        const AnimationLayerRecord& layer = LayerAt(0);
        if (layer.valueMask != nullptr)
            AndValueArrayMask(*output.mask, *layer.valueMask);
        // No masked blend follows on this path, so the body mask is applied to the pose itself.
        if (humanoid && output.humanPose != nullptr)
            HumanPoseApplyMask(*output.humanPose, layerInput.humanPoseMask);
        if (PlayableEvaluationOutput* kept =
                m_KeepLayerOutputs && !m_KeptOutputs.empty() ? m_KeptOutputs[0] : nullptr)
            CopyEvaluationOutput(output, *kept, rootMotion, humanoid, layerInput.humanPoseMask);
        return;
    }

    // Until the final inversion a set bit marks a value no layer has written yet, the reverse of
    // what the layers report in their own masks.
    SetValueArrayMask(*output.mask, true);
    ResetEvaluationMotion(constant, output);
    if (count > 0)
    {
        kinevra::memory::KinevraAllocator temporary(kMemTempAlloc);
        PlayableEvaluationOutput* scratch = nullptr;
        if (!m_KeepLayerOutputs || m_KeptOutputs.size() < count)
            scratch = CreateEvaluationOutput(*constant.valueConstant, rootMotion, humanoid,
                                             constant.noSecondHumanPose != 0, temporary);
        // Layer 0 evaluates into its own kept output, which it also reads as
        // last frame's values: it reads them from a copy, so that a mixer
        // below it summing into that output does not hand a partial sum to
        // its later inputs.
        ValueArray* layer0Previous = nullptr;
        if (layer0Values != nullptr && GetInputWeight(0) > 0.0f)
        {
            layer0Previous = CreateValueArray(*constant.valueConstant, temporary);
            if (layer0Previous != nullptr)
                ValueArrayCopy(*layer0Values, *layer0Previous);
        }
        const human::HumanRig* rig =
            constant.avatarConstant != nullptr ? constant.avatarConstant->m_Human.Get() : nullptr;
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const float weight = GetInputWeight(static_cast<int>(i));
            AnimationPlayable* node = GetAnimationInput(static_cast<int>(i));
            if (!(weight > 0.0f) || node == nullptr)
                continue;
            // Evaluating straight into the kept output carries the layer's values to the next
            // frame without a separate copy.
            PlayableEvaluationOutput* target =
                m_KeepLayerOutputs && i < m_KeptOutputs.size() && m_KeptOutputs[i] != nullptr
                    ? m_KeptOutputs[i]
                    : scratch;
            if (target == nullptr)
                continue;
            const AnimationLayerRecord& layer = LayerAt(i);
            // Layers above 0 read layer 0 after it has run this frame, or its last output if it
            // was skipped. Layer 0 reads the copy, or the live record when the copy could not be
            // made.
            const ValueArray* reference =
                i == 0 && layer0Previous != nullptr ? layer0Previous : layer0Values;
            const PlayableEvaluationInput layerInput = LayerInput(input, i, reference);
            node->Evaluate(constant, layerInput, *target);
            if (layer.valueMask != nullptr)
                AndValueArrayMask(*target->mask, *layer.valueMask);
            ValueArrayLayerBlend(*constant.defaultValues, *target->values, *target->mask,
                                 layer.additive, *output.values, *output.mask, weight);
            // Additive layers contribute no motion, and the layer's own flag gates the generic
            // part alone.
            if ((rootMotion || humanoid) && !layer.additive && output.motion != nullptr &&
                target->motion != nullptr)
                MotionOutputBlend(*output.motion, *target->motion, rootMotion && layer.rootMotion,
                                  humanoid, layerInput.humanPoseMask, weight);
            if (humanoid && output.humanPose != nullptr && target->humanPose != nullptr)
            {
                // Hands the rig lacks, or both when there is no rig, are removed from a copy of
                // the mask, which leaves the layer's own mask intact.
                HumanPoseMask mask = layerInput.humanPoseMask;
                if (rig == nullptr || !rig->hasLeftHand)
                    mask.Set(kMaskLeftHand, false);
                if (rig == nullptr || !rig->hasRightHand)
                    mask.Set(kMaskRightHand, false);
                const auto blend = layer.additive ? HumanPoseMaskedAdditive : HumanPoseMaskedBlend;
                blend(*output.humanPose, *target->humanPose, mask, weight);
                if (output.secondHumanPose != nullptr && target->secondHumanPose != nullptr &&
                    mask.Test(kMaskRootIndex))
                    blend(*output.secondHumanPose, *target->secondHumanPose, mask, weight);
            }
        }
        DestroyValueArray(layer0Previous, temporary);
        DestroyEvaluationOutput(scratch, temporary);
    }
    // Turns open bits into written bits: if only the second of three values was written, 1,0,1
    // becomes 0,1,0. Without inputs nothing counts as written.
    InvertValueArrayMask(*output.mask);
}
