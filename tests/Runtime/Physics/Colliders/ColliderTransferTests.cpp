// The stored forms of the four colliders against hand-written records in
// both byte orders, the box's version-1 extents and the capsule's direction
// check.
#include "tests/Runtime/Physics/Support/PhysicsTestSupport.h"

#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/MeshCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <cstring>
#include <functional>

namespace
{
// Builds colliders through a shared factory, feeds them record bytes through the plain, swapped
// and converting readers, and compares getters, rewritten bytes and type trees with fixed
// expectations. A row of the round-trip table ties a class ID to its two fixtures and to the
// Expect function for the loaded object. The type tree generated from one object then drives the
// converting reads into fresh ones. BoxColliderV1Layout takes the place of a collider only to
// generate the tree of the older box record.
constexpr TransferMetaFlags kColliderAlignBits = kMetaFlagAlignBytes | kMetaFlagAnyChildAlignsBytes;

class ColliderTransferTest : public PhysicsTest
{
protected:
    // Reset runs before the collider is handed out, so a read starts from a reset object. The cast
    // is unchecked: classID has to name a Collider subclass.
    static Collider& NewCollider(int classID)
    {
        auto& collider = *static_cast<Collider*>(
            Object::CreateByClassID(classID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        collider.Reset();
        return collider;
    }
};

// The classID and expect of a row have to agree, because expect downcasts the collider without a
// check. size is the record length in bytes, version the one on the tree's root.
struct FixtureCase
{
    int classID;
    const char* little;
    const char* big;
    std::size_t size;
    int version;
    std::function<void(const Collider&)> expect;
};

void ExpectBox(const Collider& collider)
{
    const auto& box = static_cast<const BoxCollider&>(collider);
    EXPECT_TRUE(box.GetIsTrigger());
    EXPECT_TRUE(box.GetEnabled());
    EXPECT_EQ(box.GetSize(), Vector3f(2.0f, 0.5f, 3.0f));
    EXPECT_EQ(box.GetCenter(), Vector3f(0.0f, 1.0f, -1.0f));
}

void ExpectSphere(const Collider& collider)
{
    const auto& sphere = static_cast<const SphereCollider&>(collider);
    EXPECT_FALSE(sphere.GetIsTrigger());
    EXPECT_EQ(sphere.GetRadius(), 1.25f);
    EXPECT_EQ(sphere.GetCenter(), Vector3f(0.5f, 0.0f, 0.0f));
}

void ExpectCapsule(const Collider& collider)
{
    const auto& capsule = static_cast<const CapsuleCollider&>(collider);
    EXPECT_FALSE(capsule.GetEnabled());
    EXPECT_EQ(capsule.GetRadius(), 0.25f);
    EXPECT_EQ(capsule.GetHeight(), 3.0f);
    EXPECT_EQ(capsule.GetDirection(), 2);
    EXPECT_EQ(capsule.GetCenter(), Vector3f(0.0f, 0.0f, 2.0f));
}

void ExpectMesh(const Collider& collider)
{
    const auto& mesh = static_cast<const MeshCollider&>(collider);
    EXPECT_TRUE(mesh.GetIsTrigger());
    EXPECT_TRUE(mesh.GetConvex());
    EXPECT_EQ(mesh.GetSharedMeshID(), kInstanceIDNone);
}

// The box as version 1 stored it.
struct BoxColliderV1Layout
{
    InstanceID gameObject = kInstanceIDNone;
    PhysicMaterialReference material;
    bool trigger = false, enabled = false;
    Vector3f extents, center;

    // Wraps the bare instance ID so that its type string is PPtr<GameObject> while TransferPPtr
    // handles the value. id is a reference, so a read through the wrapper lands in the layout's
    // gameObject.
    struct GameObjectReference
    {
        InstanceID& id;
        static const char* GetTypeString() { return "PPtr<GameObject>"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.TransferPPtr(id); }
    };
    static const char* GetTypeString() { return "BoxCollider"; }
    // The order of the calls is the order of the fields in the record. With 12 bytes for each of
    // the two references, the flags sit at 24 and 25, Align moves on from 26 to 28, and the two
    // vectors fill 28 to 52.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        GameObjectReference reference{gameObject};
        transfer.Transfer(reference, "m_GameObject");
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(trigger, "m_IsTrigger");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(extents, "m_Extents");
        transfer.Transfer(center, "m_Center");
    }
};
} // namespace

TEST_F(ColliderTransferTest, RecordsReadInEveryReaderAndWriteByteForByte)
{
    const FixtureCase cases[] = {
        {BoxCollider::kClassID, "Fixtures/BoxColliderV2LE.hex", "Fixtures/BoxColliderV2BE.hex", 52, 2, ExpectBox},
        {SphereCollider::kClassID, "Fixtures/SphereColliderV2LE.hex", "Fixtures/SphereColliderV2BE.hex", 44, 2,
         ExpectSphere},
        {CapsuleCollider::kClassID, "Fixtures/CapsuleColliderV1LE.hex", "Fixtures/CapsuleColliderV1BE.hex", 52, 1,
         ExpectCapsule},
        {MeshCollider::kClassID, "Fixtures/MeshColliderV1LE.hex", "Fixtures/MeshColliderV1BE.hex", 44, 1,
         ExpectMesh},
    };
    for (const FixtureCase& c : cases)
    {
        SCOPED_TRACE(c.little);
        const std::vector<std::uint8_t> little = ReadHexFixture(c.little);
        const std::vector<std::uint8_t> big = ReadHexFixture(c.big);
        ASSERT_EQ(little.size(), c.size);

        Collider& plain = NewCollider(c.classID);
        ASSERT_TRUE(ReadPlain(plain, little));
        c.expect(plain);
        // Writing the same bytes back shows that no field was lost or moved, padding included,
        // which the getters alone would miss.
        EXPECT_EQ(Written(plain), little);

        Collider& swapped = NewCollider(c.classID);
        ASSERT_TRUE(ReadSwapped(swapped, big));
        c.expect(swapped);
        EXPECT_EQ(Written(swapped), little);

        TypeTree tree;
        GenerateTypeTree(plain, tree, kTransferNoFlags);
        EXPECT_EQ(tree.Root().GetNode().m_Version, c.version);
        // Swapping a record needs the width of each field, so this comparison tests the tree's
        // types and alignment as well as the two fixtures.
        EXPECT_EQ(SwappedCopy(tree, little), big) << "the hand-written other byte order";
        Collider& converted = NewCollider(c.classID);
        ReadConverting(converted, tree, little);
        c.expect(converted);
        Collider& convertedBig = NewCollider(c.classID);
        ReadConverting(convertedBig, tree, big, kTransferSwapEndianness);
        c.expect(convertedBig);

        std::vector<std::uint8_t> cut = little;
        // Five bytes off the end cut into the last fields, while 26 bytes stop much earlier: for
        // the box, 12 + 12 + 1 + 1 ends right after the two flags, before the padding. Either way
        // the reader has to report failure.
        cut.resize(cut.size() - 5);
        EXPECT_FALSE(ReadPlain(NewCollider(c.classID), cut));
        cut = big;
        cut.resize(26);
        EXPECT_FALSE(ReadSwapped(NewCollider(c.classID), cut));
    }
}

TEST_F(ColliderTransferTest, TypeTreesCarryTheFieldsWithTheirMetaFlags)
{
    struct Field
    {
        int classID;
        const char* path;
        const char* type;
        TransferMetaFlags flags;
    };
    const Field fields[] = {
        {BoxCollider::kClassID, "m_Material", "PPtr<PhysicMaterial>", 0x800},
        {BoxCollider::kClassID, "m_Material.m_PathID", "SInt64", 0x801},
        {BoxCollider::kClassID, "m_IsTrigger", "bool", 0x800},
        {BoxCollider::kClassID, "m_Enabled", "bool", 0x101},
        {BoxCollider::kClassID, "m_Size", "Vector3f", 0x800},
        {BoxCollider::kClassID, "m_Center", "Vector3f", 0},
        {SphereCollider::kClassID, "m_Radius", "float", 0x800},
        {CapsuleCollider::kClassID, "m_Height", "float", 0x800},
        {CapsuleCollider::kClassID, "m_Direction", "int", 0},
        {MeshCollider::kClassID, "m_Convex", "bool", 0},
        {MeshCollider::kClassID, "m_Mesh", "PPtr<Mesh>", 0},
    };
    for (const Field& field : fields)
    {
        SCOPED_TRACE(field.path);
        TypeTree tree;
        GenerateTypeTree(NewCollider(field.classID), tree, kTransferNoFlags);
        const TypeTreeCursor node = tree.Root().FindChildByPath(field.path);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.Type(), field.type);
        // The alignment bits are masked out, so the table gives only the remaining flags and an
        // alignment bit on a field does not fail the test.
        EXPECT_EQ(node.GetNode().m_MetaFlag & ~kColliderAlignBits, field.flags);
    }
}

TEST_F(ColliderTransferTest, VersionOneBoxExtentsLoadAsTwiceTheSize)
{
    BoxColliderV1Layout layout;
    auto& box = static_cast<BoxCollider&>(NewCollider(BoxCollider::kClassID));
    // The layout's tree describes the bytes as version 1 with m_Extents, which makes the box turn
    // half sizes into full ones: extents of (0.5, 1, 2) become the size (1, 2, 4).
    ReadConverting(box, GenerateTree(layout), ReadHexFixture("Fixtures/BoxColliderV1Extents.hex"));
    EXPECT_EQ(box.GetSize(), Vector3f(1.0f, 2.0f, 4.0f));
    EXPECT_TRUE(box.GetEnabled());
}

TEST_F(ColliderTransferTest, CapsuleDirectionOutsideTheAxesIsClampedByTheCheck)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/CapsuleColliderV1LE.hex");
    // The two references and the padded flags take 28 bytes, radius and height 8 more, which puts
    // the direction at 36.
    constexpr std::size_t kDirectionOffset = 36;
    const std::pair<int, int> cases[] = {{5, 2}, {-3, 0}, {1, 1}};
    for (const auto& [stored, expected] : cases)
    {
        std::vector<std::uint8_t> bytes = fixture;
        // Only these four bytes change. They are copied in the host's order, which has to match
        // the little-endian fixture.
        std::memcpy(&bytes[kDirectionOffset], &stored, 4);
        auto& capsule = static_cast<CapsuleCollider&>(NewCollider(CapsuleCollider::kClassID));
        ASSERT_TRUE(ReadPlain(capsule, bytes));
        // The read succeeds even with 5 or -3 stored; after the check the direction has to be the
        // nearest axis, so 5 gives 2, -3 gives 0 and 1 stays.
        capsule.CheckConsistency();
        EXPECT_EQ(capsule.GetDirection(), expected) << stored;
    }
}
