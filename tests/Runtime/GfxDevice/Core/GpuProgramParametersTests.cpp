/*
 * Tests how GpuProgramParameters gathers a shader's inputs and later finds them by name ID. The
 * Add calls put values in a global block or a constant buffer, put per-object matrices in fixed
 * slots, and keep a running value size; an optional collector notes user names across calls.
 * Adding leaves the set dirty, and MakeReady sorts the blocks and builds the lookup that the
 * FindParam checks rely on.
 */
#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"

#include "tests/Support/EngineStartup.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class GpuProgramParametersTest : public ::testing::Test
{
protected:
    // Runs before each test, so the engine base is up before any parameter object is built.
    void SetUp() override { StartEngineBaseForTests(); }
};
} // namespace

TEST_F(GpuProgramParametersTest, PerObjectMatrixOnlyRecordsItsSlot)
{
    GpuProgramParameters params(kGfxRendererOpenGLES3x);
    GpuProgramPropertyNameCollector collector;
    // A per-object matrix takes no value bytes and is not reported to the collector; only its slot
    // is filled.
    params.AddMatrixParam("glstate_matrix_mvp", 0x40000001, 7, 0, 4, 4, -1, &collector);
    EXPECT_EQ(params.GetValueSize(), 0);
    EXPECT_TRUE(params.GetValueParams().empty());
    const BuiltinMatrixParamSlot& slot = params.GetBuiltinMatrixParams()[kShaderMatMVP];
    EXPECT_EQ(slot.location, 7);
    EXPECT_EQ(slot.rowCount, 4);
    EXPECT_EQ(slot.columnCount, 4);
    // Zero means the matrix lies outside any constant buffer.
    EXPECT_EQ(slot.constantBufferKey, 0);

    // Inside a constant buffer the slot keeps the buffer's id and size.
    const std::int32_t cb = params.AddConstantBuffer(0x12, 256);
    params.AddMatrixParam("glstate_matrix_modelview0", 0x40000002, 64, 0, 4, 4, cb, nullptr);
    // The key packs the ID into the low 16 bits and the size above them: 0x12 and 256 give
    // 0x01000012.
    EXPECT_EQ(params.GetBuiltinMatrixParams()[kShaderMatModelView].constantBufferKey, 0x12 | (256 << 16));
    EXPECT_TRUE(collector.names.empty());
}

TEST_F(GpuProgramParametersTest, ValueSizesAndCollectorCountEachUserNameOnce)
{
    GpuProgramParameters params;
    GpuProgramPropertyNameCollector collector;
    params.AddVectorParam("_Color", 1, 0, 0, 4, -1, &collector);
    params.AddMatrixParam("_Bones", 2, 1, 0, 4, 4, -1, &collector);
    params.AddTextureParam("_MainTex", 3, 0, 0, 2, &collector);
    params.AddBufferParam(0, "_Data", 4, &collector, 0, 0);
    params.AddVectorParam("_Color", 1, 5, 0, 4, -1, &collector);     // already collected
    params.AddVectorParam("_Time", 0x40000005, 6, 0, 4, -1, &collector); // built-in id
    // A vector takes 16 bytes, a 4x4 matrix 68, a texture 12 and a buffer 4. The repeated _Color
    // and the built-in _Time still add 16 each, for 132 in all.
    EXPECT_EQ(params.GetValueSize(), 16 + 68 + 12 + 4 + 16 + 16);
    // The collector skips the repeated name and the built-in ID, so it stops at 100 bytes and four
    // names.
    EXPECT_EQ(collector.valueSize, 16 + 68 + 12 + 4);
    EXPECT_EQ(collector.names.size(), 4u);
    EXPECT_EQ(params.GetStatus(), GpuProgramParameters::kStatusDirty);
    // Before MakeReady the values stand in the order they were added, so index 1 is _Bones.
    EXPECT_EQ(params.GetValueParams()[1].isMatrix, 1);
    EXPECT_EQ(params.GetValueParams()[0].columnCount, 4);
}

TEST_F(GpuProgramParametersTest, BufferSlotsOnGLRenderersAreIndexed)
{
    struct Case
    {
        GfxDeviceRenderer renderer;
        std::size_t count;
        std::int32_t valueSize;
    };
    // On the GL renderers the slot is the index, so slot 3 forces a list of 4 entries at 4 bytes
    // each. Metal just appends one entry.
    const Case cases[] = {
        {kGfxRendererOpenGLES20, 4, 16},
        {kGfxRendererOpenGLES3x, 4, 16},
        {kGfxRendererOpenGLCore, 4, 16},
        {kGfxRendererMetal, 1, 4},
    };
    for (const Case& c : cases)
    {
        GpuProgramParameters params(c.renderer);
        params.AddBufferParam(3, "_Buf", 9, nullptr, 5, 6);
        ASSERT_EQ(params.GetBufferParams().size(), c.count) << c.renderer;
        EXPECT_EQ(params.GetValueSize(), c.valueSize) << c.renderer;
        const GpuProgramBufferParameter& last = params.GetBufferParams().back();
        EXPECT_EQ(last.nameID, 9);
        EXPECT_EQ(last.slotIndex, 3);
        EXPECT_EQ(last.value0, 5);
        // The entries that pad the list up to the slot carry name ID -1.
        for (std::size_t i = 0; i + 1 < params.GetBufferParams().size(); ++i)
            EXPECT_EQ(params.GetBufferParams()[i].nameID, -1);
    }
    // A lower slot added afterwards fills its place without growing the list.
    GpuProgramParameters params(kGfxRendererOpenGLES3x);
    params.AddBufferParam(3, "_A", 9, nullptr, 0, 0);
    params.AddBufferParam(1, "_B", 10, nullptr, 0, 0);
    EXPECT_EQ(params.GetBufferParams().size(), 4u);
    EXPECT_EQ(params.GetBufferParams()[1].nameID, 10);
    // The padding was already counted, so filling slot 1 does not change the size.
    EXPECT_EQ(params.GetValueSize(), 16);
}

TEST_F(GpuProgramParametersTest, MakeReadySortsBlocksAndFindsAcrossConstantBuffers)
{
    GpuProgramParameters params;
    // The returned index is what the Add calls take as their buffer argument; -1 there means the
    // global block.
    const std::int32_t cb0 = params.AddConstantBuffer(100, 64);
    const std::int32_t cb1 = params.AddConstantBuffer(101, 64);
    // The IDs are added out of order, both within a block and across blocks, so that sorting has
    // work to do.
    params.AddVectorParam("_C", 30, 0, 0, 4, -1, nullptr);
    params.AddVectorParam("_A", 10, 1, 0, 4, -1, nullptr);
    params.AddVectorParam("_E", 50, 0, 0, 4, cb1, nullptr);
    params.AddMatrixParam("_B", 20, 16, 0, 4, 4, cb0, nullptr);
    params.AddVectorParam("_D", 40, 0, 0, 1, cb0, nullptr);
    params.MakeReady();
    EXPECT_EQ(params.GetStatus(), GpuProgramParameters::kStatusReady);

    // The lookup joins the global block and both constant buffers into one list with strictly
    // rising IDs.
    ASSERT_EQ(params.GetLookup().size(), 5u);
    for (std::size_t i = 1; i < params.GetLookup().size(); ++i)
        EXPECT_LT(params.GetLookup()[i - 1].nameID, params.GetLookup()[i].nameID);
    // The block itself is sorted too: ID 10 was added after 30 but now comes first.
    EXPECT_EQ(params.GetValueParams()[0].nameID, 10);

    struct Case
    {
        std::int32_t id;
        std::int32_t buffer;
        std::int32_t location;
    };
    const Case cases[] = {{10, -1, 1}, {30, -1, 0}, {20, cb0, 16}, {40, cb0, 0}, {50, cb1, 0}};
    for (const Case& c : cases)
    {
        // The starting value is no valid answer here, so the check fails if FindParam leaves it
        // unwritten, also for global values, which report -1.
        std::int32_t buffer = 77;
        const GpuProgramValueParameter* found = params.FindParam(c.id, &buffer);
        ASSERT_NE(found, nullptr) << c.id;
        EXPECT_EQ(found->nameID, c.id);
        EXPECT_EQ(found->location, c.location);
        EXPECT_EQ(buffer, c.buffer) << c.id;
    }
    EXPECT_EQ(params.FindParam(999, nullptr), nullptr);

    // Adding again makes the set dirty; the next MakeReady sees the new entry.
    params.AddVectorParam("_F", 5, 9, 0, 4, -1, nullptr);
    EXPECT_EQ(params.GetStatus(), GpuProgramParameters::kStatusDirty);
    params.MakeReady();
    ASSERT_NE(params.FindParam(5, nullptr), nullptr);
}

TEST_F(GpuProgramParametersTest, FindTextureParamMatchesIdAndDimension)
{
    GpuProgramParameters params;
    // Both entries share name and ID and differ only in dimension, so a search by ID alone could
    // not tell them apart.
    params.AddTextureParam("_T", 3, 0, 0, 2, nullptr);
    params.AddTextureParam("_T", 3, 1, 1, 4, nullptr);
    ASSERT_NE(params.FindTextureParam(3, 4), nullptr);
    EXPECT_EQ(params.FindTextureParam(3, 4)->location, 1);
    EXPECT_EQ(params.FindTextureParam(3, 2)->location, 0);
    EXPECT_EQ(params.FindTextureParam(3, 3), nullptr);
    EXPECT_EQ(params.FindTextureParam(4, 2), nullptr);
}

TEST_F(GpuProgramParametersTest, BadConstantBufferOrSlotAddsNothing)
{
    GpuProgramParameters params(kGfxRendererOpenGLES3x);
    // No constant buffer has been added, so index 2 does not exist and the vector is dropped. The
    // negative slot below is dropped likewise.
    params.AddVectorParam("_X", 1, 0, 0, 4, 2, nullptr);
    params.AddBufferParam(-1, "_Y", 2, nullptr, 0, 0);
    EXPECT_EQ(params.GetValueSize(), 0);
    EXPECT_TRUE(params.GetBufferParams().empty());
}

TEST(IsArrayParameterName, RecognisesIndexSuffixOrArraySize)
{
    struct Case
    {
        const char* name;
        std::int32_t arraySize;
        bool isArray;
        bool endsWithIndex;
    };
    // Either sign is enough: a "[0]" suffix after at least one character, or an array size above
    // 1. Only the suffix sets the second result, and "[1]" does not count.
    const Case cases[] = {
        {"_Colors[0]", 1, true, true},
        {"a[0]", 1, true, true},
        {"[0]", 1, false, false}, // too short to be a name plus index
        {"_Colors", 120, true, false},
        {"_Color", 1, false, false},
        {"_Colors[1]", 1, false, false},
    };
    for (const Case& c : cases)
    {
        // Starts as the opposite of the expected value, so the function must write it in each
        // case.
        bool endsWithIndex = !c.endsWithIndex;
        EXPECT_EQ(IsArrayParameterName(c.name, std::strlen(c.name), c.arraySize, &endsWithIndex), c.isArray) << c.name;
        EXPECT_EQ(endsWithIndex, c.endsWithIndex) << c.name;
    }
    // The last argument may be null when the caller does not need it.
    EXPECT_TRUE(IsArrayParameterName("x[0]", 4, 1, nullptr));
}
