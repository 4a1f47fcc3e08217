// The reflection pair a pass binds: built-in values, the pending block of the
// next draw, the flush before, and the manager's default pair at the start.
#include "Runtime/Lighting/RenderLoop/ReflectionProbeState.h"

#include "BatcherTestSupport.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Lighting/ReflectionProbes/ReflectionProbeManager.h"

#include <gtest/gtest.h>

namespace
{
class ReflectionProbeStateTest : public DrawCallBatcherTest
{
protected:
    // Resolves the name to an index, then reads what the device holds at that moment, so the
    // result reflects bindings made before the call.
    Vector4f BuiltinVector(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(IsBuiltinVector(name, &index)) << name;
        return m_Device.GetBuiltinParamValues().GetVectorParam(index);
    }
    TextureID BuiltinTexture(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(IsBuiltinTexture(name, &index)) << name;
        return m_Device.GetBuiltinParamValues().GetTexEnvParam(index).assignedTextureID;
    }
};
} // namespace

TEST_F(ReflectionProbeStateTest, PairGoesToTheBuiltinsAndToTheNextDraw)
{
    ReflectionProbeBlendPair pair;
    // The box is given as centre and extents but is bound as corners: 1 - 1, 2 - 1, 3 - 1 gives
    // the minimum (0, 1, 2), and adding gives the maximum (2, 3, 4).
    pair.probes[0].bounds = AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
    pair.probes[0].textureID = 41;
    pair.probes[0].hdrDecodeValues = Vector4f(2, 1, 0, 0);
    pair.probes[0].probePosition = Vector3f(5, 6, 7);
    // Ends up in w of the bound probe position, next to (5, 6, 7).
    pair.probes[0].boxProjection = 1.0f;
    pair.probes[1].bounds = AABB(Vector3f(0, 0, 0), Vector3f(2, 3, 4));
    pair.probes[1].textureID = 42;
    // The blend weight has no built-in of its own here: it is read back from w of the first
    // probe's box minimum, while the second probe's w stays 1.
    pair.weight = 0.25f;

    DrawRecordingRenderer& a = Make("a");
    DrawCallBatcher batcher;
    Add(batcher, a, m_PassA);
    // Nothing has called Flush yet, so the logged draw shows that setting a pair first submits
    // what was queued under the previous values.
    SetReflectionProbePair(batcher, pair);
    EXPECT_EQ((std::vector<std::string>{"a/0"}), m_Log) << "queued draws go first";

    EXPECT_EQ(41, BuiltinTexture("orvix_SpecCube0"));
    EXPECT_EQ(42, BuiltinTexture("orvix_SpecCube1"));
    EXPECT_EQ(Vector4f(2, 1, 0, 0), BuiltinVector("orvix_SpecCube0_HDR"));
    EXPECT_EQ(Vector4f(0, 1, 2, 0.25f), BuiltinVector("orvix_SpecCube0_BoxMin"));
    EXPECT_EQ(Vector4f(2, 3, 4, 1), BuiltinVector("orvix_SpecCube0_BoxMax"));
    EXPECT_EQ(Vector4f(5, 6, 7, 1), BuiltinVector("orvix_SpecCube0_ProbePosition"));
    EXPECT_EQ(Vector4f(-2, -3, -4, 1), BuiltinVector("orvix_SpecCube1_BoxMin"));
    EXPECT_EQ(Vector4f(2, 3, 4, 1), BuiltinVector("orvix_SpecCube1_BoxMax"));

    const ShaderPropertyBlock& pending = batcher.GetPendingProperties();
    const float* boxMin = pending.GetVector(GetPropertyNameID("orvix_SpecCube0_BoxMin"));
    ASSERT_NE(nullptr, boxMin);
    EXPECT_EQ(0.25f, boxMin[3]);
    // Each of the two probes contributes one texture and four vectors: HDR decode, box minimum,
    // box maximum and probe position.
    EXPECT_EQ(10, pending.GetDescCount()) << "two textures and eight vectors";
    Add(batcher, a, m_PassA);
    EXPECT_EQ(1u, m_Device.appliedBlockSizes.size());
    batcher.Flush();
}

TEST_F(ReflectionProbeStateTest, InitBindsTheManagersDefaultPair)
{
    // The manager must exist before the state is initialised, because the default pair comes from
    // it.
    CreateReflectionProbeManager();
    DrawCallBatcher batcher;
    // Only the address matters: the state must hand back the same pointer, so an int will do.
    int owner = 0;
    ReflectionProbeState state;
    InitReflectionProbeState(state, batcher, &owner);
    EXPECT_EQ(&owner, state.ownerData);
    EXPECT_EQ(&batcher, state.batcher);
    const ReflectionProbeBlendPair expected = GetReflectionProbeManager()->GetDefaultBlendPair();
    EXPECT_EQ(expected.probes[0].textureID, BuiltinTexture("orvix_SpecCube0"));
    EXPECT_EQ(expected.probes[0].hdrDecodeValues, BuiltinVector("orvix_SpecCube0_HDR"));
    EXPECT_FALSE(batcher.GetPendingProperties().IsEmpty());
    DestroyReflectionProbeManager();
}
