// Image-effect benchmarks that run an effect as a component of its own
// camera, through that camera's image-filter chain: a camera drawing into a
// target of its own size, the chain's intermediates of the camera's pixel
// size, set up, cleared and run as a camera does around its effects. Header
// only: each program links Camera_Camera, Lighting_Rendering, Core_Lifecycle
// and Core_Scene.
#pragma once

#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Camera/ImageFilters/ImageFilters.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/Rendering/RenderLoop.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Scripts/OrvixEngine/GameObject.h"

// The cameras' own answer to "what size is the current camera", over the
// services the effect bench device installed, and the camera registry.
inline void StartCameraChainsForBench()
{
    RenderTextureCameraServices services = GetRenderTextureCameraServices();
    services.getCurrentCameraViewport = [](GfxRectInt& viewport, bool& isRendering)
    {
        const ::Camera* camera = GetCameraRegistry().GetCurrentCamera();
        if (camera == nullptr)
            return false;
        viewport = camera->GetPixelRect();
        isRendering = camera->IsRendering();
        return true;
    };
    SetRenderTextureCameraServices(services);
    if (GetCameraRegistryPtr() == nullptr)
        CreateCameraRegistry();
}

// A camera on its own active GameObject drawing into its own target; null
// when either could not be made.
inline ::Camera* MakeChainCameraForBench(const char* name, int width, int height)
{
    Orvix::GameObject* eye = CreateFlaggedGameObject(name, true, 0, {"Transform"});
    auto* camera = eye != nullptr
                       ? dynamic_cast<::Camera*>(AddComponentByName(*eye, "Camera", nullptr))
                       : nullptr;
    if (camera == nullptr)
        return nullptr;
    RenderTexture* target = NewRenderTextureObject(kMemTexture, kAfterLoadCreatedAtRuntime);
    target->SetWidth(width);
    target->SetHeight(height);
    camera->SetTargetTexture(target);
    return camera;
}

inline OrvixEngine::GameObject* ChainCameraObject(::Camera& camera)
{
    return reinterpret_cast<OrvixEngine::GameObject*>(
        GetOrCreateManagedWrapper(camera.GetGameObjectPtr()));
}

// Whether the camera's chain holds exactly one final filter (the effect).
inline bool HasOneChainFilter(::Camera& camera)
{
    return camera.GetRenderLoop() != nullptr &&
           camera.GetRenderLoop()->imageFilters.finalFilters.size() == 1 &&
           camera.GetRenderLoop()->imageFilters.opaqueFilters.empty();
}

// What a camera does around its image effects: its target and the chain's
// intermediates set up, the background cleared, then the chain from the
// first intermediate into the target.
inline void RenderThroughCameraChain(::Camera& camera)
{
    GetCameraRegistry().SetCurrentCamera(&camera);
    camera.SetupRenderDefault(GetGlobalShaderState(),
                              kRenderFlagSetupTarget | kRenderFlagPrepareImageEffects);
    camera.Clear(false);
    camera.RenderImageEffects(*camera.GetRenderLoop(), camera.GetTargetTexture(), false);
    GetCameraRegistry().SetCurrentCamera(nullptr);
}
