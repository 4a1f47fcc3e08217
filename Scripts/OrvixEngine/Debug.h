// OrvixEngine.Debug: script log lines, exceptions and debug lines. Levels
// passed on: 0 log, 1 warning, 2 error; the context object only gives its
// instance ID. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
struct Debug : System::Object
{
    // A null message logs a placeholder text.
    static void Log(System::Object* message);
    static void Log(System::Object* message, OrvixEngine::Object* context);
    // A null message raises NullReferenceException before anything is logged.
    static void LogWarning(System::Object* message);
    static void LogWarning(System::Object* message, OrvixEngine::Object* context);
    // Without context a null message logs the placeholder; with one it raises.
    static void LogError(System::Object* message);
    static void LogError(System::Object* message, OrvixEngine::Object* context);
    static void LogErrorFormat(System::String* format, ScriptArray<System::Object*>* args);
    static void LogException(System::Exception* exception);
    static void LogException(System::Exception* exception, OrvixEngine::Object* context);
    static void DrawLine(Vector3 start, Vector3 end, Color color);
    static void DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest);
    static void DrawRay(Vector3 start, Vector3 direction, Color color);
    static void DrawRay(Vector3 start, Vector3 direction, Color color, float duration,
                        bool depthTest);
    static bool get_isDebugBuild();
    static void Internal_Log(std::int32_t level, System::String* message, OrvixEngine::Object* context);
    static void Internal_LogException(System::Exception* exception, OrvixEngine::Object* context);
};
} // namespace OrvixEngine
