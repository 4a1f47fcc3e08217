/*
 * Builds the camera render tests' world on top of the camera tests' one and takes it down again,
 * cameras first and the device last, so that things go while what they rely on still exists.
 */
#include "CameraRenderTestSupport.h"

#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"

void CameraRenderTest::SetUp()
{
    CameraTest::SetUp();
    m_RenderDevice.SetBackBuffer(&m_BackBufferColor, &m_BackBufferDepth);
    SetGfxDevice(&m_RenderDevice);
    SetRealGfxDevice(&m_RenderDevice);
    RecordingGfxDevice::SetRenderTextureCaps(RenderTextureTestCaps());
    m_Screen->width = 64;
    m_Screen->height = 32;
    TempRenderTexturePool::Create();
    // Pins the processor count, so the scheduler does not vary with the machine; TearDown undoes
    // it with -1.
    SetJobSchedulerProcessorCountOverride(2);
    JobSchedulerCreate();
    ShaderTagRegistry::Create();
    GlobalShaderState::Create();
}

void CameraRenderTest::TearDown()
{
    // Cameras first: they hand their textures back to the pool.
    std::vector<Camera*> cameras;
    // The cameras are collected first, because destroying one while walking the map would change
    // the map under the loop.
    if (InstanceIDMap* map = GetInstanceIDMap())
    {
        for (const auto& [instanceID, object] : *map)
        {
            if (auto* camera = dynamic_cast<Camera*>(object))
                cameras.push_back(camera);
        }
    }
    for (Camera* camera : cameras)
        DestroyObjectNow(camera);
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->ReleaseAll();
    TempRenderTexturePool::Destroy();
    // Runs before the shader state and the scheduler go, so a subclass can still use them.
    ReleaseWorld();
    GlobalShaderState::Destroy();
    ShaderTagRegistry::Destroy();
    JobSchedulerDestroy();
    SetJobSchedulerProcessorCountOverride(-1);
    CameraTest::TearDown();
    SetRealGfxDevice(nullptr);
    ResetDeviceCaps();
}
