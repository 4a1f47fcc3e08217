// The Animator's stored form against hand-written records: version 3 in
// every reader and both byte orders, the type tree's flags, version 2's
// m_AnimatePhysics, and what Reset keeps.
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "tests/Runtime/Core/Scene/SceneTestSupport.h"
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

namespace
{
// Writes just an empty reference, so an old layout can place a PPtr field without a real target.
// The type name comes from the template argument and is what GetTypeString reports for the tree
// node; the stored value is the same for each instantiation.
template <const char* Type> struct StoredReference
{
    static const char* GetTypeString() { return Type; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        InstanceID none = kInstanceIDNone;
        transfer.TransferPPtr(none);
    }
};
// These are named arrays because a string literal can't be a template argument, while an array
// with static storage can.
constexpr char kGameObjectType[] = "PPtr<GameObject>";
constexpr char kAvatarType[] = "PPtr<Avatar>";
constexpr char kControllerType[] = "PPtr<RuntimeAnimatorController>";

// Version 2, with or without m_AnimatePhysics.
struct AnimatorV2Layout
{
    // Set this before the type tree is generated: it decides whether the m_AnimatePhysics node
    // exists at all, not what value it holds.
    bool withAnimatePhysics = true;
    std::uint8_t enabled = 1;
    std::int32_t culling = 0, update = 0;
    bool rootMotion = false, blending = false, animatePhysics = false, hierarchy = true,
         constantClips = true;
    static const char* GetTypeString() { return "Animator"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The order of the calls below is the record's byte layout. Moving a field or an Align
        // would make the generated tree misread the version 2 fixtures from that point on.
        transfer.SetVersion(2);
        StoredReference<kGameObjectType> gameObject;
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        StoredReference<kAvatarType> avatar;
        StoredReference<kControllerType> controller;
        transfer.Transfer(avatar, "m_Avatar");
        transfer.Transfer(controller, "m_Controller");
        transfer.Transfer(culling, "m_CullingMode");
        transfer.Transfer(update, "m_UpdateMode");
        transfer.Transfer(rootMotion, "m_ApplyRootMotion");
        transfer.Transfer(blending, "m_LinearVelocityBlending");
        if (withAnimatePhysics)
            transfer.Transfer(animatePhysics, "m_AnimatePhysics");
        transfer.Align();
        transfer.Transfer(hierarchy, "m_HasTransformHierarchy");
        transfer.Transfer(constantClips, "m_AllowConstantClipSamplingOptimization");
        transfer.Align();
    }
};

class AnimatorTransferTest : public SceneTest
{
protected:
    // Reset runs before the object is handed out, so a test that reads a record into it starts
    // from known settings. The cast holds because the object was created with Animator's own class
    // ID.
    static Animator& New()
    {
        auto& animator = *static_cast<Animator*>(Object::CreateByClassID(
            Animator::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        animator.Reset();
        return animator;
    }
};

// Culling, update mode, root motion, blending, hierarchy and constant clip sampling all differ
// here from what a new Animator holds, so a reader that skips one of them fails instead of passing
// on a default.
void ExpectVersionThreeFixture(const Animator& animator)
{
    EXPECT_FALSE(animator.GetEnabled());
    EXPECT_EQ(kCullAll, animator.GetCullingMode());
    EXPECT_EQ(kUpdateFrameUnscaled, animator.GetUpdateMode());
    EXPECT_TRUE(animator.GetApplyRootMotion());
    EXPECT_TRUE(animator.GetLinearVelocityBlending());
    EXPECT_FALSE(animator.GetHasTransformHierarchy());
    EXPECT_FALSE(animator.GetAllowConstantClipSamplingOptimization());
    EXPECT_EQ(kInstanceIDNone, animator.GetAvatarReference());
}
} // namespace

TEST_F(AnimatorTransferTest, VersionThreeReadsAndWritesThroughEveryReaderInBothByteOrders)
{
    const std::vector<std::uint8_t> little = ReadHexFixture("Fixtures/AnimatorV3LE.hex");
    const std::vector<std::uint8_t> big = ReadHexFixture("Fixtures/AnimatorV3BE.hex");
    // Stops the test if the fixture didn't load as a whole record, since the later comparisons and
    // the truncation below depend on its size.
    ASSERT_EQ(56u, little.size());
    Animator& plain = New();
    ASSERT_TRUE(ReadPlain(plain, little));
    ExpectVersionThreeFixture(plain);
    // Writing back must give the same bytes, which also covers field order and padding that the
    // getters can't show.
    EXPECT_EQ(little, Written(plain));
    Animator& swapped = New();
    ASSERT_TRUE(ReadSwapped(swapped, big));
    ExpectVersionThreeFixture(swapped);

    TypeTree tree;
    GenerateTypeTree(plain, tree, kTransferNoFlags);
    // Swaps the little-endian bytes field by field with the tree's help. A match proves that the
    // two fixtures hold the same record and that the tree describes its field widths.
    EXPECT_EQ(big, SwappedCopy(tree, little)) << "the hand-written other byte order";
    const TypeTreeCursor root = tree.Root();
    // The mask picks out one bit, so other flags on these nodes may change without failing the
    // test.
    for (const char* name : {"m_ApplyRootMotion", "m_LinearVelocityBlending",
                             "m_HasTransformHierarchy", "m_AllowConstantClipSamplingOptimization"})
        EXPECT_EQ(0x800000u, root.FindChildByPath(name).GetNode().m_MetaFlag & 0x800000u) << name;
    // A cursor for a path that isn't in the tree converts to false.
    EXPECT_FALSE(static_cast<bool>(root.FindChildByPath("m_AnimatePhysics")));
    EXPECT_EQ(3, root.GetNode().m_Version);

    // The same tree serves both byte orders; the buffer has to match the flag, little for no flags
    // and big for swapping.
    for (TransferFlags flags : {kTransferNoFlags, kTransferSwapEndianness})
    {
        Animator& converted = New();
        ReadConverting(converted, tree, flags == kTransferNoFlags ? little : big, flags);
        ExpectVersionThreeFixture(converted);
    }
    // 56 - 3 leaves 53 bytes, so the record ends early and the read must report failure rather
    // than accept what it got.
    std::vector<std::uint8_t> cut = little;
    cut.resize(little.size() - 3);
    EXPECT_FALSE(ReadPlain(New(), cut));
}

TEST_F(AnimatorTransferTest, VersionTwoTakesTheUpdateModeFromAnimatePhysics)
{
    struct Case
    {
        const char* fixture;
        bool stored;
        int updateMode;
    };
    // The fixture and the stored flag go together: the tree built from the layout has to describe
    // exactly the bytes in the file. With the field present the mode becomes fixed step; without
    // it the mode is frame scaled.
    for (const Case& c : {Case{"Fixtures/AnimatorV2AnimatePhysics.hex", true, kUpdateFixedStep},
                          Case{"Fixtures/AnimatorV2.hex", false, kUpdateFrameScaled}})
    {
        SCOPED_TRACE(c.fixture);
        AnimatorV2Layout layout;
        layout.withAnimatePhysics = c.stored;
        Animator& animator = New();
        ReadConverting(animator, GenerateTree(layout), ReadHexFixture(c.fixture));
        EXPECT_EQ(c.updateMode, animator.GetUpdateMode());
        EXPECT_EQ(kCullWrites, animator.GetCullingMode());
        // This field follows the optional one in the record, so it also checks that reading stays
        // in step whether or not m_AnimatePhysics is there.
        EXPECT_TRUE(animator.GetHasTransformHierarchy());
    }
}

TEST_F(AnimatorTransferTest, ResetKeepsVelocityBlendingAndConstantClipSampling)
{
    Animator& animator = New();
    // New has already called Reset, so these two values come from creation and survived that first
    // call.
    EXPECT_TRUE(animator.GetAllowConstantClipSamplingOptimization());
    EXPECT_FALSE(animator.GetLinearVelocityBlending());
    animator.SetCullingMode(kCullAll);
    animator.SetUpdateMode(kUpdateFixedStep);
    animator.SetApplyRootMotion(true);
    animator.SetHasTransformHierarchy(false);
    animator.SetLinearVelocityBlending(true);
    animator.SetAllowConstantClipSamplingOptimization(false);
    // Each setting was moved off its starting value first. The four that Reset owns go back; the
    // last two must stay as the setters left them.
    animator.Reset();
    EXPECT_EQ(kCullNone, animator.GetCullingMode());
    EXPECT_EQ(kUpdateFrameScaled, animator.GetUpdateMode());
    EXPECT_FALSE(animator.GetApplyRootMotion());
    EXPECT_TRUE(animator.GetHasTransformHierarchy());
    EXPECT_TRUE(animator.GetLinearVelocityBlending());
    EXPECT_FALSE(animator.GetAllowConstantClipSamplingOptimization());
}
