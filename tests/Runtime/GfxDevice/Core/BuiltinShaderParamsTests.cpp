/*
 * Checks how builtin shader parameters are found by name and how their values are stored. Name
 * lookups read tables shared by the whole process, so the tests that need them use a fixture that
 * starts the engine base first. The channel mask and initial value tests use plain objects and run
 * without it. The last test joins both halves: a name is resolved to an index, and the value
 * written through it is read back by that index.
 */
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"

#include "tests/Support/EngineStartup.h"

#include <gtest/gtest.h>

namespace
{
class BuiltinShaderParamsTest : public ::testing::Test
{
protected:
    void SetUp() override { StartEngineBaseForTests(); }
};
} // namespace

TEST_F(BuiltinShaderParamsTest, NamesAndAliasesResolveToTheirIndices)
{
    struct Case
    {
        // A plain function pointer carries no default argument, so the loop passes the index
        // pointer explicitly even though IsBuiltinTexture can be called with the name alone.
        bool (*lookup)(const char*, int*);
        const char* name;
        int index;
    };
    // Two names may share one index: orvix_World2Shadow and orvix_World2Shadow0 both give 5, and
    // orvix_World2Shadow3 gives 5 + 3 = 8. Each kind of parameter counts its own indices, so 5 is
    // also a per-object matrix.
    const Case cases[] = {
        {IsBuiltinVector, "glstate_light2_position", 10},
        {IsBuiltinVector, "orvix_LightPosition2", 10},
        {IsBuiltinVector, "glstate_light3_attenuation", 27},
        {IsBuiltinVector, "orvix_SpecCube1_ProbePosition", 115},
        {IsBuiltinMatrix, "orvix_World2Shadow", 5},
        {IsBuiltinMatrix, "orvix_World2Shadow0", 5},
        {IsBuiltinMatrix, "orvix_World2Shadow3", 8},
        {IsBuiltinMatrix, "orvix_CameraInvProjection", 16},
        {IsBuiltinPerObjectMatrix, "glstate_matrix_invtrans_modelview0", 5},
        {IsBuiltinTexture, "white", 0},
        {IsBuiltinTexture, "_PlanarReflectionTex2", 23},
    };
    for (const Case& c : cases)
    {
        // Starting from -1 shows a lookup that returns true without storing an index.
        int index = -1;
        EXPECT_TRUE(c.lookup(c.name, &index)) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
    }
    // The comparison is case-sensitive, as "white" is found above.
    EXPECT_FALSE(IsBuiltinTexture("White"));
    EXPECT_FALSE(IsBuiltinVector("glstate_light4_position"));
    // A null index pointer asks only whether the name exists.
    EXPECT_TRUE(IsBuiltinMatrix("_Projector", nullptr));
    EXPECT_STREQ(GetBuiltinVectorName(60), "orvix_LODFade");
    EXPECT_STREQ(GetBuiltinMatrixName(1), "glstate_matrix_projection");
    EXPECT_STREQ(GetBuiltinTextureName(8), "blackCube");
    EXPECT_STREQ(GetBuiltinPerObjectMatrixName(0), "glstate_matrix_mvp");
}

TEST_F(BuiltinShaderParamsTest, TablesAreBuiltAtStartUpAndRebuiltAfterCleanup)
{
    EXPECT_TRUE(IsBuiltinPerObjectMatrix("glstate_matrix_mvp"));
    InitBuiltinShaderParamNames(); // a second build does nothing
    EXPECT_TRUE(IsBuiltinVector("_Time"));
    CleanupBuiltinShaderParamNames();
    EXPECT_FALSE(IsBuiltinPerObjectMatrix("glstate_matrix_mvp"));
    // Besides proving the rebuild, this leaves the tables filled for tests that run later in the
    // same process.
    InitBuiltinShaderParamNames();
    EXPECT_TRUE(IsBuiltinPerObjectMatrix("glstate_matrix_mvp"));
}

TEST_F(BuiltinShaderParamsTest, ChannelNamesAreCaseInsensitive)
{
    EXPECT_EQ(GetShaderChannelFromName("texcoord1"), kShaderChannelTexCoord1);
    EXPECT_EQ(GetShaderChannelFromName("Tangent"), kShaderChannelTangent);
    // An unknown channel name gives -1 rather than a channel.
    EXPECT_EQ(GetShaderChannelFromName("TEXCOORD4"), -1);
}

TEST(ChannelAssigns, BindSetsTargetAndSourceMasks)
{
    ChannelAssigns assigns;
    EXPECT_EQ(assigns.GetSourceForTarget(0), -1);
    // A target of -1 records that the source is needed but sets no target bit, so the two masks
    // can differ.
    assigns.Bind(kShaderChannelNormal, -1);
    EXPECT_EQ(assigns.GetTargetMap(), 0u);
    EXPECT_EQ(assigns.GetSourceMap(), 1u << kShaderChannelNormal);
    assigns.Bind(kShaderChannelTexCoord0, 5);
    EXPECT_EQ(assigns.GetTargetMap(), 1u << 5);
    EXPECT_EQ(assigns.GetSourceForTarget(5), kShaderChannelTexCoord0);
}

TEST(BuiltinShaderParamValues, StartZeroExceptLightPositions)
{
    BuiltinShaderParamValues values;
    EXPECT_EQ(values.GetVectorParam(8).x, 1.0f);
    EXPECT_EQ(values.GetVectorParam(8).y, 0.0f);
    EXPECT_EQ(values.GetVectorParam(15).x, 1.0f);
    EXPECT_EQ(values.GetVectorParam(60).x, 0.0f);
    EXPECT_EQ(values.GetMatrixParam(1)[0], 0.0f);
    EXPECT_EQ(values.GetTexEnvParam(3).expectedDimension, 5);
    EXPECT_EQ(values.GetTexEnvParam(3).defaultTextureName, -1);
}

TEST_F(BuiltinShaderParamsTest, ValuesAreWrittenByNameOnlyForBuiltinNames)
{
    BuiltinShaderParamValues values;
    EXPECT_TRUE(SetBuiltinVectorByName(values, "orvix_LODFade", Vector4f(1.0f, 2.0f, 3.0f, 4.0f)));
    EXPECT_EQ(values.GetVectorParam(60).z, 3.0f);
    Matrix4x4f matrix;
    matrix.SetIdentity();
    EXPECT_TRUE(SetBuiltinMatrixByName(values, "glstate_matrix_projection", matrix));
    EXPECT_EQ(values.GetMatrixParam(1)[0], 1.0f);

    // The refused values 9 and 7 differ from the stored 3 and 1, so a write that slipped through
    // to these slots would show below.
    EXPECT_FALSE(SetBuiltinVectorByName(values, "_NotBuiltin", Vector4f(9.0f, 9.0f, 9.0f, 9.0f)));
    Matrix4x4f other;
    other.SetIdentity();
    other[0] = 7.0f;
    EXPECT_FALSE(SetBuiltinMatrixByName(values, "orvix_LODFade", other)) << "a vector name is no matrix";
    EXPECT_EQ(values.GetVectorParam(60).z, 3.0f);
    EXPECT_EQ(values.GetMatrixParam(1)[0], 1.0f);
}
