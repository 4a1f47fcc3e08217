// System.Reflection, the subset script code uses (the script-field
// serializer, messages, JSON): FieldInfo, MethodInfo and PropertyInfo over
// the runtime's metadata, reached through Type.GetField(s), GetMethod(s) and
// GetProperty(s). A property is the get_Name / set_Name method pair.
//
//   System::Reflection::FieldInfo* field = ScriptTypeObjectOf<Racer>()->GetField(ORVIX_STR("m_Lap"));
//   field->SetValue(racer, ScriptBoxValue(std::int32_t{3}));
//   System::Object* lap = field->GetValue(racer);                      // boxed 3
//
// Value types cross boxed, as reflection hands them everywhere.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"

#include <cstdint>

namespace System::Reflection
{
// The flags of the members a query returns; Public | Instance | Static when
// none are given.
enum class BindingFlags : std::int32_t
{
    Default = 0,
    DeclaredOnly = 2,
    Instance = 4,
    Static = 8,
    Public = 16,
    NonPublic = 32,
    InvokeMethod = 256,
};
inline constexpr BindingFlags operator|(BindingFlags a, BindingFlags b)
{
    return static_cast<BindingFlags>(static_cast<std::int32_t>(a) | static_cast<std::int32_t>(b));
}

struct MemberInfo : Object
{
};

// Chooses among overloads for InvokeMember; the runtime always uses its own
// rule (first match in declaration order), so this only types the parameter.
struct Binder : Object
{
};

struct FieldInfo : MemberInfo
{
    // The field's record (static metadata, never freed).
    void* m_Field;

    String* get_Name();
    Type* get_FieldType();
    Type* get_DeclaringType();
    bool get_IsStatic();
    bool get_IsPublic();
    bool get_IsPrivate();
    bool get_IsLiteral();
    // The value in target (ignored for static fields), value types boxed.
    // A null target of an instance field raises TargetException, an object
    // without the field ArgumentException.
    Object* GetValue(Object* target);
    // Null sets a value-type field to its default; a value of another type
    // raises ArgumentException, as does a constant.
    void SetValue(Object* target, Object* value);
    ScriptArray<Object*>* GetCustomAttributes(bool inherit);
    bool IsDefined(Type* attributeType, bool inherit);

    const ScriptField* GetField() const { return static_cast<const ScriptField*>(m_Field); }
};

// One parameter of a method, as GetParameters lists them. A by-reference
// parameter gives the class of the value it refers to.
struct ParameterInfo : Object
{
    Type* m_ParameterType;

    Type* get_ParameterType() { return m_ParameterType; }
};

struct MethodInfo : MemberInfo
{
    void* m_Method;

    String* get_Name();
    Type* get_ReturnType();
    Type* get_DeclaringType();
    bool get_IsStatic();
    bool get_IsVirtual();
    bool get_IsAbstract();
    bool get_IsPublic();
    std::int32_t GetParameterCount();
    // The parameters in declaration order, the receiver not among them.
    ScriptArray<ParameterInfo*>* GetParameters();
    // Calls the method (a virtual one as the target's class overrides it)
    // with the arguments boxed as reflection passes them; the result boxed,
    // null for void. Raises TargetException for a missing target,
    // TargetParameterCountException for a wrong count, ArgumentException
    // for an argument of the wrong type, and TargetInvocationException
    // around whatever the method raised.
    Object* Invoke(Object* target, ScriptArray<Object*>* parameters);
    // Attributes of this method; with inherit also of the methods it
    // overrides.
    ScriptArray<Object*>* GetCustomAttributes(bool inherit);
    bool IsDefined(Type* attributeType, bool inherit);

    const ScriptMethod* GetMethod() const { return static_cast<const ScriptMethod*>(m_Method); }
};

// A constructor: Invoke makes a new instance of its class and runs it.
struct ConstructorInfo : MemberInfo
{
    void* m_Method;

    Type* get_DeclaringType();
    std::int32_t GetParameterCount();
    // The new object; the checks and exceptions of MethodInfo.Invoke.
    Object* Invoke(ScriptArray<Object*>* parameters);

    const ScriptMethod* GetMethod() const { return static_cast<const ScriptMethod*>(m_Method); }
};

struct PropertyInfo : MemberInfo
{
    MethodInfo* m_Getter; // null for a write-only property
    MethodInfo* m_Setter; // null for a read-only property
    String* m_Name;

    String* get_Name() { return m_Name; }
    Type* get_PropertyType();
    Type* get_DeclaringType();
    bool get_CanRead() { return m_Getter != nullptr; }
    bool get_CanWrite() { return m_Setter != nullptr; }
    MethodInfo* GetGetMethod() { return m_Getter; }
    MethodInfo* GetSetMethod() { return m_Setter; }
    // Through the accessors; a missing one raises ArgumentException.
    Object* GetValue(Object* target);
    void SetValue(Object* target, Object* value);
};

struct TargetException : Exception
{
};
// No class of the name asked for.
struct TypeLoadException : SystemException
{
};
struct TargetParameterCountException : Exception
{
};
struct TargetInvocationException : Exception
{
};
} // namespace System::Reflection

// A new MethodInfo of the method; null for null.
System::Reflection::MethodInfo* ScriptMethodGetInfo(const ScriptMethod* method);
