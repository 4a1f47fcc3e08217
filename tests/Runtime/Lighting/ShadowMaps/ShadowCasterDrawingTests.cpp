// Caster drawing on a recording device: the sort key, the draw order, which
// parts share a pass set-up, the extra depth bias and cull override around
// the draws, the normal bias of camera-facing renderers and the statistics.
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/Lighting/ShadowMaps/ShadowCasterDrawing.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Passes/GlintformProgram.h"
#include "tests/Runtime/Lighting/ShadowMaps/ShadowMapTestSupport.h"
#include "tests/Runtime/Shaders/Passes/PassTestSupport.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// What the draws saw: the cull overrides, the extra biases, the light's
// shadow bias at each pass set-up and the drawn renderers in order.
class CasterDrawDevice : public CameraRenderDevice
{
public:
    // Filled one entry per call, repeats included, so a test that compares the whole list also
    // catches redundant override changes.
    std::vector<int> cullModes;
    std::vector<std::pair<float, float>> depthBiases;
    std::vector<Vector4f> biasAtSetPass;
    int setPasses = 0;

    void SetForceCullMode(int mode) override { cullModes.push_back(mode); }
    void SetGlobalDepthBias(float bias, float slopeBias) override
    {
        GfxDevice::SetGlobalDepthBias(bias, slopeBias);
        depthBiases.emplace_back(bias, slopeBias);
    }
    // Serves as the probe for a pass set-up: it samples the light's shadow bias at the moment of
    // the call. A value that is changed for one set-up and put back before Draw returns can be
    // seen no other way here.
    void IncrementSetPassCalls() override
    {
        ++setPasses;
        int index = -1;
        IsBuiltinVector("orvix_LightShadowBias", &index);
        biasAtSetPass.push_back(GetBuiltinParamValues().GetVectorParam(index));
    }
    // The last logged pair stands for the current state, and (0, 0) stands in before the first
    // call. Build does not clear the log, so the value carries over from one Draw to the next.
    std::pair<float, float> CurrentBias() const { return depthBiases.empty() ? std::pair(0.0f, 0.0f) : depthBiases.back(); }
};

// One Render call. The bias is copied at that moment because the device has already been reset by
// the time a test looks at it.
struct DrawnPart
{
    std::string renderer;
    int subset = 0;
    std::pair<float, float> bias;
};

std::vector<DrawnPart> s_Drawn;
// Set by the fixture's SetUp and nulled in its TearDown. Render dereferences it without a check,
// so a CasterDrawRenderer may draw only between those two.
CasterDrawDevice* s_CasterDevice = nullptr;

class CasterDrawRenderer : public BaseRenderer
{
public:
    CasterDrawRenderer(const char* name, RendererType type, int castShadows, int meshKey)
        : BaseRenderer(type), m_Name(name), m_MeshKey(meshKey)
    {
        m_CastShadows = static_cast<std::uint8_t>(castShadows);
    }
    void Render(int subset, const ChannelAssigns&) override
    {
        s_Drawn.push_back({m_Name, subset, s_CasterDevice->CurrentBias()});
    }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    InstanceID GetMaterialID(int) const override { return kInstanceIDNone; }
    int GetMeshInternalID() const override { return m_MeshKey; }
    // Only counts, so a test can require exactly one refresh per renderer for one Draw.
    void UpdateTransformInfo() override { ++refreshes; }

    int refreshes = 0;

private:
    std::string m_Name;
    int m_MeshKey;
};

// One caster for the table below.
struct CasterSpec
{
    // The tests brace-initialise this in member order, as in {"first", 0.5f, c.first} for name,
    // depth and fade. Reordering the first three members would silently change what those tests
    // set.
    const char* name;
    float depth = 0.5f;
    float lodFade = 0.0f;
    int castShadows = 1;
    // Bit k stands for cascade k: the default 1 is drawn by Draw(0), and 2 by Draw(1).
    std::uint32_t cascadeMask = 1;
    RendererType type = kRendererMesh;
    int meshKey = 0;
    Orvix::Material* material = nullptr;
};

class ShadowCasterDrawingTest : public ShadowMapJobTest
{
protected:
    void SetUp() override
    {
        ShadowMapJobTest::SetUp();
        s_Drawn.clear();
        s_CasterDevice = &m_Device;
        // Every variant gets a program before a material reads the shader,
        // so its caster pass sets up.
        m_DrawShader = MakeShader("Test/CasterDraw", ShadowTestPass("Tags { \"LightMode\"=\"ShadowCaster\" }"));
        const Glintform::ShaderRuntime& runtime = *m_DrawShader->GetRuntimeShader();
        for (int p = 0; p < runtime.GetSubShader(0)->GetPassCount(); ++p)
            for (int stage : {1, 2})
            {
                // A stage may have no program; the null test in the inner loop's condition then
                // skips it.
                Glintform::Program* program = runtime.GetSubShader(0)->GetPass(p)->GetState().GetProgram(stage);
                for (int i = 0; program != nullptr && i < program->GetSubProgramCount(); ++i)
                    program->GetSubProgram(i)->SetGpuProgram(new FakeGpuProgram(true));
            }
        m_DrawMaterial = MakeMaterial(m_DrawShader);
        // Identity: a caster's clip depth is its centre's z.
        m_Cull.cameraWorldToClip.SetIdentity();
    }
    void TearDown() override
    {
        s_CasterDevice = nullptr;
        ShadowMapJobTest::TearDown();
    }

    // One part per caster, each drawing subset = its index; replaces the
    // casters of an earlier call.
    void Build(const std::vector<CasterSpec>& specs)
    {
        m_DrawRenderers.clear();
        m_Casters.clear();
        m_Parts.clear();
        m_Entries.clear();
        s_Drawn.clear();
        m_DrawBounds.clear();
        // The caster records keep pointers into this vector. Without the reserve, a push_back that
        // reallocates would leave the earlier records pointing at freed bounds.
        m_DrawBounds.reserve(specs.size());
        for (const CasterSpec& spec : specs)
        {
            m_DrawRenderers.push_back(std::make_unique<CasterDrawRenderer>(spec.name, spec.type, spec.castShadows,
                                                                       spec.meshKey));
            m_DrawBounds.push_back(AABB(Vector3f(0.0f, 0.0f, spec.depth), Vector3f(1.0f, 1.0f, 1.0f)));
            CasterRendererEntry entry;
            // The entry borrows the renderer, which m_DrawRenderers owns. It stays valid until the
            // next Build clears that vector.
            entry.renderer = m_DrawRenderers.back().get();
            m_Entries.push_back(entry);
            CasterPartRecord part;
            // Read before the push, so the first spec gets 0. Render receives this number as its
            // subset, which lets a test get from a drawn part back to its spec and bounds.
            part.subMeshIndex = static_cast<int>(m_Parts.size());
            part.material = spec.material != nullptr ? spec.material : m_DrawMaterial;
            part.shader = part.material->GetShader();
            m_Parts.push_back(part);
            CasterRecord caster;
            caster.bounds = &m_DrawBounds.back();
            caster.lodFade = spec.lodFade;
            caster.entryIndex = static_cast<std::int32_t>(m_Entries.size()) - 1;
            caster.cascadeMask = spec.cascadeMask;
            // The part was pushed just above, so size - 1 is its index. The range is half open:
            // the third caster gets firstPart 2 and endPart 3.
            caster.firstPart = static_cast<std::int64_t>(m_Parts.size()) - 1;
            caster.endPart = caster.firstPart + 1;
            m_Casters.push_back(caster);
        }
    }

    // Swaps the recording device in as the global one for the length of the call and then puts the
    // previous one back, so the fixture's own set-up and tear-down never run against m_Device.
    void Draw(int cascade = 0)
    {
        GfxDevice& previous = GetGfxDevice();
        SetGfxDevice(&m_Device);
        DrawCasterParts(cascade, m_Cull, GetGlobalShaderState(), m_Casters, m_Parts, m_Entries);
        SetGfxDevice(&previous);
    }

    std::vector<std::string> DrawnNames() const
    {
        std::vector<std::string> names;
        for (const DrawnPart& part : s_Drawn)
            names.push_back(part.renderer);
        return names;
    }

    // A fixture member, so each test starts with empty logs and zero statistics. Within a test
    // they add up over several Draw calls unless the test resets them.
    CasterDrawDevice m_Device;
    Shader* m_DrawShader = nullptr;
    Orvix::Material* m_DrawMaterial = nullptr;
    ShadowCullData m_Cull;
    std::vector<std::unique_ptr<CasterDrawRenderer>> m_DrawRenderers;
    std::vector<AABB> m_DrawBounds;
    dynamic_array<CasterRecord> m_Casters;
    dynamic_array<CasterPartRecord> m_Parts;
    dynamic_array<CasterRendererEntry> m_Entries;
};
} // namespace

// The expected values fix the layout: bit 63 for two-sided, bits 32 to 62 for the hash, 16 to 31
// for the mesh and the low bits for depth. Depth is scaled by 16383 and truncated, so 0.5 gives
// 8191.5 and then 8191, while 7.0 and -0.5 clamp to the two ends.
TEST(CasterSortKey, PacksSidednessHashMeshAndClampedDepth)
{
    const struct
    {
        bool twoSided;
        std::uint32_t hash;
        int meshKey;
        float depth;
        std::uint64_t expected;
    } cases[] = {
        {false, 0, 0, 0.0f, 0},
        {true, 0, 0, 0.0f, 1ull << 63},
        // The hash keeps its low 31 bits, the mesh key its low 16.
        {false, 0xFFFFFFFFu, 0, 0.0f, 0x7FFFFFFFull << 32},
        {false, 0, 0x12345, 0.0f, 0x2345ull << 16},
        {false, 0, 0, 0.5f, 8191},
        {false, 0, 0, 1.0f, 16383},
        {false, 0, 0, 7.0f, 16383},
        {false, 0, 0, -0.5f, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, MakeCasterSortKey(c.twoSided, c.hash, c.meshKey, c.depth))
            << c.twoSided << " " << c.hash << " " << c.meshKey << " " << c.depth;
}

TEST_F(ShadowCasterDrawingTest, OneSidedPartsComeFirstAndTheCullOverrideChangesAtMostTwice)
{
    // The nearest caster is two-sided and comes first in the list, so neither depth order nor list
    // order alone gives the expected result. Sidedness has to outrank depth.
    CasterSpec twoA{"twoA", 0.1f};
    twoA.castShadows = 2;
    CasterSpec twoB{"twoB", 0.6f};
    twoB.castShadows = 2;
    // Front to back within each side.
    Build({twoA, CasterSpec{"oneFar", 0.9f}, twoB, CasterSpec{"oneNear", 0.2f}});
    Draw();
    EXPECT_EQ((std::vector<std::string>{"oneNear", "oneFar", "twoA", "twoB"}), DrawnNames());
    // Off once for the two-sided tail, back to no override at the end.
    EXPECT_EQ((std::vector<int>{0, -1}), m_Device.cullModes);
}

TEST_F(ShadowCasterDrawingTest, PartsShareAPassSetUpByKeyAndFade)
{
    // Both parts have the same depth, mesh and material, so fade alone decides whether they share.
    // Positive fades compare in sixteenths: 0.53 * 16 is 8.48 and 0.57 * 16 is 9.12. Negative
    // fades compare almost exactly, and opposite signs do not match.
    const struct
    {
        float first;
        float second;
        int setPasses;
    } cases[] = {
        {0.0f, 0.0f, 1},
        {0.5f, 0.53f, 1},        // both 8 sixteenths
        {0.5f, 0.57f, 2},        // 8 and 9
        {-0.5f, -0.5000005f, 1}, // within 1e-6
        {-0.5f, -0.49f, 2},
        {0.0f, 0.25f, 2},
        {0.25f, -0.25f, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        // Build clears the drawn parts but not the device's counters, so the previous case's
        // set-ups would be added to this one's.
        m_Device.setPasses = 0;
        CasterSpec first{"first", 0.5f, c.first};
        CasterSpec second{"second", 0.5f, c.second};
        Build({first, second});
        Draw();
        EXPECT_EQ(c.setPasses, m_Device.setPasses);
        EXPECT_EQ(2u, s_Drawn.size());
    }
}

TEST_F(ShadowCasterDrawingTest, DrawsUnderTheExtraBiasAndRestoresTheDevice)
{
    Matrix4x4f view;
    // A view that is not the identity, so a draw path that left an identity or a caster's matrix
    // behind would fail the comparison below.
    view.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    m_Device.SetViewMatrix(view);
    Build({CasterSpec{"a"}, CasterSpec{"b", 0.7f}});
    const int casterStatsBefore = m_Device.GetFrameStats().GetCounters().shadowCasters;
    Draw();
    ASSERT_EQ(2u, s_Drawn.size());
    for (const DrawnPart& part : s_Drawn)
        EXPECT_EQ(std::pair(1.0f, 1.0f), part.bias) << part.renderer;
    EXPECT_EQ(std::pair(0.0f, 0.0f), m_Device.CurrentBias());
    EXPECT_EQ(-1, m_Device.cullModes.back());
    EXPECT_EQ(0, std::memcmp(view.m_Data, m_Device.view.m_Data, sizeof(view.m_Data)));
    EXPECT_EQ(casterStatsBefore + 2, m_Device.GetFrameStats().GetCounters().shadowCasters);
    // Stale transforms were refreshed before drawing.
    for (const auto& renderer : m_DrawRenderers)
        EXPECT_EQ(1, renderer->refreshes);
}

TEST_F(ShadowCasterDrawingTest, ACascadeWithoutCastersDrawsNothingAndLeavesNoBias)
{
    CasterSpec other{"other"};
    other.cascadeMask = 2;
    Build({other});
    Draw(0);
    EXPECT_TRUE(s_Drawn.empty());
    EXPECT_EQ(0, m_Device.setPasses);
    // The single (0, 0) entry shows that the reset runs even when nothing is drawn, and that the
    // extra bias was never switched on.
    EXPECT_EQ((std::vector<std::pair<float, float>>{{0.0f, 0.0f}}), m_Device.depthBiases);
    EXPECT_EQ(0, m_Device.GetFrameStats().GetCounters().shadowCasters);
    // Its own cascade draws it.
    Draw(1);
    // s_Drawn was not cleared between the two Draw calls, so one name here also confirms that
    // cascade 0 added none.
    EXPECT_EQ((std::vector<std::string>{"other"}), DrawnNames());
}

TEST_F(ShadowCasterDrawingTest, CameraFacingRenderersSetUpWithoutNormalBias)
{
    int slot = -1;
    ASSERT_TRUE(IsBuiltinVector("orvix_LightShadowBias", &slot));
    const Vector4f bias(-0.1f, 1.0f, 0.3f, 0.0f);
    const struct
    {
        RendererType type;
        float normalBias;
    } cases[] = {
        {kRendererMesh, 0.3f},         {kRendererSprite, 0.3f}, {kRendererParticle, 0.0f},
        {kRendererTrail, 0.0f},        {kRendererLine, 0.0f},   {kRendererParticleSystem, 0.0f},
        {kRendererCanvasBatchIntermediate, 0.3f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.type));
        m_Device.biasAtSetPass.clear();
        // Written afresh for each case, so a bias left altered by one renderer type cannot carry
        // into the next. The expected values differ from it in z alone.
        m_Device.GetBuiltinParamValues().SetVectorParam(slot, bias);
        CasterSpec spec{"r"};
        spec.type = c.type;
        Build({spec});
        Draw();
        ASSERT_EQ(1u, m_Device.biasAtSetPass.size());
        EXPECT_EQ(Vector4f(bias.x, bias.y, c.normalBias, bias.w), m_Device.biasAtSetPass[0]);
        // Restored for whoever reads it next.
        EXPECT_EQ(bias, m_Device.GetBuiltinParamValues().GetVectorParam(slot));
    }
}

TEST_F(ShadowCasterDrawingTest, ManyPartsAreAllSortedAndDrawn)
{
    // More keys than the stack holds.
    std::vector<CasterSpec> specs;
    // 37 and 150 share no factor, so i * 37 % 150 gives each value from 0 to 149 once, in
    // scrambled order: 0, 37, 74, 111, 148, 35. Neighbouring depths lie about 109 key steps apart
    // (16383 / 150), so no two parts tie.
    for (int i = 0; i < 150; ++i)
        specs.push_back(CasterSpec{"p", static_cast<float>((i * 37) % 150) / 150.0f});
    Build(specs);
    Draw();
    ASSERT_EQ(150u, s_Drawn.size());
    // Front to back: the subsets come in depth order.
    for (std::size_t i = 1; i < s_Drawn.size(); ++i)
        EXPECT_LE(m_DrawBounds[static_cast<std::size_t>(s_Drawn[i - 1].subset)].m_Center.z,
                  m_DrawBounds[static_cast<std::size_t>(s_Drawn[i].subset)].m_Center.z);
    EXPECT_EQ(150, m_Device.GetFrameStats().GetCounters().shadowCasters);
}
