/*
 * Packs native arguments into the pointer array that the script runtime reads, makes the call and
 * turns a managed exception into a value the caller can test. Arguments are added first, in
 * parameter order, then one of the invoke methods runs. CallMethod chooses between an object
 * target and a struct's data, and FinishCall records what was thrown and decides the result. The
 * argument arrays share m_Count as their index, so an entry is complete only once the count has
 * moved past it.
 */
#include "Runtime/Mono/ScriptingInvocation.h"

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingStackTrace.h"

#include <cstring>

// Arguments ---------------------------------------------------------------------------

bool ScriptCallArguments::HasRoomForOneMore() const
{
    // Valid indexes are 0 to 9. With m_Count at 10 this answers false, and the callers then return
    // before writing past the arrays.
    ORVIX_PRECONDITION(m_Count < kMaxArguments, false,
                       "ScriptCallArguments: more than %d arguments; the argument is ignored",
                       kMaxArguments);
    return true;
}

void ScriptCallArguments::AddValue(TypeCode code, const void* value, std::size_t size)
{
    if (!HasRoomForOneMore())
        return;
    // A slot has 8 bytes, so size must not exceed that. AddInt as the third argument copies 4
    // bytes into m_Values[2] and points m_Pointers[2] at them.
    std::memcpy(&m_Values[m_Count], value, size);
    m_Pointers[m_Count] = &m_Values[m_Count];
    m_TypeCodes[m_Count] = code;
    ++m_Count;
}

void ScriptCallArguments::AddPointer(TypeCode code, void* pointer)
{
    if (!HasRoomForOneMore())
        return;
    // The pointer itself is stored, not the address of a slot: for strings, objects and arrays it
    // is the managed reference, for structs the address of the caller's data.
    m_Pointers[m_Count] = pointer;
    m_TypeCodes[m_Count] = code;
    ++m_Count;
}

void ScriptCallArguments::AddBoolean(bool value)
{
    AddValue(kArgumentBoolean, &value, sizeof(value));
}

void ScriptCallArguments::AddInt(std::int32_t value)
{
    AddValue(kArgumentInt, &value, sizeof(value));
}

void ScriptCallArguments::AddFloat(float value)
{
    AddValue(kArgumentFloat, &value, sizeof(value));
}

void ScriptCallArguments::AddString(const char* utf8)
{
    // Checked first: a full block makes no string.
    if (!HasRoomForOneMore())
        return;
    AddPointer(kArgumentString, utf8 != nullptr ? ScriptingStringNew(utf8) : nullptr);
}

void ScriptCallArguments::AddObject(ScriptingObjectPtr object)
{
    AddPointer(kArgumentObject, object);
}

void ScriptCallArguments::AddStruct(void* valueData)
{
    AddPointer(kArgumentStruct, valueData);
}

void ScriptCallArguments::AddArray(ScriptingArrayPtr array)
{
    AddPointer(kArgumentArray, array);
}

void ScriptCallArguments::AddEnum(std::int32_t value)
{
    AddValue(kArgumentEnum, &value, sizeof(value));
}

void ScriptCallArguments::AddIntPtr(std::intptr_t value)
{
    AddValue(kArgumentIntPtr, &value, sizeof(value));
}

bool ScriptCallArguments::MatchesParamCount(ScriptingMethodHandle method) const
{
    return !method.IsNull() && m_Count == ScriptingMethodGetParamCount(method.method);
}

void ScriptCallArguments::ClampToParamCount(ScriptingMethodHandle method)
{
    if (method.IsNull())
        return;
    const int parameterCount = ScriptingMethodGetParamCount(method.method);
    // Lowering the count is enough, as the dropped entries are simply overwritten by later
    // additions. Three arguments for a one-parameter method become one; a block that is already
    // too short is left short.
    if (m_Count > parameterCount)
        m_Count = parameterCount;
}

// Invocations ------------------------------------------------------------------------

ScriptingObjectPtr ScriptingInvocationNoArgs::FinishCall(ScriptingObjectPtr result,
                                                         ScriptingExceptionPtr thrown,
                                                         ScriptingExceptionPtr& exception)
{
    // Stored even when null, so that a reused invocation does not keep the exception of an earlier
    // call.
    m_Exception = thrown;
    exception = thrown;
    if (thrown == nullptr)
        return result;
    if (m_LogException)
        LogScriptingException(thrown, m_ObjectInstanceID, "");
    return nullptr;
}

ScriptingObjectPtr ScriptingInvocationNoArgs::CallMethod(void** arguments,
                                                         ScriptingExceptionPtr* thrown) const
{
    // Struct data wins over m_Target when both are set.
    if (m_TargetValueData != nullptr)
        return ScriptingMethodInvokeOnValue(m_Method, m_TargetValueData, arguments, thrown);
    return ScriptingMethodInvoke(m_Method, m_Target, arguments, thrown);
}

ScriptingObjectPtr ScriptingInvocationNoArgs::Invoke(ScriptingExceptionPtr& exception)
{
    exception = nullptr;
    ScriptingExceptionPtr thrown = nullptr;
    // No argument array is passed, so the method must take no parameters; the count is not
    // compared here.
    ScriptingObjectPtr result = CallMethod(nullptr, &thrown);
    return FinishCall(result, thrown, exception);
}

ScriptingInvocation::ScriptingInvocation(const char* assemblyName, const char* namespaceName,
                                         const char* className, const char* methodName)
{
    // When the class is not found, m_Method keeps its null default and Check answers false.
    if (ScriptingClassPtr klass = FindScriptingClass(assemblyName, namespaceName, className))
        m_Method = ScriptingClassFindMethod(klass, methodName, -1);
}

ScriptingInvocation::ScriptingInvocation(ScriptingClassPtr klass, const char* methodName)
{
    if (klass != nullptr)
        m_Method = ScriptingClassFindMethod(klass, methodName, -1);
}

ScriptingObjectPtr ScriptingInvocation::Invoke(ScriptingExceptionPtr& exception)
{
    exception = nullptr;
    // The runtime reads one pointer per parameter: fewer would be read past.
    ORVIX_PRECONDITION(m_Method.IsNull() ||
                           m_Arguments.GetCount() >= ScriptingMethodGetParamCount(m_Method.method),
                       nullptr, "ScriptingInvocation: %s takes %d arguments, %d given",
                       ScriptingMethodGetName(m_Method.method),
                       ScriptingMethodGetParamCount(m_Method.method), m_Arguments.GetCount());
    ScriptingExceptionPtr thrown = nullptr;
    // Only a shortfall is refused above. Three arguments for a two-parameter method still get
    // here, and the third is not read.
    ScriptingObjectPtr result =
        CallMethod(const_cast<void**>(m_Arguments.GetArgumentPointers()), &thrown);
    return FinishCall(result, thrown, exception);
}

bool ScriptingInvocation::Check() const
{
    return m_Arguments.MatchesParamCount(m_Method);
}

ScriptingObjectPtr ScriptingInvocation::CheckAndInvoke()
{
    // Stricter than Invoke: surplus arguments also prevent the call, as does a null method.
    if (!Check())
        return nullptr;
    return Invoke();
}

bool ScriptingInvocation::InvokeReturningBool(ScriptingExceptionPtr& exception)
{
    ScriptingObjectPtr result = Invoke(exception);
    // The class is compared before the box is opened, because the first byte of some other boxed
    // type would say nothing about true or false. A method without a result gives null and so
    // counts as false.
    if (exception != nullptr || result == nullptr ||
        ScriptingObjectGetClass(result) != ScriptClassOf<bool>())
        return false;
    return *static_cast<const std::uint8_t*>(ScriptingObjectValueAddress(result)) != 0;
}

ScriptingObjectPtr CallScriptMethodWithObject(ScriptingMethodHandle method, Object* object)
{
    // The target stays null, which makes this a static call.
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddObject(GetOrCreateManagedWrapper(object));
    // For a null object the ID stays at kInstanceIDNone, and the exception is logged without an
    // object.
    if (object != nullptr)
        invocation.m_ObjectInstanceID = object->GetInstanceID();
    return invocation.Invoke();
}
