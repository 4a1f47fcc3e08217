// OrvixEngine.MonoBehaviour: members and registration. Members that end in
// the same binding share its slot.
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

using OrvixEngine::Coroutine;
using OrvixEngine::MonoBehaviour;
using System::String;
using System::Collections::IEnumerator;

namespace
{
// The text of a binding names the managed parameters without the object itself, while the C++
// signature has the behaviour as an extra first argument: (System.String,System.Single) goes with
// (MonoBehaviour*, String*, float). Both halves have to be changed together, as the compiler
// cannot compare the text with the types.
ScriptBinding<void(MonoBehaviour*, String*, float)>
    s_Invoke("OrvixEngine.MonoBehaviour::Invoke(System.String,System.Single)");
ScriptBinding<void(MonoBehaviour*, String*, float, float)> s_InvokeRepeating(
    "OrvixEngine.MonoBehaviour::InvokeRepeating(System.String,System.Single,System.Single)");
ScriptBinding<void(MonoBehaviour*)>
    s_CancelInvokeAll("OrvixEngine.MonoBehaviour::Internal_CancelInvokeAll()");
ScriptBinding<void(MonoBehaviour*, String*)>
    s_CancelInvoke("OrvixEngine.MonoBehaviour::CancelInvoke(System.String)");
ScriptBinding<Coroutine*(MonoBehaviour*, IEnumerator*)> s_StartCoroutineAuto(
    "OrvixEngine.MonoBehaviour::StartCoroutine_Auto(System.Collections.IEnumerator)");
ScriptBinding<Coroutine*(MonoBehaviour*, String*, System::Object*)> s_StartCoroutineByName(
    "OrvixEngine.MonoBehaviour::StartCoroutine(System.String,System.Object)");
ScriptBinding<void(MonoBehaviour*, String*)>
    s_StopCoroutineByName("OrvixEngine.MonoBehaviour::StopCoroutine(System.String)");
ScriptBinding<void(MonoBehaviour*, IEnumerator*)> s_StopCoroutineViaEnumerator(
    "OrvixEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto(System.Collections.IEnumerator)");
ScriptBinding<void(MonoBehaviour*, Coroutine*)>
    s_StopCoroutineAuto("OrvixEngine.MonoBehaviour::StopCoroutine_Auto(OrvixEngine.Coroutine)");
ScriptBinding<void(MonoBehaviour*)>
    s_StopAllCoroutines("OrvixEngine.MonoBehaviour::StopAllCoroutines()");
// The managed Boolean travels as a 32-bit integer here, which is why the setter turns its bool
// into 1 or 0.
ScriptBinding<void(MonoBehaviour*, std::int32_t)>
    s_SetUseGUILayout("OrvixEngine.MonoBehaviour::set_useGUILayout(System.Boolean)");
} // namespace

void MonoBehaviour::Invoke(String* methodName, float time)
{
    s_Invoke(this, methodName, time);
}

void MonoBehaviour::InvokeRepeating(String* methodName, float time, float repeatRate)
{
    s_InvokeRepeating(this, methodName, time, repeatRate);
}

// Calls the binding directly and not through Internal_CancelInvokeAll, so the two members have the
// same effect but neither depends on the other.
void MonoBehaviour::CancelInvoke()
{
    s_CancelInvokeAll(this);
}

void MonoBehaviour::Internal_CancelInvokeAll()
{
    s_CancelInvokeAll(this);
}

void MonoBehaviour::CancelInvoke(String* methodName)
{
    s_CancelInvoke(this, methodName);
}

// Overloads are picked by the static type of the argument, so a bare nullptr is ambiguous between
// a routine and a method name and needs a cast.
Coroutine* MonoBehaviour::StartCoroutine(IEnumerator* routine)
{
    return s_StartCoroutineAuto(this, routine);
}

Coroutine* MonoBehaviour::StartCoroutine_Auto(IEnumerator* routine)
{
    return s_StartCoroutineAuto(this, routine);
}

Coroutine* MonoBehaviour::StartCoroutine(String* methodName, System::Object* value)
{
    return s_StartCoroutineByName(this, methodName, value);
}

// Same binding as the overload with a value; a null value stands for the argument that was left
// out.
Coroutine* MonoBehaviour::StartCoroutine(String* methodName)
{
    return s_StartCoroutineByName(this, methodName, nullptr);
}

void MonoBehaviour::StopCoroutine(String* methodName)
{
    s_StopCoroutineByName(this, methodName);
}

// The three StopCoroutine overloads each use a binding of their own, chosen by whether the caller
// holds the method name, the enumerator or the returned Coroutine.
void MonoBehaviour::StopCoroutine(IEnumerator* routine)
{
    s_StopCoroutineViaEnumerator(this, routine);
}

void MonoBehaviour::StopCoroutineViaEnumerator_Auto(IEnumerator* routine)
{
    s_StopCoroutineViaEnumerator(this, routine);
}

void MonoBehaviour::StopCoroutine(Coroutine* coroutine)
{
    s_StopCoroutineAuto(this, coroutine);
}

void MonoBehaviour::StopCoroutine_Auto(Coroutine* coroutine)
{
    s_StopCoroutineAuto(this, coroutine);
}

void MonoBehaviour::StopAllCoroutines()
{
    s_StopAllCoroutines(this);
}

void MonoBehaviour::print(System::Object* message)
{
    Debug::Log(message);
}

void MonoBehaviour::set_useGUILayout(bool value)
{
    s_SetUseGUILayout(this, value ? 1 : 0);
}

namespace
{
// A member is registered as a binding method when its own managed signature is the text of a
// binding above, and as a plain method when it only forwards to a binding of another signature.
// StartCoroutine_Auto is therefore marked, while StartCoroutine(IEnumerator), which uses the same
// slot, is not.
ORVIX_SCRIPT_CLASS(OrvixEngine::MonoBehaviour, "OrvixEngine.dll", "OrvixEngine")
{
    using M = OrvixEngine::MonoBehaviour;
    builder.Parent<OrvixEngine::Behaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_BINDING_METHODS(Invoke, InvokeRepeating);
    // The cast selects one overload, since the address of an overloaded name is ambiguous. The
    // macro cannot do that, so overloaded members are written out one by one.
    builder.Method<static_cast<void (M::*)()>(&M::CancelInvoke)>("CancelInvoke");
    ORVIX_BINDING_METHODS(Internal_CancelInvokeAll);
    BindingMethod<static_cast<void (M::*)(String*)>(&M::CancelInvoke)>(builder, "CancelInvoke");
    builder.Method<static_cast<Coroutine* (M::*)(IEnumerator*)>(&M::StartCoroutine)>(
        "StartCoroutine");
    ORVIX_BINDING_METHODS(StartCoroutine_Auto);
    BindingMethod<static_cast<Coroutine* (M::*)(String*, System::Object*)>(&M::StartCoroutine)>(
        builder, "StartCoroutine");
    // Unmarked, because the binding it ends in is the one with two parameters.
    builder.Method<static_cast<Coroutine* (M::*)(String*)>(&M::StartCoroutine)>("StartCoroutine");
    BindingMethod<static_cast<void (M::*)(String*)>(&M::StopCoroutine)>(builder, "StopCoroutine");
    builder.Method<static_cast<void (M::*)(IEnumerator*)>(&M::StopCoroutine)>("StopCoroutine");
    ORVIX_BINDING_METHODS(StopCoroutineViaEnumerator_Auto);
    builder.Method<static_cast<void (M::*)(Coroutine*)>(&M::StopCoroutine)>("StopCoroutine");
    ORVIX_BINDING_METHODS(StopCoroutine_Auto, StopAllCoroutines);
    ORVIX_METHODS(print);
    ORVIX_BINDING_METHODS(set_useGUILayout);
}
} // namespace
