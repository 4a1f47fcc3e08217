// Delivery of one clip event to the script components of an Animation's
// GameObject: the function named by the event, called with at most one
// argument taken from the event. Main thread.
#pragma once

class Animation;
class AnimationState;
struct AnimationEvent;

// False when the component's GameObject is not active; every script
// component of the GameObject (enabled or not) that has the method gets the
// call. Immediate destruction is refused during each call.
bool FireAnimationEvent(AnimationEvent& event, Animation& component, AnimationState* state);
