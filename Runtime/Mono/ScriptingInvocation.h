// Script invocations: the way native code calls managed methods. An
// invocation names the method, the target (null for a static method) and the
// engine object on whose behalf the call is made; a managed exception never
// unwinds into native code: the invocation catches it, logs it against that
// object (unless its logging is off), keeps it and hands it to the caller,
// and the call's result is null.
//
//   ScriptingInvocation invocation(cache->GetMethod(kSlotOnTriggerEnter));
//   invocation.m_Target = behaviourInstance;
//   invocation.m_ObjectInstanceID = behaviour.GetInstanceID();
//   invocation.Arguments().AddObject(otherCollider);
//   invocation.CheckAndInvoke();
//
// Invocations hold managed references and live only on the stack of their
// caller (the collector scans stacks, not the native heap). Main thread or a
// thread attached to the script runtime; an invocation is not shared between
// threads.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>

class Object;

// The argument block of an invocation: up to ten arguments, each a type code
// and what the runtime receives for it (the address of a value slot, the
// address of a value type's data, or a managed reference itself). The
// arguments must already have their parameters' types: nothing is converted.
class ScriptCallArguments
{
public:
    static constexpr int kMaxArguments = 10;

    enum TypeCode : std::int32_t
    {
        kArgumentBoolean = 0,
        kArgumentInt = 1,
        kArgumentFloat = 2,
        kArgumentString = 3,
        kArgumentObject = 4,
        kArgumentStruct = 5,
        kArgumentArray = 6,
        kArgumentEnum = 7,
        kArgumentIntPtr = 9,
    };

    ScriptCallArguments() = default;
    // The pointers lead into the block itself: a copy would point into the
    // original.
    ScriptCallArguments(const ScriptCallArguments&) = delete;
    ScriptCallArguments& operator=(const ScriptCallArguments&) = delete;

    // Each appends one argument. An eleventh is a caller's mistake: it asserts
    // in debug builds and is reported and ignored in release builds.
    void AddBoolean(bool value);
    void AddInt(std::int32_t value);
    void AddFloat(float value);
    // A new managed string made from the UTF-8 text (null gives a null string).
    void AddString(const char* utf8);
    void AddObject(ScriptingObjectPtr object);
    // The address of a value type's data, which must outlive the call.
    void AddStruct(void* valueData);
    void AddArray(ScriptingArrayPtr array);
    void AddEnum(std::int32_t value);
    void AddIntPtr(std::intptr_t value);

    int GetCount() const { return m_Count; }
    // What was added at the index (no bounds check).
    TypeCode GetTypeCode(int index) const { return static_cast<TypeCode>(m_TypeCodes[index]); }
    void* const* GetArgumentPointers() const { return m_Pointers; }
    // Whether the count equals the method's parameter count.
    bool MatchesParamCount(ScriptingMethodHandle method) const;
    // Drops the arguments past the method's parameter count.
    void ClampToParamCount(ScriptingMethodHandle method);

private:
    // False (after the report) when the block is full.
    bool HasRoomForOneMore() const;
    void AddValue(TypeCode code, const void* value, std::size_t size);
    void AddPointer(TypeCode code, void* pointer);

    // 8 bytes per slot; a value starts at its slot's first byte.
    std::uint64_t m_Values[kMaxArguments] = {};
    void* m_Pointers[kMaxArguments] = {};
    std::int32_t m_TypeCodes[kMaxArguments] = {};
    std::int32_t m_Count = 0;
};

// A call without arguments.
class ScriptingInvocationNoArgs
{
public:
    ScriptingInvocationNoArgs() = default;
    explicit ScriptingInvocationNoArgs(ScriptingMethodHandle method) : m_Method(method) {}

    // Calls the method on the target. Null when the method returns nothing
    // (value results come back boxed) or raised: the exception is then kept
    // in m_Exception, handed out through `exception`, and logged against
    // m_ObjectInstanceID when m_LogException is on. The method must not be
    // null (callers test the handle first).
    ScriptingObjectPtr Invoke(ScriptingExceptionPtr& exception);
    ScriptingObjectPtr Invoke()
    {
        ScriptingExceptionPtr exception = nullptr;
        return Invoke(exception);
    }
    // Nothing to check without arguments.
    bool Check() const { return true; }

    ScriptingMethodHandle m_Method;
    ScriptingObjectPtr m_Target = nullptr;
    // A struct target given by its data where it lies (a struct field or
    // element, not a box), used instead of m_Target when set: the method, an
    // instance method of that value type, works on that data.
    void* m_TargetValueData = nullptr;
    // The engine object the call is made for; 0 for none.
    InstanceID m_ObjectInstanceID = kInstanceIDNone;
    bool m_LogException = true;
    // The exception of the last call, null when none.
    ScriptingExceptionPtr m_Exception = nullptr;

protected:
    // The runtime call on the target in effect.
    ScriptingObjectPtr CallMethod(void** arguments, ScriptingExceptionPtr* thrown) const;
    // After a call: keeps and logs the exception; the result or null.
    ScriptingObjectPtr FinishCall(ScriptingObjectPtr result, ScriptingExceptionPtr thrown,
                                  ScriptingExceptionPtr& exception);
};

// A call with up to ten arguments.
class ScriptingInvocation : public ScriptingInvocationNoArgs
{
public:
    ScriptingInvocation() = default;
    explicit ScriptingInvocation(ScriptingMethodHandle method) : ScriptingInvocationNoArgs(method)
    {
    }
    // The named class's method of that name (any parameter count); no
    // method when either is missing. The class is found as the scripting
    // manager finds classes: only among the program's images.
    ScriptingInvocation(const char* assemblyName, const char* namespaceName, const char* className,
                        const char* methodName);
    ScriptingInvocation(ScriptingClassPtr klass, const char* methodName);

    ScriptCallArguments& Arguments() { return m_Arguments; }
    const ScriptCallArguments& Arguments() const { return m_Arguments; }

    // As ScriptingInvocationNoArgs::Invoke, with the arguments as they are.
    // Fewer arguments than the method takes is a caller's mistake: reported,
    // nothing is called, null.
    ScriptingObjectPtr Invoke(ScriptingExceptionPtr& exception);
    ScriptingObjectPtr Invoke()
    {
        ScriptingExceptionPtr exception = nullptr;
        return Invoke(exception);
    }
    // Whether the argument count equals the method's parameter count.
    bool Check() const;
    // Invoke when Check passes, else nothing (null); the exception stays in
    // m_Exception.
    ScriptingObjectPtr CheckAndInvoke();
    // True when the call raised nothing and returned a boxed boolean that is
    // true.
    bool InvokeReturningBool(ScriptingExceptionPtr& exception);
    bool InvokeReturningBool()
    {
        ScriptingExceptionPtr exception = nullptr;
        return InvokeReturningBool(exception);
    }

private:
    ScriptCallArguments m_Arguments;
};

// A static call with one argument, the managed wrapper of the native object
// (null for null, or when its class has none); a raised exception is logged
// against the object. The engine's callbacks into static managed methods
// that take an engine object go through here.
ScriptingObjectPtr CallScriptMethodWithObject(ScriptingMethodHandle method, Object* object);
