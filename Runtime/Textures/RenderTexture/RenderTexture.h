// RenderTexture (class 84): a texture whose pixels live only on the device.
// The object keeps a description (size, formats, anti-aliasing, dimension,
// mip flags); Create builds the colour, resolve and depth surfaces from it
// after the device's capability checks, and from then on the description is
// frozen until Release. SetActive binds render targets and resolves the
// anti-aliased textures it replaces. Every render texture sits in a
// process-wide list that ReleaseAll walks when the device loses its
// resources. Main thread.
#pragma once

#include "Runtime/GfxDevice/TextureFormats/RenderTextureFormat.h"
#include "Runtime/Textures/Texture/Texture.h"

#include <cstddef>
#include <cstdint>

struct RenderSurfaceBase;
struct RenderTargetSetup;

class RenderTexture : public Texture
{
public:
    static constexpr int kClassID = 84;

    RenderTexture(MemoryLabel label, ObjectCreationMode mode);
    ~RenderTexture() override;

    void PrepareForDelete() override;
    void OnAfterLoad(int mode) override;
    std::size_t GetMemoryFootprint() const override;
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    int GetDimension() const override { return m_Dimension; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    void ApplySettings() override;
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}

    // Builds the device surfaces; true at once when created. False with an
    // error message (none when the device has no render textures) and no
    // surface left behind.
    bool Create();
    // Destroys the surfaces (the description stays); an error first when
    // this is the scripts' active render texture.
    void Release();
    // Release without the active-texture check.
    void DestroySurfaces();
    bool IsCreated() const { return m_ColorSurface != nullptr || m_DepthSurface != nullptr; }

    // Binds the setup; textures has one entry per colour surface (null where
    // a surface is no render texture's). Flags bit 0: keep the viewport.
    static bool SetActive(const RenderTargetSetup& setup, RenderTexture* const* textures,
                          std::uint32_t flags);
    // Destroys the surfaces of every render texture, oldest first, after
    // binding the back buffer.
    static void ReleaseAll();

    void ResolveAntiAliasedSurface();
    void DiscardContents(bool color, bool depth);
    void MarkRestoreExpected();
    // Copies a rectangle of the current target, clipped to the texture.
    void GrabPixels(int x, int y, int width, int height);

    // Each validates, then refuses (with its message) once created.
    void SetWidth(int width);
    void SetHeight(int height);
    void SetAntiAliasing(int samples);
    void SetDepthFormat(DepthBufferFormat format);
    void SetColorFormat(RenderTextureFormat format);
    void SetMipMap(bool mipMap);
    void SetGenerateMips(bool generate);
    void SetSRGB(bool sRGB);
    void SetDimension(int dimension);

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetAntiAliasing() const { return m_AntiAliasing; }
    int GetVolumeDepth() const { return m_VolumeDepth; }
    void SetVolumeDepth(int depth) { m_VolumeDepth = depth; }
    DepthBufferFormat GetDepthFormat() const { return m_DepthFormat; }
    // 0, 16 or 24.
    int GetDepthBits() const { return GetDepthFormatBits(m_DepthFormat); }
    RenderTextureFormat GetColorFormat() const { return m_ColorFormat; }
    bool GetMipMap() const { return m_MipMap; }
    bool GetGenerateMips() const { return m_GenerateMips; }
    bool GetSRGB() const { return m_SRGB; }
    bool IsCreatedFromScript() const { return m_CreatedFromScript; }
    void SetCreatedFromScript(bool fromScript) { m_CreatedFromScript = fromScript; }
    bool GetDepthSurfaceFlag() const { return m_DepthSurfaceFlag; }
    void SetDepthSurfaceFlag(bool flag) { m_DepthSurfaceFlag = flag; }
    bool IsDepthTexture() const { return m_DepthIsTexture; }
    TextureID GetDepthTextureID() const { return m_DepthTextureID; }
    std::int64_t GetRegisteredMemory() const { return m_RegisteredMemory; }

    RenderSurfaceBase* GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceBase* GetResolvedColorSurface() const { return m_ResolvedColorSurface; }
    RenderSurfaceBase* GetDepthSurface() const { return m_DepthSurface; }

    // The process-wide list from its oldest entry; GetNextInList goes newer.
    static RenderTexture* GetFirstInList();
    RenderTexture* GetNextInList() const { return m_Newer; }

private:
    void UpdateTexelSizeAndMips(bool mips);
    bool RefuseWhenCreated(const char* message) const;
    bool ReduceSizeForDevice();
    void LinkFirst();
    void Unlink();

    int m_Width = 256;
    int m_Height = 256;
    int m_AntiAliasing = 1;
    int m_VolumeDepth = 1;
    RenderTextureFormat m_ColorFormat = kRTFormatColor8888;
    DepthBufferFormat m_DepthFormat = kDepthFormat24;
    int m_Dimension = 2;
    bool m_MipMap = false;
    bool m_GenerateMips = true;
    bool m_SRGB = false;
    bool m_CreatedFromScript = false;
    bool m_DepthSurfaceFlag = false;
    TextureID m_DepthTextureID = 0;
    RenderSurfaceBase* m_ColorSurface = nullptr;
    RenderSurfaceBase* m_ResolvedColorSurface = nullptr;
    RenderSurfaceBase* m_DepthSurface = nullptr;
    // Bytes added to the device's total at creation.
    std::int64_t m_RegisteredMemory = 0;
    // Links of the process-wide list; OnAfterLoad makes a texture the newest.
    RenderTexture* m_Older = nullptr;
    RenderTexture* m_Newer = nullptr;
    bool m_Linked = false;
    bool m_DepthIsTexture = false;
};

// Bytes of device memory of a render texture's surfaces (the depth part is
// never multiplied by slices, faces or mips). 64-bit: a 4096 x 4096 float cube
// with mips does not fit 32 bits.
std::int64_t ComputeRenderTextureMemorySize(int width, int height, int volumeDepth,
                                            RenderTextureFormat colorFormat,
                                            DepthBufferFormat depthFormat, int dimension,
                                            bool mipMap);

// Entry 0 of the device's active render textures.
RenderTexture* GetActiveRenderTexture();

// Publishes a texture under a global shader property with scale (1, 1) and
// offset (0, 0).
void SetTextureForProperty(Texture* texture, int propertyName);

// A render texture made as scripts and the loader make one: instance ID,
// Reset, then OnAfterLoad (mode).
RenderTexture* NewRenderTextureObject(MemoryLabel label, int afterLoadMode);
