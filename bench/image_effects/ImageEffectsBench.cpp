// Image effects on the GLES device of a headless Mesa context: a 1280 x 720
// frame of ScreenOverlay (mode 3) through the component's OnRenderImage,
// beside the same material drawn by a native BlitMaterialPass loop on the
// same targets (the floor); and QuadMeshBatch.GetMeshes(640, 360) built from
// script code, beside filling the same vertex, coordinate and index arrays
// in a plain C++ loop with one native mesh upload.
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Camera/ImageFilters/Blit.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Scripts/Game/ImageEffects/Colour/ColourEffects.h"
#include "Scripts/Game/ImageEffects/Drawing/MeshBatches.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "bench/Support/EffectBenchDevice.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectShaders.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
constexpr int kFrameWidth = 1280;
constexpr int kFrameHeight = 720;
constexpr int kColumns = 640;
constexpr int kRows = 360;
constexpr int kOverlayMode = 3;

// The script runtime with the game's image, shader services and one Mesa
// device, made once before the first benchmark; null device when any step
// failed.
struct ImageEffectsBenchWorld
{
    ImageEffectsBenchWorld()
    {
        GfxDeviceGLES* mesa = StartEffectBenchDevice();
        if (mesa == nullptr)
            return;
        std::string error;
        ::Shader* shader = EffectTests::LoadEffectShader("ImageEffects/Colour/Overlay", error);
        if (shader == nullptr)
            return;
        overlay = ScriptNew<Kelvandor::ImageEffects::ScreenOverlay>();
        overlay->Ctor();
        overlay->overlayShader =
            reinterpret_cast<OrvixEngine::Shader*>(GetOrCreateManagedWrapper(shader));
        overlay->blendMode = kOverlayMode;
        overlay->overlayTexture = ScriptNew<OrvixEngine::Texture2D>(256, 256);
        source = ScriptNew<OrvixEngine::RenderTexture>(kFrameWidth, kFrameHeight, 0);
        destination = ScriptNew<OrvixEngine::RenderTexture>(kFrameWidth, kFrameHeight, 0);
        // The material as the component prepares it, once.
        overlay->overlayMaterial = ScriptNew<OrvixEngine::Material>(overlay->overlayShader);
        for (System::Object* kept :
             {static_cast<System::Object*>(overlay), static_cast<System::Object*>(source),
              static_cast<System::Object*>(destination)})
            handles.emplace_back(kept);
        mesa->BeginFrame();
        device = mesa;
    }
    GfxDeviceGLES* device = nullptr;
    Kelvandor::ImageEffects::ScreenOverlay* overlay = nullptr;
    OrvixEngine::RenderTexture* source = nullptr;
    OrvixEngine::RenderTexture* destination = nullptr;
    std::vector<ScriptStrongHandle> handles;
};

ImageEffectsBenchWorld& World()
{
    static ImageEffectsBenchWorld s_World;
    return s_World;
}

// The overlay's frame, from the script side: parameters, then the pass blit.
void BM_ScreenOverlayFrame(benchmark::State& state)
{
    ImageEffectsBenchWorld& world = World();
    if (world.device == nullptr)
    {
        state.SkipWithError("no headless GLES device or no overlay shader");
        return;
    }
    for (auto _ : state)
    {
        world.overlay->OnRenderImage(world.source, world.destination);
        world.device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}
BENCHMARK(BM_ScreenOverlayFrame)->Unit(benchmark::kMillisecond);

// The floor: the same material's pass drawn natively on the same targets.
void BM_NativeBlitMaterialPass(benchmark::State& state)
{
    ImageEffectsBenchWorld& world = World();
    if (world.device == nullptr)
    {
        state.SkipWithError("no headless GLES device or no overlay shader");
        return;
    }
    auto* material = NativeOf<Orvix::Material>(world.overlay->overlayMaterial);
    auto* source = NativeOf<RenderTexture>(world.source);
    auto* destination = NativeOf<RenderTexture>(world.destination);
    for (auto _ : state)
    {
        BlitMaterialPass(source, destination, material, kOverlayMode, true, 0);
        world.device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}
BENCHMARK(BM_NativeBlitMaterialPass)->Unit(benchmark::kMillisecond);

// The grid meshes built from script code each time (released first).
void BM_QuadMeshBatchGetMeshes(benchmark::State& state)
{
    if (World().device == nullptr)
    {
        state.SkipWithError("no headless GLES device");
        return;
    }
    for (auto _ : state)
    {
        Kelvandor::ImageEffects::QuadMeshBatch::Release();
        benchmark::DoNotOptimize(
            Kelvandor::ImageEffects::QuadMeshBatch::GetMeshes(kColumns, kRows));
    }
    Kelvandor::ImageEffects::QuadMeshBatch::Release();
    state.SetItemsProcessed(state.iterations() * kColumns * kRows);
}
BENCHMARK(BM_QuadMeshBatchGetMeshes)->Unit(benchmark::kMillisecond);

// The baseline: the same arrays filled in plain C++, one native mesh per
// 10833 cells given them in one upload each.
void BM_NativeGridMeshes(benchmark::State& state)
{
    if (World().device == nullptr)
    {
        state.SkipWithError("no headless GLES device");
        return;
    }
    constexpr int kPerMesh = Kelvandor::ImageEffects::QuadMeshBatch::kQuadsPerMesh;
    const int cells = kColumns * kRows;
    std::vector<Vector3f> vertices;
    std::vector<Vector2f> uv;
    std::vector<Vector2f> uv2;
    std::vector<std::int32_t> indices;
    std::vector<Mesh*> meshes;
    for (auto _ : state)
    {
        for (int first = 0; first < cells; first += kPerMesh)
        {
            const int count = std::min(kPerMesh, cells - first);
            vertices.resize(static_cast<std::size_t>(count) * 4);
            uv.resize(vertices.size());
            uv2.resize(vertices.size());
            indices.resize(static_cast<std::size_t>(count) * 6);
            for (int k = 0; k < count; ++k)
            {
                const int cell = first + k;
                const float x = static_cast<float>(cell % kColumns) / kColumns;
                const float y = static_cast<float>(cell / kColumns) / kRows;
                const std::size_t v = static_cast<std::size_t>(k) * 4;
                for (int corner = 0; corner < 4; ++corner)
                {
                    vertices[v + corner] = Vector3f(2.0f * x - 1.0f, 2.0f * y - 1.0f, 1.0f);
                    uv[v + corner] =
                        Vector2f(static_cast<float>(corner & 1), static_cast<float>(corner >> 1));
                    uv2[v + corner] = Vector2f(x, y);
                }
                const std::int32_t base = static_cast<std::int32_t>(v);
                const std::int32_t quad[6] = {base,     base + 1, base + 2,
                                              base + 1, base + 2, base + 3};
                std::copy(quad, quad + 6, indices.begin() + static_cast<std::ptrdiff_t>(k) * 6);
            }
            auto* mesh = static_cast<Mesh*>(Object::CreateByClassID(
                Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
            const auto size = static_cast<std::uint32_t>(vertices.size());
            mesh->SetVertices(vertices.data(), size);
            mesh->SetTriangles(indices.data(), static_cast<std::uint32_t>(indices.size()), 0, 0);
            mesh->SetUV(0, &uv[0].x, 2, size);
            mesh->SetUV(1, &uv2[0].x, 2, size);
            mesh->UploadMeshData();
            meshes.push_back(mesh);
        }
        for (Mesh* mesh : meshes)
            DestroyObjectNow(mesh);
        meshes.clear();
    }
    state.SetItemsProcessed(state.iterations() * cells);
}
BENCHMARK(BM_NativeGridMeshes)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
