#include "Runtime/Camera/SceneCulling/SceneCullingFilters.h"

#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Camera/RendererScene/BaseRenderer.h"
#include "Runtime/Camera/RendererScene/SceneNode.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class TestRenderer : public BaseRenderer
{
public:
    TestRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    InstanceID GetMaterialID(int) const override { return 0; }
    void UpdateTransformInfo() override {}

    void SetCastShadows(int mode) { m_CastShadows = static_cast<std::uint8_t>(mode); }
    void SetLightmapIndex(std::uint16_t index) { m_LightmapIndex = index; }
    void SetTransform(const Matrix4x4f& world, const AABB& local)
    {
        m_TransformInfo.worldMatrix = world;
        m_TransformInfo.localAABB = local;
    }
};

AABB BoxAt(float x, float y, float z, float extent = 0.5f)
{
    return AABB(Vector3f(x, y, z), Vector3f(extent, extent, extent));
}

// Six planes of the box [-10, 10]^3 facing inwards.
void CubePlanes(CullingParameters& parameters, float half = 10.0f)
{
    const Plane planes[6] = {
        Plane(Vector3f(1, 0, 0), half),  Plane(Vector3f(-1, 0, 0), half), Plane(Vector3f(0, 1, 0), half),
        Plane(Vector3f(0, -1, 0), half), Plane(Vector3f(0, 0, 1), half),  Plane(Vector3f(0, 0, -1), half),
    };
    parameters.SetCullingPlanes(planes, 6);
}

std::vector<int> Contents(const IndexList& list)
{
    return std::vector<int>(list.indices, list.indices + list.size);
}

struct FilterFixture : ::testing::Test
{
    TestRenderer renderers[8];
    SceneNode nodes[8];
    AABB bounds[8];
    std::int32_t storage[8] = {};
    CullingParameters parameters;

    FilterFixture()
    {
        parameters.cullingMask = 0xFFFFFFFFu;
        for (int i = 0; i < 8; ++i)
        {
            nodes[i].renderer = &renderers[i];
            bounds[i] = BoxAt(static_cast<float>(i), 0.0f, 0.0f);
        }
    }

    IndexList All()
    {
        for (int i = 0; i < 8; ++i)
            storage[i] = i;
        return IndexList(storage, 8, 8);
    }
};

typedef FilterFixture SceneCullingFiltersTest;
} // namespace

TEST_F(SceneCullingFiltersTest, LayerAndLodTestTable)
{
    const std::uint8_t activeMasks[2] = {0x01, 0x06};
    const LODDataRecord lod[1] = {{activeMasks, nullptr, 2}};
    parameters.cullingMask = ~(1u << 3);

    nodes[0].layer = 35; // layer 3 after the modulo: masked out
    nodes[1].renderer = nullptr;
    nodes[2].pendingRemoval = 1;
    nodes[3].lodMask = 0; // never rejected by LOD
    nodes[4].lodMask = 0x02;
    nodes[4].lodGroupIndex = 1; // shares bit 1 with 0x06
    nodes[5].lodMask = 0x02;
    nodes[5].lodGroupIndex = 0; // 0x01 shares nothing
    nodes[6].lodMask = 0x01;
    nodes[6].lodDataIndex = 1; // no record for data source 1
    nodes[7].lodMask = 0x01;

    IndexList out(storage, 0, 8);
    FilterNodesByLayerAndLod(parameters, lod, 1, nodes, 0, 8, out);
    EXPECT_EQ(Contents(out), (std::vector<int>{3, 4, 7}));
    // A group past the camera's results (added since they were made) shows nothing yet.
    SceneNode newer = nodes[7];
    newer.lodGroupIndex = 2;
    EXPECT_FALSE(IsNodeVisibleByLayerAndLOD(newer, parameters, lod, 1));

    // A range writes from the list's start and counts from the range.
    IndexList range(storage, 0, 3);
    FilterNodesByLayerAndLod(parameters, lod, 1, nodes, 3, 6, range);
    EXPECT_EQ(Contents(range), (std::vector<int>{3, 4}));

    // Without any LOD records only nodes outside groups pass.
    IndexList noLod(storage, 0, 8);
    FilterNodesByLayerAndLod(parameters, nullptr, 0, nodes, 3, 8, noLod);
    EXPECT_EQ(Contents(noLod), (std::vector<int>{3}));
}

TEST_F(SceneCullingFiltersTest, PlaneFiltersKeepOrderAndRejectOnlyBoxesWhollyOutside)
{
    // Without planes everything passes.
    IndexList list = All();
    FilterIndicesByPlanes(parameters, bounds, list);
    EXPECT_EQ(list.size, 8);

    // x <= 4.2: box 4 ([3.5, 4.5]) straddles and stays, 5 and up are out.
    const Plane plane(Vector3f(-1, 0, 0), 4.2f);
    parameters.SetCullingPlanes(&plane, 1);
    list = All();
    storage[2] = 6; // an out-of-order entry drops out, the rest keep order
    FilterIndicesByPlanes(parameters, bounds, list);
    EXPECT_EQ(Contents(list), (std::vector<int>{0, 1, 3, 4}));

    IndexList out(storage, 0, 8);
    FilterNodesByPlanes(parameters, bounds, 2, 8, out);
    EXPECT_EQ(Contents(out), (std::vector<int>{2, 3, 4}));

    // Five planes take two four-wide groups; the fifth still counts.
    const Plane five[5] = {Plane(Vector3f(1, 0, 0), 100.0f), Plane(Vector3f(0, 1, 0), 100.0f),
                           Plane(Vector3f(0, -1, 0), 100.0f), Plane(Vector3f(0, 0, 1), 100.0f),
                           Plane(Vector3f(-1, 0, 0), 1.0f)};
    parameters.SetCullingPlanes(five, 5);
    list = All();
    FilterIndicesByPlanes(parameters, bounds, list);
    EXPECT_EQ(Contents(list), (std::vector<int>{0, 1}));
}

TEST_F(SceneCullingFiltersTest, LayerDistanceByMode)
{
    // Node i sits at x = i on layer i.
    for (int i = 0; i < 8; ++i)
        nodes[i].layer = i;
    parameters.position = Vector3f(0, 0, 0);
    for (float& distance : parameters.layerFarCullDistances)
        distance = 3.0f;
    parameters.layerFarCullDistances[6] = 0.0f; // never culled

    struct Case
    {
        int mode;
        std::vector<int> kept;
    };
    const Case cases[] = {
        // Centres within 3 of the camera.
        {kLayerCullSpherical, {0, 1, 2, 3, 6}},
        // The plane x <= 3 (normal -x, distance 3): box 3 touches, box 4 starts at 3.5.
        {kLayerCullPlanar, {0, 1, 2, 3, 6}},
        {kLayerCullNone, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    parameters.layerCullPlaneNormal = Vector3f(-1, 0, 0);
    for (const Case& c : cases)
    {
        parameters.layerCullMode = c.mode;
        IndexList list = All();
        FilterIndicesByLayerDistance(parameters, nodes, bounds, list);
        EXPECT_EQ(Contents(list), c.kept) << "mode " << c.mode;
    }

    // The planar test is against the box, not the centre.
    parameters.layerCullMode = kLayerCullPlanar;
    parameters.layerFarCullDistances[4] = 3.6f;
    EXPECT_TRUE(IsNodeInLayerDistance(nodes[4], bounds[4], parameters));
    parameters.layerCullMode = kLayerCullSpherical;
    EXPECT_FALSE(IsNodeInLayerDistance(nodes[4], bounds[4], parameters));
}

TEST_F(SceneCullingFiltersTest, CombinedLayerLodAndDistance)
{
    for (int i = 0; i < 8; ++i)
        nodes[i].layer = i;
    parameters.cullingMask = ~(1u << 1);
    parameters.layerCullMode = kLayerCullSpherical;
    parameters.layerFarCullDistances[5] = 1.0f;
    IndexList list = All();
    FilterIndicesByLayerLodAndDistance(parameters, nullptr, 0, nodes, bounds, list);
    EXPECT_EQ(Contents(list), (std::vector<int>{0, 2, 3, 4, 6, 7}));
}

TEST_F(SceneCullingFiltersTest, OcclusionFilterForwardsToTheRegisteredModule)
{
    IndexList list = All();
    FilterIndicesByOcclusion(nullptr, bounds, list);
    EXPECT_EQ(list.size, 8) << "no module: the list stays";

    SetOcclusionIndexListFilter([](void* visibility, const AABB*, IndexList& l) {
        l.size = *static_cast<int*>(visibility);
    });
    int keep = 2;
    FilterIndicesByOcclusion(&keep, bounds, list);
    SetOcclusionIndexListFilter(nullptr);
    EXPECT_EQ(list.size, 2);
}

TEST_F(SceneCullingFiltersTest, MarkVisibleBySpheresSetsAndOptionallyClears)
{
    CubePlanes(parameters);
    const Sphere spheres[4] = {Sphere(Vector3f(0, 0, 0), 1.0f), Sphere(Vector3f(10.5f, 0, 0), 1.0f),
                               Sphere(Vector3f(12, 0, 0), 1.0f), Sphere(Vector3f(0, -30, 0), 5.0f)};
    std::uint8_t flags[4] = {0x10, 0x10, 0x14, 0x04};
    MarkVisibleBySpheres(parameters, spheres, 0, 4, flags, 0x04, false);
    EXPECT_EQ(flags[0], 0x14);
    EXPECT_EQ(flags[1], 0x14);
    EXPECT_EQ(flags[2], 0x14) << "outside, but kept without the clear flag";
    EXPECT_EQ(flags[3], 0x04);

    MarkVisibleBySpheres(parameters, spheres, 2, 4, flags, 0x04, true);
    EXPECT_EQ(flags[2], 0x10);
    EXPECT_EQ(flags[3], 0x00);
    EXPECT_EQ(flags[1], 0x14) << "outside the range";
}

TEST_F(SceneCullingFiltersTest, GenericShadowCasterTest)
{
    for (int i = 0; i < 8; ++i)
        nodes[i].layer = 2;
    renderers[0].SetCastShadows(0); // visible or not, never a caster
    renderers[1].SetLightmapIndex(3);
    nodes[2].layer = 9; // outside the light's mask
    parameters.shadowCullDistances[2] = 5.0f;
    parameters.position = Vector3f(0, 0, 0);

    ShadowCasterParameters casters;
    casters.cullingParameters = &parameters;
    casters.lightCullingMask = 1u << 2;
    casters.excludeLightmapped = true;

    parameters.shadowCullSpherical = true;
    IndexList list = All();
    FilterShadowCasterIndices(casters, nodes, bounds, list);
    EXPECT_EQ(Contents(list), (std::vector<int>{3, 4, 5}));

    // The plane x <= 1 + 4 (normal -x, distance 1 plus offset 4): box 5 touches.
    parameters.shadowCullSpherical = false;
    parameters.shadowCullDistances[2] = 1.0f;
    parameters.shadowCullPlaneNormal = Vector3f(-1, 0, 0);
    parameters.shadowCullPlaneOffset = 4.0f;
    casters.excludeLightmapped = false;
    list = All();
    FilterShadowCasterIndices(casters, nodes, bounds, list);
    EXPECT_EQ(Contents(list), (std::vector<int>{1, 3, 4, 5}));

    // Distance 0: the layer is never distance-culled.
    parameters.shadowCullDistances[2] = 0.0f;
    list = All();
    FilterShadowCasterIndices(casters, nodes, bounds, list);
    EXPECT_EQ(Contents(list), (std::vector<int>{1, 3, 4, 5, 6, 7}));
}

TEST_F(SceneCullingFiltersTest, PointAndSpotLightCasters)
{
    ShadowCasterParameters casters;
    casters.cullingParameters = &parameters;
    casters.lightCullingMask = 0xFFFFFFFFu;

    casters.lightSphere = Sphere(Vector3f(6, 0, 0), 1.2f);
    IndexList list = All();
    FilterPointLightCasters(casters, nodes, bounds, list);
    EXPECT_EQ(Contents(list), (std::vector<int>{5, 6, 7}));

    // A spot at the origin looking down +x; its planes keep boxes in front.
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.5f, 20.0f);
    // Camera space looks down -z: the view turns +x onto -z (and +z onto +x).
    Matrix4x4f view;
    view.SetIdentity();
    view.Get(0, 0) = 0.0f;
    view.Get(2, 2) = 0.0f;
    view.Get(2, 0) = -1.0f;
    view.Get(0, 2) = 1.0f;
    MulMatrix4x4(projection, view, casters.spotViewProjection);
    ExtractProjectionPlanes(casters.spotViewProjection, casters.spotPlanes);
    for (int i = 0; i < 8; ++i)
        renderers[i].SetTransform(Matrix4x4f().SetTranslate(bounds[i].m_Center), BoxAt(0, 0, 0));
    // Box 7's world bounds claim to be in the cone, but its own geometry sits far off.
    renderers[7].SetTransform(Matrix4x4f().SetTranslate(Vector3f(0, 50, 0)), BoxAt(0, 0, 0));
    bounds[0] = BoxAt(-3, 0, 0); // behind the spot
    list = All();
    FilterSpotLightCasters(casters, nodes, bounds, list);
    EXPECT_EQ(Contents(list), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}
