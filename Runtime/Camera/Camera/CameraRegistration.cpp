// What the Camera class registers: the class itself (20, a Behaviour), its
// "OnTransformChanged" handler, the old field name of its orthographic flag,
// its shader keywords and the current-camera hooks of the layers below.
#include "Runtime/Camera/Camera/Camera.h"

#include "Runtime/Camera/Camera/CameraKeywords.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Transfer/Kinds/NameConversion.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/ShaderKeywords/ShaderKeywords.h"
#include "Runtime/Meshes/MeshDraws/MeshDraws.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"

namespace
{
// Stays -1 until PostInitCameraClass stores the id from ShaderKeywordMap, so code that reads it
// through GetCameraHDRKeyword before then must be ready for -1.
int s_HDRKeyword = -1;
int s_GammaKeyword = -1;

Object* CreateCamera(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<Camera>(label, mode);
}

// The downcast is unchecked and relies on the handler being registered under Camera::kClassID. The
// int parameter and the message data are ignored.
void OnCameraTransformChanged(Object* receiver, int, MessageData&)
{
    static_cast<Camera*>(receiver)->OnTransformChanged();
}

// What grab passes read of the camera being rendered.
const void* GrabCurrentCamera()
{
    // The registry may not exist, so its pointer is tested first. Callers get null both without a
    // registry and when no camera is current.
    CameraRegistry* registry = GetCameraRegistryPtr();
    return registry != nullptr ? registry->GetCurrentCamera() : nullptr;
}

// The pointer is cast back without a type or null check, so it has to be a non-null Camera, such
// as GrabCurrentCamera returns.
bool GrabCameraHDR(const void* camera)
{
    return static_cast<const Camera*>(camera)->IsRenderingHDR();
}

void GrabScreenViewportRect(const void* camera, float rect[4])
{
    const Rectf viewport = static_cast<const Camera*>(camera)->GetScreenViewportRect();
    rect[0] = viewport.x;
    rect[1] = viewport.y;
    rect[2] = viewport.width;
    rect[3] = viewport.height;
}

// The whole intermediate texture while the camera renders through one.
void GrabRenderRect(const void* camera, float rect[4])
{
    const Rectf renderRect = static_cast<const Camera*>(camera)->GetRenderRect();
    rect[0] = renderRect.x;
    rect[1] = renderRect.y;
    rect[2] = renderRect.width;
    rect[3] = renderRect.height;
}

void InstallGrabPassCameraServices()
{
    // Starts from a copy of the installed table and replaces four entries, so whatever else the
    // table holds survives the write back.
    Glintform::GrabPassServices services = Glintform::GetGrabPassServices();
    services.getCurrentCamera = &GrabCurrentCamera;
    services.getCameraHDR = &GrabCameraHDR;
    services.getScreenViewportRect = &GrabScreenViewportRect;
    services.getRenderRect = &GrabRenderRect;
    Glintform::SetGrabPassServices(services);
}

// What render textures read of the cameras.
bool CurrentCameraViewport(GfxRectInt& viewport, bool& isRendering)
{
    CameraRegistry* registry = GetCameraRegistryPtr();
    const Camera* camera = registry != nullptr ? registry->GetCurrentCamera() : nullptr;
    // On false neither viewport nor isRendering has been written, so the caller must test the
    // result before reading them.
    if (camera == nullptr)
        return false;
    viewport = camera->GetPixelRect();
    isRendering = camera->IsRendering();
    return true;
}

void ReleaseCamerasUsingSurface(RenderSurfaceBase* surface)
{
    if (CameraRegistry* registry = GetCameraRegistryPtr())
        registry->OnRenderTextureDestroyed(surface);
}

// The texture's surfaces (made first), or the back buffer for none or when
// the device renders into no texture. The level counts only with mipmaps.
bool SetCameraRenderTextureActive(RenderTexture* texture, int mipLevel, int face,
                                  std::uint32_t flags)
{
    // The back buffer has no mip chain to choose from here: mipLevel is dropped and level 0 is
    // passed, while face and flags go through.
    if (texture == nullptr || !GetDeviceCaps().supportsRenderTextures)
        return SetBackBufferActive(0, face, flags);
    // The surfaces are read only after Create succeeds. On failure the function returns before
    // SetActive, so it binds nothing.
    if (!texture->Create())
        return false;
    RenderTargetSetup setup;
    setup.color[0] = texture->GetColorSurface();
    setup.depth = texture->GetDepthSurface();
    setup.colorCount = 1;
    // Without mipmaps a request for level 2 becomes level 0; with them it stays 2.
    setup.mipLevel = texture->GetMipMap() ? mipLevel : 0;
    setup.cubemapFace = face;
    // One entry, matching colorCount = 1 and the surface in color[0].
    RenderTexture* const textures[1] = {texture};
    return RenderTexture::SetActive(setup, textures, flags);
}

void InstallRenderTextureCameraServices()
{
    // Copied, changed and set back as for the grab pass services, which keeps the entries not
    // assigned here.
    RenderTextureCameraServices services = GetRenderTextureCameraServices();
    services.getCurrentCameraViewport = &CurrentCameraViewport;
    services.releaseCamerasUsingSurface = &ReleaseCamerasUsingSurface;
    services.setRenderTextureActive = &SetCameraRenderTextureActive;
    SetRenderTextureCameraServices(services);
}

// The view immediate mesh draws use: the camera being rendered.
bool CurrentCameraView(Matrix4x4f& worldToCamera)
{
    CameraRegistry* registry = GetCameraRegistryPtr();
    const Camera* camera = registry != nullptr ? registry->GetCurrentCamera() : nullptr;
    // worldToCamera is left as it was when there is no current camera.
    if (camera == nullptr)
        return false;
    worldToCamera = camera->GetWorldToCameraMatrix();
    return true;
}

void RegisterCameraClass()
{
    // Camera names Behaviour as its base in the next call, so the base is made sure of first,
    // whatever order the classes register in.
    EnsureClassRegistered(Behaviour::kClassID);
    RegisterClassInfo(Camera::kClassID, Behaviour::kClassID, "Camera", sizeof(Camera),
                      &CreateCamera, false);
}

void PostInitCameraClass()
{
    MessageDispatchTable::RegisterNativeHandler(Camera::kClassID, kMessageOnTransformChanged,
                                                &OnCameraTransformChanged, kMessageParameterInt);
    // Skips the registration if the old name is already allowed; the null test must come first
    // because the table may not exist yet. Mind the argument order: IsAllowedOldName takes the new
    // name before the old one, RegisterAllowNameConversion the old one before the new.
    const NameConversionTable* conversions = GetAllowedNameConversions();
    if (conversions == nullptr ||
        !conversions->IsAllowedOldName("Camera", "orthographic", "is ortho graphic"))
        RegisterAllowNameConversion("Camera", "is ortho graphic", "orthographic");
    // The id is discarded; the call is made only so that the keyword exists in the map.
    ShaderKeywordMap::GetOrCreate("SOFTPARTICLES_ON");
    s_HDRKeyword = ShaderKeywordMap::GetOrCreate("ORVIX_HDR_ON");
    s_GammaKeyword = ShaderKeywordMap::GetOrCreate("ORVIX_COLORSPACE_GAMMA");
    InstallGrabPassCameraServices();
    InstallRenderTextureCameraServices();
    SetCurrentCameraViewHook(&CurrentCameraView);
}

// Constructing this object hands over both callbacks. Nothing else here calls them, so without it
// neither the class nor its keywords and hooks would be set up from here.
const EngineClassRegistration s_Camera(Camera::kClassID, &RegisterCameraClass, &PostInitCameraClass,
                                       nullptr, nullptr);
} // namespace

int GetCameraHDRKeyword()
{
    return s_HDRKeyword;
}

int GetCameraGammaKeyword()
{
    return s_GammaKeyword;
}
