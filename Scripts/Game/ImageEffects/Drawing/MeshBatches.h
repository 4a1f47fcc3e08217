// Process-wide caches of meshes holding one small quad (or triangle) per
// cell of a grid, for drawing one sprite per texel of a render target with
// one draw call per mesh. Every vertex of a cell sits at the cell's point;
// the first texture coordinates tell the shader which corner it is, the
// second the cell's position in 0..1. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

namespace OrvixEngine
{
struct Mesh;
}

namespace Kelvandor::ImageEffects
{
struct QuadMeshBatch : System::Object
{
    // Index counts stay under 65000.
    static constexpr std::int32_t kQuadsPerMesh = 10833;

    static ScriptArray<OrvixEngine::Mesh*>* meshes;
    static std::int32_t cellCount;

    // Built on first use; reused while the cell count stays (the previous
    // meshes of a rebuild are left to the engine).
    static ScriptArray<OrvixEngine::Mesh*>* GetMeshes(std::int32_t columns, std::int32_t rows);
    static bool HasMeshes();
    // Destroys the meshes; cellCount stays.
    static void Release();
    static OrvixEngine::Mesh* BuildMesh(std::int32_t count, std::int32_t firstCell,
                                        std::int32_t columns, std::int32_t rows);
};

struct TriangleMeshBatch : System::Object
{
    static constexpr std::int32_t kTrianglesPerMesh = 21666;

    static ScriptArray<OrvixEngine::Mesh*>* meshes;
    static std::int32_t cellCount;

    static ScriptArray<OrvixEngine::Mesh*>* GetMeshes(std::int32_t columns, std::int32_t rows);
    static bool HasMeshes();
    static void Release();
    static OrvixEngine::Mesh* BuildMesh(std::int32_t count, std::int32_t firstCell,
                                        std::int32_t columns, std::int32_t rows);
};
} // namespace Kelvandor::ImageEffects
