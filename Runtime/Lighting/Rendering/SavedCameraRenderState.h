// The device state around a scripted camera render (a render from a script
// or a cubemap render inside another camera's frame): the viewport, the
// active render texture, the sRGB write flag, the current camera and the
// device matrices. Save before, Restore after. Main thread.
#pragma once

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"

class GlobalShaderState;

class SavedCameraRenderState
{
public:
    void Save();
    // The saved camera becomes current again (with its target and view set
    // up), then the saved texture, sRGB flag, viewport and matrices return.
    void Restore(GlobalShaderState& state);

private:
    GfxRectInt m_Viewport{};
    InstanceID m_RenderTexture = kInstanceIDNone;
    bool m_SRGBWrite = false;
    InstanceID m_Camera = kInstanceIDNone;
    Matrix4x4f m_View;
    Matrix4x4f m_World;
    Matrix4x4f m_Projection;
};
