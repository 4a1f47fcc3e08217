// The canvas group: when it tells its branch, the group alpha walk, and its
// stored form against hand-written records in both byte orders.
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "Runtime/UI/CanvasGroup.h"
#include "tests/Runtime/Core/Scene/SceneTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The events are shared by all listeners of a test, so each test clears them just before the step
// it measures.
class CanvasGroupTest : public SceneTest
{
protected:
    // A game object with a recording component, so that the notices it gets
    // show in Events().
    GameObject& MakeListener(const char* name, Transform* parent = nullptr)
    {
        // The name given here comes back as the suffix of the recorded notice, as in
        // "OnCanvasGroupChanged:root", which is how the tests tell who was told.
        GameObject& gameObject = MakeGameObject(name, parent);
        AddComponent<TestComponent>(gameObject);
        return gameObject;
    }
    // Filters by prefix, so other events the recording component logs do not upset the counts.
    static std::vector<std::string> Notices() { return EventsStartingWith("OnCanvasGroupChanged"); }
};

// A new group has alpha 1. Setting 1.5 differs from that, so the branch is told even though the
// clamped result is 1 again; setting 1 is equal and sends nothing.
TEST_F(CanvasGroupTest, SetAlphaComparesBeforeItClampsAndTellsTheBranchOnce)
{
    struct Case
    {
        float value;
        float stored;
        int notices;
    };
    const Case cases[] = {{1.0f, 1.0f, 0}, {1.5f, 1.0f, 1}, {-0.2f, 0.0f, 1}, {0.5f, 0.5f, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        GameObject& root = MakeListener("root");
        MakeListener("child", &TransformOf(root));
        auto& group = AddComponent<UI::CanvasGroup>(root);
        // Building the objects and adding the group may record events too; clearing here leaves
        // those of SetAlpha alone.
        Events().clear();
        group.SetAlpha(c.value);
        EXPECT_EQ(group.GetAlpha(), c.stored);
        // Compared without sorting, so the order is part of the check: the group's own game object
        // first, then its child.
        const std::vector<std::string> expected =
            c.notices == 0 ? std::vector<std::string>{}
                           : std::vector<std::string>{"OnCanvasGroupChanged:root", "OnCanvasGroupChanged:child"};
        EXPECT_EQ(Notices(), expected);
    }
}

TEST_F(CanvasGroupTest, NothingIsSentWhileTheGameObjectIsInactive)
{
    GameObject& root = MakeListener("root");
    auto& group = AddComponent<UI::CanvasGroup>(root);
    root.Deactivate(0);
    Events().clear();
    group.SetAlpha(0.25f);
    // Only the notice is dropped while inactive; the new alpha is stored all the same.
    EXPECT_EQ(group.GetAlpha(), 0.25f);
    EXPECT_TRUE(Notices().empty());
}

TEST_F(CanvasGroupTest, EnablingDisablingAndLoadingTellTheBranch)
{
    GameObject& root = MakeListener("root");
    auto& group = AddComponent<UI::CanvasGroup>(root);
    Events().clear();
    group.SetEnabled(false);
    group.SetEnabled(true);
    // The root is the whole branch here, so each of the two switches adds exactly one notice.
    EXPECT_EQ(Notices().size(), 2u);

    // Bits 0 and 2 together: no notice of its own after load.
    const struct
    {
        int mode;
        std::size_t notices;
    } loads[] = {{0, 1}, {1, 1}, {4, 1}, {5, 0}, {7, 0}};
    // 5 is binary 101 and 7 is 111, so both hold bits 0 and 2 and stay silent. 1 and 4 hold one of
    // the two bits and 0 neither, so they send one notice.
    for (const auto& load : loads)
    {
        SCOPED_TRACE(load.mode);
        Events().clear();
        group.OnAfterLoad(load.mode);
        EXPECT_EQ(Notices().size(), load.notices);
    }
}

// Top's group tells top, middle and leaf; middle's group tells middle and leaf. That makes five
// notices, and those who sit under both groups are told twice, with no merging.
TEST_F(CanvasGroupTest, ReparentingNotifiesEachGroupsPartOfTheBranch)
{
    GameObject& oldParent = MakeGameObject("old");
    GameObject& newParent = MakeGameObject("new");
    GameObject& top = MakeListener("top", &TransformOf(oldParent));
    GameObject& middle = MakeListener("middle", &TransformOf(top));
    MakeListener("leaf", &TransformOf(middle));
    AddComponent<UI::CanvasGroup>(top);
    AddComponent<UI::CanvasGroup>(middle);
    Events().clear();
    TransformOf(top).SetParent(&TransformOf(newParent));
    std::vector<std::string> notices = Notices();
    // Sorting takes the order in which the two groups report out of the check but keeps
    // duplicates, so the counts still matter.
    std::sort(notices.begin(), notices.end());
    EXPECT_EQ(notices, (std::vector<std::string>{"OnCanvasGroupChanged:leaf", "OnCanvasGroupChanged:leaf",
                                                 "OnCanvasGroupChanged:middle", "OnCanvasGroupChanged:middle",
                                                 "OnCanvasGroupChanged:top"}));
}

TEST_F(CanvasGroupTest, GroupAlphaMultipliesEnabledGroupsUpToTheCanvas)
{
    GameObject& canvas = MakeGameObject("canvas");
    GameObject& outer = MakeGameObject("outer", &TransformOf(canvas));
    GameObject& inner = MakeGameObject("inner", &TransformOf(outer));
    GameObject& renderer = MakeGameObject("renderer", &TransformOf(inner));
    auto& canvasGroup = AddComponent<UI::CanvasGroup>(canvas);
    auto& outerGroup = AddComponent<UI::CanvasGroup>(outer);
    auto& innerGroup = AddComponent<UI::CanvasGroup>(inner);
    canvasGroup.SetAlpha(0.1f);
    outerGroup.SetAlpha(0.5f);
    innerGroup.SetAlpha(0.5f);

    // Starts as true so that the check for false below proves the call wrote to it.
    bool ended = true;
    // The walk starts at the renderer and stops before the given canvas: 0.5 * 0.5 = 0.25, without
    // the canvas's own 0.1.
    EXPECT_FLOAT_EQ(ComputeCanvasGroupAlpha(TransformOf(renderer), &TransformOf(canvas), &ended), 0.25f);
    EXPECT_FALSE(ended);
    // With no transform to stop at, the walk goes on to the root and takes in the canvas's group:
    // 0.25 * 0.1 = 0.025. The last argument may be null when the caller does not need it.
    EXPECT_FLOAT_EQ(ComputeCanvasGroupAlpha(TransformOf(renderer), nullptr, nullptr), 0.025f);

    // The inner group ignores the groups above it.
    std::vector<std::uint8_t> bytes = WriteObject(innerGroup);
    // The record ends with three one-byte flags and one byte of padding, so the second byte from
    // the end is m_IgnoreParentGroups.
    bytes[bytes.size() - 2] = 1;
    ASSERT_EQ(ReadObject<BinaryReader>(innerGroup, bytes), bytes.size());
    ASSERT_TRUE(innerGroup.GetIgnoreParentGroups());
    // The inner group's own 0.5 still counts; the walk ends after it, and the flag reports that a
    // group ended it.
    EXPECT_FLOAT_EQ(ComputeCanvasGroupAlpha(TransformOf(renderer), nullptr, &ended), 0.5f);
    EXPECT_TRUE(ended);

    // A disabled group counts for nothing, whatever its alpha.
    innerGroup.SetEnabled(false);
    // Zero on purpose: if the disabled outer group were counted, the product would be 0 instead of
    // 1.
    outerGroup.SetAlpha(0.0f);
    outerGroup.SetEnabled(false);
    EXPECT_FLOAT_EQ(ComputeCanvasGroupAlpha(TransformOf(renderer), &TransformOf(canvas), nullptr), 1.0f);
}

// A group of no game object, enabled, alpha 0.75, not interactable, blocking
// raycasts and ignoring parent groups.
const char* const kCanvasGroupLittle = R"(
00 00 00 00  00 00 00 00 00 00 00 00   # m_GameObject
01 00 00 00                            # m_Enabled, aligned
00 00 40 3F                            # m_Alpha 0.75
00 01 01 00                            # m_Interactable, m_BlocksRaycasts, m_IgnoreParentGroups, aligned
)";
// The same record with its four-byte values reversed: 0.75 is 3F 40 00 00 here and 00 00 40 3F
// above. The one-byte flags and their padding keep their places.
const char* const kCanvasGroupBig = R"(
00 00 00 00  00 00 00 00 00 00 00 00
01 00 00 00
3F 40 00 00
00 01 01 00
)";

// Alpha, m_Interactable and m_IgnoreParentGroups differ from what a new group holds, so these
// checks fail if a read leaves the fields untouched.
void ExpectStoredGroup(const UI::CanvasGroup& group)
{
    EXPECT_TRUE(group.GetEnabled());
    EXPECT_EQ(group.GetAlpha(), 0.75f);
    EXPECT_FALSE(group.GetInteractable());
    EXPECT_TRUE(group.GetBlocksRaycasts());
    EXPECT_TRUE(group.GetIgnoreParentGroups());
}

// Runs one record through the plain reader and writer, the byte-swapping reader, the type tree and
// the converting reader. Each reader fills an object of its own, so no result can be left over
// from an earlier read.
TEST_F(CanvasGroupTest, StoredFormMatchesHandWrittenRecordsInEveryKind)
{
    const std::vector<std::uint8_t> little = ParseHexFixture(kCanvasGroupLittle);
    const std::vector<std::uint8_t> big = ParseHexFixture(kCanvasGroupBig);
    auto* group = static_cast<UI::CanvasGroup*>(
        Object::CreateByClassID(UI::CanvasGroup::kClassID, 40, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(group, nullptr);
    // The defaults are checked before the first read, which overwrites them.
    EXPECT_EQ(group->GetAlpha(), 1.0f);
    EXPECT_TRUE(group->GetInteractable());
    EXPECT_TRUE(group->GetBlocksRaycasts());
    EXPECT_FALSE(group->GetIgnoreParentGroups());
    // The returned count must equal the record's size: a field too few or too many, or wrong
    // alignment, shows up here.
    ASSERT_EQ(ReadObject<BinaryReader>(*group, little), little.size());
    ExpectStoredGroup(*group);
    // Writing back must give the same bytes, padding included.
    EXPECT_EQ(WriteObject(*group), little);

    auto* swapped = static_cast<UI::CanvasGroup*>(
        Object::CreateByClassID(UI::CanvasGroup::kClassID, 42, kMemBaseObject, kCreateObjectDefault));
    ASSERT_EQ(ReadObject<SwappedBinaryReader>(*swapped, big), big.size());
    ExpectStoredGroup(*swapped);

    TypeTree tree;
    // The tree is used twice: its nodes are checked field by field, then it describes the stored
    // layout to the converting reader.
    GenerateTypeTree(*group, tree, kTransferNoFlags);
    const struct
    {
        const char* path;
        const char* type;
        // Only the last of the three flags carries the align bit: they are stored side by side as
        // 3 bytes, and 1 byte of padding follows the last.
        std::uint32_t flags;
    } fields[] = {
        {"m_Alpha", "float", 0x800},
        {"m_Interactable", "bool", 0x800},
        {"m_BlocksRaycasts", "bool", 0x800},
        {"m_IgnoreParentGroups", "bool", 0x800 | kMetaFlagAlignBytes},
    };
    for (const auto& field : fields)
    {
        const TypeTreeCursor node = tree.Root().FindChildByPath(field.path);
        // A path that is not found gives a cursor that tests false; the test must stop there,
        // before the node is read.
        ASSERT_TRUE(node) << field.path;
        EXPECT_STREQ(node.Type(), field.type) << field.path;
        EXPECT_EQ(node.GetNode().m_MetaFlag, field.flags) << field.path;
    }

    auto* converted = static_cast<UI::CanvasGroup*>(
        Object::CreateByClassID(UI::CanvasGroup::kClassID, 44, kMemBaseObject, kCreateObjectDefault));
    const dynamic_array<std::uint8_t> bytes = ToByteArray(little);
    MemoryCacheReader cache(bytes);
    ConvertingReader reader(kTransferNoFlags, kMemBaseObject);
    // Starts at the tree's root and offset 0 over the whole record. The transfer has to sit
    // between BeginReading and EndReading.
    reader.BeginReading(cache, tree.Root(), 0, bytes.size());
    TransferObjectConverting(*converted, reader);
    reader.EndReading();
    ExpectStoredGroup(*converted);
}

TEST_F(CanvasGroupTest, ConsistencyCheckClampsAStoredAlpha)
{
    auto* group = static_cast<UI::CanvasGroup*>(
        Object::CreateByClassID(UI::CanvasGroup::kClassID, 40, kMemBaseObject, kCreateObjectDefault));
    // One object serves all three cases because each read overwrites its alpha. The value 0.4 is
    // already in range and must come through unchanged.
    for (const auto& [stored, clamped] : {std::pair{1.5f, 1.0f}, std::pair{-3.0f, 0.0f}, std::pair{0.4f, 0.4f}})
    {
        std::vector<std::uint8_t> bytes = ParseHexFixture(kCanvasGroupLittle);
        // The alpha starts at byte 16: 12 bytes of m_GameObject, then m_Enabled padded to 4.
        std::memcpy(bytes.data() + 16, &stored, 4);
        ASSERT_EQ(ReadObject<BinaryReader>(*group, bytes), bytes.size());
        group->CheckConsistency();
        EXPECT_EQ(group->GetAlpha(), clamped);
    }
}
} // namespace
