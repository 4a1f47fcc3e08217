// The Rigidbody's stored form against hand-written records: every reader of
// version 2 in both byte orders, and version 1's frozen-rotation bool.
#include "tests/Runtime/Physics/Support/PhysicsTestSupport.h"

#include "Runtime/Physics/Rigidbody/Rigidbody.h"
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <cstring>
#include <limits>

namespace
{
// Reads stored Rigidbody records from hex fixtures and checks that the plain, swapped and
// converting readers arrive at the same field values. NewBody supplies an object at its defaults,
// a reader fills it, and ExpectFixtureBody compares the result with what the version 2 fixtures
// hold. RigidbodyV1Layout serves only to generate a type tree for the older layout, which the
// converting reader needs. The last test patches the mass in the raw bytes and leaves the
// correction to CheckConsistency.
class RigidbodyTransferTest : public PhysicsTest
{
protected:
    static Rigidbody& NewBody()
    {
        auto& body = *static_cast<Rigidbody*>(
            Object::CreateByClassID(Rigidbody::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        body.Reset();
        return body;
    }
};

void ExpectFixtureBody(const Rigidbody& body)
{
    // Exact comparison works because 2.5, 0.5 and 0.25 have exact binary forms.
    EXPECT_EQ(body.GetStoredMass(), 2.5f);
    EXPECT_EQ(body.GetDrag(), 0.5f);
    EXPECT_EQ(body.GetAngularDrag(), 0.25f);
    EXPECT_FALSE(body.GetUseGravity());
    EXPECT_TRUE(body.GetIsKinematic());
    EXPECT_EQ(body.GetBodyInterpolation(), 2);
    // 0x14 is 0x10 and 4 together, one rotation bit and one movement bit, so losing either kind
    // would show.
    EXPECT_EQ(body.GetConstraints(), 0x14);
    EXPECT_EQ(body.GetCollisionDetectionMode(), 1);
}

// The values are not used, but the names, types, order and alignment are: they must match the
// version 1 record byte for byte, or the converter reads the wrong bytes.
struct RigidbodyV1Layout
{
    InstanceID gameObject = kInstanceIDNone;
    float mass = 0, drag = 0, angularDrag = 0;
    bool useGravity = false, kinematic = false;
    std::uint8_t interpolate = 0;
    bool freezeRotation = false;
    int collisionDetection = 0;

    struct GameObjectReference
    {
        // Wraps the id so that the tree names the field's type as a reference to a GameObject.
        InstanceID& id;
        static const char* GetTypeString() { return "PPtr<GameObject>"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.TransferPPtr(id); }
    };
    static const char* GetTypeString() { return "Rigidbody"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        GameObjectReference reference{gameObject};
        transfer.Transfer(reference, "m_GameObject");
        transfer.Transfer(mass, "m_Mass");
        transfer.Transfer(drag, "m_Drag");
        transfer.Transfer(angularDrag, "m_AngularDrag");
        transfer.Transfer(useGravity, "m_UseGravity");
        transfer.Transfer(kinematic, "m_IsKinematic");
        transfer.Transfer(interpolate, "m_Interpolate");
        // Three one-byte fields come before this, so one byte of padding follows. The single bool
        // below is padded by three for the same reason.
        transfer.Align();
        transfer.Transfer(freezeRotation, "m_FreezeRotation");
        transfer.Align();
        transfer.Transfer(collisionDetection, "m_CollisionDetection");
    }
};
} // namespace

TEST_F(RigidbodyTransferTest, VersionTwoRecordReadsInEveryReaderAndWritesByteForByte)
{
    const std::vector<std::uint8_t> little = ReadHexFixture("Fixtures/RigidbodyV2LE.hex");
    const std::vector<std::uint8_t> big = ReadHexFixture("Fixtures/RigidbodyV2BE.hex");
    // A reference of 12 bytes, three floats (24), three single bytes and one of padding (28),
    // constraints (32) and detection mode (36).
    ASSERT_EQ(little.size(), 36u);

    Rigidbody& plain = NewBody();
    ASSERT_TRUE(ReadPlain(plain, little));
    ExpectFixtureBody(plain);
    EXPECT_EQ(Written(plain), little);

    Rigidbody& swapped = NewBody();
    ASSERT_TRUE(ReadSwapped(swapped, big));
    ExpectFixtureBody(swapped);
    // Byte order belongs to the reader, not the object: a body read from big-endian data still
    // writes little-endian.
    EXPECT_EQ(Written(swapped), little);

    TypeTree tree;
    GenerateTypeTree(plain, tree, kTransferNoFlags);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    EXPECT_EQ(SwappedCopy(tree, little), big) << "the hand-written other byte order";
    EXPECT_STREQ(tree.Root().FindChildByPath("m_Interpolate").Type(), "UInt8");
    // The alignment flags are masked out, so only the field's remaining flags are compared.
    EXPECT_EQ(tree.Root().FindChildByPath("m_Constraints").GetNode().m_MetaFlag &
                  ~(kMetaFlagAlignBytes | kMetaFlagAnyChildAlignsBytes),
              0x400001u);
    Rigidbody& converted = NewBody();
    ReadConverting(converted, tree, little);
    ExpectFixtureBody(converted);
    Rigidbody& convertedBig = NewBody();
    ReadConverting(convertedBig, tree, big, kTransferSwapEndianness);
    ExpectFixtureBody(convertedBig);

    std::vector<std::uint8_t> cut = little;
    // Ends inside the constraints, which take bytes 28 to 31. The cut at 14 below ends inside the
    // mass, at bytes 12 to 15. Both must report failure.
    cut.resize(30);
    EXPECT_FALSE(ReadPlain(NewBody(), cut));
    cut = big;
    cut.resize(14);
    EXPECT_FALSE(ReadSwapped(NewBody(), cut));
}

TEST_F(RigidbodyTransferTest, VersionOneFrozenRotationReadsAsAllRotationBits)
{
    RigidbodyV1Layout layout;
    Rigidbody& body = NewBody();
    // The tree describes the old layout, so the reader sees version 1 and turns its single bool
    // into the three rotation bits, 0x70.
    ReadConverting(body, GenerateTree(layout), ReadHexFixture("Fixtures/RigidbodyV1FreezeRotation.hex"));
    EXPECT_EQ(body.GetConstraints(), 0x70);
    EXPECT_EQ(body.GetStoredMass(), 1.0f);
    EXPECT_TRUE(body.GetUseGravity());
}

TEST_F(RigidbodyTransferTest, AStoredMassNotAboveTheMinimumIsRaisedByTheCheck)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/RigidbodyV2LE.hex");
    // NaN is not above the minimum either, but it is not below it, so a check written as "less
    // than" would let it pass.
    const float cases[][2] = {{0.0f, 1e-7f}, {-4.0f, 1e-7f}, {std::numeric_limits<float>::quiet_NaN(), 1e-7f},
                              {3.0f, 3.0f}};
    for (const auto& c : cases)
    {
        std::vector<std::uint8_t> bytes = fixture;
        // The mass follows the 12-byte reference. The bytes are copied in the machine's own order,
        // which has to match the little-endian fixture.
        std::memcpy(&bytes[12], &c[0], 4);
        Rigidbody& body = NewBody();
        ASSERT_TRUE(ReadPlain(body, bytes));
        body.CheckConsistency();
        EXPECT_EQ(body.GetStoredMass(), c[1]) << c[0];
    }
}
