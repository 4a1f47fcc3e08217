// The disk cache of generated outputs (worker side): one "%u.cache" file per
// output, named by the output's UID in its package, in an entry folder of the
// download cache named by the material's hash. A file is a 12-byte header
// (width, height, pixel format, channel order, mip count, a reserved byte,
// data size S) and S bytes of image data; it is valid only at length S + 12
// and when S is the size of the output's mip chain. Any other file is deleted
// and its output computed again.
#pragma once

#include "Runtime/Textures/Procedural/ProceduralMaterialData.h"

#include <cstddef>
#include <cstdint>
#include <string>

constexpr std::size_t kOutputCacheHeaderSize = 12;

// "%u.cache" of the output's package UID.
std::string GetOutputCacheFileName(const SubstanceOutputInfo& output);
// The 16 hash bytes, each printed with "%d" (0..255), without separators:
// only digits, so the folder stays inside the cache.
std::string GetOutputCacheFolderName(const Hash128& hash);
// The entry folder of the current download cache, created when missing;
// empty when there is no cache.
std::string GetOutputCacheFolder(const Hash128& hash);

// True when every output came from the cache; the outputs read go to the
// system's result map and their package UIDs to found.
bool ReadOutputsFromCache(ProceduralMaterialData& snapshot, SubstanceSet<std::uint32_t>& found);
// Writes the generated outputs that did not come from the cache.
void WriteOutputsToCache(ProceduralMaterialData& snapshot, const GeneratedTextureMap& results,
                         const SubstanceSet<std::uint32_t>& found);
