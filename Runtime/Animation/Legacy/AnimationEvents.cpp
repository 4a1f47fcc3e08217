#include "Runtime/Animation/Legacy/AnimationEvents.h"

#include "Runtime/Animation/AnimationClip/AnimationEvent.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/Behaviour/Coroutine.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"

#include <string>

namespace
{
// Adds the event's argument for the method's one parameter; false when the
// parameter cannot take anything the event carries.
bool AddEventArgument(ScriptingInvocation& invocation, ScriptingTypePtr type, const AnimationEvent& event)
{
    switch (ScriptingTypeGetTypeEnum(type))
    {
    case kScriptingTypeR4: invocation.Arguments().AddFloat(event.floatParameter); return true;
    case kScriptingTypeI4: invocation.Arguments().AddInt(event.intParameter); return true;
    case kScriptingTypeString: invocation.Arguments().AddString(event.data.c_str()); return true;
    default: break;
    }
    ScriptingClassPtr parameterClass = ScriptingTypeGetClassOrElementClass(type);
    if (parameterClass == nullptr)
        return false;
    if (ScriptingClassIsEnum(parameterClass))
    {
        invocation.Arguments().AddEnum(event.intParameter);
        return true;
    }
    if (ScriptingClassIsValueType(parameterClass))
        return false;
    ScriptingObjectPtr reference = ScriptingWrapperForInstanceID(event.objectReferenceParameter.GetInstanceID());
    if (reference != nullptr && !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(reference), parameterClass))
        return false;
    invocation.Arguments().AddObject(reference);
    return true;
}

void DeliverToScript(AnimationEvent& event, MonoBehaviour& script, AnimationState* state)
{
    ScriptingObjectPtr instance = script.GetInstance();
    if (instance == nullptr)
        return;
    ScriptingMethodHandle method = script.FindMethodForMessage(event.functionName.c_str());
    if (method.IsNull())
        return;
    event.stateSender = state;
    ScriptingInvocation invocation(method);
    invocation.m_Target = instance;
    invocation.m_ObjectInstanceID = script.GetInstanceID();
    const int parameterCount = ScriptingMethodGetParamCount(method.method);
    if (parameterCount > 1 ||
        (parameterCount == 1 && !AddEventArgument(invocation, ScriptingMethodGetParamType(method.method, 0), event)))
    {
        const std::string message = FormatString(
            "Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters and the "
            "parameter can only be: string, float, int, enum, Object and AnimationEvent.",
            ScriptingMethodGetName(method.method), script.GetScriptClassName().c_str());
        ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, script.GetInstanceID());
        event.stateSender = nullptr;
        return;
    }
    // The handler may destroy objects; the component list and the state must
    // outlive the update, so destruction waits.
    const int disallowed = IsImmediateDestructionDisallowed();
    SetDisallowImmediateDestruction(1);
    ScriptingObjectPtr result = invocation.Invoke();
    SetDisallowImmediateDestruction(disallowed);
    if (result != nullptr)
        StartCoroutineIfEnumerator(script, method, result);
    event.stateSender = nullptr;
    event.animatorStateInfo = nullptr;
    event.animatorClipInfo = nullptr;
}
} // namespace

bool FireAnimationEvent(AnimationEvent& event, Orvix::Component& component, AnimationState* state)
{
    Orvix::GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    // Handlers may add components: the count is read again each time.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Orvix::Component* candidate = gameObject->GetComponentPtrAtIndex(i);
        if (candidate == nullptr || candidate->GetClassID() != MonoBehaviour::kClassID)
            continue;
        DeliverToScript(event, static_cast<MonoBehaviour&>(*candidate), state);
    }
    return true;
}

void DispatchClipEvent(AnimationEvent& event, Object& receiver, const void*, const void*)
{
    if (auto* component = dynamic_cast<Orvix::Component*>(&receiver))
        FireAnimationEvent(event, *component, nullptr);
}
