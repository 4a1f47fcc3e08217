// Scaling between integer layouts. Source rows are converted into a working
// layout W (when the source is not in W), scaled in W, and converted into the
// destination (when it is not in W). W is chosen so that the common cases
// scale in their own layout without any conversion.
#include "Runtime/GfxDevice/image/Internal/BlitInternal.h"

#include "Runtime/GfxDevice/image/Internal/RowConversion.h"

#include <algorithm>
#include <memory>

namespace
{
PixelLayout ChooseNearestLayout(PixelLayout source, PixelLayout destination)
{
    if (source == destination)
        return source;
    // Scale in the narrower layout: fewer bytes to move per pixel.
    return GetPixelLayoutInfo(destination).GetBytesPerPixel() <
                   GetPixelLayoutInfo(source).GetBytesPerPixel()
               ? destination
               : source;
}

PixelLayout ChooseBilinearLayout(PixelLayout source, PixelLayout destination)
{
    if (source == destination)
        return GetBilinearRowFilter(source) ? source : kPixelLayoutBGRA32;
    static constexpr PixelLayout kPreferred[] = {
        kPixelLayoutBGRA32,   kPixelLayoutRGBA32, kPixelLayoutARGB32, kPixelLayoutABGR32,
        kPixelLayoutBGR24,    kPixelLayoutRGB24,  kPixelLayoutRGB565, kPixelLayoutARGB4444,
        kPixelLayoutRGBA4444, kPixelLayoutAlpha8,
    };
    for (PixelLayout layout : kPreferred)
    {
        if (layout == source || layout == destination)
            return layout;
    }
    return kPixelLayoutBGRA32;
}

// Converted source rows, tagged with their index. Bilinear walks keep two:
// a row is converted once while the destination is walked top to bottom.
struct RowCache
{
    std::uint8_t* m_Rows[2];
    std::uint64_t m_Index[2] = {~0ull, ~0ull};
};
} // namespace

void BlitScaledIntegerPixels(const PixelBuffer& destination, const PixelBuffer& source,
                             BlitMode mode)
{
    const bool isBilinear = mode == kBlitBilinear;
    const PixelLayout work = isBilinear
                                 ? ChooseBilinearLayout(source.m_Layout, destination.m_Layout)
                                 : ChooseNearestLayout(source.m_Layout, destination.m_Layout);
    const std::uint32_t workBytes = GetPixelLayoutInfo(work).GetBytesPerPixel();
    const RowFunction scale =
        isBilinear ? GetBilinearRowFilter(work) : GetNearestRowScaler(workBytes);
    if (scale == nullptr)
        return;

    // Every conversion is checked before anything is written, so a pair
    // without converters (RG16 against another layout) leaves the destination
    // as it was.
    const bool convertsSource = source.m_Layout != work;
    const bool convertsDestination = destination.m_Layout != work;
    RowConversion toWork;
    RowConversion fromWork;
    if (convertsSource && !toWork.Init(source.m_Layout, work))
        return;
    if (convertsDestination && !fromWork.Init(work, destination.m_Layout))
        return;

    // One allocation for the cached source rows and the destination row in W.
    const std::uint64_t rowPixels = std::max(convertsSource ? source.m_Width : 0,
                                             convertsDestination ? destination.m_Width : 0) +
                                    1;
    const std::uint64_t rowBytes = rowPixels * workBytes;
    const int cachedRows = convertsSource ? (isBilinear ? 2 : 1) : 0;
    const int rowCount = cachedRows + (convertsDestination ? 1 : 0);
    std::unique_ptr<std::uint8_t[]> storage;
    if (rowCount > 0)
        storage =
            std::make_unique_for_overwrite<std::uint8_t[]>(rowBytes * std::uint64_t(rowCount));
    RowCache cache;
    cache.m_Rows[0] = storage.get();
    cache.m_Rows[1] = storage.get() + (cachedRows == 2 ? rowBytes : 0);
    std::uint8_t* workRow =
        convertsDestination ? storage.get() + rowBytes * std::uint64_t(cachedRows) : nullptr;

    const ScaleAxis xAxis = isBilinear ? GetBilinearAxis(source.m_Width, destination.m_Width)
                                       : GetNearestAxis(source.m_Width, destination.m_Width);
    const ScaleAxis yAxis = isBilinear ? GetBilinearAxis(source.m_Height, destination.m_Height)
                                       : GetNearestAxis(source.m_Height, destination.m_Height);
    const std::uint64_t lastRow = source.m_Height - 1;

    for (std::uint64_t j = 0; j < destination.m_Height; ++j)
    {
        const std::uint64_t y = yAxis.m_Start + j * yAxis.m_Step;
        const std::uint64_t index0 = std::min(y >> 16, lastRow);
        const std::uint64_t index1 = isBilinear && index0 < lastRow ? index0 + 1 : index0;

        const std::uint8_t* row0 = source.GetRow(index0);
        const std::uint8_t* row1 = source.GetRow(index1);
        if (convertsSource)
        {
            if (cache.m_Index[0] != index0)
            {
                if (cache.m_Index[1] == index0)
                {
                    std::swap(cache.m_Rows[0], cache.m_Rows[1]);
                    std::swap(cache.m_Index[0], cache.m_Index[1]);
                }
                else
                {
                    toWork.Convert(cache.m_Rows[0], row0, source.m_Width);
                    cache.m_Index[0] = index0;
                }
            }
            row0 = cache.m_Rows[0];
            if (index1 == index0)
                row1 = row0;
            else
            {
                if (cache.m_Index[1] != index1)
                {
                    toWork.Convert(cache.m_Rows[1], source.GetRow(index1), source.m_Width);
                    cache.m_Index[1] = index1;
                }
                row1 = cache.m_Rows[1];
            }
        }

        std::uint8_t* out = convertsDestination ? workRow : destination.GetRow(j);
        scale(RowJob{out, row0, row1, destination.m_Width, xAxis.m_Start, xAxis.m_Step,
                     std::uint32_t(y & 0xFFFF), source.m_Width});
        if (convertsDestination)
            fromWork.Convert(destination.GetRow(j), workRow, destination.m_Width);
    }
}
