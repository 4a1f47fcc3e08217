// Render surfaces on the GLES device: creation and storage, resolves,
// grabs into textures, read-backs into images and depth resolves.
#include "Runtime/GfxDevice/GLES/Internal/RenderSurfaceGLES.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/GLES/Internal/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GLTranslationTables.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/Images/Image.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

namespace
{
// Colour attachment i is selected for reading as this base plus i, so ResolveSurface passes 3 + 2
// = 5 for the third attachment.
constexpr int kReadSelectorColor0 = 3;
constexpr int kMaskColor = 0;
constexpr int kMaskDepth = 1;

// ReadbackImageGLES uses this twice: to pick the starting read type, and to decide whether the
// conversion buffer holds floats or bytes.
bool IsHalfOrFloatImage(TextureFormat format)
{
    return format == kTexFormatARGBFloat || format == kTexFormatRGBAHalf || format == kTexFormatRGBAFloat;
}

// Zero marks a format the read-back cannot produce; ReadbackImageGLES answers false on it before
// touching any GL state.
int ReadbackBytesPerPixel(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatAlpha8: return 1;
    case kTexFormatRGB24: return 3;
    case kTexFormatRGBA32:
    case kTexFormatARGB32: return 4;
    case kTexFormatARGBFloat:
    case kTexFormatRGBAFloat: return 16;
    case kTexFormatRGB565: return 2;
    case kTexFormatRGBAHalf: return 8;
    default: return 0;
    }
}

// A format without colour channels fails just like an unknown one, so CoversChannels refuses both.
bool Channels(GLenum internalFormat, int& channels, bool& alpha)
{
    return GetGLFormatChannels(GetGLBaseFormat(internalFormat), channels, alpha) && channels > 0;
}

// The source has at least the destination's colour channels and alpha.
bool CoversChannels(GLenum source, GLenum destination)
{
    // A source with three channels and alpha covers a destination with two and no alpha; without
    // alpha it does not cover a destination that has it, however many channels it brings. An
    // unknown format on either side answers false, which sends callers to a slower route.
    int sourceChannels = 0, destinationChannels = 0;
    bool sourceAlpha = false, destinationAlpha = false;
    if (!Channels(source, sourceChannels, sourceAlpha) || !Channels(destination, destinationChannels, destinationAlpha))
        return false;
    return sourceChannels >= destinationChannels && (sourceAlpha || !destinationAlpha);
}

GLuint TextureNameOf(GfxDeviceGLES& device, const RenderSurfaceBase& surface)
{
    // Zero, GL's "no texture" name, stands for a surface without a record, such as one that lives
    // in a renderbuffer.
    const GLTextureRecord* record = device.FindTextureRecord(surface.textureID);
    return record != nullptr ? record->name : 0;
}

std::uint64_t LastWriteOf(GfxDeviceGLES& device, const RenderSurfaceBase& surface)
{
    // A missing record reads as serial 0, the value for a texture no shader has written.
    const GLTextureRecord* record = device.FindTextureRecord(surface.textureID);
    return record != nullptr ? record->lastWriteSerial : 0;
}
} // namespace

RenderSurfaceBase* AllocRenderSurfaceGLES(bool isColor)
{
    // Makes the CPU record alone. The caller owns it, and no GL name exists until
    // InitRenderSurfaceGLES or CreateSurfaceStorage runs.
    auto* surface = new RenderSurfaceBase();
    surface->isColor = isColor ? 1 : 0;
    return surface;
}

void FreeRenderSurfaceGLES(RenderSurfaceBase* surface)
{
    // Issues no GL calls of its own. A surface that may still have a texture or a framebuffer goes
    // through the cache's DestroyRenderSurface instead, as DestroyResolveSurface does.
    delete surface;
}

namespace
{
// The record is reset first, so a reused surface forgets its texture, renderbuffer and format. The
// flags become just the never-used one, whatever the caller passed, and the description's sample
// count is ignored in favour of 1.
void MakePlaceholder(RenderSurfaceBase& surface, bool isColor, const SurfaceDescription& description)
{
    surface = RenderSurfaceBase();
    surface.isColor = isColor ? 1 : 0;
    surface.flags = kSurfaceCreateNeverUsed;
    surface.width = description.width;
    surface.height = description.height;
    surface.isDefault = description.isDefault ? 1 : 0;
    surface.samples = 1;
}
} // namespace

// Needs no device because a placeholder has no GL storage; it carries a size and the default mark
// where a real surface is not wanted.
RenderSurfaceBase* CreatePlaceholderSurface(bool isColor, const SurfaceDescription& description)
{
    RenderSurfaceBase* surface = AllocRenderSurfaceGLES(isColor);
    MakePlaceholder(*surface, isColor, description);
    return surface;
}

void InitRenderSurfaceGLES(GfxDeviceGLES& device, RenderSurfaceBase& surface, bool isColor, int dimension,
                           std::int32_t textureID, GLuint renderbuffer, GLenum glFormat, std::uint32_t flags,
                           const SurfaceDescription& description)
{
    // Placeholders leave before the texture ID is stored or a GL name generated, so the caller's
    // texture ID stays untouched.
    if ((flags & kSurfaceCreateNeverUsed) != 0)
    {
        MakePlaceholder(surface, isColor, description);
        return;
    }
    // Overwrites the old contents without releasing them: any GL objects the record named must
    // already be released or owned elsewhere.
    surface = RenderSurfaceBase();
    surface.isColor = isColor ? 1 : 0;
    surface.dimension = dimension;
    surface.textureID = textureID;
    surface.renderbuffer = renderbuffer;
    surface.glFormat = glFormat;
    surface.flags = flags;
    surface.width = description.width;
    surface.height = description.height;
    surface.volumeDepth = description.volumeDepth;
    surface.isDefault = description.isDefault ? 1 : 0;
    // Limits the request to what the device offers, but never below 1: with a maximum of 4, a
    // request for 8 gives 4 and a request for 0 gives 1. The outer max also covers a device that
    // reports a maximum of 0.
    surface.samples = std::max(1, std::min(device.GetApi().Caps().gles.maxSamples, description.samples));
    // Generates just the GL name; storage follows in CreateSurfaceStorage. A record that already
    // has a name keeps it together with its dimension, so colour and texture code can share one
    // ID. Surfaces over a renderbuffer need no texture.
    if (textureID != 0 && renderbuffer == 0)
    {
        GLTextureRecord& record = device.GetTextureRecord(textureID);
        if (record.name == 0)
        {
            record.name = device.GetApi().GenTexture(dimension);
            record.dimension = dimension;
        }
    }
}

RenderSurfaceBase* CreateColorSurfaceGLES(GfxDeviceGLES& device, int renderTextureFormat, std::int32_t textureID,
                                          int dimension, std::uint32_t flags, const SurfaceDescription& description)
{
    const GLTranslationTables& tables = device.GetApi().Tables();
    // The range check keeps a bad index out of the table; format 0 then stands for "no GL format".
    const GLenum format = renderTextureFormat >= 0 && renderTextureFormat < kRTFormatCount
                              ? tables.renderTextureFormats[renderTextureFormat]
                              : GLenum(0);
    RenderSurfaceBase* surface = AllocRenderSurfaceGLES(true);
    InitRenderSurfaceGLES(device, *surface, true, dimension, textureID, 0, format, flags, description);
    if (surface->IsPlaceholder())
        return surface;
    // Must come after the initialisation, which sets glFormat from the table, and before the
    // storage is created, which allocates with whatever glFormat holds. The sRGB format replaces
    // the requested one entirely.
    if ((flags & kSurfaceCreateSRGB) != 0)
        surface->glFormat = device.GetApi().Caps().gles.sRGBInternalFormat;
    CreateSurfaceStorage(device, *surface);
    return surface;
}

RenderSurfaceBase* CreateDepthSurfaceGLES(GfxDeviceGLES& device, int depthFormat, std::int32_t textureID,
                                          int dimension, std::uint32_t flags, const SurfaceDescription& description)
{
    GLApiLayer& api = device.GetApi();
    // The depth table is indexed by 0 to 2; any other value gives format 0.
    const GLenum format = depthFormat >= 0 && depthFormat < 3 ? api.Tables().depthFormats[depthFormat] : GLenum(0);
    RenderSurfaceBase* surface = AllocRenderSurfaceGLES(false);
    InitRenderSurfaceGLES(device, *surface, false, dimension, textureID, 0, format, flags, description);
    if (surface->IsPlaceholder())
        return surface;
    CreateSurfaceStorage(device, *surface);
    const GLuint name = TextureNameOf(device, *surface);
    // A depth surface without a texture has nothing to sample, so comparison is set up just for
    // textures. With two or more samples it also needs multisample texture support.
    if (name != 0 && (flags & kSurfaceCreateShadowmap) != 0 &&
        (surface->samples < 2 || api.Caps().gles.hasMultisampleTextures))
    {
        const GLenum target = api.Tables().GetTextureTarget(surface->dimension);
        // TexParameteri changes the texture bound to the target, so this binding has to precede
        // the two calls below.
        BindTextureUnit(device.GetState(), 0, name, surface->dimension, kSamplerTextureOwn);
        // Sampling now compares a reference with the stored depth instead of returning the depth.
        // With less-or-equal, a reference of 0.4 against a stored 0.5 passes and gives 1; 0.6
        // fails and gives 0.
        api.Functions().TexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        api.Functions().TexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    return surface;
}

// The texture record decides the kind of storage: a surface whose ID has a GL name gets texture
// levels, any other gets a renderbuffer. The name must therefore be generated first, as
// InitRenderSurfaceGLES does.
void CreateSurfaceStorage(GfxDeviceGLES& device, RenderSurfaceBase& surface)
{
    GLApiLayer& api = device.GetApi();
    const GLTextureRecord* record = device.FindTextureRecord(surface.textureID);
    if (record != nullptr && record->name != 0)
    {
        // The allocation below works on the bound texture. Binding goes through the device rather
        // than raw GL so that its record of unit 0 stays true.
        GfxTextureBinding binding;
        binding.unit = 0;
        binding.texture = surface.textureID;
        device.SetTextures(kShaderFragment, 1, &binding);
        // No device hook supplies platform textures on this system: platform
        // surfaces get storage as any other.
        const bool mips = (surface.flags & kSurfaceCreateMipmap) != 0;
        AllocateRenderTextureImage(api, surface.dimension, surface.glFormat, surface.width, surface.height,
                                   surface.volumeDepth, mips, surface.samples);
        if (surface.dimension == 2)
            api.SetTextureSampling(2, 1, 1, 1, mips);
        return;
    }
    // A renderbuffer supplied by the caller is kept, with its existing storage. Volume depth and
    // the mipmap flag have no effect on this path.
    if (surface.renderbuffer == 0)
        surface.renderbuffer = api.CreateRenderbuffer(surface.samples, surface.glFormat, surface.width, surface.height);
}

std::int32_t RegisterSurfaceTexture(GfxDeviceGLES& device, RenderSurfaceBase* surface, GLuint name, int dimension)
{
    // An existing ID wins, so the texture keeps its identity while the GL name behind it changes.
    // With neither an ID nor a name there is nothing to register and the answer is 0.
    std::int32_t id = surface != nullptr ? surface->textureID : 0;
    if (id == 0 && name != 0)
        id = device.CreateTextureID();
    if (id == 0)
        return 0;
    GLTextureRecord& record = device.GetTextureRecord(id);
    // The former name is replaced, not deleted, so its owner must still release it. A name of 0 on
    // a surface with an ID detaches the GL texture but keeps the ID. Dimension 0 is taken as
    // two-dimensional.
    record.name = name;
    record.dimension = dimension != 0 ? dimension : 2;
    if (surface != nullptr)
        surface->textureID = id;
    return id;
}

bool NeedsResolveForCopy(GfxDeviceGLES& device, const RenderSurfaceBase* source, const RenderSurfaceBase* destination)
{
    GLApiLayer& api = device.GetApi();
    const DeviceCaps& caps = api.Caps();
    // With multisampled render-to-texture the driver resolves into the texture by itself, so no
    // explicit step is needed.
    if (!caps.hasMultisampling || caps.hasMultisampleRenderToTexture || source == nullptr)
        return false;
    // A single-sampled source can answer true here: copying a float target into an 8-bit one goes
    // through an intermediate surface when blits are available. Without a destination this test is
    // skipped.
    if (destination != nullptr && caps.gles.hasBlitFramebuffer &&
        IsFloatGLFormat(source->glFormat) != IsFloatGLFormat(destination->glFormat))
        return true;
    // The default surface's own sample count is not consulted; GL is asked about the bound
    // framebuffer, so the answer depends on the caller having bound the pass.
    if (source->isDefault)
        return api.GetGLInteger(GL_SAMPLES) > 0;
    return source->samples > 1;
}

void ResolveSurface(FramebufferCacheGLES& cache, RenderSurfaceBase& destination, RenderSurfaceBase& source)
{
    GfxDeviceGLES& device = cache.Device();
    GLApiLayer& api = device.GetApi();
    const DeviceCaps& caps = api.Caps();
    if (!caps.hasMultisampling || caps.hasMultisampleRenderToTexture)
        return;
    const AttachmentSetup& current = cache.Current();
    // Depth that need not survive is invalidated before the colour is copied. The action is then
    // switched to keep so that ApplyStoreActions below no longer finds don't-care; the change
    // stays in the surface record.
    if (current.depth != nullptr && current.depth->storeAction == kSurfaceStoreDontCare)
    {
        cache.InvalidateAttachments(0, true);
        current.depth->storeAction = kSurfaceStoreKeep;
    }
    // The source's attachment in the current pass; a source outside it is
    // read from its own framebuffer.
    GLuint sourceFramebuffer = cache.GetCurrentFramebuffer();
    // Stays -1 when the source is not among the current colours. A match gives its index, which
    // selects the attachment to read from the shared framebuffer.
    int attachment = -1;
    for (int i = 0; i < current.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        if (current.colors[i] == &source)
        {
            attachment = i;
            break;
        }
    }
    if (attachment < 0)
    {
        // Its own framebuffer holds the source as the first colour, hence attachment 0; the
        // default surface is looked up through the default attachment set.
        sourceFramebuffer = source.isDefault ? cache.FindFramebuffer(cache.Default()) : cache.GetColorFramebuffer(&source);
        attachment = 0;
    }
    const GLuint destinationFramebuffer = cache.GetColorFramebuffer(&destination);
    // ES 2.0 has no core framebuffer blit. The Apple extension takes no rectangle or attachment:
    // it resolves the bound read framebuffer into the bound draw framebuffer, so both bindings (0
    // draw, 1 read) are set around the call and put back.
    if (caps.gles.level == kGLES20 && source.samples > 1 && api.Functions().ResolveMultisampleFramebufferAPPLE != nullptr)
    {
        const GLuint previousDraw = api.GetBinding(0);
        const GLuint previousRead = api.GetBinding(1);
        api.BindFramebuffer(1, previousDraw);
        api.BindFramebuffer(0, destinationFramebuffer);
        api.Functions().ResolveMultisampleFramebufferAPPLE();
        api.BindFramebuffer(1, previousRead);
        api.BindFramebuffer(0, previousDraw);
    }
    else
    {
        api.BlitWholeFramebuffer(sourceFramebuffer, kReadSelectorColor0 + attachment, destinationFramebuffer,
                                 destination.width, destination.height, kMaskColor);
    }
    // Comes after the copy, because a store action may discard the contents that were just read.
    cache.ApplyStoreActions();
}

RenderSurfaceBase* CreateResolveSurface(FramebufferCacheGLES& cache, RenderSurfaceBase* source,
                                        RenderSurfaceBase* destination)
{
    GfxDeviceGLES& device = cache.Device();
    if (!NeedsResolveForCopy(device, source, destination))
        return nullptr;
    GLApiLayer& api = device.GetApi();
    // The default surface takes its format from the device's back buffer setting; others are
    // translated back from their GL format, with ARGB32 as the fallback when the table has no
    // match.
    int format = api.Caps().gles.backbufferColorFormat;
    if (!source->isDefault)
    {
        const GLenum fromGL = api.Tables().GetRenderTextureFormatFromGL(source->glFormat);
        format = fromGL == kGLInvalidEnum ? kRTFormatARGB32 : static_cast<int>(fromGL);
    }
    // Samples and volume depth keep their defaults of 1, which makes the copy single-sampled.
    SurfaceDescription description;
    description.width = source->width;
    description.height = source->height;
    // A fresh texture ID gives the copy texture storage rather than a renderbuffer, so
    // GrabIntoRenderTextureGLES can also sample it through the blitter.
    RenderSurfaceBase* temporary = CreateColorSurfaceGLES(device, format, device.CreateTextureID(), 2, 0, description);
    ResolveSurface(cache, *temporary, *source);
    // Bound last, since the resolve changes bindings. The caller's next copy or pixel read then
    // takes the resolved pixels, and the caller must end with DestroyResolveSurface.
    api.BindFramebuffer(1, cache.GetColorFramebuffer(temporary));
    return temporary;
}

void DestroyResolveSurface(FramebufferCacheGLES& cache, GLuint drawFramebuffer, RenderSurfaceBase* surface)
{
    // With no temporary nothing is rebound either, so a caller that changed the draw binding
    // itself has to restore it.
    if (surface == nullptr)
        return;
    cache.DestroyRenderSurface(surface, true);
    // Destroying the surface can remove a framebuffer that is bound, so the draw binding is set
    // again afterwards. The read binding is left to the caller.
    cache.Device().GetApi().BindFramebuffer(0, drawFramebuffer);
}

void GrabIntoRenderTextureGLES(FramebufferCacheGLES& cache, RenderSurfaceBase& destination, int x, int y, int width,
                               int height)
{
    GfxDeviceGLES& device = cache.Device();
    GLApiLayer& api = device.GetApi();
    const GLFunctions& f = api.Functions();
    const DeviceCaps& caps = api.Caps();
    // The grab reads the first colour of the current pass; without one it does nothing.
    RenderSurfaceBase* source = cache.Current().colorCount > 0 ? cache.Current().colors[0] : nullptr;
    if (source == nullptr)
        return;

    const GLuint previousDraw = api.GetBinding(0);
    const GLuint previousRead = api.GetBinding(1);
    // Copies read from the read binding, so it is pointed at the framebuffer being drawn to. Both
    // old bindings are restored on each way out below.
    api.BindFramebuffer(1, previousDraw);

    RenderSurfaceBase* temporary = nullptr;
    if (NeedsResolveForCopy(device, source, &destination))
    {
        IssueBarrierIfNeeded(device.GetState(), LastWriteOf(device, destination), kBarrierFramebuffer);
        // A grab of the whole source can resolve straight into the destination and skip the
        // temporary. For a 1280x720 source, the rectangle 0, 0, 1280, 720 qualifies, while 0, 0,
        // 640, 720 needs the temporary because the resolve takes no source rectangle.
        if (x == 0 && y == 0 && width == source->width && height == source->height &&
            (source->glFormat == destination.glFormat || CoversChannels(source->glFormat, destination.glFormat)))
        {
            ResolveSurface(cache, destination, *source);
            api.BindFramebuffer(1, previousRead);
            api.BindFramebuffer(0, previousDraw);
            return;
        }
        temporary = CreateResolveSurface(cache, source, &destination);
        // From here on the format, size and texture of the source are those of the resolved copy.
        if (temporary != nullptr)
            source = temporary;
    }

    const GLuint destinationName = TextureNameOf(device, destination);
    // CopyTexSubImage2D writes into the bound texture, so the destination goes onto unit 0 before
    // the routes below are tried.
    BindTextureUnit(device.GetState(), 0, destinationName, 2, kSamplerTextureOwn);
    IssueBarrierIfNeeded(device.GetState(), LastWriteOf(device, destination), kBarrierTextureUpdate);

    const GLenum sourceFormat = source->glFormat;
    const GLenum destinationFormat = destination.glFormat;
    const bool sourceInteger = IsIntegerGLFormat(sourceFormat);
    // Sources with a texture and a non-integer format are drawn by the blitter in the last branch.
    // Renderbuffers cannot be sampled, and integer formats are kept away from the blitter, so both
    // use copies: direct copy, then framebuffer blit, then a trip through the CPU.
    if (source->textureID == 0 || sourceInteger)
    {
        bool compatible = sourceFormat == destinationFormat;
        if (!compatible)
        {
            const bool destinationInteger = IsIntegerGLFormat(destinationFormat);
            // Differing formats may be copied directly when neither is float, both agree on being
            // integer, and the source supplies each channel the destination needs.
            compatible = !IsFloatGLFormat(sourceFormat) && !IsFloatGLFormat(destinationFormat) &&
                         sourceInteger == destinationInteger && CoversChannels(sourceFormat, destinationFormat);
        }
        if (compatible)
        {
            f.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
        }
        else if (caps.gles.hasBlitFramebuffer && sourceInteger == IsIntegerGLFormat(destinationFormat))
        {
            const GLuint from = temporary != nullptr ? cache.GetColorFramebuffer(temporary) : previousDraw;
            api.BlitFramebuffer(from, kReadSelectorColor0, cache.GetColorFramebuffer(&destination), 0, x, y, width,
                                height, 0, 0, width, height, kMaskColor);
        }
        else if (destinationFormat == GL_RGBA8)
        {
            IssueBarrierIfNeeded(device.GetState(), LastWriteOf(device, destination), kBarrierPixelBuffer);
            // Four bytes per pixel, widened before multiplying so that large sizes do not overflow
            // int; 256 x 256 takes 262144 bytes.
            std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
            f.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            UploadTextureSubImage(api, device.GetState(), destinationName, kTexFormatRGBA32, pixels.data(), 0, 0, 0,
                                  width, height, 0);
        }
        else
        {
            char message[64];
            std::snprintf(message, sizeof(message), "Unsupported render texture format :%d",
                          static_cast<int>(destinationFormat));
            ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0);
        }
    }
    else if (BlitterGLES* blitter = cache.GetBlitter())
    {
        const GLuint destinationFramebuffer = cache.GetColorFramebuffer(&destination);
        // The source may be attached to the framebuffer bound until now; moving to the destination
        // avoids sampling a texture while drawing into it.
        api.BindFramebuffer(0, destinationFramebuffer);
        api.BindFramebuffer(1, destinationFramebuffer);
        blitter->BlitRect(device, source->width, source->height, source->textureID, x, y, width, height, 0, 0, width,
                          height);
    }
    api.BindFramebuffer(1, previousRead);
    DestroyResolveSurface(cache, previousDraw, temporary);
    // Still needed after DestroyResolveSurface, which returns without rebinding when there was no
    // temporary.
    api.BindFramebuffer(0, previousDraw);
}

bool ReadbackImageGLES(FramebufferCacheGLES& cache, ImageReference& image, int x, int y, int width, int height,
                       int destinationX, int destinationY)
{
    const TextureFormat imageFormat = image.GetFormat();
    const int bytesPerPixel = ReadbackBytesPerPixel(imageFormat);
    if (!image.HasData() || bytesPerPixel == 0)
        return false;
    // Scripts reach this with their own rectangle: it must fit the image.
    if (width <= 0 || height <= 0 || destinationX < 0 || destinationY < 0 ||
        destinationX > image.GetWidth() - width || destinationY > image.GetHeight() - height)
    {
        ReportLogMessage("ReadbackImage: the rectangle does not fit the image", 0, __FILE__, __LINE__, kLogModeError,
                         0);
        return false;
    }

    GfxDeviceGLES& device = cache.Device();
    GLApiLayer& api = device.GetApi();
    const GLFunctions& f = api.Functions();
    const DeviceCapsGLES& gles = api.Caps().gles;
    const GLuint previousRead = api.GetBinding(1);
    const GLuint drawFramebuffer = api.GetBinding(0);
    api.BindFramebuffer(1, drawFramebuffer);

    RenderSurfaceBase* pending = cache.PendingColor();
    // Gives a pending colour without a format a usable one before the resolve check and the
    // temporary's format depend on it. The value stays in the surface record.
    if (pending != nullptr && pending->glFormat == 0)
        pending->glFormat = GL_RGBA8;
    RenderSurfaceBase* current = cache.Current().colorCount > 0 ? cache.Current().colors[0] : nullptr;
    // Compared with itself the source would never need a resolve, though a
    // multisampled framebuffer cannot be read directly.
    RenderSurfaceBase* temporary = CreateResolveSurface(cache, pending, current != pending ? current : nullptr);

    const GLTextureFormatDesc& entry = api.Tables().textureFormats[imageFormat];
    // ARGB32 is given no GL format, which rules out the direct read and sends it through the
    // converting path.
    const GLenum entryFormat = imageFormat == kTexFormatARGB32 ? GLenum(0) : entry.format;
    const GLenum entryType = imageFormat == kTexFormatARGB32 ? GLenum(0) : entry.type;
    GLenum readFormat = GL_RGBA;
    GLenum readType = IsHalfOrFloatImage(imageFormat) ? GLenum(GL_HALF_FLOAT) : GLenum(GL_UNSIGNED_BYTE);
    // GL answers these for the framebuffer bound for reading, so the query must follow the
    // possible switch to the resolved copy.
    if (gles.hasImplementationColorRead)
    {
        readFormat = static_cast<GLenum>(api.GetGLInteger(GL_IMPLEMENTATION_COLOR_READ_FORMAT));
        readType = static_cast<GLenum>(api.GetGLInteger(GL_IMPLEMENTATION_COLOR_READ_TYPE));
    }

    std::uint8_t* destination = image.GetRowPtr(destinationY) + static_cast<std::int64_t>(destinationX) * bytesPerPixel;
    // Rows land at the image's pitch only when the rectangle spans it.
    const bool pitchMatches = static_cast<std::int64_t>(width) * bytesPerPixel == image.GetRowBytes();
    // Reading straight into the image needs matching rows and matching pixels. A 64 wide RGBA32
    // image with 256-byte rows passes the row test for width 64 (64 x 4 = 256) but not for 32
    // (128). Half-float RGBA has its own test because the device's half-float type constant can
    // differ from the table's.
    const bool direct = pitchMatches && ((entryFormat == readFormat && entryType == readType && entryFormat != 0) ||
                                         (imageFormat == kTexFormatRGBAHalf && readType == gles.halfFloatType &&
                                          readFormat == GL_RGBA));
    if (direct)
    {
        f.ReadPixels(x, y, width, height, readFormat, readType, destination);
    }
    else
    {
        // Float precision is kept just when the framebuffer reads as float and the image can hold
        // it; otherwise the pixels pass through 8-bit RGBA.
        const bool floatRead = (readType == GL_FLOAT || readType == gles.halfFloatType) && IsHalfOrFloatImage(imageFormat);
        const TextureFormat bufferFormat = floatRead ? kTexFormatRGBAFloat : kTexFormatRGBA32;
        const int bufferBytes = floatRead ? 16 : 4;
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                         static_cast<std::size_t>(bufferBytes));
        f.ReadPixels(x, y, width, height, GL_RGBA, floatRead ? GL_FLOAT : GL_UNSIGNED_BYTE, buffer.data());
        const ImageReference from(width, height, width * bufferBytes, bufferFormat, buffer.data());
        // The view has the rectangle's size but the image's own row pitch, so the converted rows
        // step correctly through the image and pixels beside the rectangle stay as they were.
        const ImageReference to(width, height, image.GetRowBytes(), imageFormat, destination);
        BlitImage(to, from, 0);
    }

    // The temporary goes first, which also restores the draw binding; the read binding, still on
    // the temporary's framebuffer until then, is put back last.
    DestroyResolveSurface(cache, drawFramebuffer, temporary);
    api.BindFramebuffer(1, previousRead);
    return true;
}

void ResolveDepthIntoTextureGLES(FramebufferCacheGLES& cache, RenderSurfaceBase& depth)
{
    GLApiLayer& api = cache.Device().GetApi();
    // Without framebuffer blits the depth texture is left unchanged and nothing is reported.
    if (!api.Caps().gles.hasBlitFramebuffer)
        return;
    // The depth mask makes this a depth copy, so the colour selector does not choose what is
    // copied. The size is the destination's.
    api.BlitWholeFramebuffer(cache.GetCurrentFramebuffer(), kReadSelectorColor0, cache.GetDepthOnlyFramebuffer(&depth),
                             depth.width, depth.height, kMaskDepth);
    // The blit works through the framebuffer bindings, so the current pass is bound again for the
    // draws that follow.
    cache.BindPass(FramebufferCacheGLES::kPassCurrent);
}
