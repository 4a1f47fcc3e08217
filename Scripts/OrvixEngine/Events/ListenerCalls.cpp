// The listener calls' shared steps and the call list of an event.
#include "Scripts/OrvixEngine/Events/ListenerCalls.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Scripts/OrvixEngine/Object.h"

using OrvixEngine::Events::ListenerCallBase;
using OrvixEngine::Events::ListenerCallList;

// RuntimeListenerCall runs this before it binds a method, so a static method without a target is
// refused here; such a method can only be wrapped through the constructor that takes a ready
// callback.
void ListenerCallBase::Ctor(System::Object* target, System::Reflection::MethodInfo* function)
{
    if (target == nullptr)
        ScriptRaiseArgumentNull("target");
    if (function == nullptr)
        ScriptRaiseArgumentNull("function");
}

bool ListenerCallBase::AllowInvoke(System::Delegate* callback)
{
    System::Object* target = ScriptNullCheck(callback)->get_Target();
    if (target == nullptr)
        return true;
    // A destroyed engine object is still a non-null reference, so the null test above does not
    // catch it; the engine object's own conversion to bool does.
    if (auto* engineObject = ScriptAs<OrvixEngine::Object>(target))
        return OrvixEngine::Object::op_Implicit(engineObject);
    return true;
}

bool OrvixEngine::Events::CallbackMatches(System::Delegate* callback, System::Object* target,
                                          System::Reflection::MethodInfo* function)
{
    // Method objects are made on request, so the method they stand for is
    // what counts.
    const ScriptMethod* method = function != nullptr ? function->GetMethod() : nullptr;
    // The target is compared by reference, not through the engine object's equality, so the
    // listener of a destroyed object can still be found and removed. A null function matches only
    // a callback that has no method.
    return ScriptNullCheck(callback)->get_Target() == target && callback->m_Method == method;
}

void OrvixEngine::Events::RaiseWrongArgumentCount()
{
    ScriptRaiseArgument("The number of arguments passed does not match the listener's parameters.");
}

System::Delegate* OrvixEngine::Events::BindSharedReferenceCallback(
    ScriptClass* delegateClass, System::Object* target, System::Reflection::MethodInfo* function)
{
    const ScriptMethod* method = ScriptNullCheck(function)->GetMethod();
    // The delegate class takes System.Object while the method may want a narrower type, so the
    // signature is checked by hand: a void method taking one String fits, while one taking an
    // Int32, a by-reference parameter or two parameters raises.
    const bool fits = method->parameterCount == 1 && !method->parameters[0]->byRef &&
                      !method->parameters[0]->klass->isValueType &&
                      method->returnType->code == kScriptTypeVoid;
    if (!fits)
        ScriptRaiseArgument("Method arguments are incompatible.");
    const bool isStatic = (method->flags & kScriptMethodStatic) != 0;
    // An instance method needs a target of its declaring class or a derived one; a static method
    // has no such demand.
    if (!isStatic && target != nullptr && !ScriptIsInstanceOf(target, method->klass))
        ScriptRaiseDelegateTargetMismatch(target, method->klass);
    // The thunk is bound directly, so nothing in the delegate's own type guards the narrower
    // parameter. CheckSharedReferenceArgument does that before each invocation.
    return ScriptDelegateNewFromThunk(delegateClass, target, method->thunk, isStatic);
}

void OrvixEngine::Events::CheckSharedReferenceArgument(System::Delegate* callback,
                                                       System::Object* argument)
{
    // In the shared instance the general check compares with System.Object, which a boxed Int32
    // passes. If the bound method takes a String, this second check is the one that raises.
    const ScriptMethod* method = ScriptNullCheck(callback)->m_Method;
    if (method == nullptr || method->parameterCount != 1)
        return;
    ScriptClass* expected = method->parameters[0]->klass;
    if (argument != nullptr && !ScriptIsInstanceOf(argument, expected))
        RaiseArgumentTypeMismatch(argument, ScriptClassGetSystemType(expected));
}

// ListenerCallList --------------------------------------------------------------------

void ListenerCallList::Ctor()
{
    m_SavedCalls = ScriptNew<CallList>();
    m_RuntimeCalls = ScriptNew<CallList>();
    m_ExecutingCalls = ScriptNew<CallList>();
    // Starts as true so that the first Invoke builds the snapshot.
    m_NeedsUpdate = true;
}

void ListenerCallList::AddSavedCall(ListenerCallBase* call)
{
    m_SavedCalls->Add(call);
    m_NeedsUpdate = true;
}

void ListenerCallList::AddListener(ListenerCallBase* call)
{
    m_RuntimeCalls->Add(call);
    m_NeedsUpdate = true;
}

void ListenerCallList::RemoveListener(System::Object* target, System::Reflection::MethodInfo* function)
{
    // Matches are collected before anything is removed, so if a comparison raises, the runtime
    // calls are still complete.
    CallList* matching = ScriptNew<CallList>();
    for (std::int32_t i = 0; i < m_RuntimeCalls->get_Count(); ++i)
    {
        ListenerCallBase* call = m_RuntimeCalls->get_Item(i);
        if (ScriptNullCheck(call)->Matches(target, function))
            matching->Add(call);
    }
    // Walks backwards because RemoveAt shifts later entries down. With three calls of which 0 and
    // 2 match, 2 goes first, 1 stays, and 0 is still at its old index when its turn comes.
    for (std::int32_t i = m_RuntimeCalls->get_Count() - 1; i >= 0; --i)
    {
        if (matching->Contains(m_RuntimeCalls->get_Item(i)))
            m_RuntimeCalls->RemoveAt(i);
    }
    m_NeedsUpdate = true;
}

void ListenerCallList::Clear()
{
    m_RuntimeCalls->Clear();
    m_NeedsUpdate = true;
}

void ListenerCallList::ClearSaved()
{
    m_SavedCalls->Clear();
    m_NeedsUpdate = true;
}

void ListenerCallList::Invoke(ScriptArray<System::Object*>* args)
{
    // A listener that adds or removes listeners while it runs only sets the flag: the walk below
    // keeps its snapshot, so a listener removed meanwhile may still be called once. The change
    // counts from the next Invoke.
    if (m_NeedsUpdate)
    {
        m_ExecutingCalls->Clear();
        for (std::int32_t i = 0; i < m_SavedCalls->get_Count(); ++i)
            m_ExecutingCalls->Add(m_SavedCalls->get_Item(i));
        for (std::int32_t i = 0; i < m_RuntimeCalls->get_Count(); ++i)
            m_ExecutingCalls->Add(m_RuntimeCalls->get_Item(i));
        // Cleared only after both lists are copied; if copying raises, the next Invoke starts the
        // rebuild afresh.
        m_NeedsUpdate = false;
    }
    for (std::int32_t i = 0; i < m_ExecutingCalls->get_Count(); ++i)
        ScriptNullCheck(m_ExecutingCalls->get_Item(i))->Invoke(args);
}

namespace
{
constexpr const char* kListenerImage = "OrvixEngine.dll";
constexpr const char* kListenerNamespace = "OrvixEngine.Events";

ORVIX_SCRIPT_CLASS(ListenerCallBase, kListenerImage, kListenerNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
    // Both constructors are registered with family access, so they serve derived calls only.
    builder.Constructor<static_cast<void (ListenerCallBase::*)()>(&ListenerCallBase::Ctor)>(
        kScriptMethodFamily);
    builder.Constructor<static_cast<void (ListenerCallBase::*)(
        System::Object*, System::Reflection::MethodInfo*)>(&ListenerCallBase::Ctor)>(
        kScriptMethodFamily);
    ORVIX_ABSTRACTS(Invoke, Matches);
    ORVIX_METHODS(AllowInvoke);
}

ORVIX_SCRIPT_CLASS(ListenerCallList, kListenerImage, kListenerNamespace)
{
    ORVIX_PRIVATE_FIELDS(m_SavedCalls, m_RuntimeCalls, m_ExecutingCalls, m_NeedsUpdate);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(AddSavedCall, AddListener, RemoveListener, Clear, ClearSaved, Invoke);
}
} // namespace
