/*
 * Takes a snapshot of the device state and puts it back later. The active texture and current
 * camera are kept as instance IDs and looked up again in Restore, so an object destroyed in
 * between yields null instead of a dangling pointer. Restore sets up the camera first, because
 * that setup changes device state which the saved values must then override.
 */
#include "Runtime/Lighting/Rendering/SavedCameraRenderState.h"

#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"

void SavedCameraRenderState::Save()
{
    GfxDevice& device = GetGfxDevice();
    m_Viewport = device.GetViewport();
    RenderTexture* active = GetActiveRenderTexture();
    m_RenderTexture = active != nullptr ? active->GetInstanceID() : kInstanceIDNone;
    m_SRGBWrite = device.GetSRGBWrite();
    const CameraRegistry* registry = GetCameraRegistryPtr();
    m_Camera = registry != nullptr ? registry->GetCurrentCameraID() : kInstanceIDNone;
    m_View = device.GetViewMatrix();
    m_World = device.GetWorldMatrix();
    m_Projection = device.GetProjectionMatrix();
}

void SavedCameraRenderState::Restore(GlobalShaderState& state)
{
    Camera* camera = dynamic_cast<Camera*>(FindObjectInInstanceIDMap(m_Camera));
    if (CameraRegistry* registry = GetCameraRegistryPtr())
        registry->SetCurrentCamera(camera);
    if (camera != nullptr)
        camera->SetupRenderDefault(state, 0);

    GfxDevice& device = GetGfxDevice();
    // Comes before the viewport, since changing the target can reset it.
    SetRenderTextureActive(dynamic_cast<RenderTexture*>(FindObjectInInstanceIDMap(m_RenderTexture)), 0, -1, 0);
    device.SetSRGBWrite(m_SRGBWrite);
    device.SetViewport(m_Viewport);
    device.SetProjectionMatrix(m_Projection);
    device.SetViewMatrix(m_View);
    device.SetWorldMatrix(m_World);
    // The frustum planes are derived from the matrices, so they are updated last.
    UpdateDeviceFrustumPlanes(device);
}
