// OrvixEngine.StateMachineBehaviour, the base of scripts an animator
// controller attaches to its states and state machines, and
// OrvixEngine.SharedBetweenAnimatorsAttribute, which makes one instance of
// such a script serve every Animator instead of a clone per Animator. A
// derived class declares any of the seven methods; the engine calls the
// derived ones (the base's do nothing). A state method may take one more
// parameter, the controller's AnimatorControllerPlayable. Main thread.
#pragma once

#include "Scripts/OrvixEngine/Animator.h"
#include "Scripts/OrvixEngine/ScriptableObject.h"

#include "Platform/ScriptRuntime/BaseLibrary/Attribute.h"

#include <cstdint>

namespace OrvixEngine
{
struct StateMachineBehaviour : ScriptableObject
{
    void OnStateEnter(Animator* animator, AnimatorStateInfo stateInfo, std::int32_t layerIndex);
    void OnStateUpdate(Animator* animator, AnimatorStateInfo stateInfo, std::int32_t layerIndex);
    void OnStateExit(Animator* animator, AnimatorStateInfo stateInfo, std::int32_t layerIndex);
    void OnStateMove(Animator* animator, AnimatorStateInfo stateInfo, std::int32_t layerIndex);
    void OnStateIK(Animator* animator, AnimatorStateInfo stateInfo, std::int32_t layerIndex);
    void OnStateMachineEnter(Animator* animator, std::int32_t stateMachinePathHash);
    void OnStateMachineExit(Animator* animator, std::int32_t stateMachinePathHash);
};

struct SharedBetweenAnimatorsAttribute : System::Attribute
{
};
} // namespace OrvixEngine
