// CPU pixel entry points of Texture2D: state checks and the choice of image
// and level here, the pixel work in the image routines.
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/Images/ImagePixels.h"
#include "Runtime/Textures/ImageCodecs/ImageEncoding.h"
#include "Runtime/Textures/Texture2D/Internal/Texture2DInternal.h"
#include "Runtime/Textures/Texture2D/SharedTextureData.h"

#include <algorithm>
#include <cstdio>

namespace
{
// SetPixel picks this one only once fetching the level has failed and the format proves to be
// compressed, while EncodeTo tests the format before it fetches anything.
constexpr const char* kUnsupportedFormatMessage =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";
constexpr const char* kNoImageReferenceMessage = "Unable to retrieve image reference";

// Returned by GetPixel and GetPixelBilinear when a check refuses the read, so the value alone does
// not tell a refusal from a white pixel.
const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// Halves a side once per level, rounding down and stopping at 1: a side of 20 gives 5 at level 2,
// and at level 5 the shift gives 0, which becomes 1. The level must already be checked, since
// shifting by a negative count is undefined; callers run CheckMipLevel first.
int LevelSide(int side, int mipLevel)
{
    return std::max(1, side >> mipLevel);
}
} // namespace

// True only when a data block exists and both its sides are non-zero, so callers may use
// GetSharedData() without a null test afterwards. Otherwise one of three messages is reported: a
// block with a zero side, a readable texture without a block, or a texture not marked readable.
bool Texture2D::CheckReadableForScript()
{
    const SharedTextureData* data = GetSharedData();
    if (data != nullptr && data->GetWidth() != 0 && data->GetHeight() != 0)
        return true;
    char message[512];
    if (data != nullptr)
        std::snprintf(message, sizeof(message), "Texture '%s' is degenerate (dimensions %dx%d)",
                      GetName(), data->GetWidth(), data->GetHeight());
    else if (m_IsReadable)
        std::snprintf(message, sizeof(message), "Texture '%s' has no data", GetName());
    else
        std::snprintf(message, sizeof(message),
                      "Texture '%s' is not readable, the texture memory can not be accessed from "
                      "scripts. You can make the texture readable in the Texture Import Settings.",
                      GetName());
    ReportLogMessageOnce(message, kLogModeError, GetInstanceID());
    return false;
}

// Gives 0 when there is no data block. CheckImageIndex and ReadPixels use it for the range test as
// well as for the message, so without a block every index is refused.
int Texture2D::GetImageCountForMessage() const
{
    const SharedTextureData* data = GetSharedData();
    return data != nullptr ? data->GetImageCount() : 0;
}

// The operation name only feeds the message. With a count of 6, indices 0 to 5 pass.
bool Texture2D::CheckImageIndex(int image, const char* operation)
{
    const int count = GetImageCountForMessage();
    if (image >= 0 && image < count)
        return true;
    char message[160];
    std::snprintf(message, sizeof(message),
                  "%s called on an undefined image (valid values are 0 - %d", operation, count - 1);
    ReportTextureError(*this, message);
    return false;
}

// Reads the data block without a null test, so CheckReadableForScript must have succeeded first.
// Callers rely on the short circuit of || or on an early return to keep that order.
bool Texture2D::CheckMipLevel(int mipLevel)
{
    // Never past the levels the data really holds.
    const int count = std::min(GetStoredMipCount(), GetSharedData()->GetStoredLevelCount());
    if (mipLevel >= 0 && mipLevel < count)
        return true;
    ReportTextureError(*this, "Invalid mip level");
    return false;
}

// Writes to level 0 only. ReadableImage serves purely as the check here; the pixels are reached
// through GetPixelsFromShared, which can still fail after the check has passed.
void Texture2D::SetPixel(int image, int x, int y, const ColorRGBAf& color)
{
    if (ReadableImage(image, "SetPixel") == nullptr)
        return;
    ImageReference level;
    if (!GetPixelsFromShared(level, image, 0))
    {
        ReportTextureError(*this, IsCompressedTextureFormat(GetEffectiveFormat())
                                      ? kUnsupportedFormatMessage
                                      : kNoImageReferenceMessage);
        return;
    }
    SetImagePixel(level, x, y, GetWrapMode() == 1, color);
}

// Joins the two checks the single-pixel methods need. A non-null result means the block has
// non-zero sides and holds the given image; on null the error has already been reported, so
// callers just leave.
const SharedTextureData* Texture2D::ReadableImage(int image, const char* operation)
{
    if (!CheckReadableForScript() || !CheckImageIndex(image, operation))
        return nullptr;
    return GetSharedData();
}

// Reads level 0 straight from the block, which is why the block's full width and height are passed
// without going through LevelSide.
ColorRGBAf Texture2D::GetPixel(int image, int x, int y)
{
    const SharedTextureData* data = ReadableImage(image, "GetPixel");
    if (data == nullptr)
        return kWhite;
    return GetImagePixel(data->GetLevelData(image, 0), data->GetWidth(), data->GetHeight(),
                         data->GetFormat(), GetWrapMode() == 1, x, y);
}

ColorRGBAf Texture2D::GetPixelBilinear(int image, float u, float v)
{
    const SharedTextureData* data = ReadableImage(image, "GetPixelBilinear");
    if (data == nullptr)
        return kWhite;
    return GetImagePixelBilinear(data->GetLevelData(image, 0), data->GetWidth(),
                                 data->GetHeight(), data->GetFormat(), GetWrapMode() == 1, u, v);
}

// An empty rectangle returns before any check and so reports nothing, even on an unreadable
// texture. The rectangle and colorCount are not compared here but handed on to SetImagePixels.
void Texture2D::SetPixels(int x, int y, int width, int height, int colorCount,
                          const ColorRGBAf* colors, int mipLevel, int image)
{
    if (width == 0 || height == 0 || !CheckReadableForScript())
        return;
    if (!CheckMipLevel(mipLevel) || !CheckImageIndex(image, "SetPixels"))
        return;
    // Has to come before the block is fetched: the reference below must name the block the texture
    // holds after unsharing, as that is the one written to.
    UnshareTextureData();
    SharedTextureData& data = *GetSharedData();
    SetImagePixels(data.GetLevelData(image, mipLevel), LevelSide(data.GetWidth(), mipLevel),
                   LevelSide(data.GetHeight(), mipLevel), data.GetFormat(), x, y, width, height,
                   colorCount, colors);
}

// The rectangle reads share their checks and their level choice.
template <class Color, class Reader>
bool Texture2D::ReadLevelRect(int x, int y, int width, int height, int mipLevel, Color* colors,
                              int image, Reader read)
{
    // Nothing to copy counts as success, whatever the state of the texture, the level or the
    // image, and colors is left untouched.
    if (width == 0 || height == 0)
        return true;
    // The order matters, because CheckMipLevel uses the data block that CheckReadableForScript
    // proves to exist. Both public rectangle reads report a bad image under the name GetPixels.
    if (!CheckReadableForScript() || !CheckMipLevel(mipLevel) ||
        !CheckImageIndex(image, "GetPixels"))
        return false;
    const SharedTextureData& data = *GetSharedData();
    // The reader gets the sides of the chosen level, not of level 0: for a 64 x 16 texture at
    // level 3 that is 8 x 2. No buffer size is passed, so colors must have room for the whole
    // rectangle.
    return read(data.GetLevelData(image, mipLevel), LevelSide(data.GetWidth(), mipLevel),
                LevelSide(data.GetHeight(), mipLevel), data.GetFormat(), x, y, width, height,
                colors);
}

bool Texture2D::GetPixels(int x, int y, int width, int height, int mipLevel, ColorRGBAf* colors,
                          int image)
{
    return ReadLevelRect(x, y, width, height, mipLevel, colors, image, GetImagePixels);
}

bool Texture2D::GetPixels32Rect(int x, int y, int width, int height, int mipLevel,
                                ColorRGBA32* colors, int image)
{
    return ReadLevelRect(x, y, width, height, mipLevel, colors, image, GetImagePixels32);
}

namespace
{
void ReportInsufficientBuffer(int capacity, int width, int height)
{
    char message[160];
    std::snprintf(message, sizeof(message),
                  "GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d",
                  capacity, width, height);
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0);
}
} // namespace

// Reads one whole level of image 0 as RGBA32. Uncompressed formats are converted by a blit and
// compressed ones are decoded block by block. A missing data block or a level out of range returns
// false without a message, while a zero side or a small buffer is reported.
bool Texture2D::GetPixels32(int mipLevel, ColorRGBA32* colors, int capacity)
{
    const SharedTextureData* data = GetSharedData();
    if (data == nullptr)
        return false;
    if (data->GetWidth() == 0 || data->GetHeight() == 0)
    {
        char message[128];
        std::snprintf(message, sizeof(message),
                      "GetPixels32 called on a degenerate image (dimensions %dx%d)",
                      data->GetWidth(), data->GetHeight());
        ReportTextureError(*this, message);
        return false;
    }
    if (mipLevel < 0 || mipLevel >= data->GetStoredLevelCount())
        return false;
    const TextureFormat format = data->GetFormat();
    if (!IsCompressedTextureFormat(format))
    {
        ImageReference level;
        if (!data->GetImageReference(level, 0, mipLevel))
            return false;
        // Both sides are widened to 64 bits so that a large width times height cannot overflow
        // int. A negative capacity fails this test too.
        if (std::int64_t(capacity) < std::int64_t(level.GetWidth()) * level.GetHeight())
        {
            ReportInsufficientBuffer(capacity, level.GetWidth(), level.GetHeight());
            return false;
        }
        // Wraps the caller's buffer as a tightly packed image of 4 bytes per pixel, so the blit
        // converts directly into it. The destination is the first argument.
        BlitImage(ImageReference(level.GetWidth(), level.GetHeight(), level.GetWidth() * 4,
                                 kTexFormatRGBA32, colors),
                  level, 0);
        return true;
    }
    const int block = GetMinimumCompressedSize(format);
    // Small levels are raised to the format's minimum side. With a minimum of 4, a 16-wide texture
    // at level 3 gives 16 >> 3 = 2, raised to 4. The buffer must hold the raised size, which can
    // be larger than the level itself.
    const int width = std::max(data->GetWidth() >> mipLevel, block);
    const int height = std::max(data->GetHeight() >> mipLevel, block);
    if (std::int64_t(capacity) < std::int64_t(width) * height)
    {
        ReportInsufficientBuffer(capacity, width, height);
        return false;
    }
    const std::uint8_t* levelData = data->GetLevelData(0, mipLevel);
    // When both sides are whole multiples of the block, the decoder can write into the caller's
    // buffer with no copy in between.
    if (width % block == 0 && height % block == 0)
        return DecodeCompressedRegion(levelData, width, height, format, 0, 0, width, height,
                                      colors);
    // Decode whole blocks, then keep the top-left part.
    const int paddedWidth = (width + block - 1) / block * block;
    // With a block of 4, a side of 10 becomes (10 + 3) / 4 * 4 = 12, and a side that is already a
    // multiple stays as it is.
    const int paddedHeight = (height + block - 1) / block * block;
    Image padded(paddedWidth, paddedHeight, kTexFormatRGBA32);
    // The temporary image may fail to allocate, so its data is tested before the decoder writes
    // there. In either failure the caller's buffer has not been written.
    if (!padded.HasData() ||
        !DecodeCompressedRegion(levelData, paddedWidth, paddedHeight, format, 0, 0, paddedWidth,
                                paddedHeight, reinterpret_cast<ColorRGBA32*>(padded.GetImageData())))
        return false;
    BlitImage(ImageReference(width, height, width * 4, kTexFormatRGBA32, colors), padded, 0);
    return true;
}

// Replaces a whole level of image 0. The count must match the level exactly, so a longer array is
// refused as well as a shorter one, and each refusal is silent.
void Texture2D::SetAllPixels32(int mipLevel, const ColorRGBA32* colors, int colorCount)
{
    ImageReference level;
    if (!GetPixelsFromShared(level, 0, mipLevel))
        return;
    if (std::int64_t(colorCount) != std::int64_t(level.GetWidth()) * level.GetHeight())
        return;
    // The cast only lets the array be wrapped as an image reference; it is passed as the source of
    // the blit.
    BlitImage(level,
              ImageReference(level.GetWidth(), level.GetHeight(), level.GetWidth() * 4,
                             kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors)),
              0);
}

namespace
{
bool IsReadPixelsFormat(TextureFormat format, GfxDeviceRenderer renderer)
{
    switch (format)
    {
    case kTexFormatRGB24:
    case kTexFormatARGB32:
    case kTexFormatARGBFloat:
    case kTexFormatRGBAHalf:
    case kTexFormatRGBAFloat:
        return true;
    // Alpha8 is the one format here whose answer depends on the renderer.
    case kTexFormatAlpha8:
        return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
               renderer == kGfxRendererMetal;
    default:
        return false;
    }
}
} // namespace

// Copies a rectangle of the current render output into level 0 of one image. The checks come
// first, then the rectangle is clipped, read back, flipped if asked, and the smaller levels are
// rebuilt last so that they are made from the final pixels.
void Texture2D::ReadPixels(int image, int sourceX, int sourceY, int width, int height,
                           int destinationX, int destinationY, bool flip, bool rebuildMips)
{
    const SharedTextureData* data = GetSharedData();
    // Without a data block both sides count as 0, so the bounds test below refuses every
    // destination and the rest of the method can rely on the block.
    const int dataWidth = data != nullptr ? data->GetWidth() : 0;
    const int dataHeight = data != nullptr ? data->GetHeight() : 0;
    if (destinationX < 0 || destinationY < 0 || destinationX >= dataWidth ||
        destinationY >= dataHeight)
    {
        ReportTextureError(*this, "Trying to read pixels out of bounds");
        return;
    }
    if (width < 0 || height < 0)
    {
        ReportTextureError(*this, "Negative read pixels rectangle width|height");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    // This reports but does not return, so the read still goes ahead.
    if (!device.IsInsideFrame() && !device.IsRenderTextureActive())
        ReportTextureError(*this, "ReadPixels was called to read pixels from system frame buffer, "
                                  "while not inside drawing frame.");
    const int count = GetImageCountForMessage();
    if (image < 0 || image >= count)
    {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "ReadPixels called on undefined image %d (valid values are 0 - %d", image,
                      count - 1);
        ReportTextureError(*this, message);
        return;
    }
    if (!IsReadPixelsFormat(GetEffectiveFormat(), device.GetRenderer()))
    {
        ReportTextureError(*this, "Unsupported texture format for ReadPixels - needs to be "
                                  "ARGB32, RGB24, RGBAFloat or RGBAHalf");
        return;
    }
    ImageReference level;
    if (!GetPixelsFromShared(level, image, 0))
    {
        ReportTextureError(*this, kNoImageReferenceMessage);
        return;
    }
    // Cuts off the part left of the source. With sourceX -10 and width 64, 54 columns are read
    // from column 0, and destinationX is unchanged. Width is known not to be negative, so the sum
    // cannot overflow.
    if (sourceX < 0)
    {
        width += sourceX;
        sourceX = 0;
    }
    if (sourceY < 0)
    {
        height += sourceY;
        sourceY = 0;
    }
    // Limits the rectangle to what remains right of and above the destination corner: a width of
    // 100 at destinationX 200 in a 256-wide texture becomes 56. The earlier bounds test ensures
    // that at least one pixel remains.
    width = std::min(width, dataWidth - destinationX);
    height = std::min(height, dataHeight - destinationY);
    // A source far enough left or below clips the rectangle away.
    if (width <= 0 || height <= 0)
        return;
    if (!device.ReadbackImage(level, sourceX, sourceY, width, height, destinationX, destinationY))
        return;
    // Flips only the rectangle just written, using the clipped sizes, so the pixels around it keep
    // their places.
    if (flip)
        FlipImageVertically(GetSubImage(level, destinationX, destinationY, width, height));
    if (rebuildMips && HasMipMap())
        RebuildMipMap();
}

// Encodes level 0 of image 0. Kind 0 means PNG and any other value means JPG; quality is used for
// JPG alone.
bool Texture2D::EncodeTo(dynamic_array<std::uint8_t>& output, int kind, int quality)
{
    if (IsCompressedTextureFormat(GetEffectiveFormat()))
    {
        ReportTextureError(*this, kUnsupportedFormatMessage);
        return false;
    }
    ImageReference level;
    if (!GetPixelsFromShared(level, 0, 0))
    {
        ReportTextureError(*this, kNoImageReferenceMessage);
        return false;
    }
    const bool png = kind == 0;
    const bool encoded = png ? EncodeImageToPNG(level, output) : EncodeImageToJPG(level, output, quality);
    if (!encoded)
    {
        ReportLogMessage(png ? "Failed to encode to PNG" : "Failed to encode to JPG", 0, __FILE__,
                         __LINE__, kLogModeError, 0);
        return false;
    }
    return true;
}

// Both refusals happen before InitTexture is called, so they leave the texture as it was. The
// readable flag is tested directly, not through CheckReadableForScript, so a readable texture with
// no data or a zero side can still be resized.
bool Texture2D::Resize(int width, int height, TextureFormat format, bool hasMips)
{
    if (!m_IsReadable)
    {
        ReportTextureError(*this, "Texture is not readable.");
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        ReportTextureError(*this, "Can't resize to a compressed texture format");
        return false;
    }
    return InitTexture(width, height, format, hasMips ? kTextureCreateMipChain : 0, 1, -1, 0);
}
