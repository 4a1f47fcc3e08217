/*
 * Reads or writes a single pixel whose format is known only at run time. Each entry point passes a
 * generic lambda to VisitImageFormat, which calls it with the format as a type; the lambda then
 * picks the matching template or reports an error. No state is kept between calls, and the format
 * is resolved anew for each pixel, so loops over many pixels do better to visit once outside the
 * loop.
 */
#include "Runtime/GfxDevice/Images/PixelAccess.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Images/Internal/PixelFormatAccess.h"

using namespace PixelFormatAccess;

// External linkage comes from the extern declarations in PixelFormatAccess.h, so that include has
// to stay.
const char* const kUnsupportedReadFormatMessage =
    "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, "
    "RGBAHalf or one of supported compressed formats.";
const char* const kUnsupportedWriteFormatMessage =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float "
    "formats";

void ReportImageError(const char* message)
{
    ReportLogMessage(message, 0, "", 0, kLogModeError, 0);
}

// pixel has to have room for one whole pixel of the format. A refused format leaves it untouched.
void WritePixel32(void* pixel, const ColorRGBA32& color, TextureFormat format)
{
    std::uint8_t* p = static_cast<std::uint8_t*>(pixel);
    VisitImageFormat(format,
                     [&](auto tag)
                     {
                         constexpr TextureFormat F = decltype(tag)::value;
                         // The test has to be if constexpr: instantiating Write32 for a refused
                         // format would trip its static_assert.
                         if constexpr (kIsWritable32<F>)
                             Write32<F>(p, color);
                         else
                             ReportImageError(kUnsupportedWriteFormatMessage);
                     });
}

void WritePixelFloat(void* pixel, const ColorRGBAf& color, TextureFormat format)
{
    std::uint8_t* p = static_cast<std::uint8_t*>(pixel);
    VisitImageFormat(format,
                     [&](auto tag)
                     {
                         constexpr TextureFormat F = decltype(tag)::value;
                         // Accepts ARGBFloat, which WritePixel32 refuses.
                         if constexpr (kIsWritableFloat<F>)
                             WriteFloat<F>(p, color);
                         else
                             ReportImageError(kUnsupportedWriteFormatMessage);
                     });
}

ColorRGBA32 ReadPixel32(const void* pixel, TextureFormat format)
{
    const std::uint8_t* p = static_cast<const std::uint8_t*>(pixel);
    // The explicit return type on the lambda keeps all instantiations alike, as the deduced return
    // type of VisitImageFormat requires.
    return VisitImageFormat(format,
                            [&](auto tag) -> ColorRGBA32
                            {
                                constexpr TextureFormat F = decltype(tag)::value;
                                if constexpr (kIsReadable<F>)
                                    return Read32<F>(p);
                                ReportImageError(kUnsupportedReadFormatMessage);
                                // Equal to a real transparent black pixel, so only the logged
                                // error tells a refusal apart.
                                return ColorRGBA32(0, 0, 0, 0);
                            });
}

ColorRGBAf ReadPixelFloat(const void* pixel, TextureFormat format)
{
    const std::uint8_t* p = static_cast<const std::uint8_t*>(pixel);
    return VisitImageFormat(format,
                            [&](auto tag) -> ColorRGBAf
                            {
                                constexpr TextureFormat F = decltype(tag)::value;
                                // For readable formats the lambda returns here, and the error
                                // lines below are never reached.
                                if constexpr (kIsReadable<F>)
                                    return ReadFloat<F>(p);
                                ReportImageError(kUnsupportedReadFormatMessage);
                                return ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
                            });
}
