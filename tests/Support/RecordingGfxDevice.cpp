/*
 * Answers device calls by appending records to public vectors, without any drawing. Most calls end
 * there, but surface creation and destruction, target binding and read-backs also have real
 * effects: surfaces are heap objects owned by m_Surfaces, m_Bound answers the active-target
 * queries, and read-backs write a pattern into the image. Creation records go to createdSurfaces,
 * while later operations on surfaces share surfaceCalls, so their relative order can be checked.
 * Surface pointers in the records identify a surface but do not keep it alive.
 */
#include "tests/Support/RecordingGfxDevice.h"

#include <algorithm>
#include <utility>

void RecordingGfxDevice::SetTextureCaps(int npotSupport, bool restrictedExcludesCompressed,
                                        int maxTextureSize)
{
    // The values go into the shared capability record, not into a device, so they stay until
    // something sets them again.
    DeviceCaps& caps = GetDeviceCaps();
    caps.npotSupport = npotSupport;
    caps.npotRestrictedExcludesCompressed = restrictedExcludesCompressed;
    caps.maxTextureSize = maxTextureSize;
}

void RecordingGfxDevice::UploadTexture2D(TextureID texture, int dimension, const std::uint8_t* data,
                                         std::size_t dataSize, int width, int height, int format,
                                         int mipCount, std::uint32_t uploadFlags, int usageMode,
                                         int colorSpace)
{
    RecordedTextureUpload upload{texture, dimension, {}, dataSize, width, height, format,
                                 mipCount, uploadFlags, usageMode, colorSpace};
    // The bytes are copied because the caller's buffer need not outlive the call. With recording
    // off, dataSize still tells how much was handed over.
    if (recordUploadPixels)
        upload.pixels.assign(data, data + dataSize);
    textureUploads.push_back(std::move(upload));
}

void RecordingGfxDevice::UploadTextureCube(TextureID texture, const std::uint8_t* data,
                                           std::size_t dataSize, std::size_t faceDataSize, int size,
                                           int format, int mipCount, std::uint32_t uploadFlags,
                                           int colorSpace)
{
    // Only the sizes are kept; the face bytes are not copied.
    cubeUploads.push_back(
        {texture, dataSize, faceDataSize, size, format, mipCount, uploadFlags, colorSpace});
}

void RecordingGfxDevice::UploadTexture3D(TextureID texture, const std::uint8_t* data,
                                         std::size_t dataSize, int width, int height, int depth,
                                         int format, int mipCount, std::uint32_t uploadFlags)
{
    RecordedVolumeUpload upload{texture, {}, width, height, depth, format, mipCount, uploadFlags};
    // A volume may be created without data, which leaves pixels empty. There is no separate size
    // field, so pixels.size() is the only trace of dataSize.
    if (data != nullptr)
        upload.pixels.assign(data, data + dataSize);
    volumeUploads.push_back(std::move(upload));
}

void RecordingGfxDevice::DeleteTexture(TextureID texture)
{
    deletedTextures.push_back(texture);
}

void RecordingGfxDevice::SetTextureName(TextureID, const char* name)
{
    textureNames.emplace_back(name);
}

void RecordingGfxDevice::ReleaseSharedTextureData(ThreadSharedObject* data)
{
    ++releasedSharedTextureData;
    // The base class still receives the data; the count is only an addition to its handling.
    GfxDevice::ReleaseSharedTextureData(data);
}

void RecordingGfxDevice::SetTextureParams(TextureID texture, int dimension, int filter, int wrap,
                                          int anisotropy, float mipBias, bool hasMips,
                                          int colorSpace)
{
    textureParams.push_back({texture, dimension, filter, wrap, anisotropy, mipBias, hasMips, colorSpace});
}

void RecordingGfxDevice::FreeTextureID(TextureID texture)
{
    freedTextureIDs.push_back(texture);
}

bool RecordingGfxDevice::ReadbackImage(ImageReference& image, int x, int y, int width, int height,
                                       int destinationX, int destinationY)
{
    readbacks.push_back({x, y, width, height, destinationX, destinationY});
    // Texture levels are tightly packed rows.
    const int pixelBytes = image.GetRowBytes() / image.GetWidth();
    // The source x and y are recorded but do not affect the bytes written. A 16-pixel row of 64
    // bytes gives 4 bytes per pixel, so destinationX 2 starts at byte 8. Nothing is clipped, so
    // the destination rectangle has to lie inside the image. Row values are bytes and wrap from
    // 255 to 0.
    for (int row = 0; row < height; ++row)
    {
        std::uint8_t* bytes = image.GetRowPtr(destinationY + row) + destinationX * pixelBytes;
        std::fill(bytes, bytes + width * pixelBytes, std::uint8_t(readbackFirstRow + row));
    }
    return true;
}

// Overwrites each capability listed here, so a test starts from a default RenderTextureTestCaps
// and changes only what it checks. Render textures themselves are always reported as supported.
void RecordingGfxDevice::SetRenderTextureCaps(const RenderTextureTestCaps& test)
{
    DeviceCaps& caps = GetDeviceCaps();
    caps.supportsRenderTextures = true;
    caps.maxRenderbufferSize = test.maxSize;
    for (int format = 0; format < kRTFormatCount; ++format)
    {
        caps.renderTextureFormatSupported[format] = test.allFormats;
        caps.colorSampleMasks[format] = test.sampleMask;
        caps.colorSampleMasksSRGB[format] = test.sampleMask;
    }
    for (std::uint32_t& mask : caps.depthSampleMasks)
        mask = test.sampleMask;
    // Only full support or none can be chosen here; the restricted level 1 is not offered.
    caps.npotRenderTextureSupport = test.npot ? 2 : 0;
    caps.supportsCubemapRenderTextures = test.cubemaps;
    caps.has3DTextures = test.volumes;
    caps.supports3DRenderTextures = test.volumes;
    caps.hasNativeDepthTexture = test.nativeDepth;
    caps.hasNativeShadowMap = test.nativeShadowMaps;
    caps.supportsRenderTextureMipmaps = test.mips;
    caps.noCubemapRenderTextureMips = test.noCubeMips;
    caps.no3DRenderTextureMips = test.no3DMips;
    caps.hasMultisampling = test.multisampling;
    caps.hasAutoMultisampleResolve = test.autoResolve;
    caps.hasSampleableDepthOfColorRT = test.sampleableDepth;
    caps.renderTargetsNeedNoFlip = test.noFlip;
}

RecordingGfxDevice::RecordingGfxDevice()
{
    // This surface comes from the base class and is in neither m_Surfaces nor createdSurfaces, so
    // FindSurface answers null for it.
    m_Bound.colorCount = 1;
    m_Bound.color[0] = &m_Color;
}

RecordingGfxDevice::~RecordingGfxDevice() = default;

// Returns copies in call order, so the result stays usable while further calls are recorded.
std::vector<RecordedSurfaceCall> RecordingGfxDevice::CallsNamed(const std::string& what) const
{
    std::vector<RecordedSurfaceCall> calls;
    for (const RecordedSurfaceCall& call : surfaceCalls)
        if (call.what == what)
            calls.push_back(call);
    return calls;
}

// The pointer leads into createdSurfaces and is good only until the next surface is created.
// Records remain after destruction, so a destroyed surface can still be looked up by its old
// address.
const RecordedSurface* RecordingGfxDevice::FindSurface(const RenderSurfaceBase* surface) const
{
    for (const RecordedSurface& created : createdSurfaces)
        if (created.surface == surface)
            return &created;
    return nullptr;
}

bool RecordingGfxDevice::SupportsRenderTextureSize(int width, int height, int colorFormat,
                                                   int depthFormat) const
{
    return !refuseEverySize &&
           GfxDevice::SupportsRenderTextureSize(width, height, colorFormat, depthFormat);
}

RenderSurfaceBase* RecordingGfxDevice::CreateRenderColorSurface(TextureID texture, int width,
                                                                int height, int samples,
                                                                int depthSlices, int dimension,
                                                                int format, std::uint32_t flags)
{
    // The flag is not cleared here, so creations keep failing until the test resets it. A refused
    // creation leaves no record.
    if (failColorSurfaces)
        return nullptr;
    return MakeSurface(
        {true, texture, width, height, samples, depthSlices, dimension, format, flags, nullptr});
}

RenderSurfaceBase* RecordingGfxDevice::CreateRenderDepthSurface(TextureID texture, int width,
                                                                int height, int samples,
                                                                int dimension, int depthFormat,
                                                                std::uint32_t flags)
{
    if (failDepthSurfaces)
        return nullptr;
    // Depth surfaces have no slice parameter, so the record gets a depth of 1.
    return MakeSurface({false, texture, width, height, samples, 1, dimension, depthFormat, flags, nullptr});
}

void RecordingGfxDevice::DestroyRenderSurface(RenderSurfaceBase*& surface)
{
    // Null is ignored without a record, so each "destroy" entry stands for a call with a surface.
    if (surface == nullptr)
        return;
    // Recorded before the erase frees the object; afterwards the pointer in the entry may be
    // compared but not followed.
    surfaceCalls.emplace_back("destroy", surface);
    for (auto it = m_Surfaces.begin(); it != m_Surfaces.end(); ++it)
    {
        if (it->get() == surface)
        {
            m_Surfaces.erase(it);
            break;
        }
    }
    // Clears the caller's own pointer, also when the surface was not one made by this device.
    surface = nullptr;
}

void RecordingGfxDevice::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    surfaceCalls.emplace_back("resolve", source, destination);
}

void RecordingGfxDevice::DiscardContents(RenderSurfaceBase*& surface)
{
    // Unlike destruction, this leaves both the surface and the caller's pointer as they were.
    surfaceCalls.emplace_back("discard", surface);
}

void RecordingGfxDevice::ForgetSurfaceContents(RenderSurfaceBase* surface)
{
    surfaceCalls.emplace_back("forget", surface);
}

void RecordingGfxDevice::GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth,
                                               int x, int y, int width, int height)
{
    // The colour surface lands in surface and the depth surface in other, as for "targets".
    RecordedSurfaceCall call("grab", color, depth);
    call.x = x;
    call.y = y;
    call.width = width;
    call.height = height;
    surfaceCalls.push_back(call);
}

void RecordingGfxDevice::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    RecordedSurfaceCall call("name", surface);
    // The text is copied into the record, so name must not be null but may be freed after the
    // call.
    call.name = name;
    surfaceCalls.push_back(call);
}

void RecordingGfxDevice::SetRenderSurfaceHint(RenderSurfaceBase* surface, std::uint32_t bits,
                                              std::uint32_t keepMask)
{
    RecordedSurfaceCall call("hint", surface);
    // The record has no fields for hints, so x carries the bits and y the keep mask; cast them
    // back to unsigned to compare.
    call.x = static_cast<int>(bits);
    call.y = static_cast<int>(keepMask);
    surfaceCalls.push_back(call);
}

void RecordingGfxDevice::SetRenderTargets(const RenderTargetSetup& setup)
{
    m_Stats.GetCounters().renderTargetChanges += 1;
    // The full setup is kept here, and m_Bound holds the latest one for the getters. The entry in
    // surfaceCalls names only colour 0 and depth and serves to show when the binding happened.
    boundTargets.push_back(setup);
    m_Bound = setup;
    surfaceCalls.emplace_back("targets", setup.color[0], setup.depth);
}

RenderSurfaceBase* RecordingGfxDevice::GetActiveRenderColorSurface(int index)
{
    // With one colour target bound, index 0 gives its surface, while 1 or -1 gives null.
    return index >= 0 && index < m_Bound.colorCount ? m_Bound.color[index] : nullptr;
}

void RecordingGfxDevice::SetViewport(const GfxRectInt& rect)
{
    viewports.push_back(rect);
}

// Shared end of both creation functions: copies the record's description into a new surface, then
// stores the record and the surface.
RenderSurfaceBase* RecordingGfxDevice::MakeSurface(RecordedSurface record)
{
    auto surface = std::make_unique<RenderSurfaceBase>();
    surface->textureID = record.texture;
    surface->width = record.width;
    surface->height = record.height;
    surface->samples = record.samples;
    surface->dimension = record.dimension;
    surface->flags = record.flags;
    surface->isColor = record.color ? 1 : 0;
    // The address has to be in the record before the record is copied into the list. It stays
    // valid as m_Surfaces grows, since the vector moves only the owning pointers.
    record.surface = surface.get();
    createdSurfaces.push_back(record);
    m_Surfaces.push_back(std::move(surface));
    // The local pointer was emptied by the move, so the address is taken from the record just
    // stored.
    return createdSurfaces.back().surface;
}
