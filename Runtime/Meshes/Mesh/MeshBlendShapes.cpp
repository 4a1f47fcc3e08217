#include "Runtime/Meshes/Mesh/MeshBlendShapes.h"

void ClearBlendShapeData(BlendShapeData& data)
{
    data.vertices.clear_dealloc();
    data.shapes.clear_dealloc();
    data.fullWeights.clear_dealloc();
    data.channels.clear_dealloc();
}
