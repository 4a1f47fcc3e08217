// The Mesh's serialized form (version 8): raw fields, or a compressed record
// with throwaway raw fields; byte-swapped raw data; the version-5 layout with
// separate vertex arrays; baked collision bytes handed to the physics module.
#include "Runtime/Meshes/Mesh/Mesh.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Callbacks/IPhysics.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Meshes/Mesh/CompressedMesh.h"
#include "Runtime/Meshes/Mesh/MeshTransferTraits.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

// Positions, normals and tangents are deltas stored in a fixed field order, and the index ties the
// entry to its mesh vertex, so an unaffected vertex needs no entry.
template <class TransferFunction> void BlendShapeVertex::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(vertex, "vertex", kMetaFlagCompactValue);
    transfer.Transfer(normal, "normal", kMetaFlagCompactValue);
    transfer.Transfer(tangent, "tangent", kMetaFlagCompactValue);
    transfer.Transfer(index, "index");
}

// A shape addresses its entries as a range, firstVertex plus vertexCount, in the vertices array
// that BlendShapeData transfers beside it.
template <class TransferFunction> void MeshBlendShape::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(hasNormals, "hasNormals");
    transfer.Transfer(hasTangents, "hasTangents");
    transfer.Align();
}

// A channel names a run of frames: frameIndex 4 with frameCount 3 covers frames 4, 5 and 6.
template <class TransferFunction> void MeshBlendShapeChannel::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(nameHash, "nameHash");
    transfer.Transfer(frameIndex, "frameIndex");
    transfer.Transfer(frameCount, "frameCount");
}

template <class TransferFunction> void BlendShapeData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(vertices, "vertices");
    transfer.Transfer(shapes, "shapes");
    transfer.Transfer(channels, "channels");
    transfer.Transfer(fullWeights, "fullWeights");
}

namespace
{
constexpr TransferMetaFlags kMeshFieldFlags = kMetaFlagNotEditable;

// Copies min(n, stored) elements of a version-5 array into its channel.
template <class T> void CopyIntoChannel(Mesh& mesh, int channel, int format, int dimension, const dynamic_array<T>& values)
{
    // The pointer is asked for by format and dimension so that the memcpy below can write a whole
    // T into each vertex. A null pointer leaves the mesh as it is.
    const VertexChannelPointer p = mesh.GetChannelPointer(channel, format, dimension);
    if (p.pointer == nullptr)
        return;
    // The smaller count bounds both sides: with 100 vertices and 80 stored normals, 80 are copied
    // and the last 20 vertices keep what they had.
    const std::uint32_t count = std::min<std::uint32_t>(mesh.GetVertexCount(), static_cast<std::uint32_t>(values.size()));
    for (std::uint32_t v = 0; v < count; ++v)
        std::memcpy(static_cast<std::uint8_t*>(p.pointer) + std::size_t(v) * p.stride, &values[v], sizeof(T));
}
} // namespace

void Mesh::SwapIndexBytes()
{
    // The indices travel as single bytes, so an element-wise swap in a reader cannot reorder them;
    // each pair is exchanged here. The bound i + 1 < size leaves an odd last byte alone: 5 bytes
    // swap 0/1 and 2/3.
    dynamic_array<std::uint8_t>& bytes = GetWritableMeshData().indexBuffer;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
    m_StateFlags |= kIndexDataDirty;
}

template <class TransferFunction> void Mesh::TransferFields(TransferFunction& transfer)
{
    constexpr bool kReading = TransferFunction::IsReading();
    constexpr bool kRemapper = std::is_same_v<TransferFunction, PPtrRemapper>;
    constexpr bool kConverting = std::is_same_v<TransferFunction, ConvertingReader>;
    if constexpr (!kRemapper)
        transfer.SetVersion(8);

    // Writers need a private record too, because the colour conversion that follows changes the
    // data in place while other holders may be reading it. The reference named shared is bound
    // after both calls, since unsharing can replace the record.
    UnshareMeshData();
    // Remembered before the conversion, so that only a mesh that came in with device order is
    // turned back at the end.
    const bool colorsInDeviceOrder = (m_StateFlags & kColorsInDeviceOrder) != 0;
    ConvertColorsToStoredOrder(true);
    SharedMeshData& shared = *m_SharedData;

    if constexpr (kRemapper)
    {
        // A mesh holds no references; only the frame remains.
        const bool raw = m_MeshCompression == 0 || (transfer.GetFlags() & kTransferCopySerialized) != 0;
        if (raw)
            transfer.Transfer(shared.vertexData, "m_VertexData", kMeshFieldFlags);
        // This branch returns early, so it has to restore the colour order itself.
        if (colorsInDeviceOrder)
            ConvertColorsToDeviceOrder(true);
        return;
    }
    else
    {
        // Reading and writing run through the same calls, so their order is the order of the
        // stored fields. Moving one changes the format for both directions.
        transfer.Transfer(shared.subMeshes, "m_SubMeshes", kMeshFieldFlags);
        transfer.Transfer(m_Shapes, "m_Shapes", kMeshFieldFlags);
        transfer.Transfer(shared.bindPose, "m_BindPose", kMeshFieldFlags);
        transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kMeshFieldFlags);
        transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kMeshFieldFlags);
        // This has to come before the choice of raw below: when reading, the level just loaded
        // decides which branch takes the following fields.
        transfer.Transfer(m_MeshCompression, "m_MeshCompression", kMeshFieldFlags);
        transfer.Transfer(m_IsReadable, "m_IsReadable", kMeshFieldFlags);
        transfer.Transfer(m_KeepVertices, "m_KeepVertices", kMeshFieldFlags);
        transfer.Transfer(m_KeepIndices, "m_KeepIndices", kMeshFieldFlags);
        transfer.Align();

        // Level 0 is raw, and so is any level under kTransferCopySerialized; level 2 without the
        // flag uses the compressed record. Reader and writer must agree on the flag: data written
        // without it holds empty raw arrays, and a reader with it would skip the decompression and
        // end up with an empty mesh.
        const bool raw = m_MeshCompression == 0 || (transfer.GetFlags() & kTransferCopySerialized) != 0;
        if (raw)
        {
            transfer.Transfer(shared.indexBuffer, "m_IndexBuffer", kMeshFieldFlags);
            transfer.Align();
            if (kReading && IsSwappedSource(transfer))
                SwapIndexBytes();
            transfer.Transfer(shared.skin, "m_Skin", kMeshFieldFlags);
            bool oldLayout = false;
            // Only the converting reader can meet an older layout; for the other transfer types
            // this stays false and the current m_VertexData field is used.
            if constexpr (kConverting)
                oldLayout = transfer.IsOldVersion(5);
            if constexpr (kConverting)
            {
                if (oldLayout)
                    ReadSeparateVertexArrays(transfer);
            }
            if (!oldLayout)
            {
                transfer.Transfer(shared.vertexData, "m_VertexData", kMeshFieldFlags);
                transfer.Align();
                // The vertex block is also read as plain bytes, so it is swapped as a whole once
                // its channels are known.
                if (kReading && IsSwappedSource(transfer))
                    shared.vertexData.SwapEndian();
            }
        }
        else
        {
            dynamic_array<std::uint8_t> indices(kMemTempAlloc);
            dynamic_array<BoneInfluence> skin(kMemTempAlloc);
            VertexData vertexData;
            transfer.Transfer(indices, "m_IndexBuffer", kMeshFieldFlags);
            transfer.Align();
            transfer.Transfer(skin, "m_Skin", kMeshFieldFlags);
            transfer.Transfer(vertexData, "m_VertexData", kMeshFieldFlags);
            transfer.Align();
            if constexpr (kReading)
            {
                // What the compressed record rebuilds starts empty.
                shared.indexBuffer.clear();
                shared.skin.clear();
                ResizeVertices(0, 0);
            }
        }

        transfer.Align();
        CompressedMesh compressed;
        if constexpr (std::is_same_v<TransferFunction, BinaryWriter>)
        {
            // A level past 3 has no widths of its own; the finest level keeps
            // the data instead of writing zero-bit vectors.
            if (!raw)
                compressed.Compress(*this, GetMeshCompressionBits(std::min<int>(m_MeshCompression, 3)));
        }
        // Transferred on the raw path as well, where it stays empty when written, so the list of
        // fields does not depend on the compression level.
        transfer.Transfer(compressed, "m_CompressedMesh", kMeshFieldFlags);
        if constexpr (kReading)
        {
            bool stored = true;
            // The answer concerns the field read last, so nothing may be transferred between
            // m_CompressedMesh and this call. If the record was absent, the mesh stays with the
            // emptied arrays from above.
            if constexpr (kConverting)
                stored = transfer.DidReadLastField();
            if (!raw && stored)
                compressed.Decompress(*this);
        }

        // Restored only now because Compress and Decompress both work on the mesh while its
        // colours are in stored order.
        if (colorsInDeviceOrder)
            ConvertColorsToDeviceOrder(true);

        transfer.Transfer(m_LocalAABB, "m_LocalAABB", kMeshFieldFlags);
        transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kMeshFieldFlags);

        // The baked bytes live only for this call; what the mesh keeps is the pair of collision
        // meshes the physics module creates from them.
        dynamic_array<std::uint8_t> convex(kMemTempAlloc);
        dynamic_array<std::uint8_t> triangle(kMemTempAlloc);
        transfer.Transfer(convex, "m_BakedConvexCollisionMesh", kMeshFieldFlags);
        transfer.Align();
        transfer.Transfer(triangle, "m_BakedTriangleCollisionMesh", kMeshFieldFlags);
        transfer.Align();
        if constexpr (kReading)
        {
            if (!convex.empty() || !triangle.empty())
            {
                // Without the module the bytes are dropped with one report, and the rest of the
                // mesh still loads.
                IPhysics* physics = GetIPhysics();
                if (physics == nullptr)
                    ReportLogMessageOnce("Baked collision meshes need the physics module, which is not registered",
                                         kLogModeError, GetInstanceID());
                else
                {
                    // Old collision meshes go before either pointer is overwritten. If neither
                    // array holds bytes, this block is not entered and the existing ones stay.
                    m_CollisionData.Release();
                    if (!convex.empty())
                        m_CollisionData.convexMesh = physics->CreateCollisionMeshFromBakedBytes(
                            convex.data(), convex.size(), IPhysics::kConvexCollisionMesh);
                    if (!triangle.empty())
                        m_CollisionData.triangleMesh = physics->CreateCollisionMeshFromBakedBytes(
                            triangle.data(), triangle.size(), IPhysics::kTriangleCollisionMesh);
                }
            }
        }
        // Everything on the CPU side may have been replaced, so both halves are marked for the
        // next UploadMeshData.
        if constexpr (kReading)
            m_StateFlags |= kVertexDataDirty | kIndexDataDirty;
    }
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(Mesh, NamedObject)

void Mesh::ReadSeparateVertexArrays(ConvertingReader& transfer)
{
    // Each array is read in full before the mesh is touched, because the vertex layout can be
    // chosen only when it is known which arrays hold data.
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<Vector2f> uv0(kMemTempAlloc);
    dynamic_array<Vector2f> uv1(kMemTempAlloc);
    dynamic_array<Vector4f> tangents(kMemTempAlloc);
    dynamic_array<Vector3f> normals(kMemTempAlloc);
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    transfer.Transfer(vertices, "m_Vertices", kMeshFieldFlags);
    transfer.Transfer(uv0, "m_UV", kMeshFieldFlags);
    transfer.Transfer(uv1, "m_UV1", kMeshFieldFlags);
    transfer.Transfer(tangents, "m_Tangents", kMeshFieldFlags);
    transfer.Transfer(normals, "m_Normals", kMeshFieldFlags);
    transfer.Transfer(colors, "m_Colors", kMeshFieldFlags);

    // The positions alone set the vertex count; the other arrays only decide whether their channel
    // exists. With no positions the count is 0 and the copies below write nothing.
    const std::uint32_t n = static_cast<std::uint32_t>(vertices.size());
    std::uint32_t channels = 0;
    if (n > 0)
        channels |= 1u << kShaderChannelVertex;
    if (!normals.empty())
        channels |= 1u << kShaderChannelNormal;
    if (!colors.empty())
        channels |= 1u << kShaderChannelColor;
    if (!uv0.empty())
        channels |= 1u << kShaderChannelTexCoord0;
    if (!uv1.empty())
        channels |= 1u << kShaderChannelTexCoord1;
    if (!tangents.empty())
        channels |= 1u << kShaderChannelTangent;
    // Storage is rebuilt only when the count or the channel set differs. Three positions with
    // three normals and nothing else ask for 3 vertices and exactly those two channel bits.
    if (GetVertexCount() != n || GetAvailableChannels() != channels)
        ResizeVertices(n, channels, 0, GetDefaultVertexChannelFormats());

    // The copies must follow the resize, since each one looks up its channel in the storage the
    // resize leaves behind. An empty array copies no elements.
    CopyIntoChannel(*this, kShaderChannelVertex, kVertexFormatFloat, 3, vertices);
    CopyIntoChannel(*this, kShaderChannelNormal, kVertexFormatFloat, 3, normals);
    CopyIntoChannel(*this, kShaderChannelColor, kVertexFormatColor, 4, colors);
    CopyIntoChannel(*this, kShaderChannelTexCoord0, kVertexFormatFloat, 2, uv0);
    CopyIntoChannel(*this, kShaderChannelTexCoord1, kVertexFormatFloat, 2, uv1);
    // The reader already swapped each typed float; colours keep their byte order.
    CopyIntoChannel(*this, kShaderChannelTangent, kVertexFormatFloat, 4, tangents);
}
