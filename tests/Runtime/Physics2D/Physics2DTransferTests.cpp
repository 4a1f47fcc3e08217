// The stored forms of the 2D settings, box collider and rigid body against
// hand-written records: version 2 in every reader and both byte orders, and
// the old names of version 1.
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

namespace
{
// Reads hand-written hex records into freshly reset objects and compares the fields, and for
// version 2 also the bytes written back. ExpectEveryReader runs one version 2 record through the
// plain, swapped and converting readers in both byte orders. The version 1 tests instead describe
// the old layout with a small struct, turn it into a type tree and let the converting reader match
// that tree to today's fields. Each test runs between a start and a stop of the engine objects.
class Physics2DTransferTest : public ::testing::Test
{
protected:
    void SetUp() override { StartEngineObjectsForTest(); }
    void TearDown() override { StopEngineObjectsForTest(); }

    // Resets the object before handing it out, so a field that a record lacks holds its default
    // and not leftover memory.
    template <class T> static T& New()
    {
        auto& object =
            *static_cast<T*>(Object::CreateByClassID(T::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        object.Reset();
        return object;
    }

    // Plain and swapped reads, the written bytes, the type tree's byte swap,
    // converting reads of both orders, and truncated records refused.
    template <class T, class Check>
    void ExpectEveryReader(const char* littleFixture, const char* bigFixture, std::size_t size, Check check)
    {
        const std::vector<std::uint8_t> little = ReadHexFixture(littleFixture);
        const std::vector<std::uint8_t> big = ReadHexFixture(bigFixture);
        // Stops on a record of the wrong length, since the cuts further down are computed from
        // this size.
        ASSERT_EQ(little.size(), size);
        T& plain = New<T>();
        ASSERT_TRUE(ReadPlain(plain, little));
        check(plain);
        // Writing back must give the same bytes, so a field read into the wrong place or a wrong
        // padding shows even when the check does not look at that field.
        EXPECT_EQ(Written(plain), little);
        T& swapped = New<T>();
        ASSERT_TRUE(ReadSwapped(swapped, big));
        check(swapped);
        // The object read from the big-endian record is written as little-endian, which proves
        // that both hand-written records hold the same values.
        EXPECT_EQ(Written(swapped), little);
        TypeTree tree;
        GenerateTypeTree(plain, tree, kTransferNoFlags);
        // The tree knows the width of each field, so swapping by it must give the other record
        // byte for byte. A field declared with the wrong width fails here.
        EXPECT_EQ(SwappedCopy(tree, little), big) << "the hand-written other byte order";
        T& converted = New<T>();
        ReadConverting(converted, tree, little);
        check(converted);
        T& convertedBig = New<T>();
        ReadConverting(convertedBig, tree, big, kTransferSwapEndianness);
        check(convertedBig);
        std::vector<std::uint8_t> cut = little;
        // Three bytes short, then half the length in the other order. Each attempt reads into a
        // new object, so nothing from an earlier good read can help it.
        cut.resize(size - 3);
        EXPECT_FALSE(ReadPlain(New<T>(), cut));
        cut = big;
        cut.resize(size / 2);
        EXPECT_FALSE(ReadSwapped(New<T>(), cut));
    }
};

// Takes the place of the owning game object in the old layouts. It reports the reference's type
// name and transfers an empty reference, so the generated tree has the right node without a real
// object.
struct NoReference
{
    static const char* GetTypeString() { return "PPtr<GameObject>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        InstanceID none = kInstanceIDNone;
        transfer.TransferPPtr(none);
    }
};

// Describes the old names of the query and callback switches. Its members only give the tree its
// types, as the values under test come from the hex record.
struct Settings2DV1Layout
{
    Vector2f gravity = Vector2f(0.0f, 0.0f);
    bool raycastsHitTriggers = true, raycastsStartInColliders = true, deleteStopsCallbacks = false;
    static const char* GetTypeString() { return "Physics2DSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(gravity, "m_Gravity", 0x200000);
        transfer.Transfer(raycastsHitTriggers, "m_RaycastsHitTriggers");
        transfer.Transfer(raycastsStartInColliders, "m_RaycastsStartInColliders");
        transfer.Transfer(deleteStopsCallbacks, "m_DeleteStopsCallbacks");
        // Three one-byte switches are padded to four bytes, and the tree has to record that
        // padding.
        transfer.Align();
    }
};

// The old box record: it says m_Center where the box now has an offset. The order of the calls is
// the order of the bytes, so it must not change.
struct BoxCollider2DV1Layout
{
    std::uint8_t enabled = 1;
    PhysicsMaterial2DReference material;
    bool trigger = false, effector = false;
    Vector2f center = Vector2f(0.0f, 0.0f), size = Vector2f(1.0f, 1.0f);
    static const char* GetTypeString() { return "BoxCollider2D"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        NoReference gameObject;
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        // Pads the single enabled byte, so the material reference after it starts on a multiple of
        // four.
        transfer.Align();
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(trigger, "m_IsTrigger");
        transfer.Transfer(effector, "m_UsedByEffector");
        transfer.Align();
        transfer.Transfer(center, "m_Center", 0x200000);
        transfer.Transfer(size, "m_Size", 0x200000);
    }
};

// The old body record, with a separate fixed-angle switch. The reference takes 12 bytes and the
// four floats 16, so the one-byte fields start at offset 28 and the constraints, after padding, at
// 36.
struct Rigidbody2DV1Layout
{
    float mass = 1, linearDrag = 0, angularDrag = 0, gravityScale = 1;
    bool kinematic = false;
    std::uint8_t interpolate = 0, sleeping = 1, detection = 0;
    bool fixedAngle = false;
    int constraints = 0;
    static const char* GetTypeString() { return "Rigidbody2D"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        NoReference gameObject;
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(mass, "m_Mass");
        transfer.Transfer(linearDrag, "m_LinearDrag");
        transfer.Transfer(angularDrag, "m_AngularDrag");
        transfer.Transfer(gravityScale, "m_GravityScale");
        transfer.Transfer(kinematic, "m_IsKinematic");
        transfer.Transfer(interpolate, "m_Interpolate");
        transfer.Transfer(sleeping, "m_SleepingMode");
        transfer.Transfer(detection, "m_CollisionDetection");
        transfer.Transfer(fixedAngle, "m_FixedAngle");
        transfer.Align();
        transfer.Transfer(constraints, "m_Constraints");
    }
};
} // namespace

TEST_F(Physics2DTransferTest, SettingsVersionTwoInEveryReader)
{
    // The lambda is run on four objects, one for each reader and byte order, so it may only read
    // its argument.
    ExpectEveryReader<Physics2DSettings>(
        "Fixtures/Physics2DSettingsV2LE.hex", "Fixtures/Physics2DSettingsV2BE.hex", 208u,
        [](const Physics2DSettings& settings) {
            EXPECT_EQ(settings.m_Gravity, Vector2f(1.0f, -20.0f));
            EXPECT_EQ(settings.m_VelocityIterations, 6);
            EXPECT_EQ(settings.m_PositionIterations, 2);
            EXPECT_EQ(settings.m_MaxRotationSpeed, 180.0f);
            EXPECT_EQ(settings.m_MinPenetrationForPenalty, 0.25f);
            EXPECT_EQ(settings.m_AngularSleepTolerance, 4.0f);
            EXPECT_FALSE(settings.m_QueriesHitTriggers);
            EXPECT_TRUE(settings.m_QueriesStartInColliders);
            EXPECT_TRUE(settings.m_ChangeStopsCallbacks);
            // Only one direction of the pair is ignored, which shows that the rows and bits of the
            // matrix keep their places in both byte orders.
            EXPECT_TRUE(settings.GetIgnoreLayerCollision(8, 9));
            EXPECT_FALSE(settings.GetIgnoreLayerCollision(9, 8));
        });
}

TEST_F(Physics2DTransferTest, SettingsVersionOneNamesAndTheOldCallbackName)
{
    Settings2DV1Layout layout;
    Physics2DSettings& settings = New<Physics2DSettings>();
    // The tree from the layout tells the reader which old names the bytes carry, and the old names
    // must land in the renamed fields.
    ReadConverting(settings, GenerateTree(layout), ReadHexFixture("Fixtures/Physics2DSettingsV1.hex"));
    EXPECT_FALSE(settings.m_QueriesHitTriggers);
    EXPECT_TRUE(settings.m_QueriesStartInColliders);
    EXPECT_TRUE(settings.m_ChangeStopsCallbacks);
    EXPECT_EQ(settings.m_Gravity, Vector2f(0.0f, -9.81f));
    EXPECT_EQ(settings.m_VelocityIterations, 8) << "absent fields keep their values";
}

TEST_F(Physics2DTransferTest, BoxCollider2DVersionTwoInEveryReaderAndVersionOneCenter)
{
    // The 48 bytes are the 12-byte owner, the enabled byte padded to 4, a 12-byte material, two
    // switches padded to 4, and two vectors of 8.
    ExpectEveryReader<BoxCollider2D>("Fixtures/BoxCollider2DV2LE.hex", "Fixtures/BoxCollider2DV2BE.hex", 48u,
                                     [](const BoxCollider2D& box) {
                                         EXPECT_FALSE(box.GetEnabled());
                                         EXPECT_TRUE(box.GetIsTrigger());
                                         EXPECT_EQ(box.GetOffset(), Vector2f(0.5f, -1.5f));
                                         EXPECT_EQ(box.GetSize(), Vector2f(3.0f, 0.25f));
                                     });
    BoxCollider2DV1Layout layout;
    BoxCollider2D& box = New<BoxCollider2D>();
    ReadConverting(box, GenerateTree(layout), ReadHexFixture("Fixtures/BoxCollider2DV1Center.hex"));
    // The value stored under the old centre name must arrive in the offset.
    EXPECT_EQ(box.GetOffset(), Vector2f(2.0f, 3.0f));
}

TEST_F(Physics2DTransferTest, Rigidbody2DVersionTwoInEveryReaderAndVersionOneFixedAngle)
{
    // The 36 bytes are the 12-byte owner, four floats, four one-byte fields and the constraints.
    // There is no room left for a fixed-angle switch.
    ExpectEveryReader<Rigidbody2D>("Fixtures/Rigidbody2DV2LE.hex", "Fixtures/Rigidbody2DV2BE.hex", 36u,
                                   [](const Rigidbody2D& body) {
                                       EXPECT_EQ(body.GetMass(), 2.5f);
                                       EXPECT_EQ(body.GetLinearDrag(), 0.5f);
                                       EXPECT_EQ(body.GetAngularDrag(), 0.25f);
                                       EXPECT_EQ(body.GetGravityScale(), -2.0f);
                                       EXPECT_TRUE(body.GetIsKinematic());
                                       EXPECT_EQ(body.GetInterpolate(), 2);
                                       EXPECT_EQ(body.GetSleepingMode(), 0);
                                       EXPECT_EQ(body.GetCollisionDetection(), 1);
                                       EXPECT_EQ(body.GetConstraints(), 6);
                                   });
    Rigidbody2DV1Layout layout;
    Rigidbody2D& body = New<Rigidbody2D>();
    ReadConverting(body, GenerateTree(layout), ReadHexFixture("Fixtures/Rigidbody2DV1FixedAngle.hex"));
    // Version 2 keeps no separate switch, so a fixed angle has to end up as a bit in the
    // constraints.
    EXPECT_EQ(body.GetConstraints(), 5);

    // Out-of-range values are clamped, never refused.
    Rigidbody2D& wild = New<Rigidbody2D>();
    Rigidbody2DV1Layout values;
    values.interpolate = 7;
    values.sleeping = 9;
    values.detection = 4;
    values.mass = 0.0f;
    TypeTree tree = GenerateTree(values);
    std::vector<std::uint8_t> bytes = ReadHexFixture("Fixtures/Rigidbody2DV1FixedAngle.hex");
    // Patches the record in place by the old layout's offsets: the mass is at 12 to 15, and four
    // zero bytes are 0.0 in either byte order. The kinematic switch at 28 is left alone, and
    // interpolation, sleeping and detection follow at 29, 30 and 31.
    bytes[12] = bytes[13] = bytes[14] = bytes[15] = 0;
    bytes[29] = 7;
    bytes[30] = 9;
    bytes[31] = 4;
    ReadConverting(wild, tree, bytes);
    // The ranges are checked in this call after the read, so the read itself must accept the odd
    // values.
    wild.CheckConsistency();
    EXPECT_EQ(wild.GetMass(), 0.0001f);
    // A mode out of range goes back to a fixed value and not to the nearest legal one: 2 is a
    // legal interpolation in the version 2 record, yet 7 becomes 0. The mass, by contrast, is
    // raised to its minimum.
    EXPECT_EQ(wild.GetInterpolate(), 0);
    EXPECT_EQ(wild.GetSleepingMode(), 1);
    EXPECT_EQ(wild.GetCollisionDetection(), 0);
}
