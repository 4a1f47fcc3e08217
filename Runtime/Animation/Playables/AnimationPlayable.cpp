/*
 * Implements the default behaviour of a graph node, which is mostly to pass a call on to the
 * connected inputs, so a node type overrides only what it handles itself. ForEachInput carries the
 * recursion, and the virtual calls let overrides take part on the way down. BindGraph comes before
 * evaluation, BeginRootEvaluation and EndRootEvaluation bracket the root's Evaluate, and
 * ReleaseGraph ends the binding. SetInputConnection raises m_InputsChanged; PrepareEvaluation and
 * the connection helpers lower it.
 */
#include "Runtime/Animation/Playables/AnimationPlayable.h"

#include "Runtime/Animation/Kinevra/Evaluation/MotionOutput.h"
#include "Runtime/Animation/Kinevra/HumanPoseOperations.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"

namespace
{
// Empty ports are skipped but i remains the port number, so an operation can pass it to
// GetInputWeight.
template <class Operation> void ForEachInput(const AnimationPlayable& node, Operation operation)
{
    const int count = node.GetInputCount();
    for (int i = 0; i < count; ++i)
    {
        if (AnimationPlayable* input = node.GetAnimationInput(i))
            operation(*input, i);
    }
}

// Every input is asked, with no early stop, and the results are merged bit by bit: inputs
// returning 2 and 4 give 1 | 2 | 4 = 7. The getters hand the same reference to each input, so the
// last one to write it decides the value.
template <class Operation>
std::int32_t ForwardParameter(const AnimationPlayable& node, Operation operation)
{
    std::int32_t result = 1;
    ForEachInput(node, [&](AnimationPlayable& input, int) { result |= operation(input); });
    return result;
}
} // namespace

AnimationPlayable::AnimationPlayable() : Playable(nullptr) {}

AnimationPlayable::~AnimationPlayable() = default;

bool AnimationPlayable::HasNoScriptCallbacks() const
{
    return false;
}

void AnimationPlayable::ReleaseScriptHandle()
{
    m_Bound = false;
    Playable::ReleaseScriptHandle();
}

bool AnimationPlayable::SetInputConnection(Playable* source, int index)
{
    const bool connected = Playable::SetInputConnection(source, index);
    m_InputsChanged = true;
    return connected;
}

// The cast relies on IsPlayableNode alone, so a Playable of another kind must not be connected to
// these ports.
AnimationPlayable* AnimationPlayable::GetAnimationInput(int index) const
{
    Playable* input = GetInput(index);
    return IsPlayableNode(input) ? static_cast<AnimationPlayable*>(input) : nullptr;
}

void AnimationPlayable::Bind(const PlayableEvaluationConstant&)
{
    m_Bound = true;
}

// Port weights are not applied, and an input may overwrite what the one before it wrote; nodes
// that blend override this.
void AnimationPlayable::Evaluate(const PlayableEvaluationConstant& constant,
                                 const PlayableEvaluationInput& input,
                                 PlayableEvaluationOutput& output)
{
    ForEachInput(*this,
                 [&](AnimationPlayable& node, int) { node.Evaluate(constant, input, output); });
}

void AnimationPlayable::CollectClips(std::vector<AnimationClip*>& clips)
{
    ForEachInput(*this, [&](AnimationPlayable& node, int) { node.CollectClips(clips); });
}

void AnimationPlayable::PrepareEvaluation(const PlayableEvaluationConstant& constant,
                                          const PlayableEvaluationOutput* keptOutput)
{
    m_InputsChanged = false;
    ForEachInput(*this, [&](AnimationPlayable& node, int)
                 { node.PrepareEvaluation(constant, keptOutput); });
}

// Weights multiply on the way down: a clip at port weight 0.5 below a node at port weight 0.4 gets
// 0.2 from a starting weight of 1.
void AnimationPlayable::CollectAnimationEvents(std::vector<AnimationEventRecord>& events,
                                               float weight)
{
    ForEachInput(*this, [&](AnimationPlayable& node, int i)
                 { node.CollectAnimationEvents(events, GetInputWeight(i) * weight); });
}

void AnimationPlayable::CollectControllerPlayables(std::vector<AnimationPlayable*>& playables)
{
    ForEachInput(*this,
                 [&](AnimationPlayable& node, int) { node.CollectControllerPlayables(playables); });
}

void AnimationPlayable::CreateBehaviours(Animator* animator)
{
    ForEachInput(*this, [&](AnimationPlayable& node, int) { node.CreateBehaviours(animator); });
}

void AnimationPlayable::DestroyBehaviours()
{
    ForEachInput(*this, [&](AnimationPlayable& node, int) { node.DestroyBehaviours(); });
}

bool AnimationPlayable::HasInputsChanged() const
{
    bool changed = m_InputsChanged;
    ForEachInput(*this, [&](AnimationPlayable& node, int)
                 { changed = node.HasInputsChanged() || changed; });
    return changed;
}

// This form leaves m_Bound as it is; ReleaseScriptHandle clears it.
void AnimationPlayable::ClearBindings()
{
    ForEachInput(*this, [&](AnimationPlayable& node, int) { node.ClearBindings(); });
}

void AnimationPlayable::AddDependencies(std::vector<Object*>& users)
{
    ForEachInput(*this, [&](AnimationPlayable& node, int) { node.AddDependencies(users); });
}

std::int32_t AnimationPlayable::SetFloat(std::uint32_t id, float value)
{
    return ForwardParameter(*this,
                            [&](AnimationPlayable& node) { return node.SetFloat(id, value); });
}

std::int32_t AnimationPlayable::GetFloat(std::uint32_t id, float& value)
{
    return ForwardParameter(*this,
                            [&](AnimationPlayable& node) { return node.GetFloat(id, value); });
}

std::int32_t AnimationPlayable::SetInteger(std::uint32_t id, std::int32_t value)
{
    return ForwardParameter(*this,
                            [&](AnimationPlayable& node) { return node.SetInteger(id, value); });
}

std::int32_t AnimationPlayable::GetInteger(std::uint32_t id, std::int32_t& value)
{
    return ForwardParameter(*this,
                            [&](AnimationPlayable& node) { return node.GetInteger(id, value); });
}

std::int32_t AnimationPlayable::SetBool(std::uint32_t id, bool value)
{
    return ForwardParameter(*this,
                            [&](AnimationPlayable& node) { return node.SetBool(id, value); });
}

std::int32_t AnimationPlayable::GetBool(std::uint32_t id, bool& value)
{
    return ForwardParameter(*this,
                            [&](AnimationPlayable& node) { return node.GetBool(id, value); });
}

std::int32_t AnimationPlayable::ResetTrigger(std::uint32_t id)
{
    return ForwardParameter(*this, [&](AnimationPlayable& node) { return node.ResetTrigger(id); });
}

std::int32_t AnimationPlayable::SetTrigger(std::uint32_t id)
{
    return ForwardParameter(*this, [&](AnimationPlayable& node) { return node.SetTrigger(id); });
}

Object* AnimationPlayable::GetAsset() const
{
    return nullptr;
}

// Not forwarded to the inputs: a node without an override ignores the mode.
void AnimationPlayable::SetEventMode(std::int32_t) {}

// The inputs go first because this node's ports cannot be read once it is destroyed. The same
// allocator is passed down, so it must be the one the whole graph was built from.
void AnimationPlayable::DestroyGraph(kinevra::memory::Allocator& allocator)
{
    ForEachInput(*this, [&](AnimationPlayable& node, int) { node.DestroyGraph(allocator); });
    DestroySelf(allocator);
}

// The node was built in place, so it is destroyed by hand and not with delete. The pointer must
// equal the start of the allocated block, and nothing may touch the node after this call.
void AnimationPlayable::DestroySelf(kinevra::memory::Allocator& allocator)
{
    this->~AnimationPlayable();
    allocator.Deallocate(this);
}

bool ConnectAnimationPlayables(AnimationPlayable* source, AnimationPlayable* target,
                               int outputIndex, int inputIndex)
{
    const bool connected = Playable::Connect(source, target, outputIndex, inputIndex);
    // The flags are cleared after connecting, even on failure, so HasInputsChanged does not report
    // these two nodes. A change noted on them earlier is dropped too.
    if (source != nullptr)
        source->m_InputsChanged = false;
    if (target != nullptr)
        target->m_InputsChanged = false;
    return connected;
}

void DisconnectAnimationPlayable(AnimationPlayable* node, int inputIndex)
{
    if (node == nullptr)
        return;
    Playable::Disconnect(node, inputIndex);
    node->m_InputsChanged = false;
}

void BindGraph(AnimationPlayable& node, const PlayableEvaluationConstant& constant)
{
    node.Bind(constant);
    ForEachInput(node, [&](AnimationPlayable& input, int) { BindGraph(input, constant); });
}

// The walk reads this node's ports before the node itself is released.
void ReleaseGraph(AnimationPlayable& node)
{
    ForEachInput(node, [&](AnimationPlayable& input, int) { ReleaseGraph(input); });
    node.ReleaseScriptHandle();
}

void ResetEvaluationMotion(const PlayableEvaluationConstant& constant,
                           PlayableEvaluationOutput& output)
{
    if ((constant.genericRootMotion || constant.humanoid) && output.motion != nullptr)
        MotionOutputReset(*output.motion);
    if (constant.humanoid)
    {
        if (output.humanPose != nullptr)
            HumanPoseClear(*output.humanPose);
        if (output.secondHumanPose != nullptr)
            HumanPoseClear(*output.secondHumanPose);
    }
}

void BeginRootEvaluation(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput&,
                         PlayableEvaluationOutput& output)
{
    if (output.mask != nullptr)
        ClearValueArrayMask(*output.mask);
    ResetEvaluationMotion(constant, output);
}

void EndRootEvaluation(const PlayableEvaluationConstant& constant,
                       const PlayableEvaluationInput& input, PlayableEvaluationOutput& output)
{
    // The mask arrives marking written values, but the copy needs the unwritten ones: 1,0,1
    // becomes 0,1,0 and only the middle value takes its default. The mask stays inverted
    // afterwards.
    if (output.mask != nullptr)
    {
        InvertValueArrayMask(*output.mask);
        if (constant.defaultValues != nullptr && output.values != nullptr)
            ValueArrayMaskedCopy(*constant.defaultValues, *output.values, *output.mask);
    }
    if (!(constant.genericRootMotion || constant.humanoid) || output.motion == nullptr)
        return;
    MotionOutput& motion = *output.motion;
    const float deltaTime = input.animatorInput != nullptr ? input.animatorInput->deltaTime : 0.0f;
    motion.deltaTime = deltaTime;
    // The step is stored in either mode; only the division below is skipped.
    if (input.animatorInput != nullptr && input.animatorInput->linearVelocityBlending)
        return;
    const auto perSecond = [deltaTime](const float4& v)
    {
        // A displacement of 0.1 over a step of 0.05 gives 2 per second. A zero step, also used
        // when there is no animator input, yields a default vector in place of a division by zero.
        return deltaTime != 0.0f
                   ? float4(v.x / deltaTime, v.y / deltaTime, v.z / deltaTime, v.w / deltaTime)
                   : float4();
    };
    motion.velocity = perSecond(motion.velocity);
    motion.angularVelocity = perSecond(motion.angularVelocity);
}
