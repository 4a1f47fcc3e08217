// Hand-built canvas content for the batch tests and the benchmark: meshes in
// shared mesh data, and instructions that place them in canvas space.
#pragma once

#include "Runtime/Meshes/Mesh/SharedMeshData.h"
#include "Runtime/UI/CanvasBatches.h"

#include <cstdint>
#include <cstring>
#include <vector>

// A unit quad (0..1 in x and y) of four vertices with position, colour and
// uv0, two triangles; `quads` copies side by side in the vertex list when more
// are wanted (a sub-mesh of quads x 4 vertices).
inline SharedMeshData* MakeCanvasQuadMesh(std::uint32_t quads = 1, ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255))
{
    SharedMeshData* mesh = SharedMeshData::Create(kMemGeometry);
    const std::uint32_t vertexCount = quads * 4;
    mesh->vertexData.Resize(vertexCount, (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) |
                                             (1u << kShaderChannelTexCoord0),
                            0, kDefaultStreamMasks, GetDefaultVertexChannelFormats());
    const VertexChannelPointer position = mesh->vertexData.GetChannelPointer(kShaderChannelVertex, kVertexFormatFloat, 3);
    const VertexChannelPointer colors = mesh->vertexData.GetChannelPointer(kShaderChannelColor, kVertexFormatColor, 4);
    const VertexChannelPointer uvs = mesh->vertexData.GetChannelPointer(kShaderChannelTexCoord0, kVertexFormatFloat, 2);
    static const float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (std::uint32_t v = 0; v < vertexCount; ++v)
    {
        auto* p = reinterpret_cast<float*>(static_cast<std::uint8_t*>(position.pointer) + v * position.stride);
        p[0] = kCorners[v % 4][0];
        p[1] = kCorners[v % 4][1];
        p[2] = 0.0f;
        auto* c = reinterpret_cast<ColorRGBA32*>(static_cast<std::uint8_t*>(colors.pointer) + v * colors.stride);
        *c = color;
        auto* uv = reinterpret_cast<float*>(static_cast<std::uint8_t*>(uvs.pointer) + v * uvs.stride);
        uv[0] = kCorners[v % 4][0];
        uv[1] = kCorners[v % 4][1];
    }
    std::vector<std::uint16_t> indices;
    for (std::uint32_t q = 0; q < quads; ++q)
    {
        const std::uint16_t base = std::uint16_t(q * 4);
        for (std::uint16_t i : {0, 1, 2, 0, 2, 3})
            indices.push_back(std::uint16_t(base + i));
    }
    mesh->indexBuffer.resize(indices.size() * 2);
    std::memcpy(mesh->indexBuffer.data(), indices.data(), indices.size() * 2);
    SubMesh sub;
    sub.indexCount = std::uint32_t(indices.size());
    sub.vertexCount = vertexCount;
    mesh->subMeshes.clear();
    mesh->subMeshes.push_back(sub);
    return mesh;
}

// The mesh scaled to width x height at (x, y) of the canvas plane.
inline CanvasDrawRequest MakeCanvasQuad(SharedMeshData* mesh, InstanceID material, InstanceID texture, float x,
                                        float y, float width, float height)
{
    CanvasDrawRequest request;
    request.materials[0] = material;
    request.subMeshes[0] = mesh->subMeshes[0];
    request.subMeshCount = 1;
    request.texture = texture;
    request.SetMeshData(mesh);
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.Get(0, 0) = width;
    matrix.Get(1, 1) = height;
    matrix.Get(0, 3) = x;
    matrix.Get(1, 3) = y;
    request.SetMatrixAndBounds(matrix, CanvasBounds{Vector3f(0, 0, 0), Vector3f(1, 1, 0)});
    return request;
}

inline void SumCanvasTotals(const std::vector<CanvasDrawRequest>& requests, int& vertices, int& indices)
{
    vertices = 0;
    indices = 0;
    for (const CanvasDrawRequest& request : requests)
    {
        for (int k = 0; k < request.subMeshCount; ++k)
        {
            vertices += int(request.subMeshes[k].vertexCount);
            indices += int(request.subMeshes[k].indexCount);
        }
    }
}
