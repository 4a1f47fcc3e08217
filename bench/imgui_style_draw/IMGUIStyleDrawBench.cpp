// A repaint of 300 buttons (a nine-sliced background and a 10-character
// text each) through the style's Draw by control ID, beside the same 300
// DrawGUITexture quads and 300 text meshes drawn directly with the
// clip-text material; and 300 CalcSize calls on cached texts beside the text
// module's cached generator and its bounds for the same texts. On Mesa's
// software rasterizer at 480 x 320; each drawing iteration ends with
// glFinish.
#include "Runtime/Camera/GUI/DrawGUITexture.h"
#include "Runtime/Core/Callbacks/ITextRendering.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIDrawingResources.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "Runtime/Services/Input/InputEventRecord.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "bench/Support/MesaSceneBench.h"
#include "tests/Support/SizedScreen.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr int kWidth = 480;
constexpr int kHeight = 320;
constexpr int kButtons = 300;

// The state shared by all four benchmarks. A failed setup shows as a null device or font, which
// WorldOrSkip tests before handing the world out.
struct StyleBenchWorld
{
    // Each early return leaves font null, since it is assigned near the end; a texture that could
    // not be made therefore skips the benchmarks just as a missing device does.
    StyleBenchWorld()
    {
        device = StartMesaSceneForBench(kWidth, kHeight);
        if (device == nullptr)
            return;
        InitScreenManager(std::make_unique<SizedScreen>(kWidth, kHeight));
        TextRenderingModule::Create();
        CreateGUIState();
        frame = NewTexture2DObject(kAfterLoadCreatedAtRuntime, kMemTexture);
        if (frame == nullptr || !frame->InitTexture(12, 12, kTexFormatRGBA32, 0, 1, 1, 0))
            return;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
            {
                // A dark ring 4 pixels wide around a lighter 4 x 4 centre (x and y from 4 to 7).
                // The ring is as wide as the style's border of 4, so the nine slices cut along the
                // colour change.
                const bool edge = x < 4 || x >= 8 || y < 4 || y >= 8;
                frame->SetPixel(0, x, y,
                                edge ? ColorRGBAf(0.3f, 0.3f, 0.3f, 1)
                                     : ColorRGBAf(0.8f, 0.8f, 0.8f, 1));
            }
        frame->UpdateImageData(false, false);
        // The style refers to its background by instance ID, not by pointer, so the texture object
        // has to exist first.
        style.m_Normal.m_Background.instanceID = frame->GetInstanceID();
        style.m_Border = RectOffset{4, 4, 4, 4};
        // The same anchor value that Generator passes; the two must change together.
        style.m_Alignment = 4;
        for (int i = 0; i < kButtons; ++i)
        {
            char text[16];
            // "Button 007" is 10 characters and a terminator, which fits the 16 bytes for every
            // index up to 299.
            std::snprintf(text, sizeof(text), "Button %03d", i);
            contents.emplace_back();
            contents.back().text = UTF16String(text);
            // A grid of 20 columns and 15 rows. Button 299 is in column 19 and row 14, at x = 456
            // and y = 294, and ends at 480 x 315, so all of them lie inside the 480 x 320 target.
            rects.emplace_back(float(i % 20) * 24.0f, float(i / 20) * 21.0f, 24.0f, 21.0f);
        }
        font = GetBuiltinFont();
        // Both sides measure and draw cached texts.
        if (font != nullptr && GetITextRendering() != nullptr)
            for (int i = 0; i < kButtons; ++i)
                Generator(i);
    }

    // The generator the style's Draw and CalcSize ask for (black text, the
    // built-in font, middle-centre).
    TextRenderingPrivate::TextMeshGenerator* Generator(int i) const
    {
        // These arguments have to stay equal to what the style asks for with this font, alignment
        // and colour. Otherwise the baselines would use other meshes than the style does, and the
        // warm-up in the constructor would prepare the wrong ones.
        return GetITextRendering()->GetTextMeshGenerator(contents[std::size_t(i)].text, font, 4, 3,
                                                         true, true, ColorRGBA32(0, 0, 0, 255), 0,
                                                         0.0f, 16.0f, 1.0f, 1.0f, 0);
    }

    GfxDeviceGLES* device = nullptr;
    Texture2D* frame = nullptr;
    TextRenderingPrivate::Font* font = nullptr;
    GUIStyle style;
    std::vector<GUIContent> contents;
    std::vector<Rectf> rects;
};

// The world is built on the first call and kept for the later benchmarks; a failed setup is not
// tried again. On null the caller must return before its timing loop, as the error has already
// been reported.
StyleBenchWorld* WorldOrSkip(benchmark::State& state)
{
    static StyleBenchWorld s_World;
    // The device is tested first, so the materials are not asked for without one.
    if (s_World.device == nullptr || s_World.font == nullptr || GetClipMaterial() == nullptr ||
        GetClipTextMaterial() == nullptr)
    {
        state.SkipWithError("no OpenGL ES 3 context, built-in font or GUI shader");
        return nullptr;
    }
    return &s_World;
}

// One repaint pass around the body.
template <class Body> void Repaint(StyleBenchWorld& world, Body body)
{
    // Changes the GUI state's own current event, because IMGUI::Draw is given no event as an
    // argument. The type is set before the clip pass begins with that same event.
    InputEventRecord& event = *GetGUIState().currentEvent;
    event.type = kEventRepaint;
    world.device->BeginFrame();
    GUIClip::BeginClipPass(event);
    body();
    GUIClip::EndClipPass(event);
    world.device->EndFrame();
    // glFinish returns only when the drawing is complete, so the iteration's time includes
    // rasterizing and not just the submission of commands.
    world.device->GetApi().Functions().Finish();
}

void BM_StyleDrawButtons(benchmark::State& state)
{
    StyleBenchWorld* world = WorldOrSkip(state);
    if (world == nullptr)
        return;
    for (auto _ : state)
        Repaint(*world,
                [&]
                {
                    // Control IDs run from 1 to 300, so each button has its own and none is 0.
                    for (int i = 0; i < kButtons; ++i)
                        IMGUI::Draw(world->style, world->rects[std::size_t(i)],
                                    world->contents[std::size_t(i)], i + 1, false);
                });
    state.SetItemsProcessed(state.iterations() * kButtons);
}
BENCHMARK(BM_StyleDrawButtons)->Unit(benchmark::kMillisecond);

// The baseline: the same quads and the same cached text meshes, drawn
// directly.
void BM_DirectQuadsAndTexts(benchmark::State& state)
{
    StyleBenchWorld* world = WorldOrSkip(state);
    if (world == nullptr)
        return;
    for (auto _ : state)
        Repaint(*world,
                [&]
                {
                    for (int i = 0; i < kButtons; ++i)
                    {
                        const Rectf& rect = world->rects[std::size_t(i)];
                        // The borders repeat the style's RectOffset of 4 on each side, and the
                        // white tint leaves the texture's colours as they are.
                        DrawGUITexture(rect, world->frame, 4, 4, 4, 4,
                                       ColorRGBA32(255, 255, 255, 255), GetClipMaterial());
                        // Fetched anew for every button and iteration, so the cache lookup is part
                        // of the baseline's time.
                        const TextRenderingPrivate::TextMeshGenerator* generator =
                            world->Generator(i);
                        DrawGUIText(*generator, *world->font,
                                    TextRenderingPrivate::TextMeshGenerator::GetAnchorOffset(
                                        *generator, rect),
                                    ColorRGBAf(0, 0, 0, 1));
                    }
                });
    state.SetItemsProcessed(state.iterations() * kButtons);
}
BENCHMARK(BM_DirectQuadsAndTexts)->Unit(benchmark::kMillisecond);

// Needs no Repaint around it: sizes are only measured and nothing is drawn.
void BM_CalcSizeCached(benchmark::State& state)
{
    StyleBenchWorld* world = WorldOrSkip(state);
    if (world == nullptr)
        return;
    for (auto _ : state)
        for (int i = 0; i < kButtons; ++i)
            benchmark::DoNotOptimize(
                IMGUI::CalcSize(world->style, world->contents[std::size_t(i)]));
    state.SetItemsProcessed(state.iterations() * kButtons);
}
BENCHMARK(BM_CalcSizeCached);

// The baseline: the cached generator and its bounds.
void BM_GeneratorBoundsCached(benchmark::State& state)
{
    StyleBenchWorld* world = WorldOrSkip(state);
    if (world == nullptr)
        return;
    for (auto _ : state)
        for (int i = 0; i < kButtons; ++i)
            benchmark::DoNotOptimize(world->Generator(i)->GetBounds());
    state.SetItemsProcessed(state.iterations() * kButtons);
}
BENCHMARK(BM_GeneratorBoundsCached);
} // namespace

// The world is created inside the first benchmark that runs, not in main, so merely listing the
// benchmarks opens no device.
BENCHMARK_MAIN();
