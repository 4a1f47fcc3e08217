// Skinning of 50 renderers of 2,000 vertices (position and normal) with 4
// bones per vertex:
//   - the rendering pass (records built, jobs run by the device on the job
//     workers, every job completed) on a memory-backed device;
//   - beside it, a plain single-threaded scalar loop over the same vertices:
//     the weighted bone matrix per vertex, then position and normal.
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/Mesh/SharedMeshData.h"
#include "Runtime/Meshes/Skinning/SkinnedMeshRenderer.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/MemoryBufferGfxDevice.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// Items are counted in vertices, so one iteration stands for 50 * 2,000 = 100,000 of them in both
// benchmarks.
constexpr int kSkinnedRendererCount = 50;
constexpr int kSkinnedVertexCount = 2000;
// Sizes the bone list and the bind poses only. The skin indices are taken modulo a literal 4 and
// the scalar loop reads four influences, so a smaller value here would leave indices past the end
// of both.
constexpr int kSkinBoneCount = 4;

class SkinningBenchDevice : public MemoryBufferGfxDevice
{
public:
    // Runs before the base class is torn down, so outstanding jobs are completed while the base's
    // members still exist.
    ~SkinningBenchDevice() override { CompleteAllSkinningJobs(); }
};

// Both benchmarks work on this one scene: 50 meshes with a renderer each, all posed by the same
// four bones. The scalar loop relies on that sharing, and on the identity bind poses, to get by
// with one list of bone matrices.
struct SkinningWorld
{
    SkinningWorld()
    {
        StartEngineBaseForTests();
        RunStartupCallbacks();
        InitializeEngineClassesForTests();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        if (!JobSchedulerExists())
            JobSchedulerCreate();
        std::vector<PPtr<Transform>> bones;
        for (int b = 0; b < kSkinBoneCount; ++b)
        {
            Orvix::GameObject& bone = *CreateGameObjectWithComponents("Bone", {"Transform"});
            // Bone b sits at (b, b/2, -b), so bone 2 is at (2, 1, -2). The positions differ, which
            // makes the blended matrix depend on the weights.
            bone.GetTransform()->SetLocalPosition(Vector3f(float(b), 0.5f * float(b), -float(b)));
            bones.push_back(PPtr<Transform>(bone.GetTransform()));
        }
        for (int r = 0; r < kSkinnedRendererCount; ++r)
        {
            Mesh* mesh = NewObjectOfClass<Mesh>(kMemBaseObject, kCreateObjectDefault);
            mesh->AllocateInstanceID();
            SharedMeshData& data = mesh->GetWritableMeshData();
            // The weights add up to 1, and the bone order rotates with the vertex: vertex 5 takes
            // bones 1, 2, 3, 0.
            for (int v = 0; v < kSkinnedVertexCount; ++v)
                data.skin.push_back({{0.1f, 0.2f, 0.3f, 0.4f}, {v % 4, (v + 1) % 4, (v + 2) % 4, (v + 3) % 4}});
            Matrix4x4f identity;
            identity.SetIdentity();
            // With identity bind poses a bone's skinning matrix is just its world matrix, which is
            // why the scalar loop can leave the bind pose out.
            data.bindPose.resize(kSkinBoneCount, identity);
            // Position and normal are the only channels. The scalar loop's step of six floats per
            // vertex depends on this; another channel would need that step changed too.
            mesh->ResizeVertices(kSkinnedVertexCount, (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal));
            std::vector<Vector3f> positions, normals;
            for (int v = 0; v < kSkinnedVertexCount; ++v)
            {
                // A grid 50 wide and 40 high, one layer per renderer: vertex 123 lies at (23, 2,
                // r).
                positions.push_back(Vector3f(float(v % 50), float(v / 50), float(r)));
                normals.push_back(Vector3f(0.0f, 1.0f, 0.0f));
            }
            mesh->SetVertices(positions.data(), kSkinnedVertexCount);
            mesh->SetNormals(normals.data(), kSkinnedVertexCount);
            Orvix::GameObject& owner = *CreateGameObjectWithComponents("Skinned", {"Transform"});
            // The ids are given by hand, two apart from 900000 to 900098, so no two renderers
            // share one.
            renderers.push_back(std::make_unique<SkinnedMeshRenderer>(InstanceID(900000 + 2 * r), &owner,
                                                                      owner.GetTransform()));
            SkinnedMeshRenderer& renderer = *renderers.back();
            renderer.SetMesh(mesh);
            renderer.SetQuality(4);
            for (const PPtr<Transform>& bone : bones)
                renderer.GetBones().push_back(bone);
            // UpdateSkinnedRenderers is passed no renderers, so each has to be put in the list
            // here before a benchmark calls it.
            AddToSkinnedRendererList(renderer);
            meshes.push_back(mesh);
        }
    }

    // The engine is handed this member's address during construction, so the world must stay where
    // it is for as long as the device is in use.
    SkinningBenchDevice device;
    std::vector<std::unique_ptr<SkinnedMeshRenderer>> renderers;
    std::vector<Mesh*> meshes;
};

SkinningWorld& GetSkinningWorld()
{
    // Built by whichever benchmark asks first, then shared. It is never deleted, so the renderers
    // and the device are not torn down during static destruction at exit.
    static SkinningWorld* s_World = new SkinningWorld();
    return *s_World;
}

void BM_SkinnedRenderersOnJobWorkers(benchmark::State& state)
{
    SkinningWorld& world = GetSkinningWorld();
    for (auto _ : state)
    {
        UpdateSkinnedRenderers(false, nullptr);
        // Waiting inside the timed loop makes an iteration cover the finished skinning work, not
        // just the scheduling of it.
        world.device.CompleteAllSkinningJobs();
    }
    state.SetItemsProcessed(state.iterations() * kSkinnedRendererCount * kSkinnedVertexCount);
}
// Work done on the job workers does not show in the calling thread's CPU time, so both benchmarks
// are timed by the wall clock.
BENCHMARK(BM_SkinnedRenderersOnJobWorkers)->UseRealTime();

void BM_ScalarSkinningLoop(benchmark::State& state)
{
    SkinningWorld& world = GetSkinningWorld();
    // The matrices are read once before timing, so the loop below measures blending and
    // transforming alone.
    std::vector<Matrix4x4f> bones;
    for (const PPtr<Transform>& bone : world.renderers[0]->GetBones())
        bones.push_back(bone->GetLocalToWorldMatrix());
    // Room for one mesh, 12,000 floats; each mesh overwrites the result of the one before.
    std::vector<float> output(std::size_t(kSkinnedVertexCount) * 6);
    for (auto _ : state)
    {
        for (Mesh* mesh : world.meshes)
        {
            const VertexData& data = mesh->GetVertexData();
            // Stream 0 is read as tightly packed floats, three of position followed by three of
            // normal.
            const float* vertices = reinterpret_cast<const float*>(data.GetDataPtr() + data.GetStream(0).offset);
            const BoneInfluence* influences = mesh->GetMeshData().skin.data();
            for (int v = 0; v < kSkinnedVertexCount; ++v)
            {
                // Blends the matrices before touching the vertex. For vertex 1 the x translation
                // comes to 0.1 * 1 + 0.2 * 2 + 0.3 * 3 + 0.4 * 0 = 1.4.
                float m[16] = {};
                for (int j = 0; j < 4; ++j)
                    for (int e = 0; e < 16; ++e)
                        m[e] += bones[std::size_t(influences[v].boneIndex[j])].m_Data[e] * influences[v].weight[j];
                const float* in = vertices + v * 6;
                float* out = output.data() + v * 6;
                // The matrix is stored by columns, so elements 12 to 14 hold the translation. The
                // position adds it; the normal is a direction and leaves it out.
                for (int r = 0; r < 3; ++r)
                {
                    out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r];
                    out[3 + r] = m[r] * in[3] + m[4 + r] * in[4] + m[8 + r] * in[5];
                }
            }
            // Done per mesh, because the next mesh overwrites the buffer and the compiler could
            // otherwise drop the earlier writes as dead.
            benchmark::DoNotOptimize(output.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kSkinnedRendererCount * kSkinnedVertexCount);
}
BENCHMARK(BM_ScalarSkinningLoop)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
