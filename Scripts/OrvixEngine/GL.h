// OrvixEngine.GL: immediate-mode primitives drawn with the pass of the last
// Material.SetPass, the device's matrices (with push and pop) and clears.
// Every member reaches one native body by name; matrices and colours travel
// by address through locals. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Matrix4x4.h"

#include <cstdint>

namespace OrvixEngine
{
struct Camera;

struct GL : System::Object
{
    static void Vertex3(float x, float y, float z);
    static void TexCoord2(float x, float y);
    static void MultiTexCoord2(std::int32_t unit, float x, float y);
    // Modes 1 (lines), 4 (triangles), 5 (triangle strip) and 7 (quads); any
    // other raises OrvixException "Invalid mode for GL.Begin".
    static void Begin(std::int32_t mode);
    static void End();
    // 0..1 in x and y, identity view.
    static void LoadOrtho();
    static void LoadProjectionMatrix(Matrix4x4 mat);
    static void INTERNAL_CALL_LoadProjectionMatrix(Matrix4x4& mat);
    static void LoadIdentity();
    static void PushMatrix();
    static void PopMatrix();
    static Matrix4x4 GetGPUProjectionMatrix(Matrix4x4 proj, bool renderIntoTexture);
    static Matrix4x4 INTERNAL_CALL_GetGPUProjectionMatrix(Matrix4x4& proj, bool renderIntoTexture);
    // Depth 1.0.
    static void Clear(bool clearDepth, bool clearColor, Color backgroundColor);
    static void Clear(bool clearDepth, bool clearColor, Color backgroundColor, float depth);
    // Private to script code.
    static void Internal_Clear(bool clearDepth, bool clearColor, Color backgroundColor, float depth);
    static void INTERNAL_CALL_Internal_Clear(bool clearDepth, bool clearColor, Color& backgroundColor, float depth);
    static void ClearWithSkybox(bool clearDepth, Camera* camera);
};
} // namespace OrvixEngine
