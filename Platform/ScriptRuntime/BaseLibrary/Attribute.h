// System.Attribute: the base of custom attribute classes.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

namespace System
{
struct Attribute : Object
{
};
} // namespace System
