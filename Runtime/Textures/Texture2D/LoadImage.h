// PNG and JPEG bytes into a Texture2D. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

class Texture2D;

// Decodes the bytes (JPEG when the first byte is 0xFF, else PNG when it is
// 0x89) into level 0, re-creating the texture only when its size or format
// differ. Bytes that are neither, or fail to decode, leave an 8 x 8 RGB24
// red question mark and still return true; false only when even that cannot
// be created. With compress asked on a device that samples DXT, the texture
// becomes a DXT5 texture without the file's pixels and the result is false.
bool LoadImage(Texture2D& texture, const std::uint8_t* bytes, std::size_t length, bool compress,
               bool makeNonReadable);
// LoadImage, then on success rebuilds the mips and uploads.
bool LoadImageAndUpload(Texture2D& texture, const std::uint8_t* bytes, std::size_t length,
                        bool compress, bool makeNonReadable);
