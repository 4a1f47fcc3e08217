// A graphics device for tests of the layers above the device: it draws
// nothing and records the texture calls (IDs handed out and freed, sampler
// settings, 2D uploads, deletions, names, released shared data) for the test
// to inspect. Install it with SetGfxDevice and SetRealGfxDevice; the texture
// capabilities the uploads read are set with SetTextureCaps, the render-texture
// ones with SetRenderTextureCaps. Render surfaces are made and owned by the
// device; their creation, destruction, resolves, discards, grabs, names,
// hints and target bindings are recorded in call order.
#pragma once

#include "Runtime/Base/Containers/ThreadSharedObject.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "tests/Support/CountingGfxDevice.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct RecordedTextureParams
{
    TextureID texture;
    int dimension;
    int filter;
    int wrap;
    int anisotropy;
    float mipBias;
    bool hasMips;
    int colorSpace;
};

struct RecordedReadback
{
    int x, y, width, height, destinationX, destinationY;
    bool operator==(const RecordedReadback&) const = default;
};

struct RecordedTextureUpload
{
    TextureID texture;
    int dimension;
    // The bytes handed over (empty when recordUploadPixels is off).
    std::vector<std::uint8_t> pixels;
    std::size_t dataSize;
    int width;
    int height;
    int format;
    int mipCount;
    std::uint32_t uploadFlags;
    int usageMode;
    int colorSpace;
};

struct RecordedCubeUpload
{
    TextureID texture;
    std::size_t dataSize;
    std::size_t faceDataSize;
    int size;
    int format;
    int mipCount;
    std::uint32_t uploadFlags;
    int colorSpace;
};

struct RecordedVolumeUpload
{
    TextureID texture;
    std::vector<std::uint8_t> pixels;
    int width, height, depth, format, mipCount;
    std::uint32_t uploadFlags;
};

struct RecordedSurface
{
    bool color;
    TextureID texture;
    int width;
    int height;
    int samples;
    int volumeDepth;
    int dimension;
    // RenderTextureFormat for colour, DepthBufferFormat for depth.
    int format;
    std::uint32_t flags;
    RenderSurfaceBase* surface;
};

// One call on a surface: "destroy", "resolve", "discard", "forget", "grab",
// "name", "hint" or "targets" (a SetRenderTargets; surface is its colour 0).
struct RecordedSurfaceCall
{
    RecordedSurfaceCall(const char* whatCall, RenderSurfaceBase* first,
                        RenderSurfaceBase* second = nullptr)
        : what(whatCall), surface(first), other(second)
    {
    }
    std::string what;
    RenderSurfaceBase* surface;
    RenderSurfaceBase* other;
    int x = 0, y = 0, width = 0, height = 0;
    std::string name;
};

// What render textures read of the device; SetRenderTextureCaps writes it
// into the capability record.
struct RenderTextureTestCaps
{
    int maxSize = 4096;
    bool allFormats = true;
    bool npot = true;
    bool cubemaps = true;
    bool volumes = true;
    bool nativeDepth = true;
    bool nativeShadowMaps = true;
    bool mips = true;
    bool noCubeMips = false;
    bool no3DMips = false;
    bool multisampling = true;
    bool autoResolve = false;
    // Sample counts allowed for every colour and depth format (bit n: n samples).
    std::uint32_t sampleMask = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 8);
    bool sampleableDepth = true;
    bool noFlip = false;
};

class RecordingGfxDevice : public CountingDevice
{
public:
    std::vector<RecordedTextureParams> textureParams;
    std::vector<TextureID> freedTextureIDs;
    std::vector<RecordedTextureUpload> textureUploads;
    std::vector<TextureID> deletedTextures;
    std::vector<std::string> textureNames;
    int releasedSharedTextureData = 0;
    bool recordUploadPixels = true;

    // The capabilities 2D uploads read: non-power-of-two level (0 none,
    // 1 restricted, 2 full), whether restricted support leaves out compressed
    // formats, and the largest side.
    static void SetTextureCaps(int npotSupport, bool restrictedExcludesCompressed,
                               int maxTextureSize)
    {
        DeviceCaps& caps = GetDeviceCaps();
        caps.npotSupport = npotSupport;
        caps.npotRestrictedExcludesCompressed = restrictedExcludesCompressed;
        caps.maxTextureSize = maxTextureSize;
    }

    void UploadTexture2D(TextureID texture, int dimension, const std::uint8_t* data,
                         std::size_t dataSize, int width, int height, int format, int mipCount,
                         std::uint32_t uploadFlags, int usageMode, int colorSpace) override
    {
        RecordedTextureUpload upload{texture, dimension, {}, dataSize, width, height, format,
                                     mipCount, uploadFlags, usageMode, colorSpace};
        if (recordUploadPixels)
            upload.pixels.assign(data, data + dataSize);
        textureUploads.push_back(std::move(upload));
    }
    std::vector<RecordedCubeUpload> cubeUploads;
    void UploadTextureCube(TextureID texture, const std::uint8_t* data, std::size_t dataSize,
                           std::size_t faceDataSize, int size, int format, int mipCount,
                           std::uint32_t uploadFlags, int colorSpace) override
    {
        cubeUploads.push_back(
            {texture, dataSize, faceDataSize, size, format, mipCount, uploadFlags, colorSpace});
    }
    std::vector<RecordedVolumeUpload> volumeUploads;
    void UploadTexture3D(TextureID texture, const std::uint8_t* data, std::size_t dataSize,
                         int width, int height, int depth, int format, int mipCount,
                         std::uint32_t uploadFlags) override
    {
        RecordedVolumeUpload upload{texture, {}, width, height, depth, format, mipCount, uploadFlags};
        if (data != nullptr)
            upload.pixels.assign(data, data + dataSize);
        volumeUploads.push_back(std::move(upload));
    }
    void DeleteTexture(TextureID texture) override { deletedTextures.push_back(texture); }
    void SetTextureName(TextureID, const char* name) override { textureNames.emplace_back(name); }
    void ReleaseSharedTextureData(ThreadSharedObject* data) override
    {
        ++releasedSharedTextureData;
        GfxDevice::ReleaseSharedTextureData(data);
    }

    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisotropy,
                          float mipBias, bool hasMips, int colorSpace) override
    {
        textureParams.push_back(
            {texture, dimension, filter, wrap, anisotropy, mipBias, hasMips, colorSpace});
    }
    void FreeTextureID(TextureID texture) override { freedTextureIDs.push_back(texture); }

    // Read-backs asked for; each fills the destination rectangle's bytes of
    // row r with readbackFirstRow + r, so a test sees which rows landed where.
    std::vector<RecordedReadback> readbacks;
    std::uint8_t readbackFirstRow = 1;
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height,
                       int destinationX, int destinationY) override
    {
        readbacks.push_back({x, y, width, height, destinationX, destinationY});
        // Texture levels are tightly packed rows.
        const int pixelBytes = image.GetRowBytes() / image.GetWidth();
        for (int row = 0; row < height; ++row)
        {
            std::uint8_t* bytes = image.GetRowPtr(destinationY + row) + destinationX * pixelBytes;
            std::fill(bytes, bytes + width * pixelBytes, std::uint8_t(readbackFirstRow + row));
        }
        return true;
    }
    void SetRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }

    static void SetRenderTextureCaps(const RenderTextureTestCaps& test)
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

    // Until a test binds targets, the counting device's colour surface is
    // the one bound (not the back buffer), as before surfaces were recorded.
    RecordingGfxDevice()
    {
        m_Bound.colorCount = 1;
        m_Bound.color[0] = &m_Color;
    }

    std::vector<RecordedSurface> createdSurfaces;
    std::vector<RecordedSurfaceCall> surfaceCalls;
    std::vector<RenderTargetSetup> boundTargets;
    std::vector<GfxRectInt> viewports;
    // Answers SupportsRenderTextureSize with false whatever the size (a
    // device refusing for a reason of its own).
    bool refuseEverySize = false;
    // The next colour or depth surface creation answers null.
    bool failColorSurfaces = false;
    bool failDepthSurfaces = false;

    std::vector<RecordedSurfaceCall> CallsNamed(const std::string& what) const
    {
        std::vector<RecordedSurfaceCall> calls;
        for (const RecordedSurfaceCall& call : surfaceCalls)
            if (call.what == what)
                calls.push_back(call);
        return calls;
    }
    const RecordedSurface* FindSurface(const RenderSurfaceBase* surface) const
    {
        for (const RecordedSurface& created : createdSurfaces)
            if (created.surface == surface)
                return &created;
        return nullptr;
    }

    // The formats Default and DefaultHDR stand for.
    int defaultRTFormat = 0;
    int defaultHDRRTFormat = 2;
    int GetDefaultRTFormat() const override { return defaultRTFormat; }
    int GetDefaultHDRRTFormat() const override { return defaultHDRRTFormat; }

    bool SupportsRenderTextureSize(int width, int height, int colorFormat,
                                   int depthFormat) const override
    {
        return !refuseEverySize &&
               GfxDevice::SupportsRenderTextureSize(width, height, colorFormat, depthFormat);
    }
    RenderSurfaceBase* CreateRenderColorSurface(TextureID texture, int width, int height,
                                                int samples, int depthSlices, int dimension,
                                                int format, std::uint32_t flags) override
    {
        if (failColorSurfaces)
            return nullptr;
        return MakeSurface({true, texture, width, height, samples, depthSlices, dimension, format,
                            flags, nullptr});
    }
    RenderSurfaceBase* CreateRenderDepthSurface(TextureID texture, int width, int height,
                                                int samples, int dimension, int depthFormat,
                                                std::uint32_t flags) override
    {
        if (failDepthSurfaces)
            return nullptr;
        return MakeSurface(
            {false, texture, width, height, samples, 1, dimension, depthFormat, flags, nullptr});
    }
    void DestroyRenderSurface(RenderSurfaceBase*& surface) override
    {
        if (surface == nullptr)
            return;
        surfaceCalls.emplace_back("destroy", surface);
        for (auto it = m_Surfaces.begin(); it != m_Surfaces.end(); ++it)
        {
            if (it->get() == surface)
            {
                m_Surfaces.erase(it);
                break;
            }
        }
        surface = nullptr;
    }
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override
    {
        surfaceCalls.emplace_back("resolve", source, destination);
    }
    void DiscardContents(RenderSurfaceBase*& surface) override
    {
        surfaceCalls.emplace_back("discard", surface);
    }
    void ForgetSurfaceContents(RenderSurfaceBase* surface) override
    {
        surfaceCalls.emplace_back("forget", surface);
    }
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y,
                               int width, int height) override
    {
        RecordedSurfaceCall call("grab", color, depth);
        call.x = x;
        call.y = y;
        call.width = width;
        call.height = height;
        surfaceCalls.push_back(call);
    }
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override
    {
        RecordedSurfaceCall call("name", surface);
        call.name = name;
        surfaceCalls.push_back(call);
    }
    void SetRenderSurfaceHint(RenderSurfaceBase* surface, std::uint32_t bits,
                              std::uint32_t keepMask) override
    {
        RecordedSurfaceCall call("hint", surface);
        call.x = static_cast<int>(bits);
        call.y = static_cast<int>(keepMask);
        surfaceCalls.push_back(call);
    }
    void SetRenderTargets(const RenderTargetSetup& setup) override
    {
        m_Stats.GetCounters().renderTargetChanges += 1;
        boundTargets.push_back(setup);
        m_Bound = setup;
        surfaceCalls.emplace_back("targets", setup.color[0], setup.depth);
    }
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) override
    {
        return index >= 0 && index < m_Bound.colorCount ? m_Bound.color[index] : nullptr;
    }
    RenderSurfaceBase* GetActiveRenderDepthSurface() override { return m_Bound.depth; }
    int GetActiveRenderTargetCount() override { return m_Bound.colorCount; }
    void SetViewport(const GfxRectInt& rect) override { viewports.push_back(rect); }

private:
    RenderSurfaceBase* MakeSurface(RecordedSurface record)
    {
        auto surface = std::make_unique<RenderSurfaceBase>();
        surface->textureID = record.texture;
        surface->width = record.width;
        surface->height = record.height;
        surface->samples = record.samples;
        surface->dimension = record.dimension;
        surface->flags = record.flags;
        surface->isColor = record.color ? 1 : 0;
        record.surface = surface.get();
        createdSurfaces.push_back(record);
        m_Surfaces.push_back(std::move(surface));
        return createdSurfaces.back().surface;
    }

    std::vector<std::unique_ptr<RenderSurfaceBase>> m_Surfaces;
    RenderTargetSetup m_Bound;
};
