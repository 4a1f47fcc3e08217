// How the legacy networking copies the states of an Animation component that
// a network view observes, without knowing the component: the animation
// module registers the provider (GetIAnimationStateNetworkProvider; null
// without the module). Both ends need the same states in the same order.
// Main thread.
#pragma once

#include <cstdint>

class Object;

// One state on the wire: 12 bytes.
struct AnimationStateRecord
{
    std::uint8_t enabled = 0;
    std::uint8_t unused[3] = {};
    float weight = 0.0f;
    // The unwrapped time.
    float time = 0.0f;
};
static_assert(sizeof(AnimationStateRecord) == 12, "state record layout");

class IAnimationStateNetworkProvider
{
public:
    virtual ~IAnimationStateNetworkProvider() = default;
    // The number of states, created first when there are none yet; 0 for an
    // object that is no Animation component.
    virtual int GetStateCount(Object& component) = 0;
    // The first count states; states beyond the component's are not touched.
    virtual void WriteStates(Object& component, AnimationStateRecord* records, int count) = 0;
    virtual void ReadStates(Object& component, const AnimationStateRecord* records, int count) = 0;
};
