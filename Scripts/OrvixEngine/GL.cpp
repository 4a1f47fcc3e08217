/*
 * Passes script-side immediate drawing, matrix and clear calls on to native bodies, each bound to
 * a full signature string in the table at the top. Plain numbers go straight through. A matrix or
 * colour first arrives by value in a public method, which hands its own copy by reference to an
 * INTERNAL_CALL_ method, and that one passes the address on. Booleans become 32-bit 0 or 1 at the
 * binding call. The class registration at the end lists the same members for the script runtime.
 */
#include "Scripts/OrvixEngine/GL.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::Camera;
using OrvixEngine::Color;
using OrvixEngine::GL;
using OrvixEngine::Matrix4x4;

namespace
{
// Joins two adjacent string literals at compile time, so "End()" becomes "OrvixEngine.GL::End()".
// The argument must therefore be a literal, not a variable.
#define ORVIX_GL_NAME(member) "OrvixEngine.GL::" member

ScriptBinding<void(float, float, float)> s_GLVertex3(ORVIX_GL_NAME("Vertex3(System.Single,System.Single,System.Single)"));
ScriptBinding<void(float, float)> s_GLTexCoord2(ORVIX_GL_NAME("TexCoord2(System.Single,System.Single)"));
ScriptBinding<void(std::int32_t, float, float)> s_GLMultiTexCoord2(
    ORVIX_GL_NAME("MultiTexCoord2(System.Int32,System.Single,System.Single)"));
ScriptBinding<void(std::int32_t)> s_GLBegin(ORVIX_GL_NAME("Begin(System.Int32)"));
ScriptBinding<void()> s_GLEnd(ORVIX_GL_NAME("End()"));
ScriptBinding<void()> s_GLLoadOrtho(ORVIX_GL_NAME("LoadOrtho()"));
ScriptBinding<void(Matrix4x4*)> s_GLLoadProjectionMatrix(
    ORVIX_GL_NAME("INTERNAL_CALL_LoadProjectionMatrix(OrvixEngine.Matrix4x4&)"));
ScriptBinding<void()> s_GLLoadIdentity(ORVIX_GL_NAME("LoadIdentity()"));
ScriptBinding<void()> s_GLPushMatrix(ORVIX_GL_NAME("PushMatrix()"));
ScriptBinding<void()> s_GLPopMatrix(ORVIX_GL_NAME("PopMatrix()"));
// The signature text says System.Boolean where the C++ type has std::int32_t, so callers must
// convert the flag themselves. The matrix goes in by address and the result comes back by value.
ScriptBinding<Matrix4x4(Matrix4x4*, std::int32_t)> s_GLGetGPUProjectionMatrix(
    ORVIX_GL_NAME("INTERNAL_CALL_GetGPUProjectionMatrix(OrvixEngine.Matrix4x4&,System.Boolean)"));
ScriptBinding<void(std::int32_t, std::int32_t, Color*, float)> s_GLInternalClear(
    ORVIX_GL_NAME("INTERNAL_CALL_Internal_Clear(System.Boolean,System.Boolean,OrvixEngine.Color&,System.Single)"));
ScriptBinding<void(std::int32_t, Camera*)> s_GLClearWithSkybox(
    ORVIX_GL_NAME("ClearWithSkybox(System.Boolean,OrvixEngine.Camera)"));
#undef ORVIX_GL_NAME
} // namespace

void GL::Vertex3(float x, float y, float z)
{
    s_GLVertex3(x, y, z);
}

void GL::TexCoord2(float x, float y)
{
    s_GLTexCoord2(x, y);
}

void GL::MultiTexCoord2(std::int32_t unit, float x, float y)
{
    s_GLMultiTexCoord2(unit, x, y);
}

void GL::Begin(std::int32_t mode)
{
    s_GLBegin(mode);
}

void GL::End()
{
    s_GLEnd();
}

void GL::LoadOrtho()
{
    s_GLLoadOrtho();
}

void GL::LoadProjectionMatrix(Matrix4x4 mat)
{
    // mat is this call's own copy, so the reference handed on never exposes the caller's matrix,
    // and it is valid only until this method returns.
    INTERNAL_CALL_LoadProjectionMatrix(mat);
}

void GL::INTERNAL_CALL_LoadProjectionMatrix(Matrix4x4& mat)
{
    s_GLLoadProjectionMatrix(&mat);
}

void GL::LoadIdentity()
{
    s_GLLoadIdentity();
}

void GL::PushMatrix()
{
    s_GLPushMatrix();
}

void GL::PopMatrix()
{
    s_GLPopMatrix();
}

Matrix4x4 GL::GetGPUProjectionMatrix(Matrix4x4 proj, bool renderIntoTexture)
{
    return INTERNAL_CALL_GetGPUProjectionMatrix(proj, renderIntoTexture);
}

Matrix4x4 GL::INTERNAL_CALL_GetGPUProjectionMatrix(Matrix4x4& proj, bool renderIntoTexture)
{
    return s_GLGetGPUProjectionMatrix(&proj, renderIntoTexture ? 1 : 0);
}

void GL::Clear(bool clearDepth, bool clearColor, Color backgroundColor)
{
    // Clear(true, false, c) continues as Clear(true, false, c, 1.0f) and reaches the native body
    // as 1, 0, the address of a copy of c, and 1.0f.
    Clear(clearDepth, clearColor, backgroundColor, 1.0f);
}

void GL::Clear(bool clearDepth, bool clearColor, Color backgroundColor, float depth)
{
    Internal_Clear(clearDepth, clearColor, backgroundColor, depth);
}

void GL::Internal_Clear(bool clearDepth, bool clearColor, Color backgroundColor, float depth)
{
    INTERNAL_CALL_Internal_Clear(clearDepth, clearColor, backgroundColor, depth);
}

void GL::INTERNAL_CALL_Internal_Clear(bool clearDepth, bool clearColor, Color& backgroundColor, float depth)
{
    s_GLInternalClear(clearDepth ? 1 : 0, clearColor ? 1 : 0, &backgroundColor, depth);
}

void GL::ClearWithSkybox(bool clearDepth, Camera* camera)
{
    s_GLClearWithSkybox(clearDepth ? 1 : 0, camera);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::GL, "OrvixEngine.dll", "OrvixEngine")
{
    using G = OrvixEngine::GL;
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // Members that call a ScriptBinding themselves go in the binding lists, while those that only
    // call another member go in the plain ones. The lists alternate to keep the header's
    // declaration order.
    ORVIX_BINDING_METHODS(Vertex3, TexCoord2, MultiTexCoord2, Begin, End, LoadOrtho);
    ORVIX_METHODS(LoadProjectionMatrix);
    ORVIX_BINDING_METHODS(INTERNAL_CALL_LoadProjectionMatrix, LoadIdentity, PushMatrix, PopMatrix);
    ORVIX_METHODS(GetGPUProjectionMatrix);
    ORVIX_BINDING_METHODS(INTERNAL_CALL_GetGPUProjectionMatrix);
    // The cast picks one overload, since &G::Clear alone is ambiguous. Both are registered under
    // one name and differ only in their parameters.
    builder.Method<static_cast<void (*)(bool, bool, OrvixEngine::Color)>(&G::Clear)>("Clear");
    builder.Method<static_cast<void (*)(bool, bool, OrvixEngine::Color, float)>(&G::Clear)>("Clear");
    builder.Method<&G::Internal_Clear>("Internal_Clear", kScriptMethodPrivate);
    // Written out rather than put in a binding list because it also carries the private flag.
    BindingMethod<&G::INTERNAL_CALL_Internal_Clear>(builder, "INTERNAL_CALL_Internal_Clear", kScriptMethodPrivate);
    ORVIX_BINDING_METHODS(ClearWithSkybox);
}
} // namespace
