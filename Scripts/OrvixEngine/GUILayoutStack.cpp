// Registration of OrvixEngine.GUILayoutStack.
#include "Scripts/OrvixEngine/GUILayoutStack.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::GUILayoutStack, "OrvixEngine.dll", "OrvixEngine")
{
    // Matches the C++ base, so script code can use this class wherever it expects a plain Stack.
    builder.Parent<System::Collections::Stack>();
    builder.Flags(kScriptTypeAttrSealed);
    ORVIX_CONSTRUCTOR();
}
} // namespace
