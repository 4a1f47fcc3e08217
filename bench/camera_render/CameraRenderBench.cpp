// Camera renders through the GLES device on Mesa's software rasterizer
// (headless, 1280 x 720), each beside its raw GL baseline in the same run:
// - one frame of four cameras (two into 256 x 256 render textures, two
//   on-screen, one of those through an image filter that copies its source
//   into its destination), culled and rendered by the camera registry,
//   beside the same clears and copies issued directly in GL;
// - a 1280 x 720 Blit between two render textures beside glBlitFramebuffer.
// Each iteration ends with glFinish so every path pays for its GPU work.
#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Camera/ImageFilters/Blit.h"
#include "Runtime/Camera/ImageFilters/ImageFilters.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/Rendering/RenderLoop.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/SizedScreen.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
constexpr int kTextureSide = 256;

void CopyFilter(Orvix::Component*, RenderTexture* source, RenderTexture* destination)
{
    Blit(source, destination);
}

struct BenchWorld
{
    BenchWorld()
    {
        StartEngineBaseForTests();
        CreateObjectRegistry();
        ClearGlobalManagerPointers();
        InitializeEngineClassesForTests();
        SetGLESDefaultSurfaceSize(kScreenWidth, kScreenHeight);
        device = static_cast<GfxDeviceGLES*>(CreateRealGfxDevice(kGfxRendererOpenGLES3x));
        if (device == nullptr)
            return;
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        CreateFileSystem();
        AsyncReadManagerCreate();
        CreatePersistentManager();
        CreateBuiltinResources();
        InitializeBuiltinResources();
        InitScreenManager(std::make_unique<SizedScreen>(kScreenWidth, kScreenHeight));
        if (GetCameraRegistryPtr() == nullptr)
            CreateCameraRegistry();
        TempRenderTexturePool::Create();
        JobSchedulerCreate();
        ShaderTagRegistry::Create();
        GlobalShaderState::Create();

        targets[0] = MakeTexture(kTextureSide, kTextureSide);
        targets[1] = MakeTexture(kTextureSide, kTextureSide);
        AddCamera(0.0f, targets[0], kClearSolidColor);
        AddCamera(1.0f, targets[1], kClearSolidColor);
        Camera& filtered = AddCamera(2.0f, nullptr, kClearSolidColor);
        ImageFilters::Add(filtered.GetRenderLoop()->imageFilters, ImageFilter{nullptr, &CopyFilter, 0, 0});
        AddCamera(3.0f, nullptr, kClearDepthOnly);

        blitSource = MakeTexture(kScreenWidth, kScreenHeight);
        blitDestination = MakeTexture(kScreenWidth, kScreenHeight);
    }

    RenderTexture* MakeTexture(int width, int height)
    {
        RenderTexture* texture = NewRenderTextureObject(kMemTexture, kAfterLoadCreatedAtRuntime);
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->Create();
        return texture;
    }

    Camera& AddCamera(float depth, RenderTexture* target, std::uint32_t clearFlags)
    {
        auto& gameObject = *static_cast<Orvix::GameObject*>(Object::CreateByClassID(
            Orvix::GameObject::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        gameObject.Reset();
        gameObject.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        auto& transform = *static_cast<Orvix::Component*>(
            Object::CreateByClassID(Transform::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        transform.Reset();
        AttachComponent(gameObject, transform);
        transform.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        auto& camera = *static_cast<Camera*>(
            Object::CreateByClassID(Camera::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        camera.Reset();
        AttachComponent(gameObject, camera);
        camera.SetDepth(depth);
        camera.SetClearFlags(clearFlags);
        camera.SetTargetTexture(target);
        camera.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        gameObject.Activate();
        return camera;
    }

    GLuint TextureName(const RenderTexture* texture) const
    {
        return device->FindTextureRecord(texture->GetColorSurface()->textureID)->name;
    }

    GfxDeviceGLES* device = nullptr;
    RenderTexture* targets[2] = {};
    RenderTexture* blitSource = nullptr;
    RenderTexture* blitDestination = nullptr;
};

// The shared world, or null after marking the run skipped.
BenchWorld* WorldOrSkip(benchmark::State& state)
{
    static BenchWorld s_World;
    if (s_World.device == nullptr)
    {
        state.SkipWithError("no headless GLES device");
        return nullptr;
    }
    return &s_World;
}

GLuint MakeFramebuffer(const GLFunctions& gl, GLuint texture)
{
    GLuint framebuffer = 0;
    gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    return framebuffer;
}

void BM_CameraFrame(benchmark::State& state)
{
    BenchWorld* world = WorldOrSkip(state);
    if (world == nullptr)
        return;
    GfxDeviceGLES& device = *world->device;
    CameraRegistry& registry = GetCameraRegistry();
    for (auto _ : state)
    {
        device.BeginFrame();
        registry.RenderOffscreenCameras();
        registry.RenderOnscreenCameras();
        device.EndFrame();
        device.GetApi().Functions().Finish();
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_CameraFrame)->Unit(benchmark::kMicrosecond);

// The frame's work by hand: two texture clears, an on-screen clear into an
// intermediate texture copied to the back buffer, and a depth clear.
void BM_CameraFrameRawGL(benchmark::State& state)
{
    BenchWorld* world = WorldOrSkip(state);
    if (world == nullptr)
        return;
    GfxDeviceGLES& device = *world->device;
    const GLFunctions& gl = device.GetApi().Functions();
    device.BeforeDrawCall();
    const GLuint textureFramebuffers[2] = {MakeFramebuffer(gl, world->TextureName(world->targets[0])),
                                           MakeFramebuffer(gl, world->TextureName(world->targets[1]))};
    const GLuint intermediate = MakeFramebuffer(gl, world->TextureName(world->blitSource));
    for (auto _ : state)
    {
        for (GLuint framebuffer : textureFramebuffers)
        {
            gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            gl.Viewport(0, 0, kTextureSide, kTextureSide);
            gl.ClearColor(0.19f, 0.3f, 0.47f, 0.0f);
            gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        gl.BindFramebuffer(GL_FRAMEBUFFER, intermediate);
        gl.Viewport(0, 0, kScreenWidth, kScreenHeight);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, intermediate);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl.BlitFramebuffer(0, 0, kScreenWidth, kScreenHeight, 0, 0, kScreenWidth, kScreenHeight,
                           GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.Clear(GL_DEPTH_BUFFER_BIT);
        gl.Finish();
    }
    gl.DeleteFramebuffers(2, textureFramebuffers);
    gl.DeleteFramebuffers(1, &intermediate);
    device.InvalidateState();
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_CameraFrameRawGL)->Unit(benchmark::kMicrosecond);

void BM_Blit1280x720(benchmark::State& state)
{
    BenchWorld* world = WorldOrSkip(state);
    if (world == nullptr)
        return;
    GfxDeviceGLES& device = *world->device;
    device.BeginFrame();
    for (auto _ : state)
    {
        Blit(world->blitSource, world->blitDestination);
        device.GetApi().Functions().Finish();
    }
    device.EndFrame();
    state.SetBytesProcessed(state.iterations() * kScreenWidth * kScreenHeight * 4);
}
BENCHMARK(BM_Blit1280x720)->Unit(benchmark::kMicrosecond);

void BM_RawBlitFramebuffer1280x720(benchmark::State& state)
{
    BenchWorld* world = WorldOrSkip(state);
    if (world == nullptr)
        return;
    GfxDeviceGLES& device = *world->device;
    const GLFunctions& gl = device.GetApi().Functions();
    device.BeforeDrawCall();
    const GLuint source = MakeFramebuffer(gl, world->TextureName(world->blitSource));
    const GLuint destination = MakeFramebuffer(gl, world->TextureName(world->blitDestination));
    for (auto _ : state)
    {
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, source);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, destination);
        gl.BlitFramebuffer(0, 0, kScreenWidth, kScreenHeight, 0, 0, kScreenWidth, kScreenHeight,
                           GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl.Finish();
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &source);
    gl.DeleteFramebuffers(1, &destination);
    device.InvalidateState();
    state.SetBytesProcessed(state.iterations() * kScreenWidth * kScreenHeight * 4);
}
BENCHMARK(BM_RawBlitFramebuffer1280x720)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
