// System.Attribute: the base of custom attribute classes.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

namespace System
{
struct Attribute : Object
{
};
} // namespace System

namespace System
{
// [Flags] on an enumeration: ToString and Parse take combinations ("A, B").
struct FlagsAttribute : Attribute
{
};

// [Serializable] on a class or value type: the binary formatter stores it.
// A class carries it as its serializable type flag (the registration's
// `kScriptTypeAttrSerializable`); `Type.IsDefined` answers from that flag
// and, as for the attribute, never from a base class's.
struct SerializableAttribute : Attribute
{
};
} // namespace System
