#include "Runtime/Lighting/LightProbes/LightProbes.h"

#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "tests/Runtime/Camera/RendererScene/FakeRenderer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Five probes: a triangle in the plane z = 0 (P0 origin, P1 on x, P2 on y)
// with P3 above and P4 below, so two cells share the face P0 P1 P2 (opposite
// vertex 3 in both). A third, outer cell stands on the hull face P0 P3 P1
// (y = 0), every hull ray pointing along -y.
//
// Inner cells store the rows of the inverse of [V0-V3, V1-V3, V2-V3] so that
// w_i = row_i . (P - V3); M[0], M[3], M[6] is row 0 and so on.
//   cell 0 (V3 = P3 = (0,0,1)): d = w0 (0,0,-1) + w1 (1,0,-1) + w2 (0,1,-1)
//     gives w1 = dx, w2 = dy, w0 = -dx - dy - dz.
//   cell 1 (V3 = P4 = (0,0,-1)): d = w0 (0,0,1) + w1 (1,0,1) + w2 (0,1,1)
//     gives w1 = dx, w2 = dy, w0 = -dx - dy + dz.
// The outer cell (fourth index -2: quadratic) bakes a = 0, b = 1, c = P.y,
// so t = -c / b = -P.y: the face moved t along -y passes through P.
//   P = (0.25, -1, 0.25): the moved face is A' (0,-1,0), B' (0,-1,1),
//   C' (1,-1,0); P = 0.5 A' + 0.25 B' + 0.25 C'.
// Hand-derived weights:
//   (0.25, 0.25, 0.25)  cell 0: 0.25 each
//   (0.25, 0.25, -0.25) cell 1: 0.25 each (from cell 0: w3 = -0.25, so the
//                       walk crosses neighbour 3)
//   (1, 0, 0) = P1      cell 0: (0, 1, 0, 0)
//   (0.25, -1, 0.25)    outer cell 2: P0 0.5, P3 0.25, P1 0.25
LightProbes MakeFiveProbes()
{
    LightProbes probes;
    const Vector3f positions[5] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < 5; ++i)
    {
        probes.m_Positions.push_back(positions[i]);
        probes.m_HullRays.push_back(Vector3f(0.0f, -1.0f, 0.0f));
        SphericalHarmonicsL2 sh;
        for (int k = 0; k < 27; ++k)
            sh.sh[k] = float(100 * (i + 1) + k);
        probes.m_BakedCoefficients.push_back(sh);
    }
    LightProbeTetrahedron upper = {{0, 1, 2, 3}, {0, 0, 2, 1}, {-1, 1, 0, -1, 0, 1, -1, 0, 0}, {}};
    LightProbeTetrahedron lower = {{0, 1, 2, 4}, {1, 1, 1, 0}, {-1, 1, 0, -1, 0, 1, 1, 0, 0}, {}};
    LightProbeTetrahedron outer = {{0, 3, 1, -2}, {2, 2, 2, 0}, {0, 0, 0, 0, 0, 1, 0, 0, 0}, {0, 1, 0}};
    probes.m_Tetrahedra.push_back(upper);
    probes.m_Tetrahedra.push_back(lower);
    probes.m_Tetrahedra.push_back(outer);
    return probes;
}

// The sum of the probes' coefficients with the weights (probe, weight).
SphericalHarmonicsL2 Blend(const LightProbes& probes,
                           std::initializer_list<std::pair<int, float>> parts)
{
    SphericalHarmonicsL2 sum;
    for (const auto& [probe, weight] : parts)
        sum.AddWeighted(probes.m_BakedCoefficients[probe], weight);
    return sum;
}

void ExpectSH(const SphericalHarmonicsL2& expected, const SphericalHarmonicsL2& actual)
{
    for (int k = 0; k < 27; ++k)
        EXPECT_NEAR(expected.sh[k], actual.sh[k], 1e-3f) << k;
}

int s_ColorSpace = 1;

class LightProbesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetShaderTextureServices();
        ShaderTextureServices services = m_Previous;
        services.getActiveColorSpace = [] { return s_ColorSpace; };
        SetShaderTextureServices(services);
        s_ColorSpace = 1;
        m_Probes = MakeFiveProbes();
        SetSceneLightProbesSource({[] { return s_Scene; }, [] { return 2.0f; }});
        s_Scene = &m_Probes;
    }
    void TearDown() override
    {
        SetSceneLightProbesSource({});
        s_Scene = nullptr;
        SetShaderTextureServices(m_Previous);
    }

    static inline LightProbes* s_Scene = nullptr;
    ShaderTextureServices m_Previous;
    LightProbes m_Probes;
};

class ProbeRenderer : public FakeSceneRenderer
{
public:
    ProbeRenderer(int usage, float x) : FakeSceneRenderer("r", &m_Log, x)
    {
        m_LightProbeUsage = usage;
    }
    void SetLightmapIndices(std::uint16_t staticIndex, std::uint16_t dynamicIndex)
    {
        m_LightmapIndex = staticIndex;
        m_DynamicLightmapIndex = dynamicIndex;
    }

private:
    std::vector<std::string> m_Log;
};

// Adds weight times (index + 1) to every coefficient.
class CountingRealtimeData : public LightProbesRealtimeData
{
public:
    explicit CountingRealtimeData(int count) : m_Count(count) {}
    int GetRecordCount() const override { return m_Count; }
    void AddRecord(int index, float weight, SphericalHarmonicsL2& output) const override
    {
        for (float& coefficient : output.sh)
            coefficient += weight * float(index + 1);
    }

private:
    int m_Count;
};
} // namespace

TEST_F(LightProbesTest, InterpolationMatchesTheHandDerivedWeights)
{
    struct Case
    {
        const char* what;
        Vector3f position;
        int startHint;
        int cell;
        Vector4f weights;
        SphericalHarmonicsL2 expected;
    };
    const Case cases[] = {
        {"inside the upper cell", {0.25f, 0.25f, 0.25f}, -1, 0, {0.25f, 0.25f, 0.25f, 0.25f},
         Blend(m_Probes, {{0, 0.25f}, {1, 0.25f}, {2, 0.25f}, {3, 0.25f}})},
        {"walks into the lower cell", {0.25f, 0.25f, -0.25f}, 0, 1, {0.25f, 0.25f, 0.25f, 0.25f},
         Blend(m_Probes, {{0, 0.25f}, {1, 0.25f}, {2, 0.25f}, {4, 0.25f}})},
        {"at a probe", {1.0f, 0.0f, 0.0f}, 0, 0, {0.0f, 1.0f, 0.0f, 0.0f},
         m_Probes.m_BakedCoefficients[1]},
        {"outside the hull", {0.25f, -1.0f, 0.25f}, 2, 2, {0.5f, 0.25f, 0.25f, 0.0f},
         Blend(m_Probes, {{0, 0.5f}, {3, 0.25f}, {1, 0.25f}})},
        {"inner side of the outer face walks on", {0.25f, 0.25f, 0.25f}, 2, 0,
         {0.25f, 0.25f, 0.25f, 0.25f},
         Blend(m_Probes, {{0, 0.25f}, {1, 0.25f}, {2, 0.25f}, {3, 0.25f}})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        int hint = c.startHint;
        SphericalHarmonicsL2 sh;
        Vector4f weights;
        InterpolateLightProbes(m_Probes, c.position, hint, sh, weights, 1.0f);
        EXPECT_EQ(c.cell, hint);
        EXPECT_NEAR(c.weights.x, weights.x, 1e-6f);
        EXPECT_NEAR(c.weights.y, weights.y, 1e-6f);
        EXPECT_NEAR(c.weights.z, weights.z, 1e-6f);
        EXPECT_NEAR(c.weights.w, weights.w, 1e-6f);
        ExpectSH(c.expected, sh);
    }

    // Gamma space converts the blend.
    s_ColorSpace = 0;
    int hint = 0;
    SphericalHarmonicsL2 sh;
    Vector4f weights;
    InterpolateLightProbes(m_Probes, Vector3f(1.0f, 0.0f, 0.0f), hint, sh, weights, 1.0f);
    SphericalHarmonicsL2 expected = m_Probes.m_BakedCoefficients[1];
    ConvertSHToGammaSpace(expected);
    ExpectSH(expected, sh);
}

TEST_F(LightProbesTest, EmptyOrCorruptDataGivesZeroAndNoHint)
{
    const SphericalHarmonicsL2 zero;
    struct Case
    {
        const char* what;
        void (*corrupt)(LightProbes&);
    };
    const Case cases[] = {
        {"no tetrahedra", [](LightProbes& p) { p.m_Tetrahedra.clear(); }},
        {"no probes", [](LightProbes& p) { p.m_Positions.clear(); }},
        {"probe index past the end", [](LightProbes& p) { p.m_Tetrahedra[0].indices[2] = 5; }},
        {"negative probe index", [](LightProbes& p) { p.m_Tetrahedra[0].indices[0] = -7; }},
        {"huge probe index of an outer cell", [](LightProbes& p) { p.m_Tetrahedra[2].indices[1] = 1 << 30; }},
        {"neighbour past the end", [](LightProbes& p) { p.m_Tetrahedra[0].neighbors[3] = 3; }},
        {"negative neighbour", [](LightProbes& p) { p.m_Tetrahedra[0].neighbors[3] = -1; }},
        {"hull rays missing for an outer cell", [](LightProbes& p) { p.m_HullRays.resize(2); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LightProbes probes = MakeFiveProbes();
        c.corrupt(probes);
        // Each walk reaches the broken index: it starts in the upper cell
        // (or the outer one) and must cross to the lower cell.
        const bool outer = std::strstr(c.what, "outer") != nullptr;
        int hint = outer ? 2 : 0;
        SphericalHarmonicsL2 sh;
        sh.sh[4] = 9.0f;
        Vector4f weights(1.0f, 1.0f, 1.0f, 1.0f);
        InterpolateLightProbes(probes, outer ? Vector3f(0.25f, -1.0f, 0.25f)
                                             : Vector3f(0.25f, 0.25f, -0.25f),
                               hint, sh, weights, 1.0f);
        EXPECT_EQ(-1, hint);
        EXPECT_EQ(0, std::memcmp(&zero, &sh, sizeof(sh)));
        EXPECT_EQ(0.0f, weights.x + weights.y + weights.z + weights.w);
    }
}

TEST_F(LightProbesTest, ProbeCoefficientsAddTheRealtimePart)
{
    SphericalHarmonicsL2 sh;
    GetProbeCoefficients(m_Probes, 7, sh, 1.0f);
    EXPECT_EQ(0.0f, sh.sh[0]) << "beyond the baked array";

    CountingRealtimeData wrongCount(4);
    m_Probes.AttachRealtimeData(&wrongCount);
    EXPECT_EQ(nullptr, m_Probes.GetRealtimeData());
    CountingRealtimeData realtime(5);
    m_Probes.AttachRealtimeData(&realtime);
    ASSERT_EQ(&realtime, m_Probes.GetRealtimeData());
    GetProbeCoefficients(m_Probes, 2, sh, 0.5f);
    EXPECT_EQ(300.0f + 0.5f * 3.0f, sh.sh[0]);
    GetProbeCoefficients(m_Probes, 5, sh, 0.5f);
    EXPECT_EQ(0.0f, sh.sh[0]) << "an index out of range gets no real-time part either";
    m_Probes.AttachRealtimeData(nullptr);
    EXPECT_EQ(&realtime, m_Probes.GetRealtimeData()) << "detaching needs an empty probe set";
    m_Probes.DetachRealtimeData(&wrongCount);
    EXPECT_EQ(&realtime, m_Probes.GetRealtimeData()) << "only the attached data is detached";
    m_Probes.DetachRealtimeData(&realtime);
    EXPECT_EQ(nullptr, m_Probes.GetRealtimeData()) << "its owner detaches it whatever the count";
}

TEST_F(LightProbesTest, RenderersUseProbesByUsageAndLightmap)
{
    struct Case
    {
        int usage;
        std::uint16_t staticIndex, dynamicIndex;
        bool tetrahedra, probes;
        bool expected;
    };
    const Case cases[] = {
        {1, 0xFFFF, 0xFFFF, true, true, true},   {1, 0xFFFE, 0xFFFF, true, false, true},
        {1, 0xFFFF, 0xFFFF, false, true, false}, {1, 3, 0xFFFF, true, true, false},
        {1, 0xFFFF, 0xFFFD, true, true, false},  {2, 0xFFFF, 0xFFFF, false, true, true},
        {2, 0xFFFF, 0xFFFF, true, false, false}, {0, 0xFFFF, 0xFFFF, true, true, false},
    };
    for (const Case& c : cases)
    {
        ProbeRenderer renderer(c.usage, 0.0f);
        renderer.SetLightmapIndices(c.staticIndex, c.dynamicIndex);
        EXPECT_EQ(c.expected, RendererUsesLightProbes(renderer, c.tetrahedra, c.probes))
            << c.usage << " " << c.staticIndex << " " << c.dynamicIndex;
    }
}

TEST_F(LightProbesTest, RendererHarmonicsComeFromItsHintOrPosition)
{
    const SphericalHarmonicsL2 ambient = Blend(m_Probes, {{4, 2.0f}});
    CountingRealtimeData realtime(5);
    m_Probes.AttachRealtimeData(&realtime);

    // Usage 2: the probe numbered by the hint, with the scene's real-time
    // scale (2).
    ProbeRenderer single(2, 0.0f);
    single.SetLightProbeHint(1);
    SphericalHarmonicsL2 sh;
    ASSERT_TRUE(GetRendererLightProbeSH(single, Vector3f(), sh));
    EXPECT_EQ(200.0f + 2.0f * 2.0f, sh.sh[0]);

    // Usage 1 at its bounds centre (x = 1: probe 1), keeping the cell found.
    ProbeRenderer interpolated(1, 1.0f);
    GetObjectSH(interpolated, ambient, true, sh);
    EXPECT_NEAR(200.0f + 4.0f, sh.sh[0], 1e-3f);
    EXPECT_EQ(0, interpolated.GetLightProbeHint());

    // Not asked to, or no usage: the ambient harmonics.
    GetObjectSH(interpolated, ambient, false, sh);
    ExpectSH(ambient, sh);
    ProbeRenderer none(0, 1.0f);
    EXPECT_FALSE(GetRendererLightProbeSH(none, Vector3f(), sh));
    GetObjectSH(none, ambient, true, sh);
    ExpectSH(ambient, sh);
    // No scene probes: nothing.
    SetSceneLightProbesSource({});
    EXPECT_FALSE(GetRendererLightProbeSH(single, Vector3f(), sh));
}

TEST(LightProbeSets, FindsIndicesByHash)
{
    LightProbes probes;
    Hash128 hashes[3];
    hashes[0].bytes[0] = 9;
    hashes[1].bytes[8] = 1; // second half only: below any first half set
    hashes[2].bytes[0] = 2;
    const std::int32_t indices[3] = {10, 11, 12};
    probes.SetProbeSets(hashes, indices, 3);
    EXPECT_EQ(10, probes.FindProbeSetIndex(hashes[0]));
    EXPECT_EQ(11, probes.FindProbeSetIndex(hashes[1]));
    EXPECT_EQ(12, probes.FindProbeSetIndex(hashes[2]));
    Hash128 unknown;
    unknown.bytes[0] = 5;
    EXPECT_EQ(-1, probes.FindProbeSetIndex(unknown));
    ASSERT_EQ(3, probes.GetProbeSetCount());
    EXPECT_EQ(hashes[1], probes.GetProbeSetHash(0)) << "the table's hashes in sorted order";
    EXPECT_EQ(hashes[2], probes.GetProbeSetHash(1));
    EXPECT_EQ(hashes[0], probes.GetProbeSetHash(2));
}

TEST(TriangleBarycentric, WeightsInThePlaneTheTriangleFacesMost)
{
    struct Case
    {
        Vector3f p0, p1, p2, q;
        Vector4f expected;
    };
    // One triangle per dominant axis (the y plane with d negated), and a
    // point above the x-y triangle projecting onto it.
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.25f, 0.25f, 0}, {0.5f, 0.25f, 0.25f, 1.0f}},
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.25f, 0.25f, 7}, {0.5f, 0.25f, 0.25f, 1.0f}},
        {{0, 0, 0}, {0, 2, 0}, {0, 0, 2}, {0, 1, 0}, {0.5f, 0.5f, 0.0f, 0.25f}},
        {{0, 0, 0}, {0, 0, 2}, {2, 0, 0}, {1, 0, 1}, {0.0f, 0.5f, 0.5f, -0.25f}},
    };
    for (const Case& c : cases)
    {
        const Vector4f w = ComputeTriangleBarycentric(c.p0, c.p1, c.p2, c.q);
        EXPECT_NEAR(c.expected.x, w.x, 1e-6f);
        EXPECT_NEAR(c.expected.y, w.y, 1e-6f);
        EXPECT_NEAR(c.expected.z, w.z, 1e-6f);
        EXPECT_NEAR(c.expected.w, w.w, 1e-6f);
    }
}
