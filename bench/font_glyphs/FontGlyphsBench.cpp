// The dynamic font's glyph requests beside their baselines in the same run:
//   - RequestCharacters of 500 distinct glyphs at size 32 into an emptied
//     texture (rendering, packing, sub-rectangle uploads to an inert
//     device), beside FT_Load_Glyph and FT_Render_Glyph of the same glyphs
//     at the same size on one face;
//   - a request for 2,000 characters that are all cached, beside one
//     std::unordered_map lookup per character.
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "tests/Support/CountingGfxDevice.h"
#include "tests/Support/EngineClasses.h"

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <unordered_map>
#include <vector>

namespace
{
using TextRenderingPrivate::Font;

// The baseline opens this file directly, while the engine font is asked for by family name. Both
// have to mean the same face for the comparison to hold.
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kDistinctGlyphs = 500;
constexpr int kCachedRequest = 2000;
constexpr int kGlyphSize = 32;

struct FontBenchWorld
{
    FontBenchWorld()
    {
        // Engine objects and the device come before the font is created. The texture limit of 4096
        // is also set first and leaves room for the 1024 by 1024 texture used below.
        StartEngineObjectsForTest();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        GetDeviceCaps().maxTextureSize = 4096;
        font = TextRenderingPrivate::CreateDynamicFont({"DejaVu Sans"}, kGlyphSize);
        FT_Init_FreeType(&library);
        FT_New_Face(library, kDejaVuSans, 0, &face);
        // FreeType takes the size in 1/64 points, so 32 * 64 = 2048. At 72 dpi a point is one
        // pixel, giving 32 pixels; a width of 0 means the same as the height.
        FT_Set_Char_Size(face, 0, kGlyphSize * 64, 72, 72);
        // The first 500 codes from U+0021 up that the face maps.
        for (std::uint32_t code = 0x21; distinct.size() < kDistinctGlyphs && code < 0x3000; ++code)
        {
            // Index 0 is the missing glyph, so such codes are skipped. The search stops below
            // 0x3000, so each code fits in 16 bits.
            if (FT_Get_Char_Index(face, code) != 0)
                distinct.push_back(static_cast<std::uint16_t>(code));
        }
        // Cycles through the 94 codes from 0x21 to 0x7E: 21 full rounds make 1,974 characters and
        // the last 26 start a new round.
        for (int i = 0; i < kCachedRequest; ++i)
            cached.push_back(static_cast<std::uint16_t>(0x21 + i % 94));
    }
    ~FontBenchWorld()
    {
        // The face goes before its library, since closing the library also frees the faces that
        // belong to it.
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        StopEngineObjectsForTest();
        // The global device pointers are cleared here, while the device member still exists, so
        // they are not left pointing at a destroyed object.
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        ResetDeviceCaps();
    }
    // A texture that holds all 500 without a rebuild, emptied.
    void EmptyTexture()
    {
        font->SetTextureSize(1024, 1024);
        font->ResetCachedTexture();
    }

    CountingDevice device;
    Font* font = nullptr;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::vector<std::uint16_t> distinct;
    std::vector<std::uint16_t> cached;
};

FontBenchWorld& World()
{
    static FontBenchWorld s_World;
    return s_World;
}

void BM_RequestDistinctGlyphs(benchmark::State& state)
{
    FontBenchWorld& world = World();
    for (auto _ : state)
    {
        // Emptying is not timed, but it is needed in each iteration: otherwise the second request
        // would find its glyphs cached and render nothing.
        state.PauseTiming();
        world.EmptyTexture();
        state.ResumeTiming();
        const bool fitted = world.font->RequestCharacters(world.distinct.data(), static_cast<int>(world.distinct.size()),
                                                          0, 1, 0, nullptr, 0);
        benchmark::DoNotOptimize(fitted);
    }
    // Checks the state after the last iteration: one entry per requested glyph and a height still
    // at 1024. If either differs, the timing covers other work than intended.
    if (world.font->GetCharacterRects().size() != world.distinct.size() || world.font->GetTextureHeight() != 1024)
        state.SkipWithError("the glyphs did not fit the texture without a rebuild");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(world.distinct.size()));
}
BENCHMARK(BM_RequestDistinctGlyphs)->Unit(benchmark::kMillisecond);

void BM_FreeTypeLoadAndRenderBaseline(benchmark::State& state)
{
    FontBenchWorld& world = World();
    for (auto _ : state)
    {
        for (std::uint16_t code : world.distinct)
        {
            // Each load replaces the contents of the face's single glyph slot, so nothing has to
            // be freed between glyphs. Rendering then turns the outline in that slot into an 8-bit
            // coverage bitmap.
            FT_Load_Glyph(world.face, FT_Get_Char_Index(world.face, code), FT_LOAD_NO_HINTING);
            FT_Render_Glyph(world.face->glyph, FT_RENDER_MODE_NORMAL);
            benchmark::DoNotOptimize(world.face->glyph->bitmap.buffer);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(world.distinct.size()));
}
BENCHMARK(BM_FreeTypeLoadAndRenderBaseline)->Unit(benchmark::kMillisecond);

void BM_RequestCachedCharacters(benchmark::State& state)
{
    FontBenchWorld& world = World();
    // Clears what an earlier benchmark left behind. The untimed request that follows renders the
    // 94 distinct glyphs, so the timed ones find them cached.
    world.EmptyTexture();
    world.font->RequestCharacters(world.cached.data(), kCachedRequest, 0, 1, 0, nullptr, 0);
    for (auto _ : state)
    {
        const bool cachedAll =
            world.font->RequestCharacters(world.cached.data(), kCachedRequest, 0, 1, 0, nullptr, 0);
        benchmark::DoNotOptimize(cachedAll);
    }
    state.SetItemsProcessed(state.iterations() * kCachedRequest);
}
BENCHMARK(BM_RequestCachedCharacters);

void BM_UnorderedMapLookupBaseline(benchmark::State& state)
{
    FontBenchWorld& world = World();
    // Holds 94 entries, one per distinct code, though 2,000 lookups are made per iteration.
    std::unordered_map<std::uint16_t, CharacterInfo> glyphs;
    for (std::uint16_t code : world.cached)
        glyphs[code].width = 1.0f;
    for (auto _ : state)
    {
        float total = 0.0f;
        for (std::uint16_t code : world.cached)
        {
            auto found = glyphs.find(code);
            // Each code is found and adds 1.0, so the total comes to 2,000. Using the found value
            // keeps the lookups from being optimized away.
            total += found != glyphs.end() ? found->second.width : 0.0f;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kCachedRequest);
}
BENCHMARK(BM_UnorderedMapLookupBaseline);
} // namespace

BENCHMARK_MAIN();
