/*
 * Turns a layout value into its constant table entry, with a bounds check.
 */
#include "Runtime/GfxDevice/image/PixelLayout.h"

#include "Runtime/GfxDevice/image/Internal/PixelLayoutTable.h"

const PixelLayoutInfo& GetPixelLayoutInfo(PixelLayout layout)
{
    return layout < kPixelLayoutCount ? kPixelLayoutTable[layout] : kPixelLayoutTable[0];
}
