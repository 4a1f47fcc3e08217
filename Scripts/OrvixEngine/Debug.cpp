/*
 * Sends script log messages, exceptions and debug lines to the engine. The Log, LogWarning and
 * LogError forms turn their message object into text, add a numeric level and meet in
 * Internal_Log; exceptions go through Internal_LogException as objects, not as text. The line and
 * ray calls all end in the five-argument DrawLine. Nothing is stored here between calls.
 */
#include "Scripts/OrvixEngine/Debug.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::Debug;
using System::String;

namespace
{
ScriptBinding<void(std::int32_t, String*, OrvixEngine::Object*)> s_InternalLog(
    "OrvixEngine.Debug::Internal_Log(System.Int32,System.String,OrvixEngine.Object)");
ScriptBinding<void(System::Exception*, OrvixEngine::Object*)> s_InternalLogException(
    "OrvixEngine.Debug::Internal_LogException(System.Exception,OrvixEngine.Object)");
// The Vector3& and Color& parameters cross as pointers, while duration and the depth test go by
// value, the latter as an integer.
ScriptBinding<void(OrvixEngine::Vector3*, OrvixEngine::Vector3*, OrvixEngine::Color*, float,
                   std::int32_t)>
    s_DrawLine("OrvixEngine.Debug::INTERNAL_CALL_DrawLine(OrvixEngine.Vector3&,OrvixEngine."
               "Vector3&,OrvixEngine.Color&,System.Single,System.Boolean)");
ScriptBinding<std::int32_t()> s_GetIsDebugBuild("OrvixEngine.Debug::get_isDebugBuild()");

// These numbers are passed to the engine as they are, so they must keep to the levels it expects.
constexpr std::int32_t kDebugLevelLog = 0;
constexpr std::int32_t kDebugLevelWarning = 1;
constexpr std::int32_t kDebugLevelError = 2;

// Only the message reference is tested: a null object gives the text "Null", but a null string
// returned by ToString would go on unchanged.
String* DebugMessageTextOrPlaceholder(System::Object* message)
{
    return message != nullptr ? message->ToString() : ORVIX_STR("Null");
}
} // namespace

void Debug::Log(System::Object* message)
{
    Internal_Log(kDebugLevelLog, DebugMessageTextOrPlaceholder(message), nullptr);
}

void Debug::Log(System::Object* message, OrvixEngine::Object* context)
{
    Internal_Log(kDebugLevelLog, DebugMessageTextOrPlaceholder(message), context);
}

void Debug::LogWarning(System::Object* message)
{
    // Warnings do not use the placeholder: a null message raises NullReferenceException and
    // nothing is logged, whereas Log with null writes "Null".
    Internal_Log(kDebugLevelWarning, ScriptNullCheck(message)->ToString(), nullptr);
}

void Debug::LogWarning(System::Object* message, OrvixEngine::Object* context)
{
    Internal_Log(kDebugLevelWarning, ScriptNullCheck(message)->ToString(), context);
}

void Debug::LogError(System::Object* message)
{
    Internal_Log(kDebugLevelError, DebugMessageTextOrPlaceholder(message), nullptr);
}

void Debug::LogError(System::Object* message, OrvixEngine::Object* context)
{
    // With a context a null message raises, while the form without one logs "Null". Passing a null
    // context is therefore not the same as leaving it out.
    Internal_Log(kDebugLevelError, ScriptNullCheck(message)->ToString(), context);
}

void Debug::LogErrorFormat(String* format, ScriptArray<System::Object*>* args)
{
    // format is checked before any formatting. The finished string then goes through LogError as a
    // message object, at error level and without a context.
    LogError(String::Format(ScriptNullCheck(format), args));
}

void Debug::LogException(System::Exception* exception)
{
    Internal_LogException(exception, nullptr);
}

void Debug::LogException(System::Exception* exception, OrvixEngine::Object* context)
{
    Internal_LogException(exception, context);
}

void Debug::DrawLine(Vector3 start, Vector3 end, Color color)
{
    // The short form uses a duration of 0 and has depth testing on.
    DrawLine(start, end, color, 0.0f, true);
}

void Debug::DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest)
{
    // The addresses are those of this call's own copies, so they hold only until it returns and
    // the caller's values cannot be changed through them.
    s_DrawLine(&start, &end, &color, duration, depthTest ? 1 : 0);
}

void Debug::DrawRay(Vector3 start, Vector3 direction, Color color)
{
    // direction is an offset whose length counts, not an end point or a unit vector: start (1, 2,
    // 3) with direction (0, 5, 0) draws to (1, 7, 3).
    DrawLine(start, Vector3::Add(start, direction), color, 0.0f, true);
}

void Debug::DrawRay(Vector3 start, Vector3 direction, Color color, float duration, bool depthTest)
{
    DrawLine(start, Vector3::Add(start, direction), color, duration, depthTest);
}

bool Debug::get_isDebugBuild()
{
    return s_GetIsDebugBuild() != 0;
}

void Debug::Internal_Log(std::int32_t level, String* message, OrvixEngine::Object* context)
{
    // context may be null here; the forms without a context pass nullptr.
    s_InternalLog(level, message, context);
}

void Debug::Internal_LogException(System::Exception* exception, OrvixEngine::Object* context)
{
    s_InternalLogException(exception, context);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Debug, "OrvixEngine.dll", "OrvixEngine")
{
    using D = OrvixEngine::Debug;
    using Obj = System::Object;
    using V = OrvixEngine::Vector3;
    using C = OrvixEngine::Color;
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // The methods are static, so the casts name plain function pointers rather than member
    // pointers; they choose among the overloads that share a script name.
    builder.Method<static_cast<void (*)(Obj*)>(&D::Log)>("Log");
    builder.Method<static_cast<void (*)(Obj*, OrvixEngine::Object*)>(&D::Log)>("Log");
    builder.Method<static_cast<void (*)(Obj*)>(&D::LogWarning)>("LogWarning");
    builder.Method<static_cast<void (*)(Obj*, OrvixEngine::Object*)>(&D::LogWarning)>("LogWarning");
    builder.Method<static_cast<void (*)(Obj*)>(&D::LogError)>("LogError");
    builder.Method<static_cast<void (*)(Obj*, OrvixEngine::Object*)>(&D::LogError)>("LogError");
    ORVIX_METHODS(LogErrorFormat);
    builder.Method<static_cast<void (*)(System::Exception*)>(&D::LogException)>("LogException");
    builder.Method<static_cast<void (*)(System::Exception*, OrvixEngine::Object*)>(
        &D::LogException)>("LogException");
    builder.Method<static_cast<void (*)(V, V, C)>(&D::DrawLine)>("DrawLine");
    builder.Method<static_cast<void (*)(V, V, C, float, bool)>(&D::DrawLine)>("DrawLine");
    builder.Method<static_cast<void (*)(V, V, C)>(&D::DrawRay)>("DrawRay");
    builder.Method<static_cast<void (*)(V, V, C, float, bool)>(&D::DrawRay)>("DrawRay");
    // These names have a single overload each, so the macro can take them without a cast.
    ORVIX_METHODS(get_isDebugBuild, Internal_Log, Internal_LogException);
}
} // namespace
