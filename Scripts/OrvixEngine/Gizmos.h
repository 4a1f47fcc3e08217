// OrvixEngine.Gizmos: the debug drawing calls. The player draws no gizmos:
// every call reaches an engine body that does nothing. Value arguments are
// copied and passed by address, as the bindings take them.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Matrix4x4.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace OrvixEngine
{
struct Gizmos : System::Object
{
    static void DrawLine(Vector3 from, Vector3 to);
    static void DrawWireSphere(Vector3 center, float radius);
    static void DrawSphere(Vector3 center, float radius);
    static void DrawWireCube(Vector3 center, Vector3 size);
    static void DrawCube(Vector3 center, Vector3 size);
    static void DrawIcon(Vector3 center, System::String* name, bool allowScaling);
    static void set_color(Color value);
    static void INTERNAL_set_matrix(Matrix4x4 matrix);
};
} // namespace OrvixEngine
