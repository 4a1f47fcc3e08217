// A Mesh turned into collision data: welded vertex positions, a 16-bit
// triangle list over them and the remap from each original vertex to its
// welded one. Used by cooking and by cloth. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Vector3f.h"

#include <cstdint>
#include <string>

class Mesh;

// False without a message for an empty mesh; false with an error naming the
// mesh for a non-readable mesh, a sub-mesh without indices, a topology other
// than triangles or strips, and a mesh the 16-bit weld cannot address.
bool ExtractCollisionMeshData(const Mesh& mesh, dynamic_array<Vector3f>& vertices,
                              dynamic_array<std::uint16_t>& indices, dynamic_array<std::uint16_t>& remap);

// "<scene path>, Mesh asset path \"<path>\" Mesh name \"<name>\"", appended
// to the extraction's messages.
std::string DescribeMeshForCollisionMessage(const Mesh& mesh);
