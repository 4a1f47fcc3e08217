// Delivery of one clip event to the script components of an Animation's
// GameObject: the function named by the event, called with at most one
// argument taken from the event. Main thread.
#pragma once

class AnimationState;
class Object;
struct AnimationEvent;
namespace Orvix
{
class Component;
}

// False when the component's GameObject is not active; every script
// component of the GameObject (enabled or not) that has the method gets the
// call. Immediate destruction is refused during each call. The legacy path
// passes its state; an Animator's clip events pass none.
bool FireAnimationEvent(AnimationEvent& event, Orvix::Component& component, AnimationState* state);

// The clips' event dispatcher (AnimationClip::FireAnimationEvents) while the
// module is registered: the receiver is the Animator component.
void DispatchClipEvent(AnimationEvent& event, Object& receiver, const void* stateInfo, const void* clipInfo);
