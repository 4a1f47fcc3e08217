/*
 * Empties the four arrays of a blend-shape record and looks up a mesh's channel by name.
 */
#include "Runtime/Meshes/Mesh/MeshBlendShapes.h"

#include "Runtime/Meshes/Mesh/Mesh.h"

#include <string_view>

void ClearBlendShapeData(BlendShapeData& data)
{
    data.vertices.clear_dealloc();
    data.shapes.clear_dealloc();
    data.fullWeights.clear_dealloc();
    data.channels.clear_dealloc();
}

// Linear search: the first of several channels with the same name wins, and -1 means none matched.
int Mesh::GetBlendShapeChannelIndex(std::string_view name) const
{
    const dynamic_array<MeshBlendShapeChannel>& channels = m_Shapes.channels;
    for (std::size_t i = 0; i < channels.size(); ++i)
    {
        if (name == channels[i].name.c_str())
            return static_cast<int>(i);
    }
    return -1;
}
