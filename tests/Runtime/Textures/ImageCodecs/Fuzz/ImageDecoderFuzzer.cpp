// libFuzzer target over the image decoders: bytes starting with 0xFF go to
// the JPEG decoder, all others to the PNG decoder, as image loading picks
// them. A header that reads is decoded into RGBA32 pixels. Built only with
// ORVIX_FUZZ (clang).
#include "Runtime/GfxDevice/TextureFormats/TextureFormat.h"
#include "Runtime/Textures/ImageCodecs/ImageDecoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::unique_ptr<ImageDecoder> decoder;
    if (data[0] == 0xFF)
        decoder = std::make_unique<JpegDecoder>();
    else
        decoder = std::make_unique<PngDecoder>();
    MemoryByteSource source{data, size};
    decoder->SetSource(&source, ReadMemoryByteSource);
    if (decoder->HasError())
        return 0;
    const std::int64_t width = decoder->GetWidth();
    const std::int64_t height = decoder->GetHeight();
    // Keep the run's memory bounded: real images this large are refused
    // before decoding by the texture's own size checks.
    if (width <= 0 || height <= 0 || width * height > 4096 * 4096)
        return 0;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4));
    decoder->Decode(pixels.data(), static_cast<int>(width * 4), 0, kTexFormatRGBA32);
    return 0;
}
