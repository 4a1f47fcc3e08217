/*
 * Checks how a pass state turns literal or property-driven values into device states, and how a
 * pass applies them. Values are first built into descriptors; EnsureDeviceStates then stores the
 * device objects under a key, and Apply picks an entry by key and sets programs before states. The
 * later tests follow the search for usable variants, down to the error shader, and the hash over
 * program parameters. Device caps, hooks, the stencil switch and the global properties are shared
 * between tests, so those that replace the first three put them back.
 */
#include "Runtime/Shaders/Passes/PassState.h"

#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "tests/Runtime/GfxDevice/ShaderProperties/PropertyNameTestSupport.h"
#include "tests/Runtime/Shaders/Passes/PassTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Glintform::PassState;
using Glintform::PropertySheet;

// A state value fixed in the pass. It needs no property sheet, which is why many tests can pass a
// null one.
ShaderPropertyValue Lit(float v)
{
    return ShaderPropertyValue::Literal(v);
}

// A state value looked up by property name when the state is built, so the result depends on the
// sheet and on the global properties.
ShaderPropertyValue Prop(const char* name)
{
    return ShaderPropertyValue::Property(GetPropertyNameID(name));
}

// A normal pass with a vertex and a fragment program.
Glintform::Pass* MakeDrawablePass()
{
    // The caller owns the returned pass and must release it. Slot 1 takes the vertex program and
    // slot 2 the fragment program, each with a single empty variant that fits any keyword request.
    auto* pass = new Glintform::Pass(Glintform::kPassNormal);
    Glintform::Program* vertex = MakeProgram({Keys({})}, 1);
    Glintform::Program* fragment = MakeProgram({Keys({})}, 2);
    pass->GetState().SetProgram(1, vertex);
    pass->GetState().SetProgram(2, fragment);
    // SetProgram took a reference of its own for each slot, so these releases leave the pass as
    // the programs' holder.
    vertex->Release();
    fragment->Release();
    return pass;
}

TEST(PassState, DescriptorsClampAndTruncate)
{
    ScopedPassDevice scope;
    PassState state;
    // Enumerated values lose their fraction and are then held to their range: 12.7 becomes 10, the
    // highest blend factor, and -3 becomes 0. In the same way a colour operation of 40 becomes 35.
    state.m_Blend[PassState::kSrcColor] = Lit(12.7f);
    state.m_Blend[PassState::kDstColor] = Lit(-3.0f);
    state.m_Blend[PassState::kColorOp] = Lit(40.0f);
    state.m_Blend[PassState::kColorMask] = Lit(31.0f);
    // On/off values are tested against zero before any truncation. 0.5 would become 0 as an
    // integer but counts as on here, and so does the -1 given for depth write.
    state.m_Blend[PassState::kAlphaToMask] = Lit(0.5f);
    state.m_DepthFunc = Lit(9.0f);
    state.m_DepthWrite = Lit(-1.0f);
    state.m_Cull = Lit(5.0f);
    // Truncation goes towards zero, so -2.9 becomes -2 and not -3. The slope bias stays a float
    // and keeps its 1.5.
    state.m_DepthBias = Lit(-2.9f);
    state.m_SlopeDepthBias = Lit(1.5f);
    // Stencil masks keep their low eight bits instead of being clamped: 256 wraps to 0 and 257 to
    // 1. A clamp would have given 255 for both.
    state.m_StencilReadMask = Lit(256.0f);
    state.m_StencilWriteMask = Lit(257.0f);
    const GlobalShaderState& global = GetGlobalShaderState();

    const GfxBlendState blend = state.BuildBlendState(nullptr, global);
    EXPECT_EQ(blend.srcBlend, 10);
    EXPECT_EQ(blend.dstBlend, 0);
    EXPECT_EQ(blend.blendOp, 35);
    EXPECT_EQ(blend.renderTargetWriteMask, 15u);
    EXPECT_EQ(blend.alphaToMask, 1);
    const GfxDepthState depth = state.BuildDepthState(nullptr, global);
    EXPECT_EQ(depth.depthFunc, 8);
    EXPECT_EQ(depth.depthWrite, 1);
    const GfxRasterState raster = state.BuildRasterState(nullptr, global);
    EXPECT_EQ(raster.cullMode, 2);
    EXPECT_EQ(raster.depthBias, -2);
    EXPECT_EQ(raster.slopeScaledDepthBias, 1.5f);
    const GfxStencilState stencil = state.BuildStencilState(nullptr, global);
    EXPECT_EQ(stencil.readMask, 0);
    EXPECT_EQ(stencil.writeMask, 1);
    // Masks alone do not turn the stencil test on; the compare functions and operations are still
    // at their defaults.
    EXPECT_EQ(stencil.stencilEnable, 0);
}

// One row of the stencil table. When general is false the general block stays at its defaults, and
// the four expected numbers are those of the block each face should take.
struct StencilCase
{
    const char* what;
    int cull;
    bool general;
    // Expected front and back (compare, pass op); enabled.
    int frontCompare, frontPass, backCompare, backPass;
    bool enabled;
};

TEST(PassState, StencilFacesFollowCullMode)
{
    ScopedPassDevice scope;
    // The blocks are told apart by their compare and pass values: general is 3 and 2, front is 5
    // and 4, back is 6 and 1. With back faces culled, the front face takes the general block and
    // the back face its own; culling front faces swaps the roles. Once the general block is at its
    // defaults, both faces use their own blocks.
    const StencilCase cases[] = {
        {"cull off: both faces general", kCullOff, true, 3, 2, 3, 2, true},
        {"cull back: back face from its block", kCullBack, true, 3, 2, 6, 1, true},
        {"cull front: front face from its block", kCullFront, true, 5, 4, 3, 2, true},
        {"default general: the face blocks", kCullOff, false, 5, 4, 6, 1, true},
    };
    for (const StencilCase& c : cases)
    {
        // A fresh state for each row, so a general block set in one row cannot leak into the last
        // one, which needs it at its defaults.
        PassState state;
        state.m_Cull = Lit(static_cast<float>(c.cull));
        if (c.general)
        {
            state.m_Stencil[PassState::kStencilGeneral].compare = Lit(3.0f);
            state.m_Stencil[PassState::kStencilGeneral].passOp = Lit(2.0f);
        }
        state.m_Stencil[PassState::kStencilFront].compare = Lit(5.0f);
        state.m_Stencil[PassState::kStencilFront].passOp = Lit(4.0f);
        state.m_Stencil[PassState::kStencilBack].compare = Lit(6.0f);
        state.m_Stencil[PassState::kStencilBack].passOp = Lit(1.0f);
        const GfxStencilState s = state.BuildStencilState(nullptr, GetGlobalShaderState());
        EXPECT_EQ(s.stencilFuncFront, c.frontCompare) << c.what;
        EXPECT_EQ(s.stencilPassOpFront, c.frontPass) << c.what;
        EXPECT_EQ(s.stencilFuncBack, c.backCompare) << c.what;
        EXPECT_EQ(s.stencilPassOpBack, c.backPass) << c.what;
        EXPECT_EQ(s.stencilEnable != 0, c.enabled) << c.what;
    }

    // Clamps: compare 9 -> 8, an operation of 12 -> 7; a back block left at
    // default keeps the back face untouched.
    PassState state;
    state.m_Stencil[PassState::kStencilFront].compare = Lit(9.0f);
    state.m_Stencil[PassState::kStencilFront].failOp = Lit(12.0f);
    const GfxStencilState s = state.BuildStencilState(nullptr, GetGlobalShaderState());
    EXPECT_EQ(s.stencilFuncFront, 8);
    EXPECT_EQ(s.stencilFailOpFront, 7);
    EXPECT_EQ(s.stencilFuncBack, 8);
    // One face that differs from the defaults is enough to enable the stencil test.
    EXPECT_EQ(s.stencilEnable, 1);
}

TEST(PassState, ApplySetsProgramsThenStatesInOrder)
{
    ScopedPassDevice scope;
    Glintform::Pass* pass = MakeDrawablePass();
    PassState& state = pass->GetState();
    // The reference is cut to an integer like the other values, so 3.9 reaches the device as 3.
    state.m_StencilRef = Lit(3.9f);
    // Apply looks its states up by key, so the key-0 entry is made beforehand. The call log is
    // cleared afterwards to leave only what Apply itself does.
    state.EnsureDeviceStates(0, nullptr, GetGlobalShaderState());
    scope.device->calls.clear();

    const ChannelAssigns* channels = pass->Apply(0, nullptr, GetGlobalShaderState(), nullptr);
    const std::vector<std::string> expected = {"SetShaders", "SetBlend", "SetDepth", "SetRaster", "SetStencil"};
    EXPECT_EQ(scope.device->calls, expected);
    EXPECT_EQ(scope.device->lastStencilRef, 3);
    // The channel assignments come from the variant chosen in slot 1, as a pointer into that
    // variant and not a copy, so they are valid only while it lives.
    EXPECT_EQ(channels, &state.GetProgram(1)->GetSubProgram(0)->GetChannels());
    EXPECT_EQ(scope.device->lastPrograms[1], state.GetProgram(1)->GetSubProgram(0)->GetGpuProgram());
    // A slot without a program is passed on as null.
    EXPECT_EQ(scope.device->lastPrograms[0], nullptr);

    // The render loop owns the stencil buffer: only the reference is handed on.
    SetAllowPassStencilState(false);
    scope.device->calls.clear();
    pass->Apply(0, nullptr, GetGlobalShaderState(), nullptr);
    // The switch is shared by all passes, so it is turned back on before the checks; otherwise
    // later tests would run without stencil states.
    SetAllowPassStencilState(true);
    const std::vector<std::string> withoutStencil = {"SetShaders", "SetBlend", "SetDepth", "SetRaster",
                                                     "SetGlobalStencilBits"};
    EXPECT_EQ(scope.device->calls, withoutStencil);
    EXPECT_EQ(scope.device->lastStencilRef, 3);
    pass->Release();
}

TEST(PassState, MaterialKeysSelectEntriesAndUnknownKeysTakeTheFirst)
{
    ScopedPassDevice scope;
    PropertySheet* defaults = PropertySheet::Create(kMemShader);
    defaults->SetFloat(Name("_SrcBlend"), 1.0f);
    defaults->SetFloat(Name("_DstBlend"), 0.0f);
    PropertySheet* material = PropertySheet::CreateCopy(kMemShader, *defaults);
    const GlobalShaderState& global = GetGlobalShaderState();

    Glintform::Pass* pass = MakeDrawablePass();
    PassState& state = pass->GetState();
    state.m_Blend[PassState::kSrcColor] = Prop("_SrcBlend");
    state.m_Blend[PassState::kDstColor] = Prop("_DstBlend");
    std::vector<std::int32_t> shaderProperties;
    state.CollectStateProperties(defaults, shaderProperties);
    // Both properties are declared in the defaults, so a key computed once per material is enough
    // and Apply need not hash on each draw.
    EXPECT_FALSE(state.VariesPerDraw());
    ASSERT_EQ(shaderProperties.size(), 2u);
    state.EnsureDeviceStates(0, defaults, global);

    material->SetFloat(Name("_SrcBlend"), 5.0f);
    material->SetFloat(Name("_DstBlend"), 10.0f);
    // The key covers the values 5 and 10, while the defaults give 1 and 0, so the two sheets get
    // different keys.
    const std::uint32_t key = StatePropertyHash(shaderProperties, material, global);
    EXPECT_NE(key, StatePropertyHash(shaderProperties, defaults, global));
    state.EnsureDeviceStates(key, material, global);
    // Asking for the same key again must find the existing entry; the count stays at two, one for
    // key 0 and one for the material.
    state.EnsureDeviceStates(key, material, global);
    ASSERT_EQ(state.GetCacheEntries().size(), 2u);
    EXPECT_EQ(state.GetCacheEntries()[1].blend->sourceState.srcBlend, 5);
    EXPECT_EQ(state.GetCacheEntries()[1].blend->sourceState.dstBlend, 10);

    // A key without an entry falls back to the key-0 states.
    const DeviceBlendState* firstBlend = state.GetCacheEntries()[0].blend;
    EXPECT_EQ(firstBlend->sourceState.srcBlend, 1);
    pass->Apply(key, material, global, nullptr);
    EXPECT_EQ(scope.device->lastBlend, state.GetCacheEntries()[1].blend);
    // Key 12345 was never prepared. Apply takes the first entry and adds none, so a new material
    // value has no effect until EnsureDeviceStates has run for its key.
    pass->Apply(12345u, material, global, nullptr);
    EXPECT_EQ(scope.device->lastBlend, firstBlend);
    EXPECT_EQ(state.GetCacheEntries().size(), 2u);

    pass->Release();
    material->Release();
    defaults->Release();
}

TEST(PassState, UndeclaredPropertyHashesEveryDrawAndFollowsGlobalChanges)
{
    ScopedPassDevice scope;
    PropertySheet* defaults = PropertySheet::Create(kMemShader);
    GlobalShaderState& global = GetGlobalShaderState();
    // The global properties outlive this test and the value is left in them, so the property has a
    // name of its own.
    const Glintform::FastPropertyName globalCull = Name("_PassTestGlobalCull");

    Glintform::Pass* pass = MakeDrawablePass();
    PassState& state = pass->GetState();
    state.m_Cull = Prop("_PassTestGlobalCull");
    std::vector<std::int32_t> shaderProperties;
    state.CollectStateProperties(defaults, shaderProperties);
    // The defaults do not declare the property, so its value can change globally without a
    // material's key changing. The state is therefore marked to be hashed on each draw.
    EXPECT_TRUE(state.VariesPerDraw());
    state.EnsureDeviceStates(0, nullptr, global);

    // Apply is given key 0 throughout, yet the cull mode follows the global value, because for
    // such a state Apply computes the key itself and makes an entry that does not exist yet.
    global.GetProperties()->SetFloat(globalCull, 1.0f);
    pass->Apply(0, nullptr, global, nullptr);
    EXPECT_EQ(scope.device->rasters.back().sourceState.cullMode, 1);
    global.GetProperties()->SetFloat(globalCull, 0.0f);
    pass->Apply(0, nullptr, global, nullptr);
    EXPECT_EQ(scope.device->rasters.back().sourceState.cullMode, 0);
    // Back to 1: the entry made for it is found again, nothing new is made.
    const std::size_t made = scope.device->rasters.size();
    global.GetProperties()->SetFloat(globalCull, 1.0f);
    pass->Apply(0, nullptr, global, nullptr);
    EXPECT_EQ(scope.device->rasters.size(), made);
    // One entry comes from the EnsureDeviceStates call with key 0, one from the global value 1 and
    // one from the value 0.
    EXPECT_EQ(state.GetCacheEntries().size(), 3u);
    pass->Release();
    defaults->Release();
}

// One row of the blend table: the factors and operations for colour and alpha, then the device
// capabilities they are checked against. The src and dst fields without an A suffix are for
// colour.
struct BlendCase
{
    const char* what;
    int src, dst, srcA, dstA, op, opA;
    bool features[3];
    bool minMax, advanced, expected;
};

TEST(PassState, BlendSupportFollowsCapabilities)
{
    ScopedPassDevice scope;
    // Most rows come in pairs that differ in a single capability, so a wrong result points to the
    // check at fault. The logical operation is refused even with everything available, and an
    // advanced operation needs its own capability as well as the same operation for alpha.
    const BlendCase cases[] = {
        {"plain alpha blend", 5, 10, 5, 10, 0, 0, {false, false, false}, false, false, true},
        {"source colour factor needs feature 0", 3, 0, 3, 0, 0, 0, {false, false, false}, false, false, false},
        {"with feature 0", 3, 0, 3, 0, 0, 0, {true, false, false}, false, false, true},
        {"separate alpha needs feature 1", 5, 10, 1, 0, 0, 0, {false, false, false}, false, false, false},
        {"separate alpha with feature 1", 5, 10, 1, 0, 0, 0, {false, true, false}, false, false, true},
        {"subtract needs feature 2", 1, 1, 1, 1, 2, 2, {false, false, false}, false, false, false},
        {"min needs min/max", 1, 1, 1, 1, 3, 3, {false, false, false}, false, false, false},
        {"max with min/max", 1, 1, 1, 1, 4, 4, {false, false, false}, true, false, true},
        {"logical operation", 1, 1, 1, 1, 7, 7, {true, true, true}, true, true, false},
        {"advanced without support", 1, 1, 1, 1, 25, 25, {true, true, true}, true, false, false},
        {"advanced with support", 1, 1, 1, 1, 25, 25, {true, true, true}, true, true, true},
        {"advanced with a different alpha op", 1, 1, 1, 1, 25, 0, {true, true, true}, true, true, false},
    };
    DeviceCaps& caps = GetDeviceCaps();
    // The capabilities are shared by the whole process and are changed in place through the
    // reference, so a copy is kept and put back after the loop.
    const DeviceCaps saved = caps;
    for (const BlendCase& c : cases)
    {
        for (int i = 0; i < 3; ++i)
            caps.blendFeatures[i] = c.features[i];
        caps.hasBlendMinMax = c.minMax;
        caps.hasAdvancedBlend = c.advanced;
        PassState state;
        state.m_Blend[PassState::kSrcColor] = Lit(static_cast<float>(c.src));
        state.m_Blend[PassState::kDstColor] = Lit(static_cast<float>(c.dst));
        state.m_Blend[PassState::kSrcAlpha] = Lit(static_cast<float>(c.srcA));
        state.m_Blend[PassState::kDstAlpha] = Lit(static_cast<float>(c.dstA));
        state.m_Blend[PassState::kColorOp] = Lit(static_cast<float>(c.op));
        state.m_Blend[PassState::kAlphaOp] = Lit(static_cast<float>(c.opA));
        // The states are built before support is asked for, and on a new PassState in each row, so
        // the answer reflects the capabilities set just above.
        state.EnsureDeviceStates(0, nullptr, GetGlobalShaderState());
        EXPECT_EQ(state.IsBlendSupported(), c.expected) << c.what;
    }
    caps = saved;
}

// The hook lambdas capture nothing, so what they return and record has to live in statics. The
// queue outlasts a single step and is cleared before each part that checks for new entries.
struct HookLog
{
    static inline Glintform::ShaderRuntime* errorShader = nullptr;
    static inline std::vector<std::string> queued;
};

TEST(PassState, UnusableVariantsRestartThenFallToTheErrorShader)
{
    ScopedPassDevice scope;
    Glintform::PassShaderHooks hooks;
    hooks.getErrorShader = [] { return static_cast<const Glintform::ShaderRuntime*>(HookLog::errorShader); };
    hooks.queueSubShaderRecheck = [](Shader*) { HookLog::queued.push_back("recheck"); };
    hooks.queueFallbackToDefault = [](Shader*) { HookLog::queued.push_back("fallback"); };
    Glintform::SetPassShaderHooks(hooks);
    HookLog::queued.clear();

    // The error shader: one subshader, one drawable pass.
    auto* errorShader = new Glintform::ShaderRuntime;
    auto* errorSubShader = new Glintform::SubShader;
    errorSubShader->AddPass(MakeDrawablePass());
    errorShader->AddSubShader(errorSubShader);
    HookLog::errorShader = errorShader;

    // A vertex program whose best variant for {A} breaks at first use; the
    // next-best one draws.
    constexpr int A = 40;
    // The local references to both programs are kept until the end this time, because the test
    // goes on changing and counting their variants.
    auto* pass = new Glintform::Pass(Glintform::kPassNormal);
    Glintform::Program* vertex = MakeProgram({Keys({}), Keys({A})}, 1);
    Glintform::Program* fragment = MakeProgram({Keys({}), Keys({A})}, 2);
    static_cast<FakeGpuProgram*>(vertex->GetSubProgram(1)->GetGpuProgram())->SetSupported(false);
    pass->GetState().SetProgram(1, vertex);
    pass->GetState().SetProgram(2, fragment);
    // A local state with its own keywords that uses the global property sheet, so the keywords can
    // change without touching the shared state.
    GlobalShaderState global;
    global.m_Keywords = Keys({A});
    global.SetProperties(GetGlobalShaderState().GetProperties());

    Glintform::SubProgram* variants[kGlintformStageCount];
    // The search first meets the broken {A} vertex variant, removes those keys from both programs
    // and starts again. The second round finds the empty variants, so the stages stay matched and
    // no hook is called.
    pass->GetState().FindSubPrograms(nullptr, pass, variants, global);
    EXPECT_EQ(variants[1], vertex->GetSubProgram(0));
    EXPECT_TRUE(variants[1]->GetKeywords() == Keys({}));
    EXPECT_TRUE(HookLog::queued.empty());
    // The broken variant was removed from both programs.
    EXPECT_EQ(vertex->GetSubProgramCount(), 1);
    EXPECT_EQ(fragment->GetSubProgramCount(), 1);

    // Now every variant breaks: the pass draws with the error shader and the
    // shader is queued for a re-check.
    static_cast<FakeGpuProgram*>(vertex->GetSubProgram(0)->GetGpuProgram())->SetSupported(false);
    // Keyword 41 has not been looked up before, so the choice is made afresh and not taken from
    // the one cached for keyword 40.
    global.m_Keywords = Keys({A + 1});
    pass->GetState().FindSubPrograms(nullptr, pass, variants, global);
    Glintform::PassState& errorState = errorSubShader->GetPass(0)->GetState();
    // Both stages come from the error pass, including the fragment stage whose own variant still
    // worked; the two shaders' programs are not mixed.
    EXPECT_EQ(variants[1], errorState.GetProgram(1)->GetSubProgram(0));
    EXPECT_EQ(variants[2], errorState.GetProgram(2)->GetSubProgram(0));
    EXPECT_EQ(HookLog::queued, std::vector<std::string>{"recheck"});

    // A fragment-only GLSL pass cannot draw either: straight to the default shader.
    HookLog::queued.clear();
    auto* fragmentOnly = new Glintform::Pass(Glintform::kPassNormal);
    // Only slot 2 is filled and the variant is marked as GLSL. Nothing about its keywords could
    // help here, so the hook queued is the fallback and not the re-check.
    Glintform::Program* glslFragment = Glintform::Program::Create(1, 2);
    glslFragment->AddSubProgram(MakeVariant(Keys({}), true, kShaderImplGLSL));
    fragmentOnly->GetState().SetProgram(2, glslFragment);
    fragmentOnly->GetState().FindSubPrograms(nullptr, fragmentOnly, variants, global);
    // The fallback is only queued, so this draw still gets its programs from the error shader.
    EXPECT_EQ(variants[2], errorState.GetProgram(2)->GetSubProgram(0));
    EXPECT_EQ(HookLog::queued, std::vector<std::string>{"fallback"});

    // The test's own references go first and the passes drop theirs after. The error shader is
    // deleted once the last lookup that could return its programs is done.
    glslFragment->Release();
    fragmentOnly->Release();
    vertex->Release();
    fragment->Release();
    pass->Release();
    delete errorShader;
    // Default hooks replace the lambdas, so later tests do not reach the error shader deleted just
    // above.
    Glintform::SetPassShaderHooks(Glintform::PassShaderHooks());
}

TEST(PassState, ProgramParameterHashSeesPassKeywordsAndValues)
{
    ScopedPassDevice scope;
    Glintform::Pass* pass = MakeDrawablePass();
    const GlobalShaderState& global = GetGlobalShaderState();
    const std::uint32_t base = ProgramParameterHash(*pass, Keys({}), nullptr, global, nullptr);
    // The hash must be repeatable: equal inputs give the same value, or unchanged parameters would
    // look changed on each draw.
    EXPECT_EQ(base, ProgramParameterHash(*pass, Keys({}), nullptr, global, nullptr));
    EXPECT_NE(base, ProgramParameterHash(*pass, Keys({40}), nullptr, global, nullptr));
    // Built exactly like the first pass, so a different hash shows that the pass itself counts and
    // not only its contents.
    Glintform::Pass* other = MakeDrawablePass();
    EXPECT_NE(base, ProgramParameterHash(*other, Keys({}), nullptr, global, nullptr));
    other->Release();
    pass->Release();
}
} // namespace
