// Native bodies of OrvixEngine.MonoBehaviour: delayed invokes, starting and
// stopping coroutines, and the GUI-layout flag. Main thread.
#include "Runtime/Mono/Behaviour/Coroutine.h"
#include "Runtime/Mono/Behaviour/DelayedInvoke.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstring>
#include <string>

namespace
{
// The handle's one field, the native record, follows the object header.
constexpr std::size_t kCoroutineHandleRecordOffset = 16;

// Resolves self in two steps: the wrapper must have a native object, and that object must be a
// MonoBehaviour. This is the looser of the two lookups; CoroutineOwnerOf also asks for an instance
// ID and a class match, and refuses with its own message.
MonoBehaviour& BehaviourOf(ScriptingObjectPtr self)
{
    Object* native = NativeFromScriptingWrapperChecked<Object>(self);
    auto* behaviour = dynamic_cast<MonoBehaviour*>(native);
    if (behaviour == nullptr)
        RaiseNullExceptionObject(self);
    // Relies on the raise above not returning, as the pointer would be null here.
    return *behaviour;
}

// Coroutines run only on script components with an identity.
MonoBehaviour& CoroutineOwnerOf(ScriptingObjectPtr self, const char* refusal)
{
    Object* native = NativeFromScriptingWrapperChecked<Object>(self);
    auto* behaviour = dynamic_cast<MonoBehaviour*>(native);
    // The null test must stay first, because the other two conditions call through the pointer.
    if (behaviour == nullptr || behaviour->GetInstanceID() == kInstanceIDNone ||
        !behaviour->IsDerivedFrom(MonoBehaviour::kClassID))
        RaiseArgumentException("%s", refusal);
    return *behaviour;
}

// The two texts differ only in the action refused. They are passed as an argument to "%s", so they
// are not read as format strings themselves.
constexpr const char* kStartRefusal = "Coroutines can only be started from a MonoBehaviour";
constexpr const char* kStopRefusal = "Coroutines can only be stopped on a MonoBehaviour";

void MonoBehaviourCancelInvokeAllBody(ScriptingObjectPtr self)
{
    CancelAllInvokes(BehaviourOf(self));
}

// Shares InvokeDelayed with InvokeRepeating and passes 0.0f as the repeat rate.
void MonoBehaviourInvokeBody(ScriptingObjectPtr self, ICallString methodName, float time)
{
    InvokeDelayed(BehaviourOf(self), methodName.str, time, 0.0f);
}

// A repeat rate of 0 results in the same call as Invoke: ("Tick", 2, 0) here equals ("Tick", 2)
// there.
void MonoBehaviourInvokeRepeatingBody(ScriptingObjectPtr self, ICallString methodName, float time,
                                      float repeatRate)
{
    InvokeDelayed(BehaviourOf(self), methodName.str, time, repeatRate);
}

// Passes the managed string itself, as the invoke bodies do; the coroutine bodies convert to UTF-8
// first.
void MonoBehaviourCancelInvokeBody(ScriptingObjectPtr self, ICallString methodName)
{
    CancelInvokeByName(BehaviourOf(self), methodName.str);
}

// The enumerator is checked before the owner, so when both are wrong the null argument is what
// gets reported.
ScriptingObjectPtr MonoBehaviourStartCoroutineAutoBody(ScriptingObjectPtr self,
                                                       ScriptingObjectPtr enumerator)
{
    ScriptingCheckNotNull(enumerator);
    return StartCoroutineFromEnumerator(CoroutineOwnerOf(self, kStartRefusal), enumerator);
}

ScriptingObjectPtr MonoBehaviourStartCoroutineBody(ScriptingObjectPtr self, ICallString methodName,
                                                   ScriptingObjectPtr value)
{
    // Must precede ToUTF8, which needs a string to convert.
    ScriptingCheckNotNull(methodName.str);
    MonoBehaviour& behaviour = CoroutineOwnerOf(self, kStartRefusal);
    // The coroutine keeps its own copy of the name.
    const std::string name = methodName.ToUTF8();
    return StartCoroutineManaged(behaviour, name.c_str(), value);
}

// Uses the looser BehaviourOf, so a wrong self raises the null exception rather than the
// ArgumentException with kStopRefusal. Self is also checked before the name, the reverse of
// StartCoroutine.
void MonoBehaviourStopCoroutineBody(ScriptingObjectPtr self, ICallString methodName)
{
    MonoBehaviour& behaviour = BehaviourOf(self);
    ScriptingCheckNotNull(methodName.str);
    const std::string name = methodName.ToUTF8();
    StopCoroutineByName(behaviour, name.c_str());
}

// Stopping by enumerator asks for the same kind of owner as starting, only with the stop message.
void MonoBehaviourStopCoroutineViaEnumeratorBody(ScriptingObjectPtr self,
                                                 ScriptingObjectPtr enumerator)
{
    ScriptingCheckNotNull(enumerator);
    StopCoroutineByEnumerator(CoroutineOwnerOf(self, kStopRefusal), enumerator);
}

void MonoBehaviourStopCoroutineAutoBody(ScriptingObjectPtr self, ScriptingObjectPtr coroutine)
{
    Coroutine* record = nullptr;
    // Reads the record pointer out of the managed handle's memory: with 8-byte pointers, bytes 16
    // to 23. The offset must follow the handle's managed layout. A null handle skips the read and
    // leaves the record null.
    if (coroutine != nullptr)
        std::memcpy(&record,
                    reinterpret_cast<const char*>(coroutine) + kCoroutineHandleRecordOffset,
                    sizeof(record));
    // One check covers two cases, a null handle and a handle whose record is null.
    ScriptingCheckNotNull(record);
    StopCoroutineByRecord(CoroutineOwnerOf(self, kStopRefusal), record);
}

// Needs no name or handle, so the looser lookup of self is the only check made.
void MonoBehaviourStopAllCoroutinesBody(ScriptingObjectPtr self)
{
    StopAllCoroutines(BehaviourOf(self));
}

// The managed flag is a number; comparing with 0 turns it into a C++ bool.
void MonoBehaviourSetUseGUILayoutBody(ScriptingObjectPtr self, ScriptingBool value)
{
    BehaviourOf(self).SetUseGUILayout(value != 0);
}

// The class name is fixed, so one member name gives both function and key: Invoke defines
// Register_OrvixEngine_MonoBehaviour_Invoke for "OrvixEngine.MonoBehaviour::Invoke". As the body
// is cast to a plain pointer, its parameters must be matched to the managed declaration by hand.
#define ORVIX_MONOBEHAVIOUR_BINDING(member, body)                                                  \
    void Register_OrvixEngine_MonoBehaviour_##member()                                             \
    {                                                                                              \
        AddInternalCall("OrvixEngine.MonoBehaviour::" #member,                                     \
                        reinterpret_cast<const void*>(&body));                                     \
    }

// The _Auto members take objects where their plain namesakes take a method name; each needs its
// own key.
ORVIX_MONOBEHAVIOUR_BINDING(Internal_CancelInvokeAll, MonoBehaviourCancelInvokeAllBody)
ORVIX_MONOBEHAVIOUR_BINDING(Invoke, MonoBehaviourInvokeBody)
ORVIX_MONOBEHAVIOUR_BINDING(InvokeRepeating, MonoBehaviourInvokeRepeatingBody)
ORVIX_MONOBEHAVIOUR_BINDING(CancelInvoke, MonoBehaviourCancelInvokeBody)
ORVIX_MONOBEHAVIOUR_BINDING(StartCoroutine_Auto, MonoBehaviourStartCoroutineAutoBody)
ORVIX_MONOBEHAVIOUR_BINDING(StartCoroutine, MonoBehaviourStartCoroutineBody)
ORVIX_MONOBEHAVIOUR_BINDING(StopCoroutine, MonoBehaviourStopCoroutineBody)
ORVIX_MONOBEHAVIOUR_BINDING(StopCoroutineViaEnumerator_Auto,
                            MonoBehaviourStopCoroutineViaEnumeratorBody)
ORVIX_MONOBEHAVIOUR_BINDING(StopCoroutine_Auto, MonoBehaviourStopCoroutineAutoBody)
ORVIX_MONOBEHAVIOUR_BINDING(StopAllCoroutines, MonoBehaviourStopAllCoroutinesBody)
ORVIX_MONOBEHAVIOUR_BINDING(set_useGUILayout, MonoBehaviourSetUseGUILayoutBody)
#undef ORVIX_MONOBEHAVIOUR_BINDING

const ScriptBindingRegistrationFunction kMonoBehaviourBindings[] = {
    &Register_OrvixEngine_MonoBehaviour_Internal_CancelInvokeAll,
    &Register_OrvixEngine_MonoBehaviour_Invoke,
    &Register_OrvixEngine_MonoBehaviour_InvokeRepeating,
    &Register_OrvixEngine_MonoBehaviour_CancelInvoke,
    &Register_OrvixEngine_MonoBehaviour_StartCoroutine_Auto,
    &Register_OrvixEngine_MonoBehaviour_StartCoroutine,
    &Register_OrvixEngine_MonoBehaviour_StopCoroutine,
    &Register_OrvixEngine_MonoBehaviour_StopCoroutineViaEnumerator_Auto,
    &Register_OrvixEngine_MonoBehaviour_StopCoroutine_Auto,
    &Register_OrvixEngine_MonoBehaviour_StopAllCoroutines,
    &Register_OrvixEngine_MonoBehaviour_set_useGUILayout,
};
// Takes the table above; a binding left out of it compiles but is not passed on for registration.
const ScriptBindingRegistrationList s_MonoBehaviourBindings(kMonoBehaviourBindings);
} // namespace
