// RenderLoop: life cycle, the run's preparation and the temporary-texture
// slots. List building is in RenderLoopLists.cpp, the run itself in
// RunRenderLoop.cpp.
#include "Runtime/Lighting/Rendering/RenderLoop.h"

#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"

#include <new>

namespace
{
// m_TransparencySortMode values that force a sort mode.
enum
{
    kTransparencySortPerspective = 1,
    kTransparencySortOrthographic = 2,
};
} // namespace

RenderLoop* RenderLoop::Create(Camera& camera)
{
    // The memory comes from the renderer's pool and the object is constructed in place, so it must
    // be freed through Destroy and not with delete.
    void* memory =
        MemoryAllocate(sizeof(RenderLoop), kMemRenderer, alignof(RenderLoop), "", __LINE__);
    RenderLoop* loop = ::new (memory) RenderLoop();
    loop->camera = &camera;
    return loop;
}

void RenderLoop::Destroy(RenderLoop* loop)
{
    if (loop == nullptr)
        return;
    // The destructor runs by hand because MemoryFree only returns the memory; without it the
    // object lists would not release theirs.
    loop->~RenderLoop();
    MemoryFree(loop, kMemRenderer);
}

// Leaves cullingOutput and the shadow fields alone; they have to be set separately before the
// lists are built.
void RenderLoop::Prepare(RenderLoop& loop, bool skipRenderables, bool hasReplacementShader)
{
    const Camera& camera = *loop.camera;
    loop.worldToCamera = camera.GetWorldToCameraMatrix();
    loop.cameraPosition = camera.GetPosition();
    loop.renderRect = camera.GetRenderRect();
    switch (camera.GetTransparencySortMode())
    {
    case kTransparencySortOrthographic:
        loop.sortOrthographic = true;
        break;
    case kTransparencySortPerspective:
        loop.sortOrthographic = false;
        break;
    // Any other mode follows the camera's own projection.
    default:
        loop.sortOrthographic = camera.GetOrthographic();
        break;
    }
    loop.skipRenderables = skipRenderables;
    loop.hasReplacementShader = hasReplacementShader;
    loop.opaqueObjects.clear();
    loop.transparentObjects.clear();
    // The pointers are only forgotten here, not given back, so ReleaseTemporaryTextures has to
    // come before the next Prepare.
    for (RenderTexture*& texture : loop.temporaryTextures)
        texture = nullptr;
}

void RenderLoop::SetTemporaryTexture(RenderLoop& loop, int slot, RenderTexture* texture)
{
    loop.temporaryTextures[slot] = texture;
}

RenderTexture* RenderLoop::GetTemporaryTexture(const RenderLoop& loop, int slot)
{
    // This slot ignores what SetTemporaryTexture stored in it and asks the device state instead.
    if (slot == kRenderLoopActiveTextureSlot)
        return GetActiveRenderTexture();
    return loop.temporaryTextures[slot];
}

void RenderLoop::ReleaseTemporaryTextures(RenderLoop& loop)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    for (RenderTexture*& texture : loop.temporaryTextures)
    {
        if (texture == nullptr)
            continue;
        if (pool != nullptr)
            pool->Release(texture);
        // Cleared even without a pool, so a second call finds nothing to release and no texture is
        // returned twice.
        texture = nullptr;
    }
    ReleaseGrabTextures();
}
