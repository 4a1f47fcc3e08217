// Native bodies of OrvixEngine.GL: immediate-mode primitives drawn with the
// pass a script's last SetPass left, the device's matrices and their three
// stacks, and clears. Without a device (a player started without graphics)
// the bodies do nothing; GL.Begin still refuses a bad mode. Main thread.
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/MatrixStack.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/Materials/Material/ImmediateDrawSlots.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Textures/GraphicsHelper/GraphicsHelper.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstdint>

namespace
{
// Script modes 1 (lines), 4 (triangles), 5 (triangle strip) and 7 (quads):
// bit (mode - 1) is set for each.
constexpr std::uint32_t kGLBeginValidModeMask = 0x59;
// The device primitive of each script mode (index = mode; invalid ones unused).
constexpr GfxPrimitiveType kGLBeginPrimitiveOfMode[8] = {
    kPrimitiveTriangles, kPrimitiveLines,         kPrimitiveTriangles, kPrimitiveTriangles,
    kPrimitiveTriangles, kPrimitiveTriangleStrip, kPrimitiveTriangles, kPrimitiveQuads,
};
// The depth range of GL.LoadOrtho.
constexpr float kGLOrthoNear = -1.0f;
constexpr float kGLOrthoFar = 100.0f;

void GLVertex3Body(float x, float y, float z)
{
    if (GfxDevice* device = GetGfxDevicePtr())
        device->ImmediateVertex(x, y, z);
}

void GLTexCoord2Body(float x, float y)
{
    if (GfxDevice* device = GetGfxDevicePtr())
        device->ImmediateTexCoordAll(x, y, 0.0f);
}

void GLMultiTexCoord2Body(std::int32_t unit, float x, float y)
{
    if (GfxDevice* device = GetGfxDevicePtr())
        device->ImmediateTexCoord(unit, x, y, 0.0f);
}

// The mode is checked before the device is touched.
void GLBeginBody(std::int32_t mode)
{
    if (mode < 1 || mode > 7 || (kGLBeginValidModeMask & (1u << (mode - 1))) == 0)
        RaiseOrvixException("Invalid mode for GL.Begin");
    if (GfxDevice* device = GetGfxDevicePtr())
        device->ImmediateBegin(kGLBeginPrimitiveOfMode[mode], Orvix::GetImmediateDrawSlots().channels);
}

void GLEndBody()
{
    if (GfxDevice* device = GetGfxDevicePtr())
        device->ImmediateEnd();
}

void GLLoadOrthoBody()
{
    if (GfxDevice* device = GetGfxDevicePtr())
        LoadFullScreenOrthoMatrix(false, *device, kGLOrthoNear, kGLOrthoFar);
}

void GLLoadProjectionMatrixBody(const Matrix4x4f* matrix)
{
    if (GfxDevice* device = GetGfxDevicePtr())
        device->SetProjectionMatrix(*matrix);
}

void GLLoadIdentityBody()
{
    if (GfxDevice* device = GetGfxDevicePtr())
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        device->SetViewMatrix(identity);
    }
}

void GLPushMatrixBody()
{
    if (GfxDevice* device = GetGfxDevicePtr())
        PushDeviceMatrices(*device);
}

void GLPopMatrixBody()
{
    if (GfxDevice* device = GetGfxDevicePtr())
        PopDeviceMatrices(*device);
}

// The real device converts, also when rendering runs through a client: the
// conversion depends only on what the real device is.
Matrix4x4f GLGetGPUProjectionMatrixBody(const Matrix4x4f* matrix, std::int32_t renderIntoTexture)
{
    Matrix4x4f converted = *matrix;
    if (GetGfxDevicePtr() == nullptr)
        return converted;
    const bool glClipSpace = GetDeviceCaps().usesGLClipSpace;
    GetRealGfxDevice().CalculateDeviceProjectionMatrix(converted, glClipSpace,
                                                       renderIntoTexture != 0 && !glClipSpace);
    return converted;
}

// Colour is bit 0; depth brings stencil (bits 1 and 2) with it.
void GLInternalClearBody(std::int32_t clearDepth, std::int32_t clearColor, const ColorRGBAf* color, float depth)
{
    if (GetGfxDevicePtr() == nullptr)
        return;
    int flags = 0;
    if (clearColor != 0)
        flags |= kGfxClearColor;
    if (clearDepth != 0)
        flags |= kGfxClearDepth | kGfxClearStencil;
    GraphicsHelper::Clear(flags, *color, depth, 0, nullptr);
}

// A null or destroyed camera clears nothing.
void GLClearWithSkyboxBody(std::int32_t clearDepth, ScriptingObjectPtr camera)
{
    if (GetGfxDevicePtr() == nullptr)
        return;
    Camera::ClearWithSkybox(clearDepth != 0, dynamic_cast<Camera*>(GetCachedPtrFromScriptingWrapper(camera)));
}

#define ORVIX_GL_BINDING(member, body)                                                         \
    void Register_OrvixEngine_GL_##member()                                                    \
    {                                                                                          \
        AddInternalCall("OrvixEngine.GL::" #member, reinterpret_cast<const void*>(&body));     \
    }

ORVIX_GL_BINDING(Vertex3, GLVertex3Body)
ORVIX_GL_BINDING(TexCoord2, GLTexCoord2Body)
ORVIX_GL_BINDING(MultiTexCoord2, GLMultiTexCoord2Body)
ORVIX_GL_BINDING(Begin, GLBeginBody)
ORVIX_GL_BINDING(End, GLEndBody)
ORVIX_GL_BINDING(LoadOrtho, GLLoadOrthoBody)
ORVIX_GL_BINDING(INTERNAL_CALL_LoadProjectionMatrix, GLLoadProjectionMatrixBody)
ORVIX_GL_BINDING(LoadIdentity, GLLoadIdentityBody)
ORVIX_GL_BINDING(PushMatrix, GLPushMatrixBody)
ORVIX_GL_BINDING(PopMatrix, GLPopMatrixBody)
ORVIX_GL_BINDING(INTERNAL_CALL_GetGPUProjectionMatrix, GLGetGPUProjectionMatrixBody)
ORVIX_GL_BINDING(INTERNAL_CALL_Internal_Clear, GLInternalClearBody)
ORVIX_GL_BINDING(ClearWithSkybox, GLClearWithSkyboxBody)
#undef ORVIX_GL_BINDING

const ScriptBindingRegistrationFunction kGLBindings[] = {
    &Register_OrvixEngine_GL_Vertex3,
    &Register_OrvixEngine_GL_TexCoord2,
    &Register_OrvixEngine_GL_MultiTexCoord2,
    &Register_OrvixEngine_GL_Begin,
    &Register_OrvixEngine_GL_End,
    &Register_OrvixEngine_GL_LoadOrtho,
    &Register_OrvixEngine_GL_INTERNAL_CALL_LoadProjectionMatrix,
    &Register_OrvixEngine_GL_LoadIdentity,
    &Register_OrvixEngine_GL_PushMatrix,
    &Register_OrvixEngine_GL_PopMatrix,
    &Register_OrvixEngine_GL_INTERNAL_CALL_GetGPUProjectionMatrix,
    &Register_OrvixEngine_GL_INTERNAL_CALL_Internal_Clear,
    &Register_OrvixEngine_GL_ClearWithSkybox,
};
const ScriptBindingRegistrationList s_GLBindings(kGLBindings);
} // namespace
