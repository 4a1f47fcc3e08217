// The per-draw lighting values: harmonics packing, lightmap scale-offsets
// written only when they change, and the lightmap matrix.
#include "Runtime/Lighting/RenderLoop/PerDrawLighting.h"

#include "BatcherTestSupport.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"

#include <gtest/gtest.h>

namespace
{
// Reads and writes the device's builtin vectors by shader name, so a test can check what was
// uploaded or plant a marker value to detect a write.
class PerDrawLightingTest : public DrawCallBatcherTest
{
protected:
    Vector4f BuiltinVector(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(IsBuiltinVector(name, &index)) << name;
        return m_Device.GetBuiltinParamValues().GetVectorParam(index);
    }
    void SetBuiltinVector(const char* name, const Vector4f& value)
    {
        int index = -1;
        // On an unknown name this leaves the helper before the write; such an assertion needs a
        // void function, which is why the reading helper uses EXPECT_TRUE.
        ASSERT_TRUE(IsBuiltinVector(name, &index)) << name;
        m_Device.GetBuiltinParamValues().SetVectorParam(index, value);
    }
};
} // namespace

TEST_F(PerDrawLightingTest, HarmonicsArePackedIntoTheSevenVectors)
{
    DrawCallBatcher batcher;
    SphericalHarmonicsState state(batcher);
    // A marker, to show that Init really writes the vector and does not rely on zeroed memory.
    SetBuiltinVector("orvix_SHC", Vector4f(9, 9, 9, 9));
    state.Init();
    EXPECT_EQ(Vector4f(0, 0, 0, 1), BuiltinVector("orvix_SHC"));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), BuiltinVector("orvix_SHAr"));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), BuiltinVector("orvix_SHBb"));

    // Coefficient i of the set is i + 1; the vectors below are packed by hand.
    SphericalHarmonicsL2 harmonics;
    for (int i = 0; i < 27; ++i)
        harmonics.sh[i] = static_cast<float>(i + 1);
    DrawRecordingRenderer& a = Make("a");
    Add(batcher, a, m_PassA);
    state.Upload(harmonics);
    EXPECT_EQ((std::vector<std::string>{"a/0"}), m_Log) << "queued draws are flushed first";
    // Each colour has nine consecutive coefficients, red holding 1 to 9. SHAr takes the 4th, 2nd
    // and 3rd, then the 1st minus the 7th: 1 - 7 = -6. SHBr takes the 5th, 6th, three times the
    // 7th (21) and the 8th. SHC collects the 9th of each colour: 9, 18, 27. Green and blue follow
    // the same pattern 9 and 18 higher.
    const struct
    {
        const char* name;
        Vector4f value;
    } expected[] = {
        {"orvix_SHAr", {4, 2, 3, -6}},   {"orvix_SHAg", {13, 11, 12, -6}}, {"orvix_SHAb", {22, 20, 21, -6}},
        {"orvix_SHBr", {5, 6, 21, 8}},   {"orvix_SHBg", {14, 15, 48, 17}}, {"orvix_SHBb", {23, 24, 75, 26}},
        {"orvix_SHC", {9, 18, 27, 1}},
    };
    for (const auto& vector : expected)
        EXPECT_EQ(vector.value, BuiltinVector(vector.name)) << vector.name;
    EXPECT_EQ(27.0f, state.GetLastUploaded().sh[26]);
    // Upload records the set as last uploaded but leaves the non-base-pass set at zero.
    EXPECT_EQ(0.0f, state.GetNonBasePassSet().sh[26]);
}

TEST_F(PerDrawLightingTest, DefaultScaleOffsetsAreWrittenOnceForConsecutiveUnlightmappedRenderers)
{
    DrawRecordingRenderer& lit = Make("lit");
    // 0xFFFF means no dynamic lightmap, yet Apply writes the dynamic scale-offset too, as the
    // baked index alone makes the renderer lightmapped.
    lit.SetLightmapIndices(2, 0xFFFF);
    lit.SetLightmapScaleOffset(Vector4f(0.5f, 0.25f, 0.125f, 0.0625f), 0);
    lit.SetLightmapScaleOffset(Vector4f(2, 3, 4, 5), 1);
    DrawRecordingRenderer& first = Make("first");
    DrawRecordingRenderer& second = Make("second");

    DrawCallBatcher batcher;
    LightmapScaleOffsetState state(batcher);
    state.Init();
    EXPECT_EQ(Vector4f(1, 1, 0, 0), BuiltinVector("orvix_LightmapST"));

    state.Apply(lit, false);
    EXPECT_EQ(Vector4f(0.5f, 0.25f, 0.125f, 0.0625f), BuiltinVector("orvix_LightmapST"));
    EXPECT_EQ(Vector4f(2, 3, 4, 5), BuiltinVector("orvix_DynamicLightmapST"));
    Add(batcher, lit, m_PassA);

    // The queued draw has to go out before the values change, or it would be drawn with the
    // defaults instead of its own scale-offset.
    state.Apply(first, false);
    EXPECT_EQ((std::vector<std::string>{"lit/0"}), m_Log) << "the lit draw is flushed before the defaults";
    EXPECT_EQ(Vector4f(1, 1, 0, 0), BuiltinVector("orvix_LightmapST"));
    EXPECT_EQ(Vector4f(1, 1, 0, 0), BuiltinVector("orvix_DynamicLightmapST"));
    Add(batcher, first, m_PassA);

    // A marker written behind the state's back: it survives only if Apply skips the write because
    // the defaults are already current.
    SetBuiltinVector("orvix_LightmapST", Vector4f(7, 7, 7, 7));
    state.Apply(second, false);
    EXPECT_EQ(Vector4f(7, 7, 7, 7), BuiltinVector("orvix_LightmapST")) << "written again";
    EXPECT_EQ(1, batcher.GetEntryCount()) << "flushed without need";

    // Static batching makes the lit renderer count as unlightmapped, so the defaults stay current
    // and the marker is again left alone.
    state.Apply(lit, true);
    EXPECT_EQ(Vector4f(7, 7, 7, 7), BuiltinVector("orvix_LightmapST")) << "statically batched uses the defaults";
    batcher.Flush();
}

TEST_F(PerDrawLightingTest, LightmapMatrixCarriesTheStaticScaleOffset)
{
    int index = -1;
    ASSERT_TRUE(IsBuiltinMatrix("orvix_LightmapMatrix", &index));
    DrawRecordingRenderer& renderer = Make("r");
    renderer.SetLightmapScaleOffset(Vector4f(2, 3, 0.25f, 0.5f), 0);
    Matrix4x4f expected;
    expected.SetIdentity();
    // Elements 0 and 5 scale x and y; 12 and 13 hold the offset.
    expected[0] = 2;
    expected[5] = 3;
    expected[12] = 0.25f;
    expected[13] = 0.5f;
    Matrix4x4f identity;
    identity.SetIdentity();

    // Either kind of lightmap brings in the scale-offset, so baked 0xFFFE, which counts as none,
    // still gets it beside dynamic index 4. Static batching, or no lightmap of either kind, gives
    // the identity.
    const struct
    {
        std::uint16_t baked;
        std::uint16_t dynamic;
        bool staticallyBatched;
        const Matrix4x4f* matrix;
    } cases[] = {
        {0, 0xFFFF, false, &expected},
        {0xFFFE, 4, false, &expected},
        {0, 0xFFFF, true, &identity},
        {0xFFFE, 0xFFFF, false, &identity},
    };
    for (const auto& test : cases)
    {
        renderer.SetLightmapIndices(test.baked, test.dynamic);
        ApplyLightmapMatrix(renderer, m_Device, test.staticallyBatched);
        const Matrix4x4f& written = m_Device.GetBuiltinParamValues().GetMatrixParam(index);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ((*test.matrix)[i], written[i]) << test.baked << "/" << test.dynamic << " entry " << i;
    }
}
