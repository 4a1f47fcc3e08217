/*
 * Checks the byte block that PrepareValues fills for a GPU program, and the record it keeps of
 * values the material did not supply. The fixture declares one parameter of each kind, and each
 * test places values in the material sheet, in the global sheet or in neither. Prepare then runs
 * the function into a fresh buffer and returns the bytes, while the recorder notes source and
 * offset for values taken from elsewhere. The offsets in the tests follow from the parameter set
 * built in SetUp.
 */
#include "Runtime/GfxDevice/ShaderProperties/GpuProgramValues.h"

#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/GfxDevice/ShaderProperties/TexEnv.h"
#include "tests/Runtime/GfxDevice/ShaderProperties/ShaderTestServices.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

using namespace Glintform;

namespace
{
class PrepareValuesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartEngineBaseForTests();
        world = &InstallFakeShaderServices();
        // The global state looks values up in this sheet by pointer, so what a test writes to
        // globalSheet later is seen as well.
        global.SetProperties(&globalSheet);
        // Registered in this order, so their ids sort the same way.
        for (const char* name : {"_PVVector", "_PVFloat", "_PVMatrix", "_PVTex", "_PVBuf"})
            ids.push_back(GetPropertyNameID(name));
        // Added out of order: the set sorts its values by id.
        params.AddMatrixParam("_PVMatrix", ids[2], 0, kGpuValueFloat, 4, 4, -1, nullptr);
        params.AddVectorParam("_PVFloat", ids[1], 1, kGpuValueFloat, 1, -1, nullptr);
        params.AddVectorParam("_PVVector", ids[0], 2, kGpuValueFloat, 4, -1, nullptr);
        params.AddTextureParam("_PVTex", ids[3], 2, -1, kTexDim2D, nullptr);
        params.AddBufferParam(0, "_PVBuf", ids[4], nullptr, -1, -1);
    }
    void TearDown() override { UninstallFakeShaderServices(); }

    // The buffer starts as 0xEE, so a byte that was not written shows up in the comparison. The 8
    // spare bytes give room beyond the expected end, and the returned pointer must lie exactly
    // GetValueSize() bytes in. They are cut off before the result is returned.
    std::vector<std::uint8_t> Prepare(GpuProgramValueSourceRecorder* recorder, bool* missing)
    {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(params.GetValueSize()) + 8, 0xEE);
        std::uint8_t* end = PrepareValues(params, &material, global, bytes.data(), bytes.data(), recorder, missing);
        EXPECT_EQ(end - bytes.data(), params.GetValueSize());
        bytes.resize(static_cast<std::size_t>(params.GetValueSize()));
        return bytes;
    }

    FakeShaderWorld* world = nullptr;
    PropertySheet material{kMemShader};
    PropertySheet globalSheet{kMemShader};
    GlobalShaderState global;
    std::vector<std::int32_t> ids;
    GpuProgramParameters params;
    FakeTexture texture{41, kTexDim2D};
};

// Overwrites the diagonal only; the other elements are what the default constructor of Matrix4x4f
// leaves.
Matrix4x4f Diagonal(float value)
{
    Matrix4x4f m;
    for (int i = 0; i < 4; ++i)
        m.Get(i, i) = value;
    return m;
}
} // namespace

TEST_F(PrepareValuesTest, WritesTheHandWrittenLayoutAndRecordsWhatTheMaterialDoesNotHold)
{
    // The material holds the vector and the texture, the global sheet the matrix and the buffer,
    // and nobody the float. The recorder should therefore list the float, the matrix and the
    // buffer, and nothing for the other two.
    material.SetVector(FastPropertyName{ids[0]}, Vector4f(1, 2, 3, 4));
    globalSheet.SetMatrix(FastPropertyName{ids[2]}, Diagonal(2.0f));
    material.SetTexture(FastPropertyName{ids[3]}, texture.Get());
    globalSheet.SetComputeBuffer(FastPropertyName{ids[4]}, 77);
    // The last two pieces are the texture record of three 32-bit integers at 100 to 112 and the
    // buffer handle at 112 to 116.
    ASSERT_EQ(params.GetValueSize(), 116);

    GpuProgramValueSourceRecorder recorder;
    bool missing = false;
    EXPECT_EQ(Prepare(&recorder, &missing), ReadHexFixture("Fixtures/PreparedValues.hex"));
    // The absent float does not count as missing. The second test shows that an absent texture
    // does.
    EXPECT_FALSE(missing);
    ASSERT_EQ(recorder.floats.size(), 1u);
    // Source 4 means that neither sheet had the value; the matrix below has source 1, for the
    // global sheet.
    EXPECT_EQ(recorder.floats[0].source, 4u);
    EXPECT_EQ(recorder.floats[0].nameID, ids[1]);
    EXPECT_EQ(recorder.floats[0].offset, 16);
    EXPECT_TRUE(recorder.vectors.empty());
    ASSERT_EQ(recorder.matrices.size(), 1u);
    EXPECT_EQ(recorder.matrices[0].source, 1u);
    EXPECT_EQ(recorder.matrices[0].offset, 32);
    EXPECT_TRUE(recorder.textures.empty());
    ASSERT_EQ(recorder.buffers.size(), 1u);
    EXPECT_EQ(recorder.buffers[0].offset, 112);
}

TEST_F(PrepareValuesTest, TexturesFallBackAndRecordTheirSource)
{
    // Absent: the fall-back record binds the dimension's default texture.
    GpuProgramValueSourceRecorder recorder;
    bool missing = false;
    std::vector<std::uint8_t> bytes = Prepare(&recorder, &missing);
    std::int32_t binding[3];
    // Copied out because the bytes hold plain integers: texture unit, sampler unit, texture id.
    std::memcpy(binding, bytes.data() + 100, sizeof(binding));
    EXPECT_EQ(binding[0], 2);
    EXPECT_EQ(binding[1], -1);
    EXPECT_EQ(binding[2], FakeDefaultTexture(kTexDim2D));
    EXPECT_TRUE(missing);
    ASSERT_EQ(recorder.textures.size(), 1u);
    EXPECT_EQ(recorder.textures[0].source, 4u);
    EXPECT_EQ(recorder.textures[0].offset, 100);
    EXPECT_EQ(recorder.textures[0].textureUnit, 2);

    // From the global sheet: the source carries the two top bits.
    globalSheet.SetTexture(FastPropertyName{ids[3]}, texture.Get());
    // A new recorder and a cleared flag keep the results of the first run out of this one. The
    // other parameters are still unset here, so the flag staying false shows that it depends on
    // the texture alone.
    recorder = GpuProgramValueSourceRecorder();
    missing = false;
    bytes = Prepare(&recorder, &missing);
    std::memcpy(binding, bytes.data() + 100, sizeof(binding));
    EXPECT_EQ(binding[2], 41);
    EXPECT_FALSE(missing);
    ASSERT_EQ(recorder.textures.size(), 1u);
    // The two top bits, 0xC0000000, are combined with 1, the global source.
    EXPECT_EQ(recorder.textures[0].source, 0xC0000001u);
}
