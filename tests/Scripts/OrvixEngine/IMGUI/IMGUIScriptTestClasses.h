// Script classes of the managed GUI tests: methods whose frames the
// stack-trace tests format, one class in the global namespace, and a speaker
// whose virtual method logs through Debug.Log.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

struct ScriptMethod;

// In the global namespace.
struct GlobalWalker : System::Object
{
    static void Step(std::int32_t count, System::String* name);
};

namespace IMGUIScriptTests
{
struct Walker : System::Object
{
    void Walk(std::int32_t steps);
};

struct Speaker : System::Object
{
    // Logs the words with Debug.Log.
    ORVIX_VIRTUAL(Speak) void Speak_Impl(System::String* words);
};

// The registered method of that name of the class.
const ScriptMethod* MethodOf(ScriptClass* klass, const char* name);
} // namespace IMGUIScriptTests
