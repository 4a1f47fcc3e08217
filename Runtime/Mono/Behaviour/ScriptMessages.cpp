/*
 * Finds a script method by name on a GameObject's components, calls it with at most one argument,
 * and turns a returned enumerator into a coroutine. BroadcastMessageImpl walks the Transform tree
 * and uses SendMessageImpl on each GameObject, which passes matching scripts to
 * CallMethodOrStartCoroutine and so to CallMethodWithArgument. Arguments are fitted to the
 * parameter by native rules first; a managed helper takes the cases these refuse. A call may run
 * script code that destroys the behaviour, the GameObject or its children, so instance IDs and the
 * managed instance are taken beforehand and checked before native objects are touched again.
 */
#include "Runtime/Mono/Behaviour/ScriptMessages.h"

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Mono/Behaviour/Coroutine.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/CommonClassTable.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingStackTrace.h"
#include "Runtime/Mono/ScriptingWrapper.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace
{
const CommonClassTable* MessageCommonClasses()
{
    const ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

int TypeCodeOfClass(ScriptingClassPtr klass)
{
    return ScriptingTypeGetTypeEnum(ScriptingClassGetType(klass));
}

// T must match the value layout of klass, as the value is written straight into the box: double
// for m_SystemDouble, float for m_SystemSingle, int32 for m_SystemInt32. A missing class or a null
// box ends in the by-name call.
template <class T> ScriptingObjectPtr NewBox(ScriptingClassPtr klass, T value)
{
    if (klass == nullptr)
        return nullptr;
    ScriptingObjectPtr box = ScriptingObjectNew(klass);
    if (box != nullptr)
        *static_cast<T*>(ScriptingObjectValueAddress(box)) = value;
    return box;
}

// The boxed number as a double, for the three kinds that convert.
bool ReadConvertibleNumber(ScriptingObjectPtr box, int code, double& value)
{
    const void* data = ScriptingObjectValueAddress(box);
    switch (code)
    {
    case kScriptingTypeI4:
        value = *static_cast<const std::int32_t*>(data);
        return true;
    case kScriptingTypeR4:
        value = *static_cast<const float*>(data);
        return true;
    case kScriptingTypeR8:
        value = *static_cast<const double*>(data);
        return true;
    // Booleans, chars and the other integer widths do not convert here: a boxed bool for an int
    // parameter ends up in the by-name call.
    default:
        return false;
    }
}

// A new box of the parameter's kind (double, float or int, the last
// truncated toward zero) made from a boxed number of one of the other two;
// null for any other pair.
ScriptingObjectPtr ConvertNumber(ScriptingObjectPtr argument, int argumentCode, int parameterCode,
                                 const CommonClassTable& classes)
{
    double value = 0.0;
    if (!ReadConvertibleNumber(argument, argumentCode, value))
        return nullptr;
    // An int 3 becomes 3.0f, a float 2.9 becomes int 2 and a double -2.9 becomes int -2. An int
    // 16777217 for a float parameter becomes 16777216, as float cannot hold it.
    switch (parameterCode)
    {
    case kScriptingTypeR8:
        return NewBox(classes.m_SystemDouble, value);
    case kScriptingTypeR4:
        return NewBox(classes.m_SystemSingle, static_cast<float>(value));
    case kScriptingTypeI4:
        return NewBox(classes.m_SystemInt32, static_cast<std::int32_t>(std::trunc(value)));
    default:
        return nullptr;
    }
}

// Adds the argument as the single parameter takes it; false when no rule
// fits (the caller then lets the runtime convert). `converted` keeps a new
// box referenced from this stack until the call.
bool AddConvertedArgument(ScriptCallArguments& arguments, ScriptingMethodHandle method,
                          ScriptingObjectPtr argument, ScriptingObjectPtr& converted)
{
    const CommonClassTable* classes = MessageCommonClasses();
    ScriptingTypePtr parameterType = ScriptingMethodGetParamType(method.method, 0);
    if (classes == nullptr || parameterType == nullptr)
        return false;
    const int parameterCode = ScriptingTypeGetTypeEnum(parameterType);
    ScriptingClassPtr argumentClass = ScriptingObjectGetClass(argument);
    if (parameterCode >= kScriptingTypeBoolean && parameterCode <= kScriptingTypeR8)
    {
        const int argumentCode = TypeCodeOfClass(argumentClass);
        // The same kind on both sides needs no new box: the address of the value in the caller's
        // own box is passed.
        if (argumentCode == parameterCode)
        {
            arguments.AddStruct(ScriptingObjectValueAddress(argument));
            return true;
        }
        converted = ConvertNumber(argument, argumentCode, parameterCode, *classes);
        if (converted == nullptr)
            return false;
        arguments.AddStruct(ScriptingObjectValueAddress(converted));
        return true;
    }
    ScriptingClassPtr parameterClass = ScriptingClassFromType(parameterType);
    switch (parameterCode)
    {
    case kScriptingTypeString:
        if (argumentClass != classes->m_SystemString)
            return false;
        arguments.AddObject(argument);
        return true;
    case kScriptingTypeValueType:
        // Structs must match exactly, because the callee reads the bytes at this address with the
        // parameter's own layout.
        if (argumentClass != parameterClass)
            return false;
        arguments.AddStruct(ScriptingObjectValueAddress(argument));
        return true;
    case kScriptingTypeClass:
        if (parameterClass == nullptr || !ScriptingClassIsSubclassOf(argumentClass, parameterClass))
            return false;
        arguments.AddObject(argument);
        return true;
    case kScriptingTypeObject:
        arguments.AddObject(argument);
        return true;
    default:
        return false;
    }
}

void ReportParameterCountMismatch(MonoBehaviour& behaviour, ScriptingMethodHandle method,
                                  const char* calling, int parameterCount)
{
    const char* methodName = ScriptingMethodGetName(method.method);
    const std::string text =
        FormatString("Failed to call function %s of class %s\n", methodName,
                     behaviour.GetScriptClassName().c_str()) +
        FormatString("Calling function %s with %s but the function requires %d.", methodName,
                     calling, parameterCount);
    ReportLogMessage(text.c_str(), 0, __FILE__, __LINE__, kLogModeError, behaviour.GetInstanceID());
}
} // namespace

// A null result does not tell whether the method ran: it may have been refused, or have returned
// null or nothing. Callers test `exception` first, which is cleared before the early returns.
ScriptingObjectPtr CallMethodWithArgument(MonoBehaviour& behaviour, ScriptingMethodHandle method,
                                          ScriptingObjectPtr argument,
                                          ScriptingExceptionPtr& exception)
{
    exception = nullptr;
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (instance == nullptr || method.IsNull())
        return nullptr;
    ScriptingInvocation invocation(method);
    invocation.m_Target = instance;
    invocation.m_ObjectInstanceID = behaviour.GetInstanceID();
    invocation.m_LogException = false;
    const int parameterCount = ScriptingMethodGetParamCount(method.method);
    if (parameterCount == 0)
        return invocation.Invoke(exception);
    // The null test comes before the count test, so a two-parameter method called without an
    // argument is reported with "no parameters", not "1 parameter".
    if (argument == nullptr)
    {
        ReportParameterCountMismatch(behaviour, method, "no parameters", parameterCount);
        return nullptr;
    }
    if (parameterCount > 1)
    {
        ReportParameterCountMismatch(behaviour, method, "1 parameter", parameterCount);
        return nullptr;
    }
    ScriptingObjectPtr converted = nullptr;
    if (AddConvertedArgument(invocation.Arguments(), method, argument, converted))
        return invocation.Invoke(exception);

    // The fallback passes the instance as the first argument and leaves m_Target unset; the method
    // name and the unconverted argument follow. Without the helper method, null comes back and
    // nothing is called.
    const CommonClassTable* classes = MessageCommonClasses();
    if (classes == nullptr || classes->m_SetupCoroutineInvokeMember.IsNull())
        return nullptr;
    ScriptingInvocation byName(classes->m_SetupCoroutineInvokeMember);
    byName.m_ObjectInstanceID = behaviour.GetInstanceID();
    byName.m_LogException = false;
    byName.Arguments().AddObject(instance);
    byName.Arguments().AddString(ScriptingMethodGetName(method.method));
    byName.Arguments().AddObject(argument);
    return byName.Invoke(exception);
}

Coroutine* CallMethodOrStartCoroutine(MonoBehaviour& behaviour, ScriptingMethodHandle method,
                                      ScriptingObjectPtr argument)
{
    // Fetched before the call, because the behaviour reference may be dangling afterwards while
    // the managed object is still held from this stack.
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (instance == nullptr || method.IsNull())
        return nullptr;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = CallMethodWithArgument(behaviour, method, argument, exception);
    if (exception != nullptr)
    {
        // The ID comes from the managed instance, not from the behaviour, which the call may have
        // deleted before it threw.
        LogScriptingException(exception, GetInstanceIDFromScriptingWrapper(instance), "");
        return nullptr;
    }
    // The call may have destroyed the behaviour: only its instance is known
    // to be safe to look at until then.
    if (result == nullptr || !IsScriptInstanceAlive(instance))
        return nullptr;
    return StartCoroutineIfEnumerator(behaviour, method, result);
}

bool SendMessageImpl(Orvix::GameObject& gameObject, const char* methodName,
                     ScriptingObjectPtr argument)
{
    if (methodName == nullptr || !gameObject.IsActive() || gameObject.GetComponentCount() == 0)
        return false;
    const InstanceID gameObjectID = gameObject.GetInstanceID();
    bool received = false;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (gameObject.GetComponentClassIDAtIndex(i) != MonoBehaviour::kClassID)
            continue;
        auto* behaviour = dynamic_cast<MonoBehaviour*>(gameObject.GetComponentPtrAtIndex(i));
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
            continue;
        ScriptingMethodHandle method = behaviour->FindMethodForMessage(methodName);
        if (method.IsNull())
            continue;
        // The result is dropped: a script counts as a receiver once it has the method, even if the
        // call was refused for its parameters or threw.
        CallMethodOrStartCoroutine(*behaviour, method, argument);
        // Must come before the loop goes on, as the loop test reads the GameObject again.
        if (FindObjectInInstanceIDMap(gameObjectID) == nullptr)
            return true;
        received = true;
    }
    return received;
}

bool BroadcastMessageImpl(Orvix::GameObject& gameObject, const char* methodName,
                          ScriptingObjectPtr argument)
{
    const InstanceID gameObjectID = gameObject.GetInstanceID();
    // An inactive GameObject receives nothing itself, but the walk still goes on to its children,
    // and each is tested for itself.
    bool received = SendMessageImpl(gameObject, methodName, argument);
    // A receiver that destroyed the GameObject destroyed its children too.
    if (FindObjectInInstanceIDMap(gameObjectID) == nullptr)
        return true;
    const Transform* transform = gameObject.GetTransform();
    if (transform == nullptr)
        return received;
    // Child IDs are copied out before a child is called, because a receiver may reorder, add or
    // destroy children. A child added during the walk is not visited; one moved elsewhere
    // meanwhile still is.
    dynamic_array<InstanceID> children(kMemTempAlloc);
    children.reserve(static_cast<std::size_t>(transform->GetChildrenCount()));
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
    {
        if (const Orvix::GameObject* child = transform->GetChild(i).GetGameObjectPtr())
            children.push_back(child->GetInstanceID());
    }
    for (InstanceID childID : children)
    {
        // The recursive call must stand left of the ||: with `received` first, one receiver found
        // would short-circuit the calls on the remaining children.
        if (auto* child = dynamic_cast<Orvix::GameObject*>(FindObjectInInstanceIDMap(childID)))
            received = BroadcastMessageImpl(*child, methodName, argument) || received;
    }
    return received;
}

Object* ObjectForInstanceID(InstanceID instanceID)
{
    // In the message walks an ID missing from the registry means a destroyed object; here a miss
    // goes on to DereferencePPtr, which may load the object.
    if (Object* object = FindObjectInInstanceIDMap(instanceID))
        return object;
    return DereferencePPtr(instanceID);
}
