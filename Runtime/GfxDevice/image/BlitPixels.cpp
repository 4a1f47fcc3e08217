// BlitPixels' dispatch (copy, integer conversion, scaling, float paths),
// BlitPixelsAt and the scaling geometry.
#include "Runtime/GfxDevice/image/BlitPixels.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/image/Internal/BlitInternal.h"
#include "Runtime/GfxDevice/image/Internal/RowConversion.h"

#include <algorithm>
#include <cstring>

const char* const kBilinearFloatDifferentFormatsMessage =
    "Bilinear floating-point blitter is not supported for different pixel formats";
const char* const kBilinearFloatRGBAOnlyMessage =
    "Bilinear floating-point blitter is only supported for RGBA float formats";
const char* const kClearFloatMessage = "Clearing float images not supported in player";

void ReportPixelError(const char* message)
{
    ReportLogMessage(message, 0, "", 0, kLogModeError, 0);
}

// Positions are 16.16 fixed point, and starting half a step in samples the middle of each source
// span. For 4 to 2 pixels the step is 131072 and the start 65536, which picks columns 1 and 3. The
// destination size divides, so it must not be zero.
ScaleAxis GetNearestAxis(std::uint64_t sourceSize, std::uint64_t destinationSize)
{
    const std::uint64_t step = (sourceSize << 16) / destinationSize;
    return {step / 2, step};
}

ScaleAxis GetBilinearAxis(std::uint64_t sourceSize, std::uint64_t destinationSize)
{
    if (destinationSize < sourceSize)
    {
        // Shrinking gives a step of at least 65536, so the unsigned start cannot go below zero.
        // For 4 to 2 pixels the start is 32768, position 0.5, halfway between columns 0 and 1; the
        // next is 2.5.
        const std::uint64_t step = (sourceSize << 16) / destinationSize;
        return {step / 2 - 32768, step};
    }
    // Otherwise the first and last pixels of both sides line up. For 2 to 4 pixels the step is
    // 65536 / 3 = 21845, so the last position is 65535, just short of column 1: truncation never
    // oversteps the last column. One destination pixel would give zero intervals, hence the floor
    // of 1.
    const std::uint64_t intervals = destinationSize > 1 ? destinationSize - 1 : 1;
    return {0, ((sourceSize << 16) - 65536) / intervals};
}

void BlitPixels(const PixelBuffer& destination, const PixelBuffer& source, BlitMode mode)
{
    if (destination.IsEmpty() || source.IsEmpty())
        return;
    // With kBlitCopy a size difference is no scaling; only the overlap computed below is written.
    const bool isScaling =
        (destination.m_Width != source.m_Width || destination.m_Height != source.m_Height) &&
        (mode == kBlitNearest || mode == kBlitBilinear);
    const std::uint64_t rows = std::min(destination.m_Height, source.m_Height);
    const std::uint64_t pixels = std::min(destination.m_Width, source.m_Width);

    if (destination.m_Layout == source.m_Layout && !isScaling)
    {
        // Rows are copied one by one because the two row strides may differ, and only pixel bytes
        // are written, not the padding after them.
        const std::uint64_t rowBytes =
            pixels * GetPixelLayoutInfo(source.m_Layout).GetBytesPerPixel();
        for (std::uint64_t y = 0; y < rows; ++y)
            std::memcpy(destination.GetRow(y), source.GetRow(y), rowBytes);
        return;
    }
    // Tested before the integer paths, so one float or half side is enough to leave them.
    if (GetPixelLayoutInfo(destination.m_Layout).IsFloatOrHalf() ||
        GetPixelLayoutInfo(source.m_Layout).IsFloatOrHalf())
    {
        BlitFloatPixels(destination, source, isScaling);
        return;
    }
    if (isScaling)
    {
        BlitScaledIntegerPixels(destination, source, mode);
        return;
    }
    RowConversion conversion;
    if (!conversion.Init(source.m_Layout, destination.m_Layout))
        return; // no converter between these layouts: the destination stays as it was
    for (std::uint64_t y = 0; y < rows; ++y)
        conversion.Convert(destination.GetRow(y), source.GetRow(y), pixels);
}

void BlitPixelsAt(const PixelBuffer& destination, std::int64_t x, std::int64_t y,
                  const PixelBuffer& source)
{
    if (destination.IsEmpty() || source.IsEmpty())
        return;
    // Intersect (x, y, source size) with (0, 0, destination size), in signed
    // 64 bits so no offset or size can wrap.
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    // With x = -2, a source 5 wide and a destination 10 wide, left is 0 and right is 3: three
    // columns are written, read from source column left - x = 2.
    const std::int64_t right =
        std::min<std::int64_t>(x + std::int64_t(source.m_Width), std::int64_t(destination.m_Width));
    const std::int64_t bottom = std::min<std::int64_t>(y + std::int64_t(source.m_Height),
                                                       std::int64_t(destination.m_Height));
    if (right <= left || bottom <= top)
        return;

    const std::uint64_t width = std::uint64_t(right - left);
    const std::uint64_t height = std::uint64_t(bottom - top);
    const std::int64_t destinationBytes =
        GetPixelLayoutInfo(destination.m_Layout).GetBytesPerPixel();
    const std::int64_t sourceBytes = GetPixelLayoutInfo(source.m_Layout).GetBytesPerPixel();
    // Both views keep the row stride of their parent buffer, so stepping a row stays correct
    // inside the clipped rectangle. Their sizes are equal, so the copy covers the rectangle whole.
    PixelBuffer to;
    to.Init(width, height, destination.m_RowBytes, destination.m_Layout,
            destination.GetRow(std::uint64_t(top)) + left * destinationBytes);
    PixelBuffer from;
    from.Init(width, height, source.m_RowBytes, source.m_Layout,
              source.GetRow(std::uint64_t(top - y)) + (left - x) * sourceBytes);
    BlitPixels(to, from, kBlitCopy);
}
