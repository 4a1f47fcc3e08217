// Colour and depth surfaces of render textures, the shell's surface entry
// points, resolve, read-back, screenshots and grabs into render textures.
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/TexturesMetal.h"
#include "Runtime/GfxDevice/TextureFormats/RenderTextureFormat.h"
#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"
#include "Runtime/GfxDevice/image/BlitPixels.h"

#include <algorithm>
#include <vector>

namespace
{
// What a surface's pixels are read from: the resolve texture when it has one.
const std::shared_ptr<mtl::Texture>& ReadTexture(const RenderSurfaceMetal& surface)
{
    // Callers pass colour surfaces. On a depth surface the second texture is the stencil, not a
    // resolve, and this choice would be wrong.
    return surface.secondTexture != nullptr ? surface.secondTexture : surface.texture;
}
} // namespace

// Records

RenderSurfaceMetal* InitRenderSurfaceMetal(RenderSurfaceMetal* surface, bool color,
                                           TextureID texture, std::uint32_t flags,
                                           const MetalSurfaceDescriptor& descriptor)
{
    // A never-used surface is a placeholder with a size but no texture. The base part is reset,
    // samples is forced to 1 and the other creation flags are dropped, so later code sees just the
    // never-used bit. The given texture ID is not recorded.
    if ((flags & kSurfaceCreateNeverUsed) != 0)
    {
        if (surface == nullptr)
            surface = new RenderSurfaceMetal();
        static_cast<RenderSurfaceBase&>(*surface) = RenderSurfaceBase();
        surface->samples = 1;
        surface->isColor = color ? 1 : 0;
        surface->width = descriptor.width;
        surface->height = descriptor.height;
        surface->isDefault = descriptor.backBuffer ? 1 : 0;
        surface->flags = kSurfaceCreateNeverUsed;
        return surface;
    }
    if (surface == nullptr)
        surface = new RenderSurfaceMetal();
    // Requests outside 1 to 4 are pulled into range: 0 becomes 1 and 8 becomes 4. The dimension is
    // not set here; the two create methods store it after this call.
    surface->samples = std::clamp(descriptor.samples, 1, 4);
    surface->isColor = color ? 1 : 0;
    surface->isDefault = descriptor.backBuffer ? 1 : 0;
    surface->width = descriptor.width;
    surface->height = descriptor.height;
    surface->flags = flags;
    surface->textureID = texture;
    return surface;
}

// Puts a texture under the surface's ID, making a new ID when the surface has none. The new ID is
// returned but not written into the surface, so the caller has to keep it. A null texture never
// gets a new ID; with an existing ID it empties that ID's record.
TextureID RegisterSurfaceTexture(RenderSurfaceMetal* surface, std::shared_ptr<mtl::Texture> texture)
{
    TextureID id = surface != nullptr ? surface->textureID : 0;
    GfxDeviceMetal* device = GetMetalDevice();
    if (device == nullptr)
        return id;
    if (texture != nullptr && id == 0)
        id = device->CreateTextureID();
    if (id != 0)
        device->RegisterTexture(id, std::move(texture));
    return id;
}

// Makes the main texture of a surface from the size, samples and flags already in the record, so
// InitRenderSurfaceMetal has to run first. On failure the surface is left with neither texture,
// and the caller can tell by the null.
void GfxDeviceMetal::CreateSurfaceTexture(RenderSurfaceMetal& surface, int dimension,
                                          mtl::PixelFormat format)
{
    auto descriptor = mtl::New<mtl::TextureDescriptor>(mtl::ClassNamed("MTLTextureDescriptor"));
    descriptor->textureType = dimension == 4        ? mtl::TextureType::TypeCube
                              : surface.samples > 1 ? mtl::TextureType::Type2DMultisample
                                                    : mtl::TextureType::Type2D;
    descriptor->width = static_cast<std::uint32_t>(surface.width);
    descriptor->height = static_cast<std::uint32_t>(surface.height);
    descriptor->depth = 1;
    descriptor->pixelFormat = format;
    descriptor->mipmapLevelCount =
        (surface.flags & kSurfaceCreateMipmap) != 0
            ? static_cast<std::uint32_t>(CalculateMipMapCount(surface.width, surface.height, 1))
            : 1u;
    descriptor->sampleCount = static_cast<std::uint32_t>(std::min(surface.samples, 4));
    surface.texture = m_Device->newTextureWithDescriptor(*descriptor);
    // Registering under the ID lets the texture be found and bound like an uploaded one. Surfaces
    // with ID 0 stay reachable through the record alone.
    if (surface.texture != nullptr && surface.textureID != 0)
        RegisterTexture(surface.textureID, surface.texture);
    // Dropped before the early return, so a failed creation does not leave a second texture that
    // belongs to an earlier main one.
    surface.secondTexture.reset();
    // The second texture: single-sample resolve of a multisampled colour
    // surface, or the stencil of a depth surface.
    if (surface.texture == nullptr)
        return;
    // The descriptor is reused, so the resolve texture has the same size, format and mip count as
    // the main one and differs in sample count and type. Depth surfaces skip this;
    // CreateRenderDepthSurface makes their stencil.
    if (surface.isColor != 0 && surface.samples >= 2)
    {
        descriptor->sampleCount = 1;
        descriptor->textureType = mtl::TextureType::Type2D;
        surface.secondTexture = m_Device->newTextureWithDescriptor(*descriptor);
    }
}

RenderSurfaceBase* GfxDeviceMetal::CreateRenderColorSurface(TextureID texture, int width,
                                                            int height, int samples, int,
                                                            int dimension, int format,
                                                            std::uint32_t createFlags)
{
    const mtl::PixelFormat pixelFormat =
        RenderTextureFormatToMetalPixelFormat(format, (createFlags & kSurfaceCreateSRGB) != 0);
    RenderSurfaceMetal* surface = InitRenderSurfaceMetal(nullptr, true, texture, createFlags,
                                                         {width, height, samples, false});
    surface->dimension = dimension;
    if ((createFlags & kSurfaceCreateNeverUsed) == 0)
        CreateSurfaceTexture(*surface, dimension, pixelFormat);
    return surface;
}

RenderSurfaceBase* GfxDeviceMetal::CreateRenderDepthSurface(TextureID texture, int width,
                                                            int height, int samples, int dimension,
                                                            int depthFormat,
                                                            std::uint32_t createFlags)
{
    RenderSurfaceMetal* surface = InitRenderSurfaceMetal(nullptr, false, texture, createFlags,
                                                         {width, height, samples, false});
    surface->dimension = dimension;
    const mtl::PixelFormat format = DepthFormatToMetalPixelFormat(depthFormat);
    // An unsupported depth format still yields a surface, just one without textures, so callers
    // get a valid pointer either way.
    if ((createFlags & kSurfaceCreateNeverUsed) != 0 || format == mtl::PixelFormat::Invalid)
        return surface;
    CreateSurfaceTexture(*surface, dimension, format);
    // The depth texture is Depth32Float, which has no stencil bits, so the 24-bit format gets a
    // separate Stencil8 texture. Its size, type and sample count are read back from the depth
    // texture because the two are used together and must match. The 16-bit format gets no stencil.
    if (surface->texture != nullptr && depthFormat == kDepthFormat24)
    {
        auto descriptor = mtl::New<mtl::TextureDescriptor>(mtl::ClassNamed("MTLTextureDescriptor"));
        descriptor->textureType = surface->texture->textureType();
        descriptor->width = surface->texture->width();
        descriptor->height = surface->texture->height();
        descriptor->mipmapLevelCount = surface->texture->mipmapLevelCount();
        descriptor->sampleCount = surface->texture->sampleCount();
        descriptor->pixelFormat = mtl::PixelFormat::Stencil8;
        surface->secondTexture = m_Device->newTextureWithDescriptor(*descriptor);
    }
    return surface;
}

void GfxDeviceMetal::DestroyRenderSurface(RenderSurfaceBase*& surface)
{
    // Default surfaces are not deleted here, and the caller's pointer to one is left as it is.
    if (surface == nullptr || surface->isDefault != 0)
        return;
    RenderSurfaceMetal* metal = AsMetalSurface(surface);
    if (metal->textureID != 0)
    {
        GfxDevice& real = IsGfxDevicePresent() ? GetRealGfxDevice() : *this;
        real.DeleteTexture(metal->textureID);
        // DeleteTexture may already have removed the record when it ran on this device. The lookup
        // then finds nothing and this call does nothing.
        UnregisterNativeTexture(metal->textureID);
    }
    // The binding holds raw pointers, so slots that name this surface are cleared before the
    // delete; otherwise the next pass would use freed memory.
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
        if (m_Binding.color[i] == surface)
            m_Binding.color[i] = nullptr;
    if (m_Binding.depth == surface)
        m_Binding.depth = nullptr;
    delete metal;
    surface = nullptr;
}

// Encodes no GPU work: the destination takes over the source's single-sample texture and, if it
// has an ID, that ID now leads to it. Afterwards both surfaces share one texture. A source without
// a second texture has nothing to hand over, and the destination stays unchanged.
void GfxDeviceMetal::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (source == nullptr || destination == nullptr)
        return;
    RenderSurfaceMetal* from = AsMetalSurface(source);
    RenderSurfaceMetal* to = AsMetalSurface(destination);
    if (from->secondTexture == nullptr)
        return;
    to->texture = from->secondTexture;
    if (to->textureID != 0)
        RegisterTexture(to->textureID, to->texture);
}

void GfxDeviceMetal::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (surface == nullptr || name == nullptr)
        return;
    RenderSurfaceMetal* metal = AsMetalSurface(surface);
    if (metal->texture != nullptr)
        metal->texture->setLabel(name);
    if (metal->secondTexture != nullptr)
        metal->secondTexture->setLabel(name);
}

// Read-back

void GfxDeviceMetal::KeepBindingContents()
{
    // Read-back and grabs end the encoder in the middle of a pass, and the pixels drawn so far
    // must survive into the next one. The load action is therefore changed in both places that
    // hold it, the surfaces and the binding.
    if (m_Binding.color[0] != nullptr)
        m_Binding.color[0]->loadAction = 0;
    if (m_Binding.depth != nullptr)
        m_Binding.depth->loadAction = 0;
    m_Binding.colorLoadActions[0] = 0;
    m_Binding.depthLoadAction = 0;
}

// Blocks the CPU until the GPU has finished the work recorded so far, then has the command buffer
// replaced, since a committed one cannot take more commands. The encoder has to end first, because
// Metal does not accept a commit while one is open.
void GfxDeviceMetal::FinishCommandBuffer()
{
    if (m_Encoder != nullptr)
    {
        m_Encoder->endEncoding();
        m_Encoder.reset();
    }
    std::shared_ptr<mtl::CommandBuffer> buffer = GetCurrentCommandBuffer();
    if (buffer != nullptr)
    {
        buffer->commit();
        buffer->waitUntilCompleted();
    }
    ReplaceCommandBuffer();
}

bool GfxDeviceMetal::ReadSurfacePixels(const RenderSurfaceMetal& surface, int x, int y, int width,
                                       int height, MetalPixels& pixels)
{
    // The flush comes before the checks, so the encoder is gone even when the call then returns
    // false. It has to come before getBytes, which would otherwise read pixels that the GPU has
    // not written yet.
    KeepBindingContents();
    FinishCommandBuffer();
    const std::shared_ptr<mtl::Texture>& texture = ReadTexture(surface);
    if (texture == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0 ||
        x + width > static_cast<int>(texture->width()) ||
        y + height > static_cast<int>(texture->height()))
        return false;
    pixels.format = MetalReadbackFormat(texture->pixelFormat());
    if (pixels.format == kTexFormatNone)
    {
        ConsolePrint("Metal: cannot read back pixel format %u\n",
                     static_cast<unsigned>(texture->pixelFormat()));
        return false;
    }
    pixels.width = width;
    pixels.height = height;
    pixels.rowBytes = static_cast<int>(GetBytesFromWidthAndFormat(width, pixels.format));
    pixels.bytes.assign(static_cast<std::size_t>(pixels.rowBytes) * height, 0);
    // The region is addressed from the bottom of the surface.
    const int top = static_cast<int>(texture->height()) - y - height;
    texture->getBytes(pixels.bytes.data(), static_cast<std::size_t>(pixels.rowBytes),
                      {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(top), 0,
                       static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 1},
                      0);
    return true;
}

// Reads the back buffer and converts it to RGBA32 with the bottom row first. The rows are written
// without padding, so the caller's buffer needs width * 4 * height bytes. It is not touched when
// the read fails.
bool GfxDeviceMetal::CaptureScreenshot(int x, int y, int width, int height, std::uint8_t* rgba32)
{
    if (rgba32 == nullptr)
        return false;
    MetalPixels pixels;
    if (!ReadSurfacePixels(m_BackBufferColorRecord, x, y, width, height, pixels))
        return false;
    const ImageReference source(width, height, pixels.rowBytes, pixels.format, pixels.bytes.data());
    FlipImageVertically(source);
    BlitImage(ImageReference(width, height, width * 4, kTexFormatRGBA32, rgba32), source, 0);
    return true;
}

bool GfxDeviceMetal::ReadbackImage(ImageReference& image, int x, int y, int width, int height,
                                   int destinationX, int destinationY)
{
    const RenderSurfaceBase* color = m_Binding.color[0];
    if (color == nullptr || !image.HasData())
        return false;
    MetalPixels pixels;
    if (!ReadSurfacePixels(*static_cast<const RenderSurfaceMetal*>(color), x, y, width, height,
                           pixels))
        return false;
    const ImageReference source(width, height, pixels.rowBytes, pixels.format, pixels.bytes.data());
    FlipImageVertically(source);
    BlitImageAt(image, destinationX, destinationY, source);
    // The read ended the encoder, and a new one starts without pipeline, textures or other state.
    // Clearing the remembered state makes later draws set it again.
    m_PassState = 0;
    InvalidateState();
    return true;
}

void GfxDeviceMetal::GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase*, int x,
                                           int y, int width, int height)
{
    if (m_Encoder == nullptr || color == nullptr || m_Binding.color[0] == nullptr)
        return;
    const RenderSurfaceMetal& source = *AsMetalSurface(m_Binding.color[0]);
    // Copied rather than referenced, so both textures stay alive while the encoder and command
    // buffer are replaced below.
    const std::shared_ptr<mtl::Texture> from = ReadTexture(source);
    const std::shared_ptr<mtl::Texture> to = AsMetalSurface(color)->texture;
    if (from == nullptr || to == nullptr || width <= 0 || height <= 0)
        return;
    // The formats are settled before anything ends the encoder, so a refused grab leaves the
    // running pass as it was.
    const bool sameFormat = from->pixelFormat() == to->pixelFormat();
    const TextureFormat destination = MetalReadbackFormat(to->pixelFormat());
    if (!sameFormat && destination == kTexFormatNone)
    {
        // No image format to convert into: the grab is refused, the pass goes on.
        ConsolePrint("Metal: cannot grab into pixel format %u\n",
                     static_cast<unsigned>(to->pixelFormat()));
        return;
    }
    KeepBindingContents();
    if (sameFormat)
    {
        // With equal formats the GPU copies within the same command buffer, after the draws
        // recorded so far and without a wait. The render encoder has to end before a blit encoder
        // can be opened.
        m_Encoder->endEncoding();
        m_Encoder.reset();
        if (auto blit = GetCurrentCommandBuffer()->blitCommandEncoder())
        {
            // Measured from the bottom, as read-back measures it.
            const int top = static_cast<int>(from->height()) - y - height;
            // With a source 720 high, y = 700 and height 100 give top = -80. Cast to unsigned this
            // would be a huge row number, so the copy is skipped.
            if (x >= 0 && top >= 0)
                blit->copyFromTexture(
                    from, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(top),
                    static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), to);
            blit->endEncoding();
        }
    }
    else
    {
        MetalPixels pixels;
        // Different formats go through the CPU: read back, convert, upload. The rows are not
        // flipped here, because replaceRegion expects the top row first, just as read-back
        // delivers it.
        if (ReadSurfacePixels(source, x, y, width, height, pixels))
        {
            Image converted(width, height, destination);
            BlitImage(
                converted,
                ImageReference(width, height, pixels.rowBytes, pixels.format, pixels.bytes.data()),
                0);
            // The upload is cut to the target's size while the stride stays that of the converted
            // image. A grab 512 wide into a target 256 wide uploads the first 256 pixels of each
            // row and steps over the rest.
            const int w = std::min(width, static_cast<int>(to->width()));
            const int h = std::min(height, static_cast<int>(to->height()));
            to->replaceRegion(
                {0, 0, 0, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 1}, 0, 0,
                converted.GetImageData(), static_cast<std::size_t>(converted.GetRowBytes()),
                static_cast<std::size_t>(converted.GetRowBytes()) * h);
        }
    }
    m_PassState = 0;
    InvalidateState();
}
