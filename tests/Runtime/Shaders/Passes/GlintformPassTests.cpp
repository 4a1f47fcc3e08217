/*
 * Tests how Glintform passes, subshaders and the shader runtime decide what can be drawn and in
 * which order. Helpers build passes from small programs, put them in subshaders and hand those to
 * a runtime, each step passing the reference on to the new owner. Evaluation then turns tags and
 * LODs into an active subshader, render paths, a queue and a batching mode. Console text and
 * logged errors are captured through hooks that the fixture installs and removes. Grab passes run
 * against fake services that record each call in a shared world, so it must be reset before use.
 */
#include "Runtime/Shaders/Passes/GlintformPass.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderBuiltinValues.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"
#include "tests/Runtime/Shaders/Passes/PassTestSupport.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>

namespace
{
using Glintform::Pass;
using Glintform::ShaderRuntime;
using Glintform::SubShader;

// At file level because the hooks are plain functions and have no object to write to. SetUp clears
// both before each test.
std::string s_Console;
std::vector<std::string> s_Errors;

// Appends the formatted text to one string, so a test sees several warnings in a row in the order
// they came. Text beyond 511 characters is cut off by vsnprintf.
bool CaptureConsole(int, const char* format, va_list args)
{
    char line[512];
    std::vsnprintf(line, sizeof(line), format, args);
    s_Console += line;
    return false;
}

void CaptureErrors(const char* message, const char*, LogType type)
{
    // Keeps errors alone, so warnings and plain log lines can't upset the tests that expect an
    // empty list.
    if (type == kLogTypeError)
        s_Errors.emplace_back(message);
}

class GlintformPassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Console.clear();
        s_Errors.clear();
        SetConsolePrintHook(CaptureConsole);
        SetLogTypeCallback(CaptureErrors, false);
        // The warnings name the current shader, and the expected strings contain this name.
        SetCurrentShaderName("Test/Shader");
    }
    void TearDown() override
    {
        // Without this, output of later tests would go on being written to the strings here.
        SetConsolePrintHook(nullptr);
        SetLogTypeCallback(nullptr, false);
        SetCurrentShaderName("");
    }
    // As a member it is built before SetUp and destroyed after TearDown, so the device outlives
    // the whole test body.
    ScopedPassDevice m_Device;
};

int Tag(const char* text)
{
    return ShaderTagRegistry::GetOrCreate(text);
}

// A pass with programs for the stages asked for and an optional light mode.
Pass* MakePass(const char* lightMode, bool drawable = true, const char* name = "")
{
    auto* pass = new Pass(Glintform::kPassNormal);
    pass->SetName(name);
    // A null light mode leaves the tag out altogether, which the tests treat as a case of its own.
    if (lightMode != nullptr)
        pass->GetTags()[kShaderTagLightMode] = Tag(lightMode);
    Glintform::Program* vertex = MakeProgram({Keys({})}, 1);
    pass->GetState().SetProgram(1, vertex);
    // Gives up the reference from MakeProgram once the state has the program. The fragment program
    // below is handled the same way.
    vertex->Release();
    // Leaving out the fragment program is how the tests get a pass that counts as unsupported.
    if (drawable)
    {
        Glintform::Program* fragment = MakeProgram({Keys({})}, 2);
        pass->GetState().SetProgram(2, fragment);
        fragment->Release();
    }
    // Prepares the pass as loading would. This leaves one entry in the state cache, which the
    // device state test counts on. Tags are evaluated last because the light mode must already be
    // set.
    pass->GetState().EnsureDeviceStates(0, nullptr, GetGlobalShaderState());
    pass->EvaluateTags();
    return pass;
}

SubShader* MakeSubShader(std::initializer_list<Pass*> passes, int lod = 0)
{
    auto* subShader = new SubShader;
    for (Pass* pass : passes)
        subShader->AddPass(pass);
    subShader->SetLOD(lod);
    return subShader;
}

TEST_F(GlintformPassTest, UnsupportedPassesTakeTheirRenderPathWithThem)
{
    // ForwardAdd cannot run: ForwardBase goes with it, the Always pass stays.
    SubShader* withOthers = MakeSubShader({MakePass("ForwardBase"), MakePass("ForwardAdd", false, "ADD"),
                                           MakePass("Always", true, "KEEP")});
    EXPECT_TRUE(withOthers->RemoveUnsupportedPasses());
    ASSERT_EQ(withOthers->GetPassCount(), 1);
    EXPECT_EQ(withOthers->GetPass(0)->GetName(), "KEEP");
    // Just the pass that failed is named. ForwardBase is removed along with it without a line of
    // its own.
    EXPECT_EQ(s_Console, "WARNING: Shader Unsupported: 'Test/Shader' - Pass 'ADD' has no fragment shader\n");
    delete withOthers;

    s_Console.clear();
    SubShader* alone = MakeSubShader({MakePass("ForwardBase"), MakePass("ForwardAdd", false, "ADD")});
    EXPECT_FALSE(alone->RemoveUnsupportedPasses());
    // Searches instead of comparing, because the line about ADD comes first.
    EXPECT_NE(s_Console.find("WARNING: Shader Unsupported: 'Test/Shader' - All passes removed\n"), std::string::npos);
    delete alone;

    // Without a LIGHTMODE tag (or a vertex-lit one) the subshader goes, silently.
    for (const char* lightMode : {static_cast<const char*>(nullptr), "Vertex"})
    {
        s_Console.clear();
        // A pass without any program fails on the vertex stage first. Its name is empty, which
        // gives the '' in the message.
        auto* noVertex = new Pass(Glintform::kPassNormal);
        if (lightMode != nullptr)
            noVertex->GetTags()[kShaderTagLightMode] = Tag(lightMode);
        SubShader* untagged = MakeSubShader({MakePass("ForwardBase"), noVertex});
        EXPECT_FALSE(untagged->RemoveUnsupportedPasses());
        // The subshader is refused as a whole, so its passes are left in place and no "All passes
        // removed" line follows.
        EXPECT_EQ(untagged->GetPassCount(), 2);
        EXPECT_EQ(s_Console, "WARNING: Shader Unsupported: 'Test/Shader' - Pass '' has no vertex shader\n");
        delete untagged;
    }

    s_Console.clear();
    SubShader* empty = MakeSubShader({});
    EXPECT_FALSE(empty->RemoveUnsupportedPasses());
    EXPECT_EQ(s_Console, "WARNING: Shader Unsupported: 'Test/Shader' - All passes removed\n");
    delete empty;
}

TEST_F(GlintformPassTest, RuntimeRemovesSubShadersThatCannotRunKeepingOrder)
{
    ShaderRuntime runtime;
    // The LODs 1, 2 and 3 serve as labels here. The middle subshader has an unsupported pass
    // without a light mode and must go, and the last one moves up to index 1.
    runtime.AddSubShader(MakeSubShader({MakePass("ForwardBase")}, 1));
    runtime.AddSubShader(MakeSubShader({MakePass(nullptr, false)}, 2));
    runtime.AddSubShader(MakeSubShader({MakePass("Vertex")}, 3));
    runtime.RemoveUnsupportedSubShaders();
    ASSERT_EQ(runtime.GetSubShaderCount(), 2);
    EXPECT_EQ(runtime.GetSubShader(0)->GetLOD(), 1);
    EXPECT_EQ(runtime.GetSubShader(1)->GetLOD(), 3);
}

// A maximum LOD with the subshader indexes expected from it: the active one, the one for path 0
// (vertex-lit) and the one for path 2 (forward). An index of -1 means that the path is not served.
struct LodCase
{
    int maximumLOD;
    int active;
    int vertexLit;
    int forward;
};

TEST_F(GlintformPassTest, EvaluateChoosesByLODAndPrefersCheaperPaths)
{
    // A: forward, LOD 300; B: vertex-lit, LOD 200.
    const LodCase cases[] = {{250, 1, 1, -1}, {400, 0, 1, 0}, {100, 0, -1, -1}};
    for (const LodCase& c : cases)
    {
        ShaderRuntime runtime;
        runtime.AddSubShader(MakeSubShader({MakePass("ForwardBase"), MakePass("ForwardAdd")}, 300));
        runtime.AddSubShader(MakeSubShader({MakePass("Vertex")}, 200));
        runtime.SetMaximumLOD(c.maximumLOD);
        runtime.Evaluate();
        EXPECT_EQ(runtime.GetActiveSubShaderIndex(), c.active) << c.maximumLOD;
        EXPECT_EQ(runtime.GetRenderPathSubShader(0), c.vertexLit) << c.maximumLOD;
        EXPECT_EQ(runtime.GetRenderPathSubShader(2), c.forward) << c.maximumLOD;
        EXPECT_TRUE(runtime.ServesLitPaths());
    }

    // Vertex-lit in an earlier subshader than forward: forward is not served.
    ShaderRuntime vertexFirst;
    vertexFirst.AddSubShader(MakeSubShader({MakePass("Vertex")}));
    vertexFirst.AddSubShader(MakeSubShader({MakePass("ForwardBase")}));
    // Both subshaders have LOD 0, so just their order can decide the result.
    vertexFirst.SetMaximumLOD(1000);
    vertexFirst.Evaluate();
    EXPECT_EQ(vertexFirst.GetRenderPathSubShader(0), 0);
    EXPECT_EQ(vertexFirst.GetRenderPathSubShader(2), -1);

    // -1 takes the global maximum.
    const int savedLOD = GetGlobalMaximumShaderLOD();
    // Saved above and set back below, because the limit is shared by all shaders. The runtime gets
    // no maximum of its own, so 250 rules out the subshader with LOD 300.
    SetGlobalMaximumShaderLOD(250);
    ShaderRuntime global;
    global.AddSubShader(MakeSubShader({MakePass("ForwardBase")}, 300));
    global.AddSubShader(MakeSubShader({MakePass("Vertex")}, 200));
    global.Evaluate();
    EXPECT_EQ(global.GetActiveSubShaderIndex(), 1);
    SetGlobalMaximumShaderLOD(savedLOD);
}

TEST_F(GlintformPassTest, SubShaderTagsGiveMaskShadowsAndQueue)
{
    SubShader* always = MakeSubShader({MakePass("Always"), MakePass("ShadowCaster")});
    always->GetTags()[kShaderTagForceNoShadowCasting] = kShaderTagTrue;
    always->EvaluateTags();
    // Bit n of the mask stands for path n. An Always pass serves paths 0 and 2, so 1 + 4 = 5. A
    // forward subshader sets bit 2 alone, which gives 4.
    EXPECT_EQ(always->GetRenderPathMask(), 5u);
    // The pass is still found at index 1 although the tag forbids casting. Callers have to ask
    // CastsShadows as well.
    EXPECT_EQ(always->GetShadowCasterPass(), 1);
    EXPECT_FALSE(always->CastsShadows());
    EXPECT_FALSE(always->ServesLitPaths());
    EXPECT_EQ(always->GetQueue(), -1);

    Pass* add = MakePass("ForwardAdd");
    add->GetTags()[kShaderTagShadowSupport] = kShaderTagTrue;
    SubShader* forward = MakeSubShader({MakePass("ForwardBase"), add});
    forward->GetTags()[kShaderTagQueue] = Tag("AlphaTest");
    forward->EvaluateTags();
    EXPECT_EQ(forward->GetRenderPathMask(), 4u);
    EXPECT_TRUE(forward->HasForwardAddPass());
    EXPECT_TRUE(forward->ForwardAddShadows());
    EXPECT_TRUE(forward->ServesLitPaths());
    EXPECT_EQ(forward->GetShadowCasterPass(), -1);
    // The named queue AlphaTest is 2450. Without a queue tag the result is -1, as above.
    EXPECT_EQ(forward->GetQueue(), 2450);

    // A fall-back copy shares the passes.
    SubShader copy(*forward);
    EXPECT_EQ(copy.GetPassCount(), 2);
    EXPECT_EQ(copy.GetPass(1), add);
    EXPECT_EQ(add->GetRefCount(), 2);
    // Evaluated results are not taken over by the copy, so it needs its own EvaluateTags before
    // its mask can be used.
    EXPECT_EQ(copy.GetRenderPathMask(), 0u);
    std::vector<Pass*> found;
    // Both passes were made with the empty default name, so both match. The search adds a
    // reference to each one found, which the loop gives back; otherwise the count of 1 at the end
    // would not come out.
    forward->FindPassesByName("", found);
    EXPECT_EQ(found.size(), 2u);
    for (Pass* pass : found)
        pass->Release();
    delete always;
    delete forward;
    // The copy is still alive on the stack and holds the last reference.
    EXPECT_EQ(add->GetRefCount(), 1);
}

// Null in either tag field means that the tag is not set, which differs from an unknown or "false"
// value.
struct QueueCase
{
    const char* queue;
    const char* batching;
    int expectedQueue;
    int expectedBatching;
    bool reportsError;
};

TEST_F(GlintformPassTest, RuntimeQueueProjectorAndBatchingFromTheActiveSubShader)
{
    // "Transparent+1" is the named queue 3000 plus an offset of 1. An unknown or missing queue
    // gives 2000, but just the unknown one is reported. DisableBatching maps "true" to 1,
    // "LodFading" to 2, and "false" or no tag to 0.
    const QueueCase cases[] = {
        {"Transparent+1", nullptr, 3001, 0, false},
        {"Foo", "true", 2000, 1, true},
        {nullptr, "LodFading", 2000, 2, false},
        {nullptr, "false", 2000, 0, false},
    };
    for (const QueueCase& c : cases)
    {
        // Rows share the list, so the errors of "Foo" must not reach the rows after it.
        s_Errors.clear();
        ShaderRuntime runtime;
        SubShader* subShader = MakeSubShader({MakePass("Always")});
        if (c.queue != nullptr)
            subShader->GetTags()[kShaderTagQueue] = Tag(c.queue);
        if (c.batching != nullptr)
            subShader->GetTags()[Tag("DisableBatching")] = Tag(c.batching);
        subShader->GetTags()[kShaderTagIgnoreProjector] = kShaderTagTrue;
        runtime.AddSubShader(subShader);
        runtime.SetMaximumLOD(100);
        runtime.Evaluate();
        EXPECT_EQ(runtime.GetQueue(), c.expectedQueue) << c.queue;
        EXPECT_EQ(runtime.GetBatchingMode(), c.expectedBatching) << c.batching;
        EXPECT_TRUE(runtime.IgnoresProjector());
        // Once by the subshader's own tag evaluation, once for the shader's queue.
        if (c.reportsError)
            EXPECT_EQ(s_Errors, std::vector<std::string>(2, "Undefined Queue: 'Foo'"));
        else
            EXPECT_TRUE(s_Errors.empty());
    }
}

TEST_F(GlintformPassTest, DeviceStatesAndSheetsForEveryPass)
{
    ShaderRuntime runtime;
    Pass* shared = MakePass("Always");
    // The pass goes into two subshaders and each takes over one reference, so a second one is
    // needed.
    shared->Retain();
    runtime.AddSubShader(MakeSubShader({shared, MakePass("ForwardBase")}));
    runtime.AddSubShader(MakeSubShader({shared}));
    runtime.PrepareDeviceStates(77u, nullptr, GetGlobalShaderState());
    // One entry dates from MakePass and the other from key 77. The shared pass is reached through
    // both subshaders but must not get a third.
    EXPECT_EQ(shared->GetState().GetCacheEntries().size(), 2u);
    EXPECT_EQ(runtime.GetSubShader(0)->GetPass(1)->GetState().GetCacheEntries().size(), 2u);

    Glintform::PropertySheet* defaults = Glintform::PropertySheet::Create(kMemShader);
    defaults->SetFloat(Glintform::FastPropertyName{GetPropertyNameID("_Glossiness")}, 0.25f);
    runtime.SetDefaultProperties(defaults);
    Glintform::PropertySheet* sheet = runtime.CreatePropertySheet(kMemShader);
    // A new sheet starts with the shader's default properties, so the value is there without being
    // set on the sheet. The test owns the sheet and releases it.
    EXPECT_EQ(sheet->GetFloatAt(sheet->GetValueOffset(
                  sheet->FindFloat(Glintform::FastPropertyName{GetPropertyNameID("_Glossiness")}))),
              0.25f);
    sheet->Release();
}

// Grab passes against a fake camera and temporary texture pool.
struct FakeGrabWorld
{
    bool hasCamera = true;
    bool hdr = false;
    // Counts the textures handed out and is also the index of the next one, so the first is
    // FakeTextureAt(0).
    int acquired = 0;
    std::vector<int> formats;
    std::vector<std::string> names;
    int grabs = 0;
    int grabRect[4] = {};
    std::vector<Texture*> released;
    int filterModes = 0;
    std::vector<int> textures;
};
FakeGrabWorld s_Grab;

// Makes distinct addresses to compare textures by. There is no object behind them, so they must
// never be dereferenced, and the index has to stay below 64.
Texture* FakeTextureAt(int index)
{
    static char storage[64];
    return reinterpret_cast<Texture*>(&storage[index]);
}

Glintform::GrabPassServices FakeGrabServices()
{
    Glintform::GrabPassServices services;
    services.getCurrentCamera = []() -> const void* { return s_Grab.hasCamera ? &s_Grab : nullptr; };
    services.getCameraHDR = [](const void*) { return s_Grab.hdr; };
    // The texture takes its size from the viewport rounded to whole pixels, so 99.6 by 50.2 must
    // arrive as the 100 by 50 expected in acquireTemporary.
    services.getScreenViewportRect = [](const void*, float rect[4]) {
        rect[0] = 0.0f;
        rect[1] = 0.0f;
        rect[2] = 99.6f;
        rect[3] = 50.2f;
    };
    // Fractions chosen so that rounding the edges and rounding the size differ. From x 10.4 and
    // width 20.2 the right edge is 30.6; rounded edges 10 and 31 give a width of 21, not 20. In y,
    // 1 and 31 give 30.
    services.getRenderRect = [](const void*, float rect[4]) {
        rect[0] = 10.4f;
        rect[1] = 0.6f;
        rect[2] = 20.2f;
        rect[3] = 30.0f;
    };
    services.acquireTemporary = [](int width, int height, int depth, int format, int flags, int aa) {
        EXPECT_EQ(width, 100);
        EXPECT_EQ(height, 50);
        EXPECT_EQ(depth, 2);
        EXPECT_EQ(flags, 0);
        EXPECT_EQ(aa, 1);
        s_Grab.formats.push_back(format);
        return FakeTextureAt(s_Grab.acquired++);
    };
    services.releaseTemporary = [](Texture* texture) { s_Grab.released.push_back(texture); };
    services.setTextureName = [](Texture*, const char* name) { s_Grab.names.emplace_back(name); };
    services.grabPixels = [](Texture*, int x, int y, int width, int height) {
        ++s_Grab.grabs;
        s_Grab.grabRect[0] = x;
        s_Grab.grabRect[1] = y;
        s_Grab.grabRect[2] = width;
        s_Grab.grabRect[3] = height;
    };
    services.setUVFlip = [](Texture*, bool flip) { EXPECT_FALSE(flip); };
    services.setFilterMode = [](Texture*, int mode) {
        EXPECT_EQ(mode, 1);
        ++s_Grab.filterModes;
    };
    services.supportsRenderTextures = [] { return true; };
    return services;
}

TEST_F(GlintformPassTest, GrabPassesGrabPerNameAndReleaseAtCameraEnd)
{
    // Start from a fresh world, since the counts below are absolute.
    s_Grab = FakeGrabWorld();
    Glintform::SetGrabPassServices(FakeGrabServices());
    const GlobalShaderState& global = GetGlobalShaderState();

    Pass& unnamed = *new Pass(Glintform::kPassGrab);
    Pass& scene = *new Pass(Glintform::kPassGrab);
    scene.SetGrabTextureName(GetPropertyNameID("_Scene"));

    EXPECT_EQ(unnamed.Apply(0, nullptr, global, nullptr), nullptr);
    // An unnamed grab pass grabs on each Apply and returns its previous texture, so texture 0 is
    // released here and texture 1 takes its place.
    unnamed.Apply(0, nullptr, global, nullptr);
    EXPECT_EQ(s_Grab.grabs, 2);
    EXPECT_EQ(s_Grab.released, std::vector<Texture*>{FakeTextureAt(0)});
    scene.Apply(0, nullptr, global, nullptr);
    s_Grab.hdr = true;
    // A named texture is grabbed once per camera. This second Apply reuses it, so the switch to
    // HDR has no effect yet and the counts stay at 3.
    scene.Apply(0, nullptr, global, nullptr);
    EXPECT_EQ(s_Grab.grabs, 3);
    EXPECT_EQ(s_Grab.acquired, 3);
    // The filter mode is set on each of the four applies, even where the texture was reused.
    EXPECT_EQ(s_Grab.filterModes, 4);
    EXPECT_EQ(s_Grab.formats, (std::vector<int>{7, 7, 7}));
    EXPECT_EQ(s_Grab.names, (std::vector<std::string>(3, "GrabPass Temp")));
    const int expectedRect[4] = {10, 1, 21, 30};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s_Grab.grabRect[i], expectedRect[i]) << i;

    // The textures are bound as global properties.
    Glintform::PropertySheet* globals = global.GetProperties();
    EXPECT_GE(globals->FindTexture(Glintform::FastPropertyName{GetPropertyNameID("_GrabTexture")}), 0);
    EXPECT_GE(globals->FindTexture(Glintform::FastPropertyName{GetPropertyNameID("_Scene")}), 0);

    // Returns the textures still held, 1 for the unnamed pass and 2 for _Scene. Texture 0 had
    // already gone back.
    ReleaseGrabTextures();
    EXPECT_EQ(s_Grab.released, (std::vector<Texture*>{FakeTextureAt(0), FakeTextureAt(1), FakeTextureAt(2)}));
    // After the release the named pass grabs again, now as HDR.
    scene.Apply(0, nullptr, global, nullptr);
    EXPECT_EQ(s_Grab.grabs, 4);
    EXPECT_EQ(s_Grab.formats.back(), 9);
    // Forgetting drops the record without giving the texture back, so the release after it finds
    // nothing and the count stays at 3.
    ForgetGrabTextures();
    ReleaseGrabTextures();
    EXPECT_EQ(s_Grab.released.size(), 3u);

    // Without a camera nothing happens.
    s_Grab.hasCamera = false;
    unnamed.Apply(0, nullptr, global, nullptr);
    EXPECT_EQ(s_Grab.acquired, 4);

    // Support needs render textures, non-power-of-two render textures and the flag.
    DeviceCaps& caps = GetDeviceCaps();
    // Copies the whole caps so that the shared values can be put back after both support checks.
    const DeviceCaps saved = caps;
    caps.npotRenderTextureSupport = 1;
    EXPECT_TRUE(unnamed.IsSupported());
    caps.npotRenderTextureSupport = 0;
    EXPECT_FALSE(unnamed.IsSupported());
    caps = saved;
    // Empty services go back in place so that later tests can't reach the fakes.
    Glintform::SetGrabPassServices(Glintform::GrabPassServices());
    EXPECT_FALSE(unnamed.IsSupported());
    unnamed.Release();
    scene.Release();
}
} // namespace
