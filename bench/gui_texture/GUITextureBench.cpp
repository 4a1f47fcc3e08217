// GUI texture draws through the GLES device on Mesa's software rasterizer
// (headless, a small surface so the fill does not hide the per-draw cost),
// beside their baseline in the same run: a GUI layer render of 1,000
// elements, 1,000 DrawGUITexture calls, and 1,000 immediate-mode quads with
// the same material, its pass set for each quad. Each iteration ends with
// glFinish.
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/GUI/DrawGUITexture.h"
#include "Runtime/Camera/GUI/GUILayer.h"
#include "Runtime/Camera/GUI/GUITexture.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "bench/Support/MesaSceneBench.h"

#include <benchmark/benchmark.h>

namespace
{
// Draws a thousand small GUI quads by three routes and times whole frames of them. One static
// GUIBenchWorld, built when the first benchmark asks for it, holds the device, a texture, a camera
// with a GUI layer, the elements in the scene and the material. The layer benchmark takes its
// quads from the scene, while the other two compute theirs with QuadRect. Each frame runs
// BeginFrame, the draws and EndFrame in that order, and the item count is the number of quads.
constexpr int kGUISurfaceSide = 64;
constexpr int kGUIQuads = 1000;

// The constructor returns at the first failure and leaves the later pointers null. The material is
// assigned last, so a non-null material means that the steps before it ran.
struct GUIBenchWorld
{
    GUIBenchWorld()
    {
        device = StartMesaSceneForBench(kGUISurfaceSide, kGUISurfaceSide);
        if (device == nullptr)
            return;
        texture = NewTextureObject<Texture2D>(kAfterLoadCreatedAtRuntime, kMemTexture);
        if (texture == nullptr || !texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 1, 0))
            return;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                texture->SetPixel(0, x, y, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
        // Called once after all 16 SetPixel calls, so the finished image is handed over in one go.
        texture->UpdateImageData(false, false);

        Orvix::GameObject& cameraObject = MakeGameObject();
        camera = static_cast<Camera*>(Object::CreateByClassID(
            Camera::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        camera->Reset();
        AttachComponent(cameraObject, *camera);
        camera->OnAfterLoad(kAfterLoadCreatedAtRuntime);
        layer = static_cast<GUILayer*>(Object::CreateByClassID(
            GUILayer::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        layer->Reset();
        AttachComponent(cameraObject, *layer);
        // Activated only after both the camera and the layer are attached, so the object comes up
        // complete.
        cameraObject.Activate();

        // Small elements spread over the surface, at assorted depths.
        for (int i = 0; i < kGUIQuads; ++i)
        {
            Orvix::GameObject& holder = MakeGameObject();
            Transform& transform = *holder.GetTransform();
            // The elements form a grid of 32 columns. Element 100 is in column 4 and row 3, so it
            // sits at (0.125, 0.09375) with depth 100 % 7 = 2. A thousand elements fill 31 full
            // rows and 8 places of the last, so the row number never wraps.
            transform.SetLocalPosition(
                Vector3f(float(i % 32) / 32.0f, float(i / 32 % 32) / 32.0f, float(i % 7)));
            transform.SetLocalScale(Vector3f(0.05f, 0.05f, 1.0f));
            auto* element = static_cast<GUITexture*>(Object::CreateByClassID(
                GUITexture::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
            element->Reset();
            AttachComponent(holder, *element);
            // One texel on each side of the 4x4 texture leaves a 2x2 centre; BM_DrawGUITexture
            // passes the same borders.
            element->SetBorders(1, 1, 1, 1);
            element->SetTexture(texture);
            // Borders and texture are set before activation, so the element is complete when it
            // becomes active.
            holder.Activate();
        }
        material = LoadGUITextureMaterial();
    }

    // Makes an object that already has its Transform, since callers use GetTransform right away.
    // Activation is left to the caller, who first attaches the other components.
    static Orvix::GameObject& MakeGameObject()
    {
        auto& gameObject = *static_cast<Orvix::GameObject*>(Object::CreateByClassID(
            Orvix::GameObject::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        gameObject.Reset();
        gameObject.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        auto& transform = *static_cast<Orvix::Component*>(Object::CreateByClassID(
            Transform::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        transform.Reset();
        AttachComponent(gameObject, transform);
        transform.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        return gameObject;
    }

    GfxDeviceGLES* device = nullptr;
    Texture2D* texture = nullptr;
    Camera* camera = nullptr;
    GUILayer* layer = nullptr;
    Orvix::Material* material = nullptr;
};

GUIBenchWorld* GUIWorldOrSkip(benchmark::State& state)
{
    static GUIBenchWorld s_World;
    // A texture that could not be made also ends here, because the constructor then returns before
    // it loads the material.
    if (s_World.device == nullptr || s_World.material == nullptr)
    {
        state.SkipWithError("no OpenGL ES 3 context or no GUI texture shader");
        return nullptr;
    }
    return &s_World;
}

Rectf QuadRect(int i)
{
    // Quads are 3 units wide but 2 apart, so neighbours overlap by one unit. Quad 100 starts at
    // (8, 6); column 31 starts at 62 and ends at 65, one past the 64-unit surface.
    return Rectf(float(i % 32) * 2.0f, float(i / 32 % 32) * 2.0f, 3.0f, 3.0f);
}

void BM_GUILayerRender(benchmark::State& state)
{
    GUIBenchWorld* world = GUIWorldOrSkip(state);
    if (world == nullptr)
        return;
    for (auto _ : state)
    {
        world->device->BeginFrame();
        world->layer->Render();
        world->device->EndFrame();
        // Waits until GL has done the work. Without it the loop would mostly time the submission,
        // and the drawing could run on into a later iteration.
        world->device->GetApi().Functions().Finish();
    }
    state.SetItemsProcessed(state.iterations() * kGUIQuads);
}
BENCHMARK(BM_GUILayerRender)->Unit(benchmark::kMillisecond);

void BM_DrawGUITexture(benchmark::State& state)
{
    GUIBenchWorld* world = GUIWorldOrSkip(state);
    if (world == nullptr)
        return;
    GfxDevice& device = *world->device;
    for (auto _ : state)
    {
        world->device->BeginFrame();
        // One unit is one pixel of the 64x64 surface, the space QuadRect counts in. The matrix is
        // set again in each frame, before the first quad.
        LoadPixelMatrix(Rectf(0.0f, 0.0f, float(kGUISurfaceSide), float(kGUISurfaceSide)), device,
                        true, true);
        // The tint of 128 out of 255 is about 0.502, close to the 0.5 that the immediate quads
        // use.
        for (int i = 0; i < kGUIQuads; ++i)
            DrawGUITexture(QuadRect(i), world->texture, 1, 1, 1, 1, ColorRGBA32(128, 128, 128, 128),
                           nullptr);
        world->device->EndFrame();
        world->device->GetApi().Functions().Finish();
    }
    state.SetItemsProcessed(state.iterations() * kGUIQuads);
}
BENCHMARK(BM_DrawGUITexture)->Unit(benchmark::kMillisecond);

// The baseline: the same quads as immediate-mode vertices, the same material
// with its pass set for each.
void BM_ImmediateQuads(benchmark::State& state)
{
    GUIBenchWorld* world = GUIWorldOrSkip(state);
    if (world == nullptr)
        return;
    GfxDevice& device = *world->device;
    Orvix::Material& material = *world->material;
    // Set once before the loop, since all the quads share the texture; the loop then pays for the
    // pass and the vertices only.
    material.SetTexture(GetPropertyNameID("_MainTex"), world->texture);
    Shader* shader = material.GetShader();
    // Falls back to the first subshader when the material has no shader.
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    for (auto _ : state)
    {
        world->device->BeginFrame();
        LoadPixelMatrix(Rectf(0.0f, 0.0f, float(kGUISurfaceSide), float(kGUISurfaceSide)), device,
                        true, true);
        for (int i = 0; i < kGUIQuads; ++i)
        {
            // The pass comes before ImmediateBegin because it returns the channels that the
            // vertices are drawn with.
            const ChannelAssigns* channels = material.SetPass(0, GetGlobalShaderState(), subShader);
            const Rectf r = QuadRect(i);
            device.ImmediateBegin(kPrimitiveQuads, channels);
            // Colour and texture coordinates are current state that the next vertex picks up, so
            // each is set before its vertex; the colour is set once and holds for all four.
            device.ImmediateColor(0.5f, 0.5f, 0.5f, 0.5f);
            device.ImmediateTexCoordAll(0.0f, 0.0f, 0.0f);
            // The corners run round the rectangle, as a quad needs. Quad 33 goes (2, 2), (2, 5),
            // (5, 5), (5, 2); in crosswise order it would fold over itself.
            device.ImmediateVertex(r.x, r.y, 0.0f);
            device.ImmediateTexCoordAll(0.0f, 1.0f, 0.0f);
            device.ImmediateVertex(r.x, r.y + r.height, 0.0f);
            device.ImmediateTexCoordAll(1.0f, 1.0f, 0.0f);
            device.ImmediateVertex(r.x + r.width, r.y + r.height, 0.0f);
            device.ImmediateTexCoordAll(1.0f, 0.0f, 0.0f);
            device.ImmediateVertex(r.x + r.width, r.y, 0.0f);
            device.ImmediateEnd();
        }
        world->device->EndFrame();
        world->device->GetApi().Functions().Finish();
    }
    state.SetItemsProcessed(state.iterations() * kGUIQuads);
}
BENCHMARK(BM_ImmediateQuads)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
