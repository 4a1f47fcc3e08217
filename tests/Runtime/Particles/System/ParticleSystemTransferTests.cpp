// The component's stored form against the hand-written settings record (a
// null "m_GameObject" then the settings) in both byte orders, and what reading
// leaves in the fast-forward flags.
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "tests/Support/EngineClasses.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The byte of "moveWithTransform" in the record.
constexpr std::size_t kMoveWithTransformOffset = 31;

class ParticleSystemTransferTest : public ::testing::Test
{
protected:
    void SetUp() override { StartEngineObjectsForTest(); }
    void TearDown() override { StopEngineObjectsForTest(); }

    static ParticleSystem& NewSystem(InstanceID instanceID)
    {
        auto& made = *static_cast<ParticleSystem*>(
            Object::CreateByClassID(ParticleSystem::kClassID, instanceID, kMemBaseObject, kCreateObjectDefault));
        made.Reset();
        return made;
    }
};
} // namespace

TEST_F(ParticleSystemTransferTest, RecordReadsAndWritesBackByteForByteInBothOrders)
{
    const std::vector<std::uint8_t> little = LoadHexFixture("ParticleSystemSettingsLE.hex");
    const std::vector<std::uint8_t> big = LoadHexFixture("ParticleSystemSettingsBE.hex");
    ASSERT_EQ(little.size(), 2804u);
    ASSERT_EQ(big.size(), little.size());

    ParticleSystem& fresh = NewSystem(20);
    EXPECT_EQ(WriteObject(fresh), little);
    // Fresh systems may fast-forward; nothing was read yet.
    EXPECT_FALSE(fresh.GetState().proceduralInvalid);

    ParticleSystem& plain = NewSystem(22);
    ASSERT_EQ(ReadObject<BinaryReader>(plain, little), little.size());
    EXPECT_EQ(WriteObject(plain), little);
    // The component's own tree swaps what it writes into the other order.
    TypeTree tree;
    GenerateTypeTree(plain, tree, kTransferNoFlags);
    EXPECT_EQ(SwappedCopy(tree, WriteObject(plain)), big);

    ParticleSystem& swapped = NewSystem(24);
    ASSERT_EQ(ReadObject<SwappedBinaryReader>(swapped, big, kTransferSwapEndianness), big.size());
    EXPECT_EQ(WriteObject(swapped), little);
    EXPECT_EQ(SwappedCopy(tree, WriteObject(swapped)), big);
    EXPECT_EQ(swapped.GetMainState().lengthInSec, 5.0f);
    EXPECT_EQ(swapped.GetModules().initial.maxNumParticles, 1000);
}

TEST_F(ParticleSystemTransferTest, ReadingRecomputesFastForwardEligibilityAndHoldsItOff)
{
    std::vector<std::uint8_t> little = LoadHexFixture("ParticleSystemSettingsLE.hex");
    ASSERT_EQ(little[kMoveWithTransformOffset], 1);

    ParticleSystem& local = NewSystem(30);
    local.GetState().supportsProcedural = false;
    ReadObject<BinaryReader>(local, little);
    EXPECT_TRUE(local.GetState().supportsProcedural);
    EXPECT_TRUE(local.GetState().proceduralInvalid);

    // World simulation: the particles' positions depend on the emitter's path.
    little[kMoveWithTransformOffset] = 0;
    ParticleSystem& world = NewSystem(32);
    ReadObject<BinaryReader>(world, little);
    EXPECT_FALSE(world.GetState().supportsProcedural);
    EXPECT_TRUE(world.GetState().proceduralInvalid);
}
