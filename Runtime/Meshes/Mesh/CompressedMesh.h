// The stored form of a compressed mesh: index buffer, vertex data and bone
// influences quantised into bit-packed vectors. Compress fills it from a mesh
// when a mesh is written; Decompress rebuilds the mesh after a read.
#pragma once

#include "Runtime/Meshes/PackedBitVector/PackedBitVector.h"

#include <cstdint>

class Mesh;

// Bit widths of one compression level.
struct MeshCompressionBits
{
    std::int32_t positions;
    std::int32_t normals;
    std::int32_t uvs;
    std::int32_t colors;
};
// Level 0 gives -1 everywhere and is never used; levels past 3 give level 0's entry.
const MeshCompressionBits& GetMeshCompressionBits(int level);

class CompressedMesh
{
public:
    CompressedMesh() = default;

    // Fills this (zeroed) record from mesh; the mesh is not changed.
    void Compress(const Mesh& mesh, const MeshCompressionBits& bits);
    // Checks the record, then replaces the mesh's indices, vertex layout and
    // data, and bone influences. On a record that does not add up reports
    // "Corrupt compressed mesh", leaves the mesh as it was and returns false.
    bool Decompress(Mesh& mesh) const;

    static const char* GetTypeString() { return "CompressedMesh"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    PackedFloatVector m_Vertices;
    PackedFloatVector m_UV;
    PackedFloatVector m_Normals;
    PackedFloatVector m_Tangents;
    PackedIntVector m_Weights;
    PackedIntVector m_NormalSigns;
    PackedIntVector m_TangentSigns;
    PackedFloatVector m_FloatColors;
    PackedIntVector m_BoneIndices;
    PackedIntVector m_Triangles;
    // Four bits per UV channel i at bits 4i: 4 = present, low two = dimension - 1.
    std::uint32_t m_UVInfo = 0;
};
