// Writers of PNG and JPEG bytes over caller pixels. Both write the source's
// last row first, so a bottom-up image becomes a top-down file. Output goes
// through the write function in pieces. Any thread; no shared state.
#pragma once

#include "Runtime/GfxDevice/TextureFormats/TextureFormat.h"

#include <cstddef>

// Appends `count` bytes to the caller's output.
typedef void (*ImageWriteFunction)(void* user, const void* bytes, std::size_t count);

// Format RGB24 writes an RGB file, RGBA32 an RGB-with-alpha one; level 1
// compression. False after a library error.
bool WritePngImage(const void* pixels, int width, int height, int rowBytes, TextureFormat format,
                   void* user, ImageWriteFunction write);
// RGB24 pixels at the quality (libjpeg's 1 to 100 scale). False after a
// library error (the image's size, for one); bytes may already have been
// written then.
bool WriteJpegImage(const void* pixels, int width, int height, int rowBytes, int quality,
                    void* user, ImageWriteFunction write);
