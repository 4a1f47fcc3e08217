/*
 * Supplies script playables whose methods write a line to the shared script log, so that tests can
 * check which calls arrive and in what order. The method bodies come first, and the class builder
 * blocks at the end make them known to the script runtime under one image and namespace.
 * DirectorTestClass looks classes up by the same pair. A method counts as defined only if its
 * builder block lists it, which is how the classes differ.
 */
#include "DirectorScriptClasses.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"

#include <string>

namespace
{
constexpr const char* kImage = "BehaviourTests.dll";
constexpr const char* kNamespace = "DirectorTests";

// Tests match the start of these lines, such as "Full.PrepareFrame frame 1", so the frame number
// has to stay ahead of the time.
std::string Describe(const char* what, const DirectorTests::FrameData& data)
{
    return std::string(what) + " frame " + std::to_string(data.m_FrameID) + " time " +
           std::to_string(data.m_Time);
}
} // namespace

void DirectorTests::PrepareOnly::PrepareFrame(FrameData data)
{
    AppendScriptLog(Describe("PrepareOnly.PrepareFrame", data));
}

// Logs before raising, so the log shows that the call arrived even though it never returns
// normally.
void DirectorTests::Throwing::PrepareFrame(FrameData)
{
    AppendScriptLog("Throwing.PrepareFrame");
    ScriptRaise<System::InvalidOperationException>("prepare failed");
}

void DirectorTests::Full::PrepareFrame(FrameData data)
{
    AppendScriptLog(Describe("Full.PrepareFrame", data));
}

void DirectorTests::Full::ProcessFrame(FrameData data, System::Object* playerData)
{
    AppendScriptLog(Describe("Full.ProcessFrame", data) +
                    (playerData != nullptr ? " with data" : " no data"));
}

// std::to_string prints a float with six decimals, so 2.5 is logged as "Full.OnSetTime 2.500000".
void DirectorTests::Full::OnSetTime(float time)
{
    AppendScriptLog("Full.OnSetTime " + std::to_string(time));
}

void DirectorTests::Full::OnSetPlayState(std::int32_t state)
{
    AppendScriptLog("Full.OnSetPlayState " + std::to_string(state));
}

ScriptingClassPtr DirectorTestClass(const char* name)
{
    return FindScriptingClass(kImage, kNamespace, name);
}

namespace
{
ORVIX_SCRIPT_CLASS(DirectorTests::PrepareOnly, kImage, kNamespace)
{
    builder.Parent<DirectorTests::Playable>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(PrepareFrame);
}
// No ORVIX_METHODS here: the class exists for the runtime, but a lookup of the four methods finds
// nothing.
ORVIX_SCRIPT_CLASS(DirectorTests::Silent, kImage, kNamespace)
{
    builder.Parent<DirectorTests::Playable>();
    builder.Flags(kScriptTypeAttrPublic);
}
ORVIX_SCRIPT_CLASS(DirectorTests::Throwing, kImage, kNamespace)
{
    builder.Parent<DirectorTests::Playable>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(PrepareFrame);
}
ORVIX_SCRIPT_CLASS(DirectorTests::Full, kImage, kNamespace)
{
    builder.Parent<DirectorTests::Playable>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(PrepareFrame, ProcessFrame, OnSetTime, OnSetPlayState);
}
// Lists no methods of its own, so they can only be found by going up to the parent, Full.
ORVIX_SCRIPT_CLASS(DirectorTests::FullChild, kImage, kNamespace)
{
    builder.Parent<DirectorTests::Full>();
    builder.Flags(kScriptTypeAttrPublic);
}
} // namespace
