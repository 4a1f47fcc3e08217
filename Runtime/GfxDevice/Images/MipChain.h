// Mip chains built on the CPU from their first level. Works in place on the
// caller's buffer; any thread.
#pragma once

#include "Runtime/GfxDevice/TextureFormats/TextureFormat.h"

// Fills levels 1 onwards of a chain of width x height x depth pixels whose
// level 0 is present. Levels follow one another without padding, each level
// its depth slices in turn, rows packed. Each level halves the previous one
// by a bilinear blit (a 2 x 2 box average for even sides); volume levels then
// average slice pairs byte by byte. The buffer must hold the whole chain.
// Block-compressed and other non-image formats are refused with an error.
void BuildMipChain(void* data, int width, int height, int depth, TextureFormat format);
