// What the image-effect benchmarks start once before their first case: the
// script runtime with the game's image and the bindings, one Mesa GLES
// device made the real device, the shader services, the global shader
// state, the temporary texture pool and the cameras' render-target binding.
// Null when any step failed. Header only: each program links the libraries.
#pragma once

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"
#include "Scripts/OrvixEngine/Object.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "bench/Support/ScriptingManagerBench.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"
#include "tests/Support/MesaTestDevice.h"
#include "tests/artifacts/generated/common/runtime/RenderTargetBindingSupport.h"

// The steps after the script runtime's start, for a benchmark that starts
// the runtime its own way.
inline GfxDeviceGLES* StartEffectBenchDeviceOnRunningScripts()
{
    RegisterScriptBindings();
    GfxDeviceGLES* mesa = CreateMesaDeviceForTests(64, 64);
    if (mesa == nullptr)
        return nullptr;
    SetRealGfxDevice(mesa);
    CreateShaderServicesForTest();
    GlobalShaderState::Create();
    if (GetTempRenderTexturePool() == nullptr)
        TempRenderTexturePool::Create();
    RenderTextureCameraServices cameras;
    cameras.setRenderTextureActive = &BindLikeTheCameras;
    SetRenderTextureCameraServices(cameras);
    return mesa;
}

inline GfxDeviceGLES* StartEffectBenchDevice()
{
    if (!StartScriptingManagerForBench("Kelvandor.dll"))
        return nullptr;
    return StartEffectBenchDeviceOnRunningScripts();
}

// The engine object under a script wrapper, of that class or null.
template <class T> T* NativeOf(OrvixEngine::Object* wrapper)
{
    return dynamic_cast<T*>(static_cast<::Object*>(wrapper->GetCachedPtr()));
}
