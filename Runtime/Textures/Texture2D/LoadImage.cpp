/*
 * Turns JPEG or PNG bytes into the pixels of an existing texture, picking the decoder from the
 * first byte. The texture is rebuilt when its size, format or missing pixel data does not suit the
 * image, and decoding then writes straight into its pixels, or into a scratch buffer when
 * compression is asked for. Input that cannot be decoded yields a small red question mark instead,
 * which counts as success. The uploading variant adds mip levels and the device upload after a
 * successful load.
 */
#include "Runtime/Textures/Texture2D/LoadImage.h"

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"
#include "Runtime/Textures/ImageCodecs/ImageDecoder.h"
#include "Runtime/Textures/Texture2D/SharedTextureData.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include <cstring>

namespace
{
// The table's rows are one character longer than this, to hold the terminating zero of each string
// literal.
constexpr int kQuestionMarkSide = 8;

// Storage rows from row 0 (the bottom): W white, R red.
constexpr const char kQuestionMark[kQuestionMarkSide][kQuestionMarkSide + 1] = {
    "WWWRRWWW", "WWWRRWWW", "WWWWWWWW", "WWWRRWWW",
    "WWWWRRWW", "WRRWWRRW", "WRRWWRRW", "WWRRRRWW",
};

bool DecodeInto(Texture2D& texture, ImageDecoder& decoder, const std::uint8_t* bytes,
                std::size_t length, TextureFormat target, bool compress,
                dynamic_array<std::uint8_t>& scratch)
{
    MemoryByteSource source{bytes, length};
    decoder.SetSource(&source, ReadMemoryByteSource);
    if (decoder.HasError())
        return false;
    const int width = decoder.GetWidth();
    const int height = decoder.GetHeight();
    // Compression overrides the decoder's own target format, so the texture is compared with, and
    // if needed rebuilt as, DXT5.
    const TextureFormat format = compress ? kTexFormatDXT5 : target;
    const bool sameSize = texture.GetDataWidth() == width && texture.GetDataHeight() == height;
    // A texture whose pixels were given up has nothing to decode into.
    const bool recreate = !sameSize || texture.GetTextureFormat() != format ||
                          texture.GetSharedData() == nullptr;
    if (recreate)
    {
        // Whether the texture has mip levels is carried over from its earlier state, since
        // rebuilding would otherwise drop them.
        std::uint32_t flags = texture.HasMipMap() ? kTextureCreateMipChain : 0;
        // The DXT5 block keeps no decoded pixels, so it is filled like all
        // fresh texture memory; level 0 of the others is overwritten whole.
        if (!compress)
            flags |= kTextureCreateUninitialized;
        if (!texture.InitTexture(width, height, format, flags, 1, -1, 0))
            return false;
    }

    ImageReference destination;
    if (compress)
    {
        // Refuses pixel counts beyond 32 bits before any size is computed. 65536 by 65536 is just
        // over and fails; the widening casts keep the product itself from overflowing.
        if (std::uint64_t(width) * std::uint64_t(height) > 0xFFFFFFFFull)
            return false;
        const std::uint64_t bytesNeeded =
            texture.HasMipMap() ? GetCompleteImageSize(width, height, kTexFormatRGBA32)
                                : GetMipLevelSize(width, height, kTexFormatRGBA32);
        scratch.resize(bytesNeeded);
        destination = ImageReference(width, height, width * 4, kTexFormatRGBA32, scratch.data());
    }
    else if (!texture.GetPixelsFromShared(destination, 0, 0))
        return false;

    decoder.Decode(destination.GetImageData(), destination.GetRowBytes(), kDecodeBottomUp,
                   destination.GetFormat());
    // Errors are checked again because decoding can fail after the header was read. The target may
    // then be partly written, and LoadImage replaces it with the question mark.
    if (decoder.HasError())
    {
        scratch.clear();
        return false;
    }
    return true;
}

bool FillQuestionMark(Texture2D& texture)
{
    // Passing no flags means no mip chain, so the texture becomes 8 by 8 RGB24 whatever it was
    // before.
    if (!texture.InitTexture(kQuestionMarkSide, kQuestionMarkSide, kTexFormatRGB24, 0, 1, -1, 0))
        return false;
    texture.UnshareTextureData();
    std::uint8_t* pixel = texture.GetSharedData()->GetData();
    // The pointer runs on from row to row without padding: 8 pixels of 3 bytes make 24 bytes a row
    // and 192 in all.
    for (const auto& row : kQuestionMark)
        for (int x = 0; x < kQuestionMarkSide; ++x, pixel += 3)
        {
            const bool red = row[x] == 'R';
            pixel[0] = 255;
            pixel[1] = red ? 0 : 255;
            pixel[2] = red ? 0 : 255;
        }
    return true;
}
} // namespace

bool LoadImage(Texture2D& texture, const std::uint8_t* bytes, std::size_t length, bool compress,
               bool makeNonReadable)
{
    texture.UnshareTextureData();
    // Without S3TC support the request is dropped and the image is loaded uncompressed.
    compress = compress && GetDeviceCaps().hasS3TC;
    dynamic_array<std::uint8_t> scratch(kMemTempAlloc);
    bool decoded = false;
    if (bytes != nullptr && length != 0)
    {
        // JPEG data starts with 0xFF and PNG data with 0x89. This only selects a decoder, which
        // still has to accept the rest.
        if (bytes[0] == 0xFF)
        {
            JpegDecoder decoder;
            decoded = DecodeInto(texture, decoder, bytes, length, kTexFormatRGB24, compress, scratch);
        }
        if (!decoded && bytes[0] == 0x89)
        {
            PngDecoder decoder;
            decoded = DecodeInto(texture, decoder, bytes, length, kTexFormatARGB32, compress, scratch);
        }
    }
    // Bad or empty input does not fail by itself; false is returned here only when the placeholder
    // cannot be created either.
    if (!decoded && !FillQuestionMark(texture))
        return false;

    // Compressing the decoded pixels is not done here: the texture keeps its
    // fresh DXT5 block and the caller learns it got no pixels.
    const TextureFormat format = texture.GetTextureFormat();
    if (format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5)
        return false;
    if (makeNonReadable)
        texture.MarkNoLongerReadable();
    return true;
}

bool LoadImageAndUpload(Texture2D& texture, const std::uint8_t* bytes, std::size_t length,
                        bool compress, bool makeNonReadable)
{
    if (!LoadImage(texture, bytes, length, compress, makeNonReadable))
        return false;
    // Reached for the question mark too, so undecodable input becomes visible on the device.
    texture.RebuildMipsAndUpload();
    return true;
}
