// The animation module's network provider: copies the enabled flag, weight
// and time of every state of a legacy Animation component into flat records
// and back. Registered while the Animation class is initialised. Main thread.
#pragma once

#include "Runtime/Core/Callbacks/IAnimationStateNetworkProvider.h"

class AnimationStateNetworkProvider final : public IAnimationStateNetworkProvider
{
public:
    int GetStateCount(Object& component) override;
    void WriteStates(Object& component, AnimationStateRecord* records, int count) override;
    // A record with a weight or time that is not finite is refused with a
    // warning and leaves its state as it was: a peer's bad value must not
    // reach the animated objects.
    void ReadStates(Object& component, const AnimationStateRecord* records, int count) override;
};
