// The transform hierarchy's hot paths, each beside a plain array of matrices
// doing the same arithmetic in the same run:
//   - set the local position of 10,000 Transforms in chains of depth 1, 8
//     and 40, then read every world matrix (announcement, invalidation and
//     the matrix cache) against local matrices composed parent-first;
//   - re-parent leaves between two parents keeping their world values
//     against recomputing a local matrix from the new parent's inverse;
//   - deactivate and activate a 10,000-GameObject hierarchy against a walk
//     setting flags over child index ranges.
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int kObjectCount = 10000;

void InitializeEngineOnce()
{
    // The static's initializer runs the startup sequence once per process, however many scenes ask
    // for it. The calls depend on their order: classes are registered before they are initialized,
    // and the message table is created before it is built.
    static const bool s_Initialized = []
    {
        RunStartupCallbacks();
        RegisterEngineClasses();
        InitializeAllClasses();
        CreateMessageDispatchTable();
        PostInitializeAllClasses();
        BuildMessageDispatchTable();
        return true;
    }();
    (void)s_Initialized;
}

// Makes a GameObject with an attached Transform and returns the Transform. Nothing here destroys
// the pair, so the scenes can hold plain pointers to it for the rest of the process.
Transform& NewGameObject(Transform* parent)
{
    Orvix::GameObject& gameObject = *static_cast<Orvix::GameObject*>(Object::CreateByClassID(
        Orvix::GameObject::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    gameObject.Reset();
    gameObject.SetName("node");
    gameObject.OnAfterLoad(kAfterLoadCreatedAtRuntime);
    Transform& transform = *static_cast<Transform*>(Object::CreateByClassID(
        Transform::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    transform.Reset();
    AttachComponent(gameObject, transform);
    // Parenting comes before Activate, so the object is activated in its final place in the
    // hierarchy. A null parent leaves it as a root.
    if (parent != nullptr)
        transform.SetParent(parent, Transform::kLocalPositionStays);
    gameObject.Activate();
    return transform;
}

// 10,000 Transforms in chains of one depth, parents before children, and the
// same hierarchy as plain data: parent index (-1 for a root) and matrices.
struct ChainScene
{
    // All four vectors share one index: entry i of each describes the same node.
    std::vector<Transform*> transforms;
    std::vector<int> parents;
    std::vector<Matrix4x4f> locals;
    std::vector<Matrix4x4f> worlds;
};

// Builds the scene for a depth on first use and keeps it, so the Transform and plain matrix runs
// of that depth share one scene. The returned reference stays valid when other depths are added,
// because inserting into a std::map does not move its elements.
ChainScene& GetChainScene(int depth)
{
    static std::map<int, ChainScene> s_Scenes;
    auto found = s_Scenes.find(depth);
    if (found != s_Scenes.end())
        return found->second;
    InitializeEngineOnce();
    ChainScene& scene = s_Scenes[depth];
    // Normalized because the raw components have a length of about 1.026, and a rotation needs a
    // unit quaternion.
    const Quaternionf rotation = Normalize(Quaternionf(0.1f, 0.2f, 0.05f, 1.0f));
    for (int i = 0; i < kObjectCount; ++i)
    {
        // Every depth-th node starts a new chain. With depth 8, nodes 0, 8 and 16 are roots and
        // node 9 hangs under node 8, which makes 1,250 chains; with depth 1 every node is a root.
        const bool root = i % depth == 0;
        Transform* parent = root ? nullptr : scene.transforms.back();
        Transform& transform = NewGameObject(parent);
        transform.SetLocalRotation(rotation);
        scene.transforms.push_back(&transform);
        scene.parents.push_back(root ? -1 : i - 1);
        Matrix4x4f local;
        // Only the rotation part lasts: the plain benchmark overwrites the translation in each
        // pass.
        local.SetTR(Vector3f(), rotation);
        scene.locals.push_back(local);
        scene.worlds.push_back(local);
    }
    return scene;
}

// Flips x between 1 and 2 so that consecutive passes write different values, and a setter cannot
// skip the work as unchanged. For index 13, y is 13 & 7 = 5, giving (1, 5, 0.5) on an odd pass.
Vector3f PositionForPass(int index, bool odd)
{
    return Vector3f(odd ? 1.0f : 2.0f, static_cast<float>(index & 7), 0.5f);
}

void BM_SetLocalThenWorld_Transform(benchmark::State& state)
{
    ChainScene& scene = GetChainScene(static_cast<int>(state.range(0)));
    bool odd = false;
    for (auto _ : state)
    {
        odd = !odd;
        // All positions are written before any matrix is read, so the reads below meet a fully
        // invalidated hierarchy. They go parents first, so a child's read finds its parent's world
        // matrix already computed.
        for (int i = 0; i < kObjectCount; ++i)
            scene.transforms[i]->SetLocalPosition(PositionForPass(i, odd));
        float sum = 0.0f;
        for (Transform* transform : scene.transforms)
            sum += transform->GetLocalToWorldMatrix()[12];
        // Keeps the sum, and with it the matrix reads, from being optimized away.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_SetLocalThenWorld_Transform)->Arg(1)->Arg(8)->Arg(40);

void BM_SetLocalThenWorld_PlainMatrices(benchmark::State& state)
{
    ChainScene& scene = GetChainScene(static_cast<int>(state.range(0)));
    bool odd = false;
    for (auto _ : state)
    {
        odd = !odd;
        for (int i = 0; i < kObjectCount; ++i)
        {
            const Vector3f position = PositionForPass(i, odd);
            // Elements 12 to 14 hold the translation, so the rotation stored when the scene was
            // built stays untouched.
            scene.locals[i][12] = position.x;
            scene.locals[i][13] = position.y;
            scene.locals[i][14] = position.z;
        }
        float sum = 0.0f;
        for (int i = 0; i < kObjectCount; ++i)
        {
            const int parent = scene.parents[i];
            // A parent's index is always lower than its child's, so worlds[parent] already holds
            // this pass's value. Reordering the nodes would mix in matrices from the previous
            // pass.
            if (parent < 0)
                scene.worlds[i] = scene.locals[i];
            else
                MultiplyMatrices3x4(scene.worlds[parent], scene.locals[i], scene.worlds[i]);
            sum += scene.worlds[i][12];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_SetLocalThenWorld_PlainMatrices)->Arg(1)->Arg(8)->Arg(40);

// Leaves of the depth-8 chains move between two parents, world values kept.
constexpr int kReparentCount = 1000;

// The matrices are snapshots taken while the scene is built. leafWorlds stays usable as the
// baseline's input because the moves being timed keep world values.
struct ReparentScene
{
    Transform* parents[2];
    std::vector<Transform*> leaves;
    Matrix4x4f parentWorlds[2];
    std::vector<Matrix4x4f> leafWorlds;
    std::vector<Matrix4x4f> leafLocals;
    std::vector<int> leafParents;
};

ReparentScene& GetReparentScene()
{
    static ReparentScene* s_Scene = []
    {
        InitializeEngineOnce();
        static ReparentScene scene;
        for (int p = 0; p < 2; ++p)
        {
            scene.parents[p] = &NewGameObject(nullptr);
            // Parent 0 sits at x = 10 with scale 1, parent 1 at x = 20 with x scale 2, so a move
            // must change the local values. Leaf 3 has world x = 13; under parent 1 its local x
            // becomes (13 - 20) / 2 = -3.5.
            scene.parents[p]->SetLocalPosition(Vector3f(10.0f * static_cast<float>(p + 1), 0, 0));
            scene.parents[p]->SetLocalScale(Vector3f(1.0f + static_cast<float>(p), 1, 1));
            // Read after position and scale are set, since the copy does not follow later changes.
            scene.parentWorlds[p] = scene.parents[p]->GetLocalToWorldMatrix();
        }
        for (int i = 0; i < kReparentCount; ++i)
        {
            // Each leaf is a direct child of parent 0, which is why both benchmarks start with
            // target 0 and flip it before the first move.
            Transform& leaf = NewGameObject(scene.parents[0]);
            leaf.SetLocalPosition(Vector3f(static_cast<float>(i % 10), 1, 2));
            scene.leaves.push_back(&leaf);
            scene.leafWorlds.push_back(leaf.GetLocalToWorldMatrix());
            scene.leafLocals.emplace_back();
            scene.leafParents.push_back(0);
        }
        return &scene;
    }();
    return *s_Scene;
}

void BM_Reparent_Transform(benchmark::State& state)
{
    ReparentScene& scene = GetReparentScene();
    int target = 0;
    for (auto _ : state)
    {
        target = 1 - target;
        for (Transform* leaf : scene.leaves)
            leaf->SetParent(scene.parents[target], Transform::kWorldPositionStays);
    }
    state.SetItemsProcessed(state.iterations() * kReparentCount);
}
BENCHMARK(BM_Reparent_Transform);

void BM_Reparent_PlainMatrices(benchmark::State& state)
{
    ReparentScene& scene = GetReparentScene();
    int target = 0;
    for (auto _ : state)
    {
        target = 1 - target;
        Matrix4x4f inverse;
        // One inverse serves all 1,000 leaves of the iteration, so the baseline's cost per leaf is
        // a single multiply and an index write.
        InvertMatrix3x4(scene.parentWorlds[target], inverse);
        for (int i = 0; i < kReparentCount; ++i)
        {
            scene.leafParents[i] = target;
            // The new local matrix is the inverse of the parent's world times the leaf's world, so
            // parent times local gives the old world matrix back.
            MultiplyMatrices3x4(inverse, scene.leafWorlds[i], scene.leafLocals[i]);
        }
        benchmark::DoNotOptimize(scene.leafLocals.data());
    }
    state.SetItemsProcessed(state.iterations() * kReparentCount);
}
BENCHMARK(BM_Reparent_PlainMatrices);

// A root with 99 children of 100 GameObjects each below it: 10,000 in all.
struct ActivationScene
{
    Orvix::GameObject* root = nullptr;
    // Plain form: per node, the range of its children in the node array.
    struct Node
    {
        // An index into ActivationScene::nodes; the children occupy childCount consecutive entries
        // from there.
        int firstChild;
        int childCount;
        bool active;
    };
    std::vector<Node> nodes;
};

ActivationScene& GetActivationScene()
{
    static ActivationScene* s_Scene = []
    {
        InitializeEngineOnce();
        static ActivationScene scene;
        Transform& root = NewGameObject(nullptr);
        scene.root = root.GetGameObjectPtr();
        constexpr int kBranches = 99;
        // (10000 - 1 - 99) / 99 is exactly 100, so the root, 99 branches and 9,900 leaves add up
        // to kObjectCount. Another branch count may not divide evenly and would change the total.
        constexpr int kLeavesPerBranch = (kObjectCount - 1 - kBranches) / kBranches;
        // The node array must be filled as root, then all branches, then all leaves, because the
        // child ranges are computed from that order and not looked up.
        scene.nodes.push_back({1, kBranches, true});
        std::vector<Transform*> branches;
        for (int b = 0; b < kBranches; ++b)
            branches.push_back(&NewGameObject(&root));
        // Leaves begin after the root and the 99 branches: branch 0 owns nodes 100 to 199, branch
        // 1 starts at 200, and branch 98 ends at 9999.
        for (int b = 0; b < kBranches; ++b)
            scene.nodes.push_back({1 + kBranches + b * kLeavesPerBranch, kLeavesPerBranch, true});
        for (int b = 0; b < kBranches; ++b)
        {
            for (int l = 0; l < kLeavesPerBranch; ++l)
            {
                NewGameObject(branches[b]);
                // With a child count of 0 the first index is never used.
                scene.nodes.push_back({0, 0, true});
            }
        }
        return &scene;
    }();
    return *s_Scene;
}

void BM_Activation_GameObjects(benchmark::State& state)
{
    ActivationScene& scene = GetActivationScene();
    for (auto _ : state)
    {
        // Only the root's own flag is set; the engine carries the change down to the objects below
        // it. Each iteration ends active, so the next one starts from the same state.
        scene.root->SetActive(false);
        scene.root->SetActive(true);
    }
    // The factor 2 counts the deactivation and the activation separately: 20,000 items per
    // iteration.
    state.SetItemsProcessed(state.iterations() * 2 * static_cast<int64_t>(scene.nodes.size()));
}
BENCHMARK(BM_Activation_GameObjects);

// Visits the children before writing the node's own flag, and stops at nodes with no children.
// Unlike the engine side, it overwrites the flag of every node in the subtree.
void SetActiveRecursive(std::vector<ActivationScene::Node>& nodes, int index, bool active)
{
    for (int i = 0; i < nodes[index].childCount; ++i)
        SetActiveRecursive(nodes, nodes[index].firstChild + i, active);
    nodes[index].active = active;
}

void BM_Activation_PlainFlags(benchmark::State& state)
{
    ActivationScene& scene = GetActivationScene();
    for (auto _ : state)
    {
        SetActiveRecursive(scene.nodes, 0, false);
        SetActiveRecursive(scene.nodes, 0, true);
        // Makes the array's contents count as observed, so the first walk's writes are less open
        // to removal as dead stores before the next iteration.
        benchmark::DoNotOptimize(scene.nodes.data());
    }
    state.SetItemsProcessed(state.iterations() * 2 * static_cast<int64_t>(scene.nodes.size()));
}
BENCHMARK(BM_Activation_PlainFlags);
} // namespace

BENCHMARK_MAIN();
