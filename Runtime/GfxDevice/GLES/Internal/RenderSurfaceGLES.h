// Render surfaces on the GLES device: records, placeholders, colour and
// depth surfaces with their GL storage, surfaces over GL objects made
// elsewhere, resolves of multisampled surfaces, grabs of the current target
// into a texture and read-backs into CPU images. Every operation that reads
// the current target expects its caller to have bound the pending pass.
// Used by the thread that owns the device; no locks.
#pragma once

#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/GLES/Internal/GLIncludes.h"

#include <cstdint>

class FramebufferCacheGLES;
class GfxDeviceGLES;
class ImageReference;

struct SurfaceDescription
{
    int width = 0;
    int height = 0;
    int volumeDepth = 1;
    int samples = 1;
    bool isDefault = false;
};

RenderSurfaceBase* AllocRenderSurfaceGLES(bool isColor);
void FreeRenderSurfaceGLES(RenderSurfaceBase* surface);
RenderSurfaceBase* CreatePlaceholderSurface(bool isColor, const SurfaceDescription& description);
void InitRenderSurfaceGLES(GfxDeviceGLES& device, RenderSurfaceBase& surface, bool isColor, int dimension,
                           std::int32_t textureID, GLuint renderbuffer, GLenum glFormat, std::uint32_t flags,
                           const SurfaceDescription& description);
RenderSurfaceBase* CreateColorSurfaceGLES(GfxDeviceGLES& device, int renderTextureFormat, std::int32_t textureID,
                                          int dimension, std::uint32_t flags, const SurfaceDescription& description);
RenderSurfaceBase* CreateDepthSurfaceGLES(GfxDeviceGLES& device, int depthFormat, std::int32_t textureID,
                                          int dimension, std::uint32_t flags, const SurfaceDescription& description);
void CreateSurfaceStorage(GfxDeviceGLES& device, RenderSurfaceBase& surface);
// The surface's texture ID, or a new one when it has none and a GL name is
// given; the ID's texture record then names the GL texture.
std::int32_t RegisterSurfaceTexture(GfxDeviceGLES& device, RenderSurfaceBase* surface, GLuint name, int dimension);

bool NeedsResolveForCopy(GfxDeviceGLES& device, const RenderSurfaceBase* source,
                         const RenderSurfaceBase* destination);
void ResolveSurface(FramebufferCacheGLES& cache, RenderSurfaceBase& destination, RenderSurfaceBase& source);
// A temporary single-sampled copy of the source, bound for reading; null
// when the source needs no resolve.
RenderSurfaceBase* CreateResolveSurface(FramebufferCacheGLES& cache, RenderSurfaceBase* source,
                                        RenderSurfaceBase* destination);
void DestroyResolveSurface(FramebufferCacheGLES& cache, GLuint drawFramebuffer, RenderSurfaceBase* surface);
void GrabIntoRenderTextureGLES(FramebufferCacheGLES& cache, RenderSurfaceBase& destination, int x, int y, int width,
                               int height);
// Refuses (with an error, answering false) a rectangle that is empty or does
// not fit the image at the destination offset, and image formats it cannot read.
bool ReadbackImageGLES(FramebufferCacheGLES& cache, ImageReference& image, int x, int y, int width, int height,
                       int destinationX, int destinationY);
void ResolveDepthIntoTextureGLES(FramebufferCacheGLES& cache, RenderSurfaceBase& depth);
