// System.Type: the runtime keeps one type object per class, made on first
// request; it carries the class's type description.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

namespace System
{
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
    // `type.IsDefined(attributeType, inherit)`: an attribute of that class or
    // a subclass on this class, or with inherit also on its bases.
    bool IsDefined(Type* attributeType, bool inherit);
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
