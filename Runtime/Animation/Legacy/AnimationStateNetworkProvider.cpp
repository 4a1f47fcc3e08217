/*
 * Matches records to states by index alone: a record carries no name or clip, so record 2 goes to
 * whatever state is third in the receiving component. Both ends must therefore hold the same
 * states in the same order. The three entry points turn a wrong or null argument into zero states
 * or no work.
 */
#include "Runtime/Animation/Legacy/AnimationStateNetworkProvider.h"

#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{
Animation* AsAnimation(Object& component)
{
    ORVIX_CHECK(component.GetClassID() == Animation::kClassID, nullptr,
                "The network provider got an object of class %d, not an Animation component",
                component.GetClassID());
    return static_cast<Animation*>(&component);
}

// The count the caller asked for, limited to the states that exist.
int ExistingStates(Animation& animation, int count)
{
    // With 3 states, a count of 5 gives 3 and a count of -1 gives 0, so the loops neither pass the
    // last state nor run backwards. States beyond the count are left alone.
    return std::clamp(count, 0, animation.GetStateCount());
}
} // namespace

int AnimationStateNetworkProvider::GetStateCount(Object& component)
{
    Animation* animation = AsAnimation(component);
    return animation != nullptr ? animation->GetStateCount() : 0;
}

void AnimationStateNetworkProvider::WriteStates(Object& component, AnimationStateRecord* records, int count)
{
    Animation* animation = AsAnimation(component);
    if (animation == nullptr || records == nullptr)
        return;
    const int states = ExistingStates(*animation, count);
    for (int i = 0; i < states; ++i)
    {
        const AnimationState& state = *animation->GetStateAtIndex(i);
        AnimationStateRecord& record = records[i];
        record.enabled = state.IsEnabled() ? 1 : 0;
        record.weight = state.GetWeight();
        // This is the unwrapped time, narrowed from double to float, so a state that has run for
        // very long is sent with coarser steps.
        record.time = static_cast<float>(state.GetTime());
    }
}

void AnimationStateNetworkProvider::ReadStates(Object& component, const AnimationStateRecord* records, int count)
{
    Animation* animation = AsAnimation(component);
    if (animation == nullptr || records == nullptr)
        return;
    const int states = ExistingStates(*animation, count);
    for (int i = 0; i < states; ++i)
    {
        const AnimationStateRecord& record = records[i];
        AnimationState& state = *animation->GetStateAtIndex(i);
        // Both values are tested before the first setter runs, so a refused record cannot leave
        // its state half changed, with a new enabled flag but the old weight.
        if (!std::isfinite(record.weight) || !std::isfinite(record.time))
        {
            ReportLogMessage("A received animation state with a weight or time that is not a number was ignored", 0,
                             __FILE__, __LINE__, kLogModeWarning, animation->GetInstanceID());
            continue;
        }
        state.SetEnabled(record.enabled != 0);
        // Set directly: a running fade keeps its target and speed.
        state.SetWeightKeepingFade(record.weight);
        state.SetTime(record.time);
    }
}
