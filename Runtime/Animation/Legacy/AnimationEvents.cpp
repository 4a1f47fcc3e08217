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
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{
// The fields of the script-side AnimationEvent after its object header, in
// the order and widths script code reads them (100 bytes).
struct ManagedAnimationEventFields
{
    float time;
    ScriptingStringPtr functionName;
    ScriptingStringPtr stringParameter;
    ScriptingObjectPtr objectReferenceParameter;
    float floatParameter;
    std::int32_t intParameter;
    std::int32_t messageOptions;
    // 1 sent by a legacy state, 2 by an Animator, 0 neither.
    std::int32_t source;
    ScriptingObjectPtr stateSender;
    unsigned char animatorStateInfo[36];
    std::int32_t animatorClipInstanceID;
    float animatorClipWeight;
};
static_assert(offsetof(ManagedAnimationEventFields, functionName) == 8);
static_assert(offsetof(ManagedAnimationEventFields, floatParameter) == 32);
static_assert(offsetof(ManagedAnimationEventFields, source) == 44);
static_assert(offsetof(ManagedAnimationEventFields, stateSender) == 48);
static_assert(offsetof(ManagedAnimationEventFields, animatorStateInfo) == 56);
static_assert(offsetof(ManagedAnimationEventFields, animatorClipInstanceID) == 92);
constexpr std::size_t kManagedAnimationEventBytes = 100;
// Where the first field of a managed object starts.
constexpr std::size_t kManagedObjectHeaderBytes = 16;

// The state's script wrapper, made (holding the state's address in its first
// field) and kept by the state when it has none yet. Null without a state or
// when the script side has no AnimationState class.
ScriptingObjectPtr StateWrapperForEvent(AnimationState* state, ScriptingClassPtr stateClass)
{
    if (state == nullptr)
        return nullptr;
    if (ScriptingObjectPtr wrapper = state->GetManagedWrapper())
        return wrapper;
    if (stateClass == nullptr)
        return nullptr;
    ScriptingObjectPtr wrapper = ScriptingObjectNewOrNull(stateClass);
    if (wrapper == nullptr)
        return nullptr;
    void* address = state;
    std::memcpy(reinterpret_cast<char*>(wrapper) + kManagedObjectHeaderBytes, &address, sizeof(address));
    state->SetManagedWrapper(wrapper);
    return wrapper;
}

// A new script-side AnimationEvent holding the event's fields; null when the
// object cannot be made. An Animator's state record (36 bytes) and clip
// record (instance ID, weight) have the script records' layouts.
ScriptingObjectPtr ConvertAnimationEvent(const AnimationEvent& event, ScriptingClassPtr eventClass,
                                         ScriptingClassPtr stateClass)
{
    ManagedAnimationEventFields fields{};
    fields.time = event.time;
    fields.functionName = ScriptingStringNew(event.functionName.c_str());
    fields.stringParameter = ScriptingStringNew(event.data.c_str());
    fields.objectReferenceParameter = ScriptingWrapperForInstanceID(event.objectReferenceParameter.GetInstanceID());
    fields.floatParameter = event.floatParameter;
    fields.intParameter = event.intParameter;
    fields.messageOptions = event.messageOptions;
    fields.source = event.stateSender != nullptr ? 1 : (event.animatorClipInfo != nullptr ? 2 : 0);
    fields.stateSender = StateWrapperForEvent(event.stateSender, stateClass);
    if (event.animatorStateInfo != nullptr)
        std::memcpy(fields.animatorStateInfo, static_cast<const void*>(event.animatorStateInfo),
                    sizeof(fields.animatorStateInfo));
    if (event.animatorClipInfo != nullptr)
    {
        const auto* clipInfo =
            reinterpret_cast<const std::int32_t*>(static_cast<const void*>(event.animatorClipInfo));
        fields.animatorClipInstanceID = clipInfo[0];
        std::memcpy(&fields.animatorClipWeight, clipInfo + 1, sizeof(float));
    }
    ScriptingObjectPtr managed = ScriptingObjectNewOrNull(eventClass);
    if (managed != nullptr)
        std::memcpy(reinterpret_cast<char*>(managed) + kManagedObjectHeaderBytes, &fields,
                    kManagedAnimationEventBytes);
    return managed;
}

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
    const ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager != nullptr && parameterClass == manager->GetCommonClasses().m_AnimationEvent)
    {
        const CommonClassTable& table = manager->GetCommonClasses();
        ScriptingObjectPtr managed = ConvertAnimationEvent(event, table.m_AnimationEvent, table.m_AnimationState);
        if (managed == nullptr)
            return false;
        invocation.Arguments().AddObject(managed);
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

void DispatchClipEvent(AnimationEvent& event, Object& receiver, const void* stateInfo,
                       const void* clipInfo)
{
    auto* component = dynamic_cast<Orvix::Component*>(&receiver);
    if (component == nullptr)
        return;
    // The Animator's records, for every script of the object, during the call.
    event.animatorStateInfo = static_cast<AnimatorStateInfo*>(const_cast<void*>(stateInfo));
    event.animatorClipInfo = static_cast<AnimatorClipInfo*>(const_cast<void*>(clipInfo));
    FireAnimationEvent(event, *component, nullptr);
    event.animatorStateInfo = nullptr;
    event.animatorClipInfo = nullptr;
}
