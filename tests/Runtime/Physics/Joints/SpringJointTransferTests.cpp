// The spring joint's stored form against hand-written records in both byte
// orders, in every reader, and its type tree.
#include "Runtime/Physics/Rigidbody/Rigidbody.h"
#include "tests/Runtime/Physics/Support/PhysicsTestSupport.h"

#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Physics/Joints/SpringJoint.h"
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <limits>

namespace
{
// Checks the serialized form of a spring joint by loading one fixed set of values through three
// readers: native order, swapped order, and the one that converts by a type tree. The little- and
// big-endian fixtures hold the same values, so a single set of expectations serves them all, and
// writing must give back the little-endian bytes. Loading and clamping are separate steps:
// out-of-range settings are corrected by the consistency check that follows the read.
constexpr TransferMetaFlags kJointAlignBits = kMetaFlagAlignBytes | kMetaFlagAnyChildAlignsBytes;

class SpringJointTransferTest : public PhysicsTest
{
protected:
    // Creates the joint by class ID without adding it to a GameObject, as the transfer needs none.
    // Reset gives the fields their defaults before a record is read over them.
    static Orvix::SpringJoint& NewJoint()
    {
        auto& joint = *static_cast<Orvix::SpringJoint*>(Object::CreateByClassID(
            Orvix::SpringJoint::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        joint.Reset();
        return joint;
    }
};

// Spring 50, damper 2.5, maximum 3 and tolerance 0.05 all differ from a new joint's 10, 0.2, 0 and
// 0.025, so a field that a reader passes over shows up as its default.
void ExpectFixtureJoint(const Orvix::SpringJoint& joint)
{
    EXPECT_EQ(joint.GetConnectedBody(), nullptr);
    EXPECT_EQ(joint.GetAnchor(), Vector3f(0.0f, 1.5f, 0.0f));
    EXPECT_FALSE(joint.GetAutoConfigureConnectedAnchor());
    EXPECT_EQ(joint.GetConnectedAnchor(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(joint.GetSpring(), 50.0f);
    EXPECT_EQ(joint.GetDamper(), 2.5f);
    EXPECT_EQ(joint.GetMinDistance(), 0.5f);
    EXPECT_EQ(joint.GetMaxDistance(), 3.0f);
    EXPECT_EQ(joint.GetTolerance(), 0.05f);
    EXPECT_EQ(joint.GetBreakForce(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(joint.GetBreakTorque(), 100.0f);
    EXPECT_TRUE(joint.GetEnableCollision());
    EXPECT_FALSE(joint.GetEnablePreprocessing());
}
} // namespace

TEST_F(SpringJointTransferTest, TheRecordReadsInEveryReaderAndWritesByteForByte)
{
    const std::vector<std::uint8_t> little = ReadHexFixture("Fixtures/SpringJointV2LE.hex");
    const std::vector<std::uint8_t> big = ReadHexFixture("Fixtures/SpringJointV2BE.hex");
    ASSERT_EQ(little.size(), 82u);

    Orvix::SpringJoint& plain = NewJoint();
    ASSERT_TRUE(ReadPlain(plain, little));
    ExpectFixtureJoint(plain);
    EXPECT_EQ(Written(plain), little);

    Orvix::SpringJoint& swapped = NewJoint();
    ASSERT_TRUE(ReadSwapped(swapped, big));
    ExpectFixtureJoint(swapped);
    // The swap belongs to reading alone: a joint loaded from big-endian bytes writes the same
    // little-endian record as the plain one.
    EXPECT_EQ(Written(swapped), little);

    // The tree is generated from the joint's own transfer, then describes the record to the
    // converting reader and to the byte swap below, which has to know the width of each field.
    TypeTree tree;
    GenerateTypeTree(plain, tree, kTransferNoFlags);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    EXPECT_EQ(SwappedCopy(tree, little), big) << "the hand-written other byte order";
    Orvix::SpringJoint& converted = NewJoint();
    ReadConverting(converted, tree, little);
    ExpectFixtureJoint(converted);
    Orvix::SpringJoint& convertedBig = NewJoint();
    ReadConverting(convertedBig, tree, big, kTransferSwapEndianness);
    ExpectFixtureJoint(convertedBig);

    std::vector<std::uint8_t> cut = little;
    // Leaves 77 of the 82 bytes, so the data runs out before the last fields and the reader has to
    // report failure.
    cut.resize(cut.size() - 5);
    EXPECT_FALSE(ReadPlain(NewJoint(), cut));
}

TEST_F(SpringJointTransferTest, TypeTreeCarriesTheFieldsWithTheirMetaFlags)
{
    struct Field
    {
        const char* path;
        const char* type;
        TransferMetaFlags flags;
    };
    // The two vectors carry 0x200000 on top of the 0x800 they share with the spring, while the
    // break force and preprocessing carry neither.
    const Field fields[] = {
        {"m_ConnectedBody", "PPtr<Rigidbody>", 0x800},
        {"m_Anchor", "Vector3f", 0x200800},
        {"m_AutoConfigureConnectedAnchor", "bool", 0x800},
        {"m_ConnectedAnchor", "Vector3f", 0x200800},
        {"m_Spring", "float", 0x800},
        {"m_Tolerance", "float", 0x800},
        {"m_BreakForce", "float", 0},
        {"m_EnablePreprocessing", "bool", 0},
    };
    TypeTree tree;
    GenerateTypeTree(NewJoint(), tree, kTransferNoFlags);
    for (const Field& field : fields)
    {
        SCOPED_TRACE(field.path);
        const TypeTreeCursor node = tree.Root().FindChildByPath(field.path);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.Type(), field.type);
        // The alignment bits are masked off, so the table lists just the remaining flags of a
        // field.
        EXPECT_EQ(node.GetNode().m_MetaFlag & ~kJointAlignBits, field.flags);
    }
}

TEST_F(SpringJointTransferTest, LoadedSettingsAreClampedByTheCheck)
{
    Orvix::SpringJoint& joint = NewJoint();
    std::vector<std::uint8_t> bytes = ReadHexFixture("Fixtures/SpringJointV2LE.hex");
    const float spring = -5.0f, tolerance = 0.0f, maximum = std::numeric_limits<float>::infinity();
    // Offsets into the 82-byte record: the spring at 52, the maximum at 64 and the tolerance at
    // 68, four bytes each. A change to the stored layout moves them. memcpy writes the host's byte
    // order, which has to match the little-endian fixture.
    std::memcpy(&bytes[52], &spring, 4);
    std::memcpy(&bytes[64], &maximum, 4);
    std::memcpy(&bytes[68], &tolerance, 4);
    ASSERT_TRUE(ReadPlain(joint, bytes));
    // Called by hand here, since this is the step that brings the loaded values into range.
    joint.CheckConsistency();
    EXPECT_EQ(joint.GetSpring(), 0.0f);
    EXPECT_EQ(joint.GetMaxDistance(), 3.4028233e38f);
    // A zero tolerance is raised to a tiny positive number, so it never stays at zero.
    EXPECT_EQ(joint.GetTolerance(), 1e-20f);
}
