// Drawing one mesh right away with the pass that was set last. Used by the scripting API's
// immediate draws, command buffers, the GUI, lighting and the batch drawer's
// one-by-one path. Everything runs on the main device, on the thread that
// owns it.
#pragma once

#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"

#include <cstdint>

class ChannelAssigns;
class Mesh;
struct MeshBuffers;

// One sub-mesh of the resolved buffers as one DrawBuffers. The index is
// clamped to the last sub-mesh; a range without vertices draws nothing.
// extra is the batch drawer's pass-through argument; no device here reads it.
void DrawMeshRaw(const MeshBuffers& buffers, const Mesh& mesh, const ChannelAssigns& channels,
                 int subMeshIndex, int extra = 0);

// Resolves the mesh's device buffers for the pass's source channels and draws
// the sub-mesh when the mesh has any.
void DrawMeshNowSubset(const ChannelAssigns& channels, Mesh& mesh, int subMeshIndex);
