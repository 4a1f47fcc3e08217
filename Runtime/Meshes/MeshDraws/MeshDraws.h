// Drawing one mesh right away with the pass that was set last, and geometry
// without vertex buffers (procedural draws). Used by the scripting API's
// immediate draws, command buffers, the GUI, lighting and the batch drawer's
// one-by-one path. Everything runs on the main device, on the thread that
// owns it.
#pragma once

#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"

#include <cstdint>

class ChannelAssigns;
class Mesh;
class Matrix4x4f;
struct MeshBuffers;

// One sub-mesh of the resolved buffers as one DrawBuffers. The index is
// clamped to the last sub-mesh; a range without vertices draws nothing.
// extra is the batch drawer's pass-through argument; no device here reads it.
void DrawMeshRaw(const MeshBuffers& buffers, const Mesh& mesh, const ChannelAssigns& channels,
                 int subMeshIndex, int extra = 0);

// Resolves the mesh's device buffers for the pass's source channels and draws
// the sub-mesh when the mesh has any.
void DrawMeshNowSubset(const ChannelAssigns& channels, Mesh& mesh, int subMeshIndex);

// The whole mesh through the device's dynamic vertex buffer on renderers
// without usable mesh buffers (0 and 18); elsewhere DrawMeshNowSubset of
// sub-mesh 0.
void DrawMeshNowCopied(const ChannelAssigns& channels, Mesh& mesh, std::uint32_t channelMask);

// Draws under the given object matrix and the current camera's view; the
// device's view and world matrices are restored afterwards. Sub-mesh -1
// draws every sub-mesh in order.
void DrawMeshNow(const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix,
                 int subMeshIndex, TransformType transformType);
void DrawMeshNow(const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix,
                 int subMeshIndex);

// Vertex-buffer-less draws; refused (reported) without the capabilities
// they need.
void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount);
void DrawProceduralIndirect(GfxPrimitiveType topology, std::int32_t argumentBuffer,
                            std::uint32_t byteOffset);

// The camera library answers the current camera's world-to-camera matrix
// (false when no camera is current); it sits above this library.
typedef bool (*CurrentCameraViewHook)(Matrix4x4f& worldToCamera);
void SetCurrentCameraViewHook(CurrentCameraViewHook hook);
