// Mesh cooking and cloth through the physics layer, each beside its plain
// baseline:
// - the packaged bunny (34,835 vertices, 69,666 triangles) cooked as a
//   triangle mesh and read back (cooked bytes, then the bounding-volume
//   tree), beside the simulation library's btBvhTriangleMeshShape built
//   directly over the same arrays;
// - the bunny cooked as a convex hull of at most 256 vertices, beside the
//   library's btConvexHullComputer run once over the same points (the
//   layer runs it, reduces the hull to the limit and runs it again);
// - one 1/60 s cloth step of a 33 x 33 grid fixed at two corners (solver
//   frequency 300: 5 substeps), beside a plain loop that integrates the
//   same particles under gravity for the same substeps.
#include "tests/Support/ObjTriangles.h"
#include "tests/Support/PhysicsByteStreams.h"
#include "tests/Support/PhysicsScenes.h"

#include <benchmark/benchmark.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <LinearMath/btConvexHullComputer.h>

#include <vector>

using namespace physx;

namespace
{
using PhysicsScenes::ByteSink;
using PhysicsScenes::ByteSource;

// The arrays are read from the OBJ file on the first call and kept for the life of the process.
// The benchmarks call this ahead of their timed loops, so the parsing is not measured, and the
// descriptors may point straight into the arrays.
const ObjTriangles& Bunny()
{
    static const ObjTriangles bunny = [] {
        ObjTriangles obj;
        ReadObjTriangles(kBunnyObjPath, obj);
        return obj;
    }();
    return bunny;
}

struct CookingInstance
{
    // Declared before cooking because the initializer of cooking uses it. The destructor body
    // releases cooking while physics is still alive, since members are destroyed after that body;
    // swapping the two members would break both.
    PhysicsScenes::PhysicsInstance physics;
    PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, physics.Physics().getFoundation(),
                                         PxCookingParams(physics.Physics().getTolerancesScale()));
    ~CookingInstance() { cooking->release(); }
};

void BM_LayerCookTriangleMesh(benchmark::State& state)
{
    const ObjTriangles& bunny = Bunny();
    CookingInstance instance;
    PxTriangleMeshDesc desc;
    // Positions are flat floats, three to a vertex, so the count is the size divided by 3 and the
    // stride is 12 bytes. The bunny's 104,505 floats give 34,835 vertices; the indices are counted
    // the same way, three to a triangle.
    desc.points.count = static_cast<PxU32>(bunny.positions.size() / 3);
    desc.points.stride = 12;
    desc.points.data = bunny.positions.data();
    desc.triangles.count = static_cast<PxU32>(bunny.indices.size() / 3);
    desc.triangles.stride = 12;
    desc.triangles.data = bunny.indices.data();
    for (auto _ : state)
    {
        // A new sink for each pass, so that the bytes read back are those of this pass alone.
        ByteSink sink;
        instance.cooking->cookTriangleMesh(desc, sink);
        ByteSource source(sink.m_Bytes);
        PxTriangleMesh* mesh = instance.physics.Physics().createTriangleMesh(source);
        benchmark::DoNotOptimize(mesh);
        // The release is part of the measured time; without it every iteration would leave another
        // mesh alive.
        mesh->release();
    }
}
BENCHMARK(BM_LayerCookTriangleMesh)->Unit(benchmark::kMillisecond);

void BM_BulletBvhFromArrays(benchmark::State& state)
{
    const ObjTriangles& bunny = Bunny();
    for (auto _ : state)
    {
        // The mesh part only points into the bunny's arrays and copies nothing, so filling it in
        // costs next to nothing beside the tree build.
        btIndexedMesh part;
        part.m_numTriangles = static_cast<int>(bunny.indices.size() / 3);
        part.m_numVertices = static_cast<int>(bunny.positions.size() / 3);
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(bunny.positions.data());
        part.m_vertexStride = 12;
        part.m_vertexType = PHY_FLOAT;
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(bunny.indices.data());
        part.m_triangleIndexStride = 12;
        part.m_indexType = PHY_INTEGER;
        btTriangleIndexVertexArray arrays;
        arrays.addIndexedMesh(part, PHY_INTEGER);
        // The first flag turns on quantized bounds, the second builds the tree inside the
        // constructor, so this line is the work being measured. The shape keeps a pointer to
        // arrays, which is declared first and therefore outlives it.
        btBvhTriangleMeshShape shape(&arrays, true, true);
        benchmark::DoNotOptimize(&shape);
    }
}
BENCHMARK(BM_BulletBvhFromArrays)->Unit(benchmark::kMillisecond);

void BM_LayerCookConvexHull(benchmark::State& state)
{
    const ObjTriangles& bunny = Bunny();
    CookingInstance instance;
    PxConvexMeshDesc desc;
    desc.points.count = static_cast<PxU32>(bunny.positions.size() / 3);
    desc.points.stride = 12;
    desc.points.data = bunny.positions.data();
    // Only points are given, with no polygons, so this flag is needed to make the cooker compute
    // the hull itself.
    desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
    for (auto _ : state)
    {
        ByteSink sink;
        instance.cooking->cookConvexMesh(desc, sink);
        // The cooked bytes are not read back into a mesh here, unlike in the triangle mesh
        // benchmark, so the time is that of cooking alone.
        benchmark::DoNotOptimize(sink.m_Bytes.data());
    }
}
BENCHMARK(BM_LayerCookConvexHull)->Unit(benchmark::kMillisecond);

void BM_BulletHullComputer(benchmark::State& state)
{
    const ObjTriangles& bunny = Bunny();
    for (auto _ : state)
    {
        btConvexHullComputer hull;
        // The two zeros are the shrink amount and its clamp: the hull stays on the points
        // themselves.
        hull.compute(bunny.positions.data(), 12, static_cast<int>(bunny.positions.size() / 3), 0.0f, 0.0f);
        benchmark::DoNotOptimize(hull.vertices.size());
    }
}
BENCHMARK(BM_BulletHullComputer)->Unit(benchmark::kMillisecond);

// 33 x 33 gives 1,089 particles, and 32 gaps of 0.05 make the sheet 1.6 long on each side.
constexpr int kClothSide = 33;
constexpr float kClothSpacing = 0.05f;
constexpr float kFrame = 1.0f / 60.0f;
constexpr int kSubsteps = 5;

// Particles are stored row by row, so the one at (row, column) has index row * 33 + column. The
// triangle indices of the cloth benchmark rely on this order.
std::vector<PxClothParticle> GridParticles()
{
    std::vector<PxClothParticle> particles;
    for (int row = 0; row < kClothSide; ++row)
        for (int column = 0; column < kClothSide; ++column)
        {
            // An inverse weight of 0 makes a particle immovable. The fixed ones are the two ends
            // of the first row, indices 0 and 32.
            const bool fixed = row == 0 && (column == 0 || column == kClothSide - 1);
            particles.emplace_back(PxVec3(column * kClothSpacing, 0.0f, row * kClothSpacing), fixed ? 0.0f : 1.0f);
        }
    return particles;
}

void BM_LayerClothStep(benchmark::State& state)
{
    PhysicsScenes::ScopedJobScheduler scheduler(0);
    PhysicsScenes::PhysicsInstance instance;
    PxScene* scene = instance.CreateScene();
    const std::vector<PxClothParticle> particles = GridParticles();
    std::vector<PxU32> indices;
    // Both loops stop one short of the side, as each quad also uses the next row and column: 32 x
    // 32 quads, 2,048 triangles.
    for (int row = 0; row + 1 < kClothSide; ++row)
        for (int column = 0; column + 1 < kClothSide; ++column)
        {
            const PxU32 a = static_cast<PxU32>(row * kClothSide + column);
            // Two triangles for each quad, wound the same way. For a = 0 they are 0, 33, 1 and 1,
            // 33, 34.
            for (PxU32 k : {a, a + kClothSide, a + 1, a + 1, a + kClothSide, a + kClothSide + 1})
                indices.push_back(k);
        }
    PxClothMeshDesc desc;
    desc.points.count = static_cast<PxU32>(particles.size());
    desc.points.stride = sizeof(PxClothParticle);
    desc.points.data = particles.data();
    desc.invMasses.count = desc.points.count;
    desc.invMasses.stride = sizeof(PxClothParticle);
    // Inverse masses are read from the same particle array, starting at the first particle's
    // weight and stepping by a whole particle, so they can't drift apart from the positions.
    desc.invMasses.data = &particles[0].invWeight;
    desc.triangles.count = static_cast<PxU32>(indices.size() / 3);
    desc.triangles.stride = 12;
    desc.triangles.data = indices.data();
    // The vector is the gravity direction the fabric is prepared for, and the last argument asks
    // for tethers measured along the surface of the mesh.
    PxClothFabric* fabric = PxClothFabricCreate(instance.Physics(), desc, PxVec3(0, -1, 0), true);
    PxCloth* cloth = instance.Physics().createCloth(PxTransform(PxIdentity), *fabric, particles.data(), PxClothFlags());
    // 5 / (1/60) = 300 solver steps a second, hence 5 substeps in each frame. The plain loop uses
    // the same kSubsteps, so change both together.
    cloth->setSolverFrequency(kSubsteps / kFrame);
    cloth->setTetherConfig(PxClothTetherConfig(1.0f, 1.0f));
    scene->addActor(*cloth);
    // The cloth is not put back between iterations; each one continues from where the last left
    // it.
    for (auto _ : state)
        PhysicsScenes::StepScene(*scene, kFrame);
    cloth->release();
    fabric->release();
    scene->release();
}
BENCHMARK(BM_LayerClothStep)->Unit(benchmark::kMicrosecond);

void BM_PlainGravityLoop(benchmark::State& state)
{
    std::vector<PxClothParticle> particles = GridParticles();
    std::vector<PxVec3> previous;
    // Previous positions start equal to the current ones, which means every particle starts at
    // rest.
    for (const PxClothParticle& p : particles)
        previous.push_back(p.pos);
    // Velocity is kept as the distance moved in one substep, so gravity enters as g * h * h. With
    // h = 1/300 that is about -0.000109 in y: the first substep moves a particle by that much, the
    // second by twice as much.
    const float h = kFrame / kSubsteps;
    const PxVec3 step = PxVec3(0.0f, -9.81f, 0.0f) * (h * h);
    for (auto _ : state)
    {
        for (int s = 0; s < kSubsteps; ++s)
        {
            for (std::size_t i = 0; i < particles.size(); ++i)
            {
                // The two fixed corners are skipped, as the cloth solver also holds them in place.
                if (particles[i].invWeight == 0.0f)
                    continue;
                const PxVec3 velocity = particles[i].pos - previous[i];
                // The old position must be saved after the velocity is taken and before the
                // particle moves; any other order would lose the velocity.
                previous[i] = particles[i].pos;
                particles[i].pos += velocity + step;
            }
        }
        benchmark::DoNotOptimize(particles.data());
    }
}
BENCHMARK(BM_PlainGravityLoop)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
