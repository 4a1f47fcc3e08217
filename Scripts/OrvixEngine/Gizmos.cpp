// OrvixEngine.Gizmos: each call copies its values and calls its binding.
#include "Scripts/OrvixEngine/Gizmos.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

namespace
{
using OrvixEngine::Color;
using OrvixEngine::Matrix4x4;
using OrvixEngine::Vector3;

// The script signatures mark these values as references (&), so the C++ side passes pointers; a
// plain System.Single goes by value.
ScriptBinding<void(Vector3*, Vector3*)>
    s_GizmosDrawLine("OrvixEngine.Gizmos::INTERNAL_CALL_DrawLine(OrvixEngine.Vector3&,OrvixEngine.Vector3&)");
ScriptBinding<void(Vector3*, float)>
    s_GizmosDrawWireSphere("OrvixEngine.Gizmos::INTERNAL_CALL_DrawWireSphere(OrvixEngine.Vector3&,System.Single)");
ScriptBinding<void(Vector3*, float)>
    s_GizmosDrawSphere("OrvixEngine.Gizmos::INTERNAL_CALL_DrawSphere(OrvixEngine.Vector3&,System.Single)");
ScriptBinding<void(Vector3*, Vector3*)> s_GizmosDrawWireCube(
    "OrvixEngine.Gizmos::INTERNAL_CALL_DrawWireCube(OrvixEngine.Vector3&,OrvixEngine.Vector3&)");
ScriptBinding<void(Vector3*, Vector3*)>
    s_GizmosDrawCube("OrvixEngine.Gizmos::INTERNAL_CALL_DrawCube(OrvixEngine.Vector3&,OrvixEngine.Vector3&)");
// The last integer carries the System.Boolean allowScaling flag.
ScriptBinding<void(Vector3*, System::String*, std::int32_t)> s_GizmosDrawIcon(
    "OrvixEngine.Gizmos::INTERNAL_CALL_DrawIcon(OrvixEngine.Vector3&,System.String,System.Boolean)");
ScriptBinding<void(Color*)> s_GizmosSetColor("OrvixEngine.Gizmos::INTERNAL_set_color(OrvixEngine.Color&)");
ScriptBinding<void(Matrix4x4*)>
    s_GizmosSetMatrix("OrvixEngine.Gizmos::INTERNAL_set_matrix(OrvixEngine.Matrix4x4&)");
} // namespace

void OrvixEngine::Gizmos::DrawLine(Vector3 from, Vector3 to)
{
    // The parameters are this call's own copies, so their addresses hold only until it returns and
    // the caller's vectors can't be changed through them.
    s_GizmosDrawLine(&from, &to);
}

void OrvixEngine::Gizmos::DrawWireSphere(Vector3 center, float radius)
{
    s_GizmosDrawWireSphere(&center, radius);
}

void OrvixEngine::Gizmos::DrawSphere(Vector3 center, float radius)
{
    s_GizmosDrawSphere(&center, radius);
}

void OrvixEngine::Gizmos::DrawWireCube(Vector3 center, Vector3 size)
{
    s_GizmosDrawWireCube(&center, &size);
}

void OrvixEngine::Gizmos::DrawCube(Vector3 center, Vector3 size)
{
    s_GizmosDrawCube(&center, &size);
}

void OrvixEngine::Gizmos::DrawIcon(Vector3 center, System::String* name, bool allowScaling)
{
    // Only the position goes by address; the name is passed as the string pointer it is, and the
    // flag as 0 or 1.
    s_GizmosDrawIcon(&center, name, allowScaling ? 1 : 0);
}

void OrvixEngine::Gizmos::set_color(Color value)
{
    s_GizmosSetColor(&value);
}

void OrvixEngine::Gizmos::INTERNAL_set_matrix(Matrix4x4 matrix)
{
    // This member takes the matrix by value, while the binding of the same name takes its address,
    // so the copy in the parameter is what gets passed.
    s_GizmosSetMatrix(&matrix);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Gizmos, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // All are registered as plain methods, since no member matches its binding in both name and
    // signature: DrawLine, for example, calls INTERNAL_CALL_DrawLine.
    ORVIX_METHODS(DrawLine, DrawWireSphere, DrawSphere, DrawWireCube, DrawCube, DrawIcon, set_color,
                  INTERNAL_set_matrix);
}
} // namespace
