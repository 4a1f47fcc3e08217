/*
 * Looks up a layout's table entry, with entry zero for out-of-range values.
 */
#include "Runtime/Textures/image/PixelLayout.h"

#include "Runtime/Textures/image/Internal/PixelLayoutTable.h"

const PixelLayoutInfo& GetPixelLayoutInfo(PixelLayout layout)
{
    return layout < kPixelLayoutCount ? kPixelLayoutTable[layout] : kPixelLayoutTable[0];
}
