// Images to PNG and JPEG bytes, and a PNG written to a file. Formats the
// writers do not take are converted first through a temporary Image. Main
// thread in this engine, though nothing here is shared.
#pragma once

#include <cstdint>

class ImageReference;
template <class T> class dynamic_array;

// RGBA32 when the image's format has alpha, else RGB24. True when the writer
// succeeded and the output holds bytes.
bool EncodeImageToPNG(const ImageReference& image, dynamic_array<std::uint8_t>& output);
// Always RGB24. True when the writer succeeded and the output holds bytes.
bool EncodeImageToJPG(const ImageReference& image, dynamic_array<std::uint8_t>& output,
                      int quality);
// The write's result; false when encoding failed.
bool SaveImageAsPNG(const ImageReference& image, const char* path);
