/*
 * Supplies small script classes for tests and registers them under one image name, so that
 * MethodOf can find their methods by name. The walk methods are empty because only their identity
 * matters, while Speak_Impl passes its words straight to Debug::Log.
 */
#include "IMGUIScriptTestClasses.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Scripts/OrvixEngine/Debug.h"

void GlobalWalker::Step(std::int32_t, System::String*) {}

void IMGUIScriptTests::Walker::Walk(std::int32_t) {}

void IMGUIScriptTests::Speaker::Speak_Impl(System::String* words)
{
    OrvixEngine::Debug::Log(words);
}

const ScriptMethod* IMGUIScriptTests::MethodOf(ScriptClass* klass, const char* name)
{
    return ScriptClassFindMethod(klass, name, -1, 0);
}

namespace
{
constexpr const char* kImage = "IMGUIScriptTests.dll";

ORVIX_SCRIPT_CLASS(GlobalWalker, kImage, "")
{
    ORVIX_METHODS(Step);
}
ORVIX_SCRIPT_CLASS(IMGUIScriptTests::Walker, kImage, "IMGUIScriptTests")
{
    ORVIX_METHODS(Walk);
}
ORVIX_SCRIPT_CLASS(IMGUIScriptTests::Speaker, kImage, "IMGUIScriptTests")
{
    ORVIX_VIRTUALS(Speak);
}
} // namespace
