// Single pixels of every image format, as 8-bit and float colours. A format
// the operation refuses (RG16 always; ABGR32 for reads; ARGBFloat for 8-bit
// writes) reports an error: a write leaves the pixel untouched, a read gives
// the colour (0, 0, 0, 0). Half writes truncate (the math library's
// FloatToHalf), unlike the blitter's rounding conversion. Any thread.
#pragma once

#include "Runtime/GfxDevice/TextureFormats/TextureFormat.h"

struct ColorRGBA32;
struct ColorRGBAf;

void WritePixel32(void* pixel, const ColorRGBA32& color, TextureFormat format);
// Integer formats quantize each clamped channel; float and half formats store
// the values unclamped.
void WritePixelFloat(void* pixel, const ColorRGBAf& color, TextureFormat format);
ColorRGBA32 ReadPixel32(const void* pixel, TextureFormat format);
ColorRGBAf ReadPixelFloat(const void* pixel, TextureFormat format);
