// System.Type: the runtime keeps one type object per class, made on first
// request; it carries the class's type description.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

namespace System
{
namespace Reflection
{
struct FieldInfo;
struct MethodInfo;
struct PropertyInfo;
struct ConstructorInfo;
struct Binder;
enum class BindingFlags : std::int32_t;
} // namespace Reflection

struct Type : Object
{
    const ScriptType* m_Handle;

    String* get_Name();
    String* get_Namespace();
    String* get_FullName();
    String* ToString_Impl() { return get_FullName(); }

    // `Type.GetType("Namespace.Name")`: the class of that full name in any
    // image ("Outer+Inner" for nested classes), null when none.
    static Type* GetType(String* fullName);
    // `Type.GetType(typeName, false)`: the same, and an assembly-qualified
    // name ("Ns.Name, Assembly, Version=...") looks only in that assembly's
    // image ("Assembly.dll"). Only classes built into the program are found;
    // nothing is ever loaded. Null when none (throwOnError raises
    // TypeLoadException instead).
    static Type* GetType(String* typeName, bool throwOnError);
    // `type.IsDefined(attributeType, inherit)`: an attribute of that class or
    // a subclass on this class, or with inherit also on its bases.
    bool IsDefined(Type* attributeType, bool inherit);
    // The attribute objects of this class, with inherit also of its bases.
    ScriptArray<Object*>* GetCustomAttributes(bool inherit);
    // The same, only those of the attribute class or a subclass of it.
    ScriptArray<Object*>* GetCustomAttributes(Type* attributeType, bool inherit);
    // The parent class's type; null for System.Object and interfaces.
    Type* get_BaseType();
    bool get_IsValueType();
    bool get_IsPrimitive();
    // Whether a value of `other` can be stored in a variable of this type
    // (the same class, a subclass, an implemented interface). False for null.
    bool IsAssignableFrom(Type* other);
    // On a generic instance: the instance of the same generic class over
    // these arguments, among those built ahead of time. A reference-type
    // argument without an instance of its own takes the one over
    // System.Object (one shared body serves every reference type). Null when
    // none was built; nothing is made at run time.
    Type* MakeGenericType(ScriptArray<Type*>* typeArguments);

    // Members (BaseLibrary/Reflection.h). Without flags: public, instance
    // and static. Bases add their non-private instance members unless
    // DeclaredOnly; an override hides the method it overrides. By name, the
    // first in declaration order (the class's own members first); null when
    // none.
    Reflection::FieldInfo* GetField(String* name);
    Reflection::FieldInfo* GetField(String* name, Reflection::BindingFlags flags);
    ScriptArray<Reflection::FieldInfo*>* GetFields();
    ScriptArray<Reflection::FieldInfo*>* GetFields(Reflection::BindingFlags flags);
    Reflection::MethodInfo* GetMethod(String* name);
    Reflection::MethodInfo* GetMethod(String* name, Reflection::BindingFlags flags);
    // With parameter types, as the default binder chooses: a method of that
    // name whose parameter types equal the given ones, else the first whose
    // parameters take arguments of those types (a base class, an interface,
    // System.Object for a boxed value). No parameter modifiers; a null type raises
    // ArgumentNullException.
    Reflection::MethodInfo* GetMethod(String* name, Reflection::BindingFlags flags,
                                      Reflection::Binder* binder, ScriptArray<Type*>* types);
    // A public instance constructor chosen among the class's own as
    // GetMethod chooses; null when none.
    Reflection::ConstructorInfo* GetConstructor(ScriptArray<Type*>* types);
    ScriptArray<Reflection::MethodInfo*>* GetMethods();
    ScriptArray<Reflection::MethodInfo*>* GetMethods(Reflection::BindingFlags flags);
    Reflection::PropertyInfo* GetProperty(String* name);
    Reflection::PropertyInfo* GetProperty(String* name, Reflection::BindingFlags flags);
    ScriptArray<Reflection::PropertyInfo*>* GetProperties();
    ScriptArray<Reflection::PropertyInfo*>* GetProperties(Reflection::BindingFlags flags);
    // `type.InvokeMember(name, flags, binder, target, args)` for
    // BindingFlags.InvokeMethod: the first method of that name the flags find
    // whose parameters take the arguments (null: none), called as
    // MethodInfo.Invoke calls it. Flags naming no access (Public,
    // NonPublic) take public members, flags naming neither Instance nor
    // Static both. No such method raises MissingMethodException; the binder
    // is not used.
    Object* InvokeMember(String* name, Reflection::BindingFlags invokeAttr, Reflection::Binder* binder,
                         Object* target, ScriptArray<Object*>* args);
};
} // namespace System

// The class's type object (the same one on every call); null for null.
System::Type* ScriptClassGetSystemType(ScriptClass* klass);
// The class a type object describes; null for null.
ScriptClass* ScriptClassFromSystemType(const System::Type* type);

// The same test on metadata.
bool ScriptClassIsDefined(const ScriptClass* klass, const ScriptClass* attributeClass,
                          bool inherit);

// `typeof(T)`.
template <class T> System::Type* ScriptTypeObjectOf()
{
    return ScriptClassGetSystemType(ScriptClassOf<T>());
}
