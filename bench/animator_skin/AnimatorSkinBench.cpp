// What scripts and skinning ask of an Animator: the skin matrices of 50
// bones from a global pose (the pose hook, with bind poses) beside
// MulMatrixArrayTriple4x4 over the same root, bone and bind-pose matrices;
// and a bool set by name on a 20-parameter controller (the name hashed, then
// set through the Animator's controller playables, as the script call's body
// does after reading the string) beside setting the same name in a
// std::unordered_map<std::string, bool>.
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Kinevra/Skeleton.h"
#include "Runtime/Animation/Legacy/AnimationModule.h"
#include "Runtime/Animation/Legacy/AnimatorSkinMatrices.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Meshes/Mesh/SharedMeshData.h"
#include "Runtime/Meshes/Skinning/SkinningHooks.h"
#include "Tools/AnimationBuilder/ControllerBuilder.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// Sizes the pose, the index table, the bind poses and both output arrays, so they change together.
constexpr int kBoneCount = 50;
constexpr int kParameterCount = 20;

// The pose the hook reads: node 0 the root, nodes 1-50 the bones.
struct SkinPose
{
    SkinPose()
    {
        // One node more than there are bones, because node 0 is the root.
        nodes.resize(kBoneCount + 1);
        for (int i = 0; i <= kBoneCount; ++i)
        {
            // Used directly as the half angle of a turn about y, so node i is turned by 0.04 * i
            // radians: node 50 by 2 radians. Node 0 comes out with no offset, no turn and a scale
            // of 1.
            const float angle = 0.02f * static_cast<float>(i);
            nodes[std::size_t(i)].t = float4(0.1f * i, 0.05f * i, -0.02f * i, 0.0f);
            nodes[std::size_t(i)].q = float4(0.0f, std::sin(angle), 0.0f, std::cos(angle));
            nodes[std::size_t(i)].s = float4(1.0f, 1.0f + 0.01f * i, 1.0f, 1.0f);
        }
        pose.m_Count = kBoneCount + 1;
        // The pose refers to the vector's own storage, so nodes must not be resized after this
        // point.
        pose.m_X.Set(nodes.data());
        // Maps bone numbers to pose nodes, skipping the root: bone 0 reads node 1 and bone 49
        // reads node 50.
        for (int i = 0; i < kBoneCount; ++i)
            indices[i] = static_cast<std::uint16_t>(i + 1);
    }
    std::vector<xform> nodes;
    SkeletonPose pose;
    std::uint16_t indices[kBoneCount];
};

SkinPose& GetSkinPose()
{
    static SkinPose pose;
    return pose;
}

// Stands in for the engine's pose query. It ignores the object and returns the one shared pose, so
// the skinning benchmark needs no evaluated Animator. No temporary pose is made, hence the null.
SkeletonPose* BenchGlobalPose(Object&, SkeletonPose*& temporary)
{
    temporary = nullptr;
    return &GetSkinPose().pose;
}

// Turns a pose node into a matrix for the baseline, using only x, y and z of the translation and
// scale.
Matrix4x4f MatrixOf(const xform& x)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(x.t.x, x.t.y, x.t.z), Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w),
             Vector3f(x.s.x, x.s.y, x.s.z));
    return m;
}

// Holds two independent setups: mesh, inverseRoot and bones for the skinning pair, and controller,
// animator, names and map for the set-by-name pair. The pose hook is installed before the Animator
// is created, and the controller is complete before the Animator receives it.
struct World
{
    World()
    {
        StartEngineBaseForTests();
        RunStartupCallbacks();
        InitializeEngineClassesForTests();
        AnimatorQueries queries;
        queries.globalSkeletonPose = &BenchGlobalPose;
        SetAnimatorQueries(queries);

        mesh = SharedMeshData::Create(kMemGeometry);
        for (int i = 0; i < kBoneCount; ++i)
        {
            Matrix4x4f bind;
            bind.SetIdentity();
            // Gives each bone a different bind pose by changing a single element of the identity:
            // bone 10 gets -1.0.
            bind.Get(1, 3) = -0.1f * static_cast<float>(i);
            mesh->bindPose.push_back(bind);
        }
        const SkinPose& skin = GetSkinPose();
        Matrix4x4f root = MatrixOf(skin.nodes[0]);
        // Inverted once here, so the baseline's timed loop holds only the multiplications.
        InvertMatrix4x4Full(root, inverseRoot);
        // Follows the same shift by one as the index table, so bones[i] pairs with bindPose[i] and
        // indices[i].
        for (int i = 0; i < kBoneCount; ++i)
            bones.push_back(MatrixOf(skin.nodes[std::size_t(i + 1)]));

        controller = static_cast<AnimatorController*>(Object::CreateByClassID(
            AnimatorController::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        ControllerDescription description;
        // The same name goes into the controller, the list and the map, so both set-by-name
        // benchmarks work on identical keys. Every map key exists from here on.
        for (int i = 0; i < kParameterCount; ++i)
        {
            ParameterDescription parameter;
            parameter.name = "Flag" + std::to_string(i);
            parameter.type = kValueKindBool;
            description.parameters.push_back(parameter);
            names.push_back(parameter.name);
            map[parameter.name] = false;
        }
        StateMachineDescription machine;
        machine.name = "Base";
        StateDescription state;
        state.name = "Idle";
        machine.states.push_back(state);
        description.stateMachines.push_back(machine);
        description.layers.resize(1);
        std::map<std::uint32_t, std::string> table;
        std::string error;
        // The constant is built in the controller's own allocator and then handed to that
        // controller, with the size the builder reports. Nothing here frees it.
        const BuiltControllerConstant built =
            BuildControllerConstant(description, controller->GetAllocator(), table, error);
        controller->SetControllerConstant(built.constant, built.reservationSize);
        controller->OnAfterLoad(0);
        Orvix::GameObject& object =
            *CreateGameObjectWithComponents("Animated", {"Transform", "Animator"});
        animator = object.QueryComponent<Animator>();
        animator->SetRuntimeController(controller);
        // Binds during setup, so that this work does not fall into the first timed set.
        animator->EnsureBound();
    }

    SharedMeshData* mesh = nullptr;
    Matrix4x4f inverseRoot;
    std::vector<Matrix4x4f> bones;
    AnimatorController* controller = nullptr;
    Animator* animator = nullptr;
    std::vector<std::string> names;
    std::unordered_map<std::string, bool> map;
};

World& GetWorld()
{
    static World world;
    return world;
}

void BM_ComputeAnimatorSkinMatrices50Bones(benchmark::State& state)
{
    World& world = GetWorld();
    Matrix4x4f out[kBoneCount];
    for (auto _ : state)
    {
        // A new job is made and a mesh reference taken on every pass; both are handed to the call
        // and not touched afterwards. The allocation is part of the measured time, and the
        // baseline has no counterpart to it.
        void* block = MemoryAllocate(sizeof(SkeletonPoseJob), kMemTempJobAlloc, 16, "", __LINE__);
        auto* job = new (block) SkeletonPoseJob();
        job->animator = world.animator;
        job->skeletonIndices = GetSkinPose().indices;
        job->rootSkeletonIndex = 0;
        job->boneCount = kBoneCount;
        world.mesh->AddRef();
        job->meshData = world.mesh;
        // The results go straight into the local array, which must have room for boneCount
        // matrices.
        job->output = out;
        ComputeAnimatorSkinMatrices(job);
        benchmark::DoNotOptimize(out[kBoneCount - 1]);
    }
}
BENCHMARK(BM_ComputeAnimatorSkinMatrices50Bones);

void BM_BaselineMulMatrixArrayTriple4x450Bones(benchmark::State& state)
{
    World& world = GetWorld();
    Matrix4x4f out[kBoneCount];
    for (auto _ : state)
    {
        // Takes the three inputs ready-made, without reading the pose or building bone matrices,
        // so it shows the cost of the matrix products alone.
        MulMatrixArrayTriple4x4(world.inverseRoot, world.bones.data(), world.mesh->bindPose.data(),
                                out, kBoneCount);
        benchmark::DoNotOptimize(out[kBoneCount - 1]);
    }
}
BENCHMARK(BM_BaselineMulMatrixArrayTriple4x450Bones);

void BM_SetBoolByNameOn20ParameterController(benchmark::State& state)
{
    World& world = GetWorld();
    std::size_t next = 0;
    bool value = false;
    for (auto _ : state)
    {
        const std::string& name = world.names[next];
        // Hashing is inside the timed call on purpose: the benchmark covers the path from a name
        // to a set value.
        benchmark::DoNotOptimize(world.animator->SetBoolByHash(
            static_cast<std::uint32_t>(AnimatorStringToHash(name)), value));
        // Steps through the names and wraps from 19 to 0 without a division.
        next = next + 1 == world.names.size() ? 0 : next + 1;
        // Flips on every call. With 20 names, an even count, each name meets the same value on
        // every round: Flag3 is always set to true.
        value = !value;
    }
}
BENCHMARK(BM_SetBoolByNameOn20ParameterController);

void BM_BaselineUnorderedMapSetByName(benchmark::State& state)
{
    World& world = GetWorld();
    std::size_t next = 0;
    bool value = false;
    for (auto _ : state)
    {
        // The keys were all inserted during setup, so this finds an entry and overwrites it
        // without allocating a node.
        world.map[world.names[next]] = value;
        benchmark::DoNotOptimize(world.map);
        next = next + 1 == world.names.size() ? 0 : next + 1;
        value = !value;
    }
}
BENCHMARK(BM_BaselineUnorderedMapSetByName);
} // namespace

BENCHMARK_MAIN();
