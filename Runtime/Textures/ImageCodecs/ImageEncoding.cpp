/*
 * Turns engine images into compressed bytes in two steps: the pixels are brought to a format the
 * writer takes, then the writer hands over its output in pieces, which AppendBytes adds to the
 * caller's array. Nothing clears that array first, so the pieces land after whatever it holds.
 * Saving runs the PNG path into a temporary array and touches the file only once encoding has
 * succeeded.
 */
#include "Runtime/Textures/ImageCodecs/ImageEncoding.h"

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/Textures/ImageCodecs/ImageWriters.h"

#include <algorithm>
#include <cstring>

namespace
{
void AppendBytes(void* user, const void* bytes, std::size_t count)
{
    dynamic_array<std::uint8_t>& output = *static_cast<dynamic_array<std::uint8_t>*>(user);
    const std::size_t size = output.size();
    const std::size_t needed = size + count;
    // Growing by at least half keeps many small pieces from reallocating each time: with capacity
    // 4096 and 4000 bytes held, 200 more need 4200, and 6144 are reserved.
    if (needed > output.capacity())
        output.reserve(std::max(needed, output.capacity() + output.capacity() / 2));
    output.resize(needed);
    std::memcpy(output.data() + size, bytes, count);
}

// The image itself when it already has the format, else a converted copy.
const ImageReference& InFormat(const ImageReference& image, TextureFormat format, Image& scratch)
{
    if (image.GetFormat() == format)
        return image;
    scratch.Reformat(image.GetWidth(), image.GetHeight(), format, true);
    BlitImage(scratch, image, 0);
    return scratch;
}
} // namespace

bool EncodeImageToPNG(const ImageReference& image, dynamic_array<std::uint8_t>& output)
{
    const TextureFormat format =
        HasAlphaTextureFormat(image.GetFormat()) ? kTexFormatRGBA32 : kTexFormatRGB24;
    // The source reference may point at this image, so it has to outlive the writer call.
    Image scratch;
    const ImageReference& source = InFormat(image, format, scratch);
    if (!source.HasData())
        return false;
    output.reserve(4096);
    const bool written = WritePngImage(source.GetImageData(), source.GetWidth(),
                                       source.GetHeight(), source.GetRowBytes(), format, &output,
                                       AppendBytes);
    return written && !output.empty();
}

bool EncodeImageToJPG(const ImageReference& image, dynamic_array<std::uint8_t>& output,
                      int quality)
{
    Image scratch;
    const ImageReference& source = InFormat(image, kTexFormatRGB24, scratch);
    if (!source.HasData())
        return false;
    const bool written = WriteJpegImage(source.GetImageData(), source.GetWidth(),
                                        source.GetHeight(), source.GetRowBytes(), quality,
                                        &output, AppendBytes);
    return written && !output.empty();
}

bool SaveImageAsPNG(const ImageReference& image, const char* path)
{
    dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
    if (!EncodeImageToPNG(image, bytes))
        return false;
    return WriteWholeFile(bytes.data(), bytes.size(), path);
}
