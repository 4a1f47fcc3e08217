// Batch linking of procedural materials (worker side): every snapshot waiting
// for a link is joined with the others into one SubstanceLinkedData shared by
// the batch, with its outputs formatted for their textures. A package may keep
// linked data per prototype name so that a later material of that prototype
// skips the link.
#pragma once

#include "Runtime/Textures/Procedural/ProceduralMaterialData.h"

#include <cstddef>
#include <cstdint>

struct SubstanceLinkerHandle;

// Links every queued snapshot; failures mark only the snapshot concerned
// broken (all of them when no linker can be made). No result.
void PackSubstances(SubstanceVector<ProceduralMaterialData*>& queue);

// Formats every output for its texture; the engine's code of the first
// failure, 0 on success.
std::uint32_t ShuffleOutputs(SubstanceLinkerHandle* linker, SubstanceVector<SubstanceOutputInfo>& outputs,
                             SubstanceVector<SubstanceInput>& inputs);

// The linker's UID-collision callback (kind 0 output, 1 input) on the snapshot
// being linked.
void OnLinkerUIDCollision(std::uint32_t kind, std::uint32_t oldUID, std::uint32_t newUID);

// The 68-byte channel record of one output (four channel entries, then the
// levels flag), for its texture format and usage.
void BuildOutputChannelRecord(const SubstanceOutputInfo& output, std::uint8_t record[68]);
// The engine format of a texture format: 10 -> 1, 12 -> 17, 32/33 -> 7,
// 34 -> 11, any other -> 0.
std::uint32_t GetEngineFormatOfTextureFormat(int textureFormat);
