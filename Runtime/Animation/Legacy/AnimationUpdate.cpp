// One step of a legacy Animation component: advance the enabled states, drop
// finished queued clones, start queued plays, and sample, including a last
// sample of the states that stopped in this step so that their final pose
// stays. Called by the animation module's update lists. Main thread.
#include "Runtime/Animation/Legacy/Animation.h"

#include <cstddef>

namespace
{
// Stopped states per step before the list leaves the stack.
constexpr std::size_t kStoppedOnStack = 2000 / sizeof(AnimationState*);
} // namespace

void Animation::UpdateAnimation(double globalTime)
{
    AnimationState* stoppedOnStack[kStoppedOnStack];
    std::vector<AnimationState*> stoppedOnHeap;
    std::size_t stoppedCount = 0;
    bool needsSample = false;

    for (std::size_t i = 0; i < m_States.size();)
    {
        AnimationState& state = *m_States[i];
        if (state.IsEnabled() && state.UpdateTime(*this, globalTime) &&
            !state.HasFlag(AnimationState::kDestroyAtNextUpdate))
        {
            if (stoppedCount < kStoppedOnStack)
                stoppedOnStack[stoppedCount] = &state;
            else
                stoppedOnHeap.push_back(&state);
            ++stoppedCount;
        }
        if (state.GetClip() != nullptr && state.IsEnabled() && state.GetWeight() > AnimationState::kWeightThreshold)
            needsSample = true;
        m_DirtyFlags |= state.TakePendingDirtyFlags();
        if (state.HasFlag(AnimationState::kDestroyAtNextUpdate))
        {
            DestroyState(i);
            continue;
        }
        ++i;
    }

    if (ProcessQueue())
        needsSample = true;

    auto stoppedAt = [&](std::size_t index) {
        return index < kStoppedOnStack ? stoppedOnStack[index] : stoppedOnHeap[index - kStoppedOnStack];
    };
    for (std::size_t i = 0; i < stoppedCount; ++i)
        stoppedAt(i)->BeginFinalSample();
    if (stoppedCount != 0)
        needsSample = true;
    if (needsSample)
        SampleInternal();
    for (std::size_t i = 0; i < stoppedCount; ++i)
        stoppedAt(i)->EndFinalSample();
}
