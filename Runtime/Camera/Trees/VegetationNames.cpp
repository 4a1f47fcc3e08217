// The shader property names, pools and tables of terrain, grass and tree
// shaders. No terrain, grass or tree renderer exists here: the names are only
// registered, and the pools and tables made and freed at start-up and
// shut-down, ready for those renderers.
#include "Runtime/Base/Containers/MemoryPool.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"

#include <array>
#include <cstdint>
#include <string>

namespace
{
constexpr const char* kVegetationNames[] = {
    // Billboards (the per-tree names are the batch manager's).
    "_MainTex", "_BumpMap", "_Cutoff", "_Shininess",
    // Terrain details and grass.
    "_maxDistanceSqr", "_CameraPosition", "_WaveAndDistance", "_WavingTint", "_CameraRight", "_CameraUp",
    // Terrain splat maps.
    "_Control", "_SpecColor", "_Smoothness", "_SpecularTex", "_MetallicTex", "_Splat0", "_Splat1", "_Splat2",
    "_Splat3", "_Normal0", "_Normal1", "_Normal2", "_Normal3", "_Specular0", "_Specular1", "_Specular2",
    "_Specular3", "_Metallic0", "_Metallic1", "_Metallic2", "_Metallic3", "_Smoothness0", "_Smoothness1",
    "_Smoothness2", "_Smoothness3",
    // Tree wind and lights.
    "_Wind", "_WindQuality", "_TerrainTreeLightDirections0", "_TerrainTreeLightDirections1",
    "_TerrainTreeLightDirections2", "_TerrainTreeLightDirections3", "_TerrainTreeLightColors0",
    "_TerrainTreeLightColors1", "_TerrainTreeLightColors2", "_TerrainTreeLightColors3"};

struct VegetationNameIDs
{
    std::array<std::int32_t, std::size(kVegetationNames)> ids;
    VegetationNameIDs()
    {
        for (std::size_t i = 0; i < ids.size(); ++i)
        {
            ids[i] = -1;
            Glintform::FastPropertyName::Init(&ids[i], kVegetationNames[i]);
        }
    }
};
VegetationNameIDs s_VegetationNameIDs;

// The billboard keyword, kept as the shaders name it.
const std::string* s_BillboardFaceCameraKeyword = nullptr;

// One quad-tree node renderer element of the terrain.
constexpr int kQuadTreeNodeRendererSize = 64;
MemoryPool* s_QuadTreeNodeRenderers = nullptr;
// Sixteen records the terrain renderers fill; empty here.
std::array<dynamic_array<std::uint32_t>, 16>* s_TerrainRecords = nullptr;

void CreateVegetationTables(void*)
{
    s_BillboardFaceCameraKeyword = new std::string("BILLBOARD_FACE_CAMERA_POS");
    s_QuadTreeNodeRenderers = new MemoryPool(true, "QuadTreeNodeRenderer", kQuadTreeNodeRendererSize,
                                             kQuadTreeNodeRendererSize * 64, kMemDefault);
    s_TerrainRecords = new std::array<dynamic_array<std::uint32_t>, 16>();
}

void DestroyVegetationTables(void*)
{
    delete s_BillboardFaceCameraKeyword;
    delete s_QuadTreeNodeRenderers;
    delete s_TerrainRecords;
    s_BillboardFaceCameraKeyword = nullptr;
    s_QuadTreeNodeRenderers = nullptr;
    s_TerrainRecords = nullptr;
}

StartupShutdownRegistrar s_VegetationTables(&CreateVegetationTables, &DestroyVegetationTables);
} // namespace

// The nine neighbour offsets of a terrain patch: (x, 0, z) for z = 1, 0, -1
// and x = -1, 0, 1.
extern const Vector3f kTerrainNeighbourOffsets[9] = {
    {-1, 0, 1}, {0, 0, 1}, {1, 0, 1}, {-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {-1, 0, -1}, {0, 0, -1}, {1, 0, -1}};
