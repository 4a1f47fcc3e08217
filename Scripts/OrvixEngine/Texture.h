// OrvixEngine.Texture and its script-facing family: Texture2D (creation,
// pixel access, image loading, PNG and JPEG encoding, reading the current
// render target back), Texture3D, and RenderTexture (made directly or from
// the temporary pool, its buffers, the active target). Thin wrappers over the
// native bodies; the managed logic is the constructors, the default
// arguments and the mip-level block sizes. Main thread.
#pragma once

#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/RenderBuffer.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine
{
// Pixel formats of textures, by the engine's format codes.
enum class TextureFormat : std::int32_t
{
    Alpha8 = 1,
    ARGB4444 = 2,
    RGB24 = 3,
    RGBA32 = 4,
    ARGB32 = 5,
    RGB565 = 7,
    DXT1 = 10,
    DXT5 = 12,
    RGBA4444 = 13,
    BGRA32 = 14,
    RHalf = 15,
    RGHalf = 16,
    RGBAHalf = 17,
    RFloat = 18,
    RGFloat = 19,
    RGBAFloat = 20,
};

enum class FilterMode : std::int32_t
{
    Point = 0,
    Bilinear = 1,
    Trilinear = 2,
};

enum class TextureWrapMode : std::int32_t
{
    Repeat = 0,
    Clamp = 1,
};

// Colour formats of render textures; Default (7) is the device's own.
enum class RenderTextureFormat : std::int32_t
{
    ARGB32 = 0,
    Depth = 1,
    ARGBHalf = 2,
    Shadowmap = 3,
    RGB565 = 4,
    ARGB4444 = 5,
    ARGB1555 = 6,
    Default = 7,
    ARGB2101010 = 8,
    DefaultHDR = 9,
    ARGBFloat = 11,
    RGFloat = 12,
    RGHalf = 13,
    RFloat = 14,
    RHalf = 15,
    R8 = 16,
    ARGBInt = 17,
    RGInt = 18,
    RInt = 19,
    BGRA32 = 20,
};

// How a render texture's colour is stored: Default follows the project's
// colour space.
enum class RenderTextureReadWrite : std::int32_t
{
    Default = 0,
    Linear = 1,
    sRGB = 2,
};

struct Texture : Object
{
    static std::int32_t Internal_GetWidth(Texture* texture);
    static std::int32_t Internal_GetHeight(Texture* texture);

    // Overridable: only a render texture can be resized; the others throw.
    ORVIX_VIRTUAL(get_width) std::int32_t get_width_Impl() { return Internal_GetWidth(this); }
    ORVIX_VIRTUAL(set_width) void set_width_Impl(std::int32_t value);
    ORVIX_VIRTUAL(get_height) std::int32_t get_height_Impl() { return Internal_GetHeight(this); }
    ORVIX_VIRTUAL(set_height) void set_height_Impl(std::int32_t value);

    void set_filterMode(FilterMode value);
    std::int32_t get_anisoLevel();
    void set_anisoLevel(std::int32_t value);
    void set_wrapMode(TextureWrapMode value);
    Vector2 get_texelSize();
    void INTERNAL_get_texelSize(Vector2& value);
};

struct Texture2D : Texture
{
    // ARGB32 with mipmaps, sRGB.
    void Ctor(std::int32_t width, std::int32_t height);
    void Ctor(std::int32_t width, std::int32_t height, TextureFormat format, bool mipmap);
    void Ctor(std::int32_t width, std::int32_t height, TextureFormat format, bool mipmap,
              bool linear);
    // Invalid parameters raise OrvixException and leave no texture behind.
    static void Internal_Create(Texture2D* mono, std::int32_t width, std::int32_t height,
                                TextureFormat format, bool mipmap, bool linear,
                                void* nativeTex);

    std::int32_t get_mipmapCount();
    TextureFormat get_format();
    static Texture2D* get_whiteTexture();
    static Texture2D* get_blackTexture();

    // Pixel access raises OrvixException on a texture that is not readable.
    void SetPixel(std::int32_t x, std::int32_t y, Color color);
    static void INTERNAL_CALL_SetPixel(Texture2D* self, std::int32_t x, std::int32_t y,
                                       Color& color);
    Color GetPixel(std::int32_t x, std::int32_t y);
    Color GetPixelBilinear(float u, float v);
    void SetPixels(ScriptArray<Color>* colors);
    // The whole level: max(1, width >> miplevel) by max(1, height >> miplevel).
    void SetPixels(ScriptArray<Color>* colors, std::int32_t miplevel);
    void SetPixels(std::int32_t x, std::int32_t y, std::int32_t blockWidth,
                   std::int32_t blockHeight, ScriptArray<Color>* colors, std::int32_t miplevel);
    void SetPixels32(ScriptArray<Color32>* colors);
    void SetPixels32(ScriptArray<Color32>* colors, std::int32_t miplevel);
    void SetAllPixels32(ScriptArray<Color32>* colors, std::int32_t miplevel);
    // PNG or JPEG bytes; anything else leaves the 8 x 8 placeholder.
    bool LoadImage(ScriptArray<std::uint8_t>* data);
    ScriptArray<Color>* GetPixels();
    ScriptArray<Color>* GetPixels(std::int32_t miplevel);
    ScriptArray<Color>* GetPixels(std::int32_t x, std::int32_t y, std::int32_t blockWidth,
                                  std::int32_t blockHeight, std::int32_t miplevel);
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    // Mipmaps rebuilt, still readable.
    void Apply();
    bool Resize(std::int32_t width, std::int32_t height);
    bool Internal_ResizeWH(std::int32_t width, std::int32_t height);
    // From the current render target into level 0, mipmaps rebuilt.
    void ReadPixels(Rect source, std::int32_t destX, std::int32_t destY);
    static void INTERNAL_CALL_ReadPixels(Texture2D* self, Rect& source, std::int32_t destX,
                                         std::int32_t destY, bool recalculateMipMaps);
    // Null when the engine cannot encode the texture.
    ScriptArray<std::uint8_t>* EncodeToPNG();
    // Quality clamped to 0..100; 75 without one.
    ScriptArray<std::uint8_t>* EncodeToJPG(std::int32_t quality);
    ScriptArray<std::uint8_t>* EncodeToJPG();
};

struct Texture3D : Texture
{
    void Ctor(std::int32_t width, std::int32_t height, std::int32_t depth, TextureFormat format,
              bool mipmap);
    // Invalid parameters raise OrvixException and leave no texture behind.
    static void Internal_Create(Texture3D* mono, std::int32_t width, std::int32_t height,
                                std::int32_t depth, TextureFormat format, bool mipmap);
    void SetPixels(ScriptArray<Color>* colors, std::int32_t miplevel);
    void SetPixels(ScriptArray<Color>* colors);
    void Apply(bool updateMipmaps);
    void Apply();
};

struct RenderTexture : Texture
{
    // Created at once, not yet on the device; Default read-write follows the
    // project's colour space.
    void Ctor(std::int32_t width, std::int32_t height, std::int32_t depth,
              RenderTextureFormat format, RenderTextureReadWrite readWrite);
    void Ctor(std::int32_t width, std::int32_t height, std::int32_t depth,
              RenderTextureFormat format);
    void Ctor(std::int32_t width, std::int32_t height, std::int32_t depth);
    static void Internal_CreateRenderTexture(RenderTexture* rt);

    // From the temporary pool; depthBuffer is a bit count (0, 16, 24).
    static RenderTexture* GetTemporary(std::int32_t width, std::int32_t height,
                                       std::int32_t depthBuffer, RenderTextureFormat format,
                                       RenderTextureReadWrite readWrite,
                                       std::int32_t antiAliasing);
    static RenderTexture* GetTemporary(std::int32_t width, std::int32_t height,
                                       std::int32_t depthBuffer, RenderTextureFormat format,
                                       RenderTextureReadWrite readWrite);
    static RenderTexture* GetTemporary(std::int32_t width, std::int32_t height,
                                       std::int32_t depthBuffer, RenderTextureFormat format);
    static RenderTexture* GetTemporary(std::int32_t width, std::int32_t height,
                                       std::int32_t depthBuffer);
    static RenderTexture* GetTemporary(std::int32_t width, std::int32_t height);
    static void ReleaseTemporary(RenderTexture* temp);

    static std::int32_t Internal_GetWidth(RenderTexture* mono);
    static void Internal_SetWidth(RenderTexture* mono, std::int32_t width);
    static std::int32_t Internal_GetHeight(RenderTexture* mono);
    static void Internal_SetHeight(RenderTexture* mono, std::int32_t height);
    std::int32_t get_width_Impl() { return Internal_GetWidth(this); }
    void set_width_Impl(std::int32_t value) { Internal_SetWidth(this, value); }
    std::int32_t get_height_Impl() { return Internal_GetHeight(this); }
    void set_height_Impl(std::int32_t value) { Internal_SetHeight(this, value); }

    static void Internal_SetSRGBReadWrite(RenderTexture* mono, bool sRGB);
    std::int32_t get_depth();
    void set_depth(std::int32_t value);
    RenderTextureFormat get_format();
    void set_format(RenderTextureFormat value);
    void set_useMipMap(bool value);

    bool Create();
    static bool INTERNAL_CALL_Create(RenderTexture* self);
    void Release();
    static void INTERNAL_CALL_Release(RenderTexture* self);
    void DiscardContents();
    static void INTERNAL_CALL_DiscardContents(RenderTexture* self);
    void MarkRestoreExpected();
    static void INTERNAL_CALL_MarkRestoreExpected(RenderTexture* self);

    // Creates the surfaces first when needed.
    void GetColorBuffer(RenderBuffer& res);
    void GetDepthBuffer(RenderBuffer& res);
    RenderBuffer get_colorBuffer();
    RenderBuffer get_depthBuffer();

    // Null renders to the back buffer.
    static void set_active(RenderTexture* value);
};
} // namespace OrvixEngine
