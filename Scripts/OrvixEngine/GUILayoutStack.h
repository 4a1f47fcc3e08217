// The immediate-mode GUI's stack of layout groups and of windows: a plain
// object stack under a class of its own.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/ArrayListHashtable.h"

namespace OrvixEngine
{
struct GUILayoutStack : System::Collections::Stack
{
    void Ctor() { Stack::Ctor(); }
};
} // namespace OrvixEngine
