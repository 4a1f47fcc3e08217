// Drawing the casters of one shadow-map target (a cascade tile, a cube face
// or a spot map) into the bound map, in an order that lets neighbouring parts
// share one caster-pass set-up: one-sided before two-sided, then by the
// material's caster state, by mesh, front to back. Main thread, after the
// job's projection set-up has finished.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"

#include <cstdint>

class GlobalShaderState;
struct CasterPartRecord;
struct CasterRecord;
struct CasterRendererEntry;
struct ShadowCullData;

// One part to draw. 24 bytes: the sort moves whole items.
struct CasterDrawKey
{
    std::uint64_t key = 0;
    std::uint64_t casterIndex = 0;
    std::uint64_t partIndex = 0;
};

// The sort key: bit 63 two-sided, bits 62..32 the material's caster state
// hash (low 31 bits), bits 31..16 the mesh key (low 16 bits), bits 13..0 the
// depth of the bounds centre (0..1 of the camera's clip depth, in 14 bits).
std::uint64_t MakeCasterSortKey(bool twoSided, std::uint32_t casterHash, int meshKey, float clipDepth);

// Draws the parts of the casters whose cascade mask has bit cascadeIndex with
// each part's caster pass, under an extra depth bias of (1, 1). Leaves the
// device's view and world matrices as it found them, the extra bias at
// (0, 0) and no cull override; counts the parts in the device's shadow
// caster statistics.
void DrawCasterParts(int cascadeIndex, const ShadowCullData& cullData, GlobalShaderState& passContext,
                     const dynamic_array<CasterRecord>& casters, const dynamic_array<CasterPartRecord>& parts,
                     const dynamic_array<CasterRendererEntry>& entries);
