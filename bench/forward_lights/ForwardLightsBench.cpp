// The per-object lighting work of the forward passes, each beside its
// natural baseline in the same run:
//   - BuildForwardLightsBlock for 10,000 objects with 8 point lights each
//     (pixel light limit 2: two per-pixel, four vertex, two in the
//     harmonics) against copying 8 light pointers per object;
//   - 10,000 light-probe queries through the tetrahedral walk, starting from
//     each object's previous cell (hinted) and from cell 0 (unhinted),
//     against a brute-force nearest-probe search over the same probes;
//   - the per-renderer light lists of 1,000 renderers and 8 point lights
//     (built inline, no job workers) against a plain nested loop of the
//     same box-sphere tests.
#include "Runtime/Base/Jobs/JobWaitHandle.h"
#include "Runtime/Base/Math/Geometry/Intersection.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/RendererScene/BaseRenderer.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/Lighting/ForwardLights/ForwardLights.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"
#include "Runtime/Lighting/LightProbes/LightProbes.h"
#include "Runtime/Lighting/RendererLightLists/RendererLightLists.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace
{
constexpr int kQueryCount = 10000;
constexpr int kObjectCount = 10000;
constexpr int kLightsPerObject = 8;
// Eight probes per axis give 512 probes and 7 x 7 x 7 = 343 cubes. At six cells a cube the walk
// works over 2,058 tetrahedra, and valid positions run from 0 to 7 on each axis.
constexpr int kGrid = 8; // probes per axis, one unit apart

// x varies fastest and z slowest, the order in which MakeGridProbes pushes its positions; changing
// one without the other would attach cells to the wrong probes. Probe (1, 2, 3) is (3 * 8 + 2) * 8
// + 1 = 209.
int ProbeIndex(int x, int y, int z)
{
    return (z * kGrid + y) * kGrid + x;
}

// The inverse of the 3x3 matrix whose columns are a, b, c, stored as the
// walk reads it (row i of the inverse in M[i], M[3 + i], M[6 + i]).
void StoreInverse(const Vector3f& a, const Vector3f& b, const Vector3f& c, float* m)
{
    // Each cross product is perpendicular to two of the columns, so a row gives zero against
    // those, and dividing by the determinant makes it give one against the third. The columns must
    // not be coplanar, or det is zero; for the grid's cells it is 1 or -1.
    const Vector3f r0 = Cross(b, c);
    const Vector3f r1 = Cross(c, a);
    const Vector3f r2 = Cross(a, b);
    const float det = Dot(a, r0);
    const Vector3f rows[3] = {r0 / det, r1 / det, r2 / det};
    for (int i = 0; i < 3; ++i)
    {
        // With the edges measured from vertex 3, this matrix times (point - vertex 3) gives the
        // barycentric weights of vertices 0 to 2; the weight of vertex 3 is one minus their sum.
        m[i] = rows[i].x;
        m[3 + i] = rows[i].y;
        m[6 + i] = rows[i].z;
    }
}

// A grid of probes, each cube cut into six cells around its main diagonal;
// neighbours found by shared faces, hull faces pointing back at their cell.
LightProbes MakeGridProbes()
{
    LightProbes probes;
    // Positions, hull rays and coefficients are pushed together, so one probe index addresses all
    // three arrays.
    for (int z = 0; z < kGrid; ++z)
        for (int y = 0; y < kGrid; ++y)
            for (int x = 0; x < kGrid; ++x)
            {
                probes.m_Positions.push_back(Vector3f(float(x), float(y), float(z)));
                probes.m_HullRays.push_back(Vector3f(0.0f, 0.0f, 0.0f));
                // The coefficients grow linearly with position, so a probe at (1, 2, 3) holds 6 +
                // k in slot k. Blending four of them by barycentric weights gives x + y + z + k at
                // the blended point too.
                SphericalHarmonicsL2 sh;
                for (int k = 0; k < 27; ++k)
                    sh.sh[k] = float(x + y + z + k);
                probes.m_BakedCoefficients.push_back(sh);
            }
    // The six orders in which the three axes can be stepped. Each path leads from a cube's lowest
    // corner to its highest, one axis at a time, and the four corners it visits make one cell. All
    // six cells share the main diagonal, and since every cube is cut the same way, the triangles
    // on a side shared by two cubes coincide.
    static const int kPaths[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    std::map<std::array<int, 3>, std::pair<int, int>> faces; // face -> (cell, vertex opposite)
    for (int z = 0; z + 1 < kGrid; ++z)
        for (int y = 0; y + 1 < kGrid; ++y)
            for (int x = 0; x + 1 < kGrid; ++x)
                for (const auto& path : kPaths)
                {
                    int corner[3] = {x, y, z};
                    LightProbeTetrahedron cell;
                    // In the first cube, path {0, 1, 2} visits (0,0,0), (1,0,0), (1,1,0) and
                    // (1,1,1), which are the probes 0, 1, 9 and 73.
                    cell.indices[0] = ProbeIndex(x, y, z);
                    for (int step = 0; step < 3; ++step)
                    {
                        ++corner[path[step]];
                        cell.indices[step + 1] = ProbeIndex(corner[0], corner[1], corner[2]);
                    }
                    const Vector3f& v3 = probes.m_Positions[cell.indices[3]];
                    StoreInverse(probes.m_Positions[cell.indices[0]] - v3,
                                 probes.m_Positions[cell.indices[1]] - v3,
                                 probes.m_Positions[cell.indices[2]] - v3, cell.matrix);
                    // Taken before the push below, so it is the index this cell is about to get.
                    const int cellIndex = probes.GetTetrahedronCount();
                    // Every neighbour starts as the cell itself. A face that no second cell ever
                    // claims lies on the hull and keeps this value.
                    for (int k = 0; k < 4; ++k)
                        cell.neighbors[k] = cellIndex;
                    // The cell has to be in the array before its faces are matched, because the
                    // linking below writes through m_Tetrahedra[cellIndex] and not through the
                    // local copy.
                    probes.m_Tetrahedra.push_back(cell);
                    for (int k = 0; k < 4; ++k)
                    {
                        // Face k holds the three vertices other than vertex k, so neighbors[k] is
                        // the cell reached by leaving through the side opposite vertex k.
                        std::array<int, 3> face;
                        for (int i = 0, j = 0; i < 4; ++i)
                            if (i != k)
                                face[j++] = cell.indices[i];
                        // Two cells can list the same three probes in a different order; sorting
                        // gives both the same key.
                        std::sort(face.begin(), face.end());
                        const auto found = faces.find(face);
                        if (found == faces.end())
                        {
                            // The first cell to reach a face only records itself and the opposite
                            // vertex. A face belongs to at most two cells, so the second one to
                            // arrive finds this record and completes the link.
                            faces[face] = {cellIndex, k};
                            continue;
                        }
                        // The link is written in both directions, since the earlier cell was
                        // stored before this one existed.
                        probes.m_Tetrahedra[cellIndex].neighbors[k] = found->second.first;
                        probes.m_Tetrahedra[found->second.first].neighbors[found->second.second] =
                            cellIndex;
                    }
                }
    return probes;
}

// Objects drifting slowly through the grid: a frame's positions.
std::vector<Vector3f> MakeQueries(float frame)
{
    std::vector<Vector3f> positions;
    // The seed is fixed, so each call yields the same sequence. Object i in frame 1 is therefore
    // object i of frame 0 moved by 0.05 along each axis, and every benchmark queries comparable
    // points.
    std::uint32_t state = 12345;
    // With 7 units between the outer probes this is 6.98. Together with the further 0.1 taken off
    // below, coordinates start at 0.01 and stay below about 6.89 for frame 0 and 6.94 for frame 1,
    // inside the grid in both.
    const float span = float(kGrid - 1) - 0.02f;
    for (int i = 0; i < kQueryCount; ++i)
    {
        Vector3f p;
        for (float* axis : {&p.x, &p.y, &p.z})
        {
            // The unsigned product wraps modulo 2^32 by definition. The next line drops the low 8
            // bits, leaving 24, which a float holds exactly, so dividing by 2^24 gives a fraction
            // from 0 up to but not including 1.
            state = state * 1664525u + 1013904223u;
            *axis = 0.01f + float(state >> 8) / float(1u << 24) * (span - 0.1f) + frame * 0.05f;
        }
        positions.push_back(p);
    }
    return positions;
}

void UseLinearColorSpace()
{
    // The current services are read first and a single callback is replaced, so the others stay as
    // registered. The two interpolation benchmarks do this before their first query; the
    // brute-force one only copies coefficients and does without it.
    ShaderTextureServices services = GetShaderTextureServices();
    services.getActiveColorSpace = [] { return 1; };
    SetShaderTextureServices(services);
}

// A drawable that only answers its layer.
class BenchRenderer : public BaseRenderer
{
public:
    BenchRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    InstanceID GetMaterialID(int) const override { return kInstanceIDNone; }
    void UpdateTransformInfo() override {}
};

// Eight point lights around the origin, their visible entries and each
// object's list (the same eight, in decreasing importance).
struct LightScene
{
    VisibleLightList list;
    std::vector<RendererLightEntry> entries;

    LightScene()
    {
        // Several benchmarks build a scene, and the library may call each of them more than once,
        // but the engine classes must be registered only once per process. A function-local static
        // runs the startup once, before the first light is created below.
        static const bool s_Initialized = [] {
            RunStartupCallbacks();
            RegisterEngineClasses();
            InitializeAllClasses();
            CreateMessageDispatchTable();
            PostInitializeAllClasses();
            BuildMessageDispatchTable();
            return true;
        }();
        (void)s_Initialized;
        for (int i = 0; i < kLightsPerObject; ++i)
        {
            auto* light = static_cast<Light*>(Object::CreateByClassID(
                Light::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
            light->Reset();
            VisibleLight visible;
            visible.light = light;
            visible.type = kLightPoint;
            visible.cullingMask = 0xFFFFFFFFu;
            visible.position = Vector3f(float(i), 1.0f, 2.0f);
            // Copied from the light, so the visible entry and the light object agree. ListScene,
            // which changes the range, has to update both.
            visible.range = light->GetRange();
            visible.onScreen = 1;
            list.lights.push_back(visible);
            // Each entry names a light by its index in the list, with importances falling from 10
            // to 3. The list is thus already in the order the block builder is given it in.
            entries.push_back({i, 10.0f - float(i)});
        }
    }
};

void BM_BuildForwardLightsBlock(benchmark::State& state)
{
    LightScene scene;
    BenchRenderer renderer;
    ForwardLightsNode node;
    node.renderer = &renderer;
    node.worldBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
    ObjectLightingContext context;
    // Of the eight lights, the limit leaves two to be lit per pixel; the rest are shared out
    // between vertex lights and harmonics.
    context.pixelLightLimit = 2;
    dynamic_array<std::uint8_t> buffer(kMemTempAlloc);
    for (auto _ : state)
    {
        // Emptied each time, so one iteration measures 10,000 appended blocks and nothing piles up
        // across iterations.
        buffer.clear();
        for (int i = 0; i < kObjectCount; ++i)
            BuildForwardLightsBlock(buffer, scene.entries.data(), kLightsPerObject, scene.list,
                                    node, context);
        benchmark::DoNotOptimize(buffer.data());
    }
    // Counting objects, not iterations, makes the reported rate directly comparable with the
    // pointer-copy baseline.
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_BuildForwardLightsBlock);

// Baseline: each object's eight light pointers copied into the buffer.
void BM_CopyEightLightPointers(benchmark::State& state)
{
    LightScene scene;
    const VisibleLight* pointers[kLightsPerObject];
    // The addresses stay valid because the light list is not changed after the scene is built.
    for (int i = 0; i < kLightsPerObject; ++i)
        pointers[i] = &scene.list.lights[i];
    dynamic_array<std::uint8_t> buffer(kMemTempAlloc);
    for (auto _ : state)
    {
        buffer.clear();
        for (int i = 0; i < kObjectCount; ++i)
        {
            // Grown as the blocks' buffer grows.
            const std::size_t offset = buffer.size();
            // Asking for at least double the capacity keeps the number of reallocations
            // logarithmic. With 8-byte pointers an object needs 64 bytes, so from an empty buffer
            // the requests go 64, 128, 256 and on.
            if (offset + sizeof(pointers) > buffer.capacity())
                buffer.reserve(std::max(offset + sizeof(pointers), buffer.capacity() * 2));
            buffer.resize(offset + sizeof(pointers));
            std::memcpy(buffer.data() + offset, pointers, sizeof(pointers));
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_CopyEightLightPointers);

void BM_ProbeQueriesHinted(benchmark::State& state)
{
    UseLinearColorSpace();
    const LightProbes probes = MakeGridProbes();
    const std::vector<Vector3f> first = MakeQueries(0.0f);
    const std::vector<Vector3f> next = MakeQueries(1.0f);
    std::vector<int> hints(kQueryCount, -1);
    SphericalHarmonicsL2 sh;
    Vector4f weights;
    // An untimed pass with the hints at -1, which stands for no previous cell. It leaves every
    // object's hint at its cell for the first frame, so the timed loop measures only warm queries.
    for (int i = 0; i < kQueryCount; ++i)
        InterpolateLightProbes(probes, first[i], hints[i], sh, weights, 1.0f);
    bool odd = false;
    for (auto _ : state)
    {
        // The hints stand at the first frame, so the timed loop begins with the next one and then
        // alternates. Every iteration thus moves each object by the same small step; repeating one
        // set would let every walk end where it starts.
        const std::vector<Vector3f>& positions = odd ? first : next;
        for (int i = 0; i < kQueryCount; ++i)
        {
            InterpolateLightProbes(probes, positions[i], hints[i], sh, weights, 1.0f);
            benchmark::DoNotOptimize(sh.sh[0]);
        }
        odd = !odd;
    }
    state.SetItemsProcessed(state.iterations() * kQueryCount);
}
BENCHMARK(BM_ProbeQueriesHinted);

void BM_ProbeQueriesUnhinted(benchmark::State& state)
{
    UseLinearColorSpace();
    const LightProbes probes = MakeGridProbes();
    const std::vector<Vector3f> positions = MakeQueries(0.0f);
    SphericalHarmonicsL2 sh;
    Vector4f weights;
    for (auto _ : state)
    {
        for (int i = 0; i < kQueryCount; ++i)
        {
            // Reset for each query, so no walk profits from the cell found by the one before.
            int hint = -1;
            InterpolateLightProbes(probes, positions[i], hint, sh, weights, 1.0f);
            benchmark::DoNotOptimize(sh.sh[0]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kQueryCount);
}
BENCHMARK(BM_ProbeQueriesUnhinted);

// Baseline: the nearest probe by scanning all of them, its harmonics copied.
void BM_ProbeQueriesBruteForceNearest(benchmark::State& state)
{
    const LightProbes probes = MakeGridProbes();
    const std::vector<Vector3f> positions = MakeQueries(0.0f);
    SphericalHarmonicsL2 sh;
    for (auto _ : state)
    {
        for (const Vector3f& p : positions)
        {
            int best = 0;
            // Squared distances order the probes just as distances do and save the square root. On
            // a tie the strict comparison below keeps the lower index.
            float bestDistance = SqrMagnitude(probes.m_Positions[0] - p);
            for (int i = 1; i < probes.GetProbeCount(); ++i)
            {
                const float distance = SqrMagnitude(probes.m_Positions[i] - p);
                if (distance < bestDistance)
                {
                    bestDistance = distance;
                    best = i;
                }
            }
            sh = probes.m_BakedCoefficients[best];
            benchmark::DoNotOptimize(sh.sh[0]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kQueryCount);
}
BENCHMARK(BM_ProbeQueriesBruteForceNearest);

constexpr int kListRendererCount = 1000;

// 1,000 unit boxes on a 10 x 10 x 10 grid two units apart, and the light
// scene's eight point lights spread over it with a range of 4.
struct ListScene
{
    // Declared first so that it is constructed first: its constructor runs the engine startup,
    // which must come before the renderers are built.
    LightScene lights;
    // Created at full size and never resized, because the visible entries keep pointers to its
    // elements.
    std::vector<BenchRenderer> renderers = std::vector<BenchRenderer>(kListRendererCount);
    VisibleRendererList visible;

    ListScene()
    {
        for (int i = 0; i < kListRendererCount; ++i)
        {
            // The digits of i are the grid coordinates: renderer 345 sits at column 5, row 4,
            // layer 3, which is (10, 8, 6).
            const Vector3f at(float(i % 10) * 2.0f, float(i / 10 % 10) * 2.0f, float(i / 100) * 2.0f);
            VisibleRendererEntry& entry = visible.entries.emplace_back();
            entry.renderer = &renderers[std::size_t(i)];
            entry.transformInfo.worldMatrix.SetTranslate(at);
            entry.transformInfo.localAABB = AABB(Vector3f(), Vector3f(0.5f, 0.5f, 0.5f));
            entry.transformInfo.worldAABB = AABB(at, Vector3f(0.5f, 0.5f, 0.5f));
        }
        // LightScene fills the list but leaves its counts alone; this one must match the number of
        // point lights in it.
        lights.list.pointCount = kLightsPerObject;
        for (int i = 0; i < kLightsPerObject; ++i)
        {
            VisibleLight& light = lights.list.lights[std::size_t(i)];
            // The light, its visible entry and the bounding box must all carry the new range, or
            // the list builder and the nested loop would test different spheres. Light 5, for
            // example, lands at (12.5, 16, 6).
            light.light->SetRange(4.0f);
            light.range = 4.0f;
            light.position = Vector3f(float(i) * 2.5f, float(i % 3) * 8.0f, float(i % 4) * 6.0f);
            light.bounds = AABB(light.position, Vector3f(4.0f, 4.0f, 4.0f));
            light.luminance = 1.0f;
        }
    }
};

void BM_BuildRendererLightLists(benchmark::State& state)
{
    ListScene scene;
    RendererLightLists lists;
    for (auto _ : state)
    {
        // A new fence for each build. The lists are reused, so later iterations write into the
        // same two arrays.
        JobWaitHandle fence;
        BuildRendererLightLists(fence, 1, scene.visible, scene.lights.list, lists.lights, lists.offsets);
        benchmark::DoNotOptimize(lists.lights.data());
    }
    state.SetItemsProcessed(state.iterations() * kListRendererCount);
}
BENCHMARK(BM_BuildRendererLightLists);

// Baseline: every renderer's world box against every light's sphere, the
// touching pairs only counted.
void BM_NestedBoundsLoop(benchmark::State& state)
{
    ListScene scene;
    for (auto _ : state)
    {
        // One iteration makes 1,000 x 8 = 8,000 box-sphere tests. The sum is handed to
        // DoNotOptimize so that the compiler cannot drop them.
        int touching = 0;
        for (const VisibleRendererEntry& entry : scene.visible.entries)
            for (const VisibleLight& light : scene.lights.list.lights)
                touching += IntersectAABBSphere(entry.transformInfo.worldAABB, Sphere(light.position, light.range));
        benchmark::DoNotOptimize(touching);
    }
    state.SetItemsProcessed(state.iterations() * kListRendererCount);
}
BENCHMARK(BM_NestedBoundsLoop);
} // namespace

BENCHMARK_MAIN();
