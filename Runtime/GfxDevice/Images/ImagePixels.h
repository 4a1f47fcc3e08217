// Pixel access over the raw data of one image (one mip level, one face): the
// operations texture classes expose to scripts. Coordinates out of range are
// clamped to the edge (clamp true) or wrapped around (clamp false).
// Block-compressed data is read by decoding it; only the PVRTC formats have
// a CPU decoder, reads of the others report an error and fail. No locks;
// the caller owns the memory. Any thread.
#pragma once

#include "Runtime/GfxDevice/TextureFormats/TextureFormat.h"

struct ColorRGBA32;
struct ColorRGBAf;
class ImageReference;

// Writes one colour through WritePixelFloat at the fixed coordinates.
void SetImagePixel(const ImageReference& image, int x, int y, bool clamp, const ColorRGBAf& color);

// Reads one colour; refused formats and failed decodes report and give
// (0, 0, 0, 0).
ColorRGBAf GetImagePixel(const void* data, int width, int height, TextureFormat format, bool clamp,
                         int x, int y);
ColorRGBAf ReadImagePixel(const ImageReference& image, int x, int y);
// Bilinear sample at normalised (u, v), without a half-pixel offset: u = 0
// is the left edge of column 0's centre.
ColorRGBAf GetImagePixelBilinear(const void* data, int width, int height, TextureFormat format,
                                 bool clamp, float u, float v);

// Rectangles of blockWidth x blockHeight colours, row y first, densely packed.
// Checked in a fixed order, each failure reported with its message; false on
// any failure, and then nothing is written.
bool SetImagePixels(void* data, int width, int height, TextureFormat format, int x, int y,
                    int blockWidth, int blockHeight, int arrayLength, const ColorRGBAf* colors);
bool GetImagePixels(const void* data, int width, int height, TextureFormat format, int x, int y,
                    int blockWidth, int blockHeight, ColorRGBAf* colors);
bool GetImagePixels32(const void* data, int width, int height, TextureFormat format, int x, int y,
                      int blockWidth, int blockHeight, ColorRGBA32* colors);

// Decodes the region (x, y, regionWidth, regionHeight) of block-compressed
// data into RGBA32 colours, rows densely packed. False, with an error and
// nothing written, for formats without a CPU decoder and sizes the decoder
// refuses.
bool DecodeCompressedRegion(const void* data, int width, int height, TextureFormat format, int x,
                            int y, int regionWidth, int regionHeight, ColorRGBA32* colors);
