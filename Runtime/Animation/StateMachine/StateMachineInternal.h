// Graph and parameter helpers shared by the state machine evaluation and the
// state playables.
#pragma once

#include "Runtime/Animation/StateMachine/StateMachine.h"

#include <cstdint>

class AnimationPosePlayable;

namespace statemachine
{
// Null for an index out of range.
const StateConstant* StateAt(const StateMachineConstant& constant, std::int32_t index);
AnimationMixerPlayable* MotionSetMixer(const StateMachineOutput& output, std::uint32_t motionSet);
// The node at the role's input of the motion-set mixer; null when the port
// is missing or empty.
AnimationPlayable* RoleInput(const StateMachineOutput& output, std::uint32_t motionSet,
                             StateRole role);
// Connects source at input index, adding empty ports below it first.
void ConnectAt(AnimationPlayable& target, AnimationPlayable& source, int index);
// Disconnects the input's node and destroys its subtree; an empty port stays.
void DestroyInput(AnimationPlayable& target, int index, kinevra::memory::Allocator& allocator);
// The node at from, disconnected and connected at to.
void MoveInput(AnimationPlayable& target, int from, int to);
// A pose playable with its capture flag set; null without memory.
AnimationPosePlayable* CreateCapturingPose(kinevra::memory::Allocator& allocator);
// The slot of the parameter of that ID when it is of the type and its slot
// exists; false for ID 0.
bool FindParameter(const ValueArrayConstant* parameters, const ValueArray* values, std::uint32_t id,
                   std::uint32_t type, std::uint32_t& slot);
} // namespace statemachine
