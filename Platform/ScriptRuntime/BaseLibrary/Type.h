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
};
} // namespace System

// The class's type object (the same one on every call); null for null.
System::Type* ScriptClassGetSystemType(ScriptClass* klass);
// The class a type object describes; null for null.
ScriptClass* ScriptClassFromSystemType(const System::Type* type);

// `typeof(T)`.
template <class T> System::Type* ScriptTypeObjectOf()
{
    return ScriptClassGetSystemType(ScriptClassOf<T>());
}
