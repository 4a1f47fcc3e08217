// A graphics device for tests of the layers above the device: it draws
// nothing and records the texture calls (IDs handed out and freed, sampler
// settings, 2D uploads, deletions, names, released shared data) for the test
// to inspect. Install it with SetGfxDevice and SetRealGfxDevice; the texture
// capabilities the uploads read are set with SetTextureCaps, the render-texture
// ones with SetRenderTextureCaps. Render surfaces are made and owned by the
// device; their creation, destruction, resolves, discards, grabs, names,
// hints and target bindings are recorded in call order. Its bodies are
// compiled once, in Test_GfxDevices (tests/Support/RecordingGfxDevice.cpp).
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
                               int maxTextureSize);

    void UploadTexture2D(TextureID texture, int dimension, const std::uint8_t* data,
                         std::size_t dataSize, int width, int height, int format, int mipCount,
                         std::uint32_t uploadFlags, int usageMode, int colorSpace) override;
    std::vector<RecordedCubeUpload> cubeUploads;
    void UploadTextureCube(TextureID texture, const std::uint8_t* data, std::size_t dataSize,
                           std::size_t faceDataSize, int size, int format, int mipCount,
                           std::uint32_t uploadFlags, int colorSpace) override;
    std::vector<RecordedVolumeUpload> volumeUploads;
    void UploadTexture3D(TextureID texture, const std::uint8_t* data, std::size_t dataSize,
                         int width, int height, int depth, int format, int mipCount,
                         std::uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    void SetTextureName(TextureID, const char* name) override;
    void ReleaseSharedTextureData(ThreadSharedObject* data) override;

    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisotropy,
                          float mipBias, bool hasMips, int colorSpace) override;
    void FreeTextureID(TextureID texture) override;

    // Read-backs asked for; each fills the destination rectangle's bytes of
    // row r with readbackFirstRow + r, so a test sees which rows landed where.
    std::vector<RecordedReadback> readbacks;
    std::uint8_t readbackFirstRow = 1;
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height,
                       int destinationX, int destinationY) override;
    void SetRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }

    static void SetRenderTextureCaps(const RenderTextureTestCaps& test);

    // Until a test binds targets, the counting device's colour surface is
    // the one bound (not the back buffer), as before surfaces were recorded.
    RecordingGfxDevice();
    ~RecordingGfxDevice() override;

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

    std::vector<RecordedSurfaceCall> CallsNamed(const std::string& what) const;
    const RecordedSurface* FindSurface(const RenderSurfaceBase* surface) const;

    // The formats Default and DefaultHDR stand for.
    int defaultRTFormat = 0;
    int defaultHDRRTFormat = 2;
    int GetDefaultRTFormat() const override { return defaultRTFormat; }
    int GetDefaultHDRRTFormat() const override { return defaultHDRRTFormat; }

    bool SupportsRenderTextureSize(int width, int height, int colorFormat,
                                   int depthFormat) const override;
    RenderSurfaceBase* CreateRenderColorSurface(TextureID texture, int width, int height,
                                                int samples, int depthSlices, int dimension,
                                                int format, std::uint32_t flags) override;
    RenderSurfaceBase* CreateRenderDepthSurface(TextureID texture, int width, int height,
                                                int samples, int dimension, int depthFormat,
                                                std::uint32_t flags) override;
    void DestroyRenderSurface(RenderSurfaceBase*& surface) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void DiscardContents(RenderSurfaceBase*& surface) override;
    void ForgetSurfaceContents(RenderSurfaceBase* surface) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y,
                               int width, int height) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetRenderSurfaceHint(RenderSurfaceBase* surface, std::uint32_t bits,
                              std::uint32_t keepMask) override;
    void SetRenderTargets(const RenderTargetSetup& setup) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() override { return m_Bound.depth; }
    int GetActiveRenderTargetCount() override { return m_Bound.colorCount; }
    void SetViewport(const GfxRectInt& rect) override;

private:
    RenderSurfaceBase* MakeSurface(RecordedSurface record);

    std::vector<std::unique_ptr<RenderSurfaceBase>> m_Surfaces;
    RenderTargetSetup m_Bound;
};
