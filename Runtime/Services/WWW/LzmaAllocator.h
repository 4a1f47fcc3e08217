// The allocation functions the LZMA decoder of web streams uses. A request
// of exactly 8 MiB (the dictionary `xz --format=lzma` writes) gets one
// shared block, kept between streams, while no other decoder holds it; any
// other request, and a second concurrent 8 MiB one, is a plain 16-byte
// aligned allocation that may answer null (the decoder reports that). The
// shared block is freed by the shut-down callbacks.
// Any thread.
#pragma once

#include <cstddef>

constexpr std::size_t kLzmaSharedBlockBytes = 8388608;

void* LzmaAlloc(std::size_t size);
void LzmaFree(void* pointer);

// Whether the shared block exists and whether a decoder holds it (tests).
bool LzmaSharedBlockExists();
bool IsLzmaSharedBlockInUse();
