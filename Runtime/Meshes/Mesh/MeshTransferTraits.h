// How sub-meshes and bone influences take part in the transfer protocol:
// "SubMesh" version 2 (version 1 stored "isTriStrip" after its bounds) and
// "BoneInfluence", four weights then four bone indices.
#pragma once

#include "Runtime/Core/Transfer/SerializeTraits.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Meshes/Mesh/SharedMeshData.h"

#include <type_traits>

// Declarations are enough here, because the types are only compared by identity and used through
// the template parameter.
class ConvertingReader;
class PPtrRemapper;

template <> struct SerializeTraits<SubMesh>
{
    static const char* GetTypeString() { return "SubMesh"; }
    template <class TransferFunction> static void Transfer(SubMesh& data, TransferFunction& transfer)
    {
        // The remapper is left out because it takes no version, as in Mesh::TransferFields.
        if constexpr (!std::is_same_v<TransferFunction, PPtrRemapper>)
            transfer.SetVersion(2);
        // The two triangle list fields of SubMesh are not stored: Mesh::UploadMeshData works them
        // out again for strips and quads.
        transfer.Transfer(data.firstByte, "firstByte");
        transfer.Transfer(data.indexCount, "indexCount");
        transfer.Transfer(data.topology, "topology");
        transfer.Transfer(data.firstVertex, "firstVertex");
        transfer.Transfer(data.vertexCount, "vertexCount");
        transfer.Transfer(data.localAABB, "localAABB");
        if constexpr (std::is_same_v<TransferFunction, ConvertingReader>)
        {
            // The old flag followed the bounds, so it is read last and then overrides the
            // topology: 1 gives a strip, 0 a list.
            if (transfer.IsOldVersion(1))
            {
                // Version 1 knew only lists and strips. Without the field the
                // sub-mesh stays a list.
                std::uint32_t isTriStrip = 0;
                transfer.Transfer(isTriStrip, "isTriStrip");
                data.topology = isTriStrip != 0 ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
            }
        }
    }
    static constexpr bool kIsBasicType = false;
    // A sub-mesh holds only numbers and bounds, so there are no object references to look for.
    static constexpr bool kMightContainPPtr = false;
};

template <> struct SerializeTraits<BoneInfluence>
{
    static const char* GetTypeString() { return "BoneInfluence"; }
    template <class TransferFunction> static void Transfer(BoneInfluence& data, TransferFunction& transfer)
    {
        // Each array element is transferred as a field of its own, so these names are part of the
        // stored format.
        static const char* const kWeights[] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
        static const char* const kBones[] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
        // Two loops keep all weights ahead of all bone indices, matching the order in memory of
        // BoneInfluence; one merged loop would interleave them.
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(data.weight[i], kWeights[i]);
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(data.boneIndex[i], kBones[i]);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
};

