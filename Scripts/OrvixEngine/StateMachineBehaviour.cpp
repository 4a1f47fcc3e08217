/*
 * Supplies the empty default bodies of the state callbacks and registers the behaviour base and
 * the sharing attribute with the script runtime. The callbacks are not C++ virtuals, so a direct
 * C++ call through a StateMachineBehaviour pointer runs the empty body even when the derived class
 * declares its own.
 */
#include "Scripts/OrvixEngine/StateMachineBehaviour.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

using OrvixEngine::Animator;
using OrvixEngine::AnimatorStateInfo;

void OrvixEngine::StateMachineBehaviour::OnStateEnter(Animator*, AnimatorStateInfo, std::int32_t) {}
void OrvixEngine::StateMachineBehaviour::OnStateUpdate(Animator*, AnimatorStateInfo, std::int32_t) {}
void OrvixEngine::StateMachineBehaviour::OnStateExit(Animator*, AnimatorStateInfo, std::int32_t) {}
void OrvixEngine::StateMachineBehaviour::OnStateMove(Animator*, AnimatorStateInfo, std::int32_t) {}
void OrvixEngine::StateMachineBehaviour::OnStateIK(Animator*, AnimatorStateInfo, std::int32_t) {}
void OrvixEngine::StateMachineBehaviour::OnStateMachineEnter(Animator*, std::int32_t) {}
void OrvixEngine::StateMachineBehaviour::OnStateMachineExit(Animator*, std::int32_t) {}

namespace
{
constexpr const char* kImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::StateMachineBehaviour, kImage, "OrvixEngine")
{
    builder.Parent<OrvixEngine::ScriptableObject>();
    // Abstract but not sealed: scripts must derive from the class to get an instance.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
    ORVIX_METHODS(OnStateEnter, OnStateUpdate, OnStateExit, OnStateMove, OnStateIK,
                  OnStateMachineEnter, OnStateMachineExit);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::SharedBetweenAnimatorsAttribute, kImage, "OrvixEngine")
{
    builder.Parent<System::Attribute>();
    // The attribute has no fields; its presence on a class is all it says.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
}
} // namespace
