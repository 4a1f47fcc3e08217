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
} // namespace System
