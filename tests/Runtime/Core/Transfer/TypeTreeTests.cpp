/*
 * Tests the type tree from three sides: building and walking it by hand, generating it from a
 * type's Transfer routine, and storing it in the blob and nested forms. Nodes lie in one
 * depth-first list, and a cursor is a tree plus an index into that list, so tests reach nodes
 * either by cursor or by position. Generated trees serve as input for the comparison and storage
 * tests. Stored forms are checked against hex fixtures in both byte orders, against round trips
 * and against damaged input.
 */
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"

#include "Runtime/Core/Transfer/Kinds/TypeTreeGenerator.h"
#include "Runtime/Base/Strings/CommonString.h"

#include "../Support/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Two four-byte fields and nothing variable, so the tree has three nodes and a root size of 8.
struct IntAndFloat
{
    std::int32_t count = 0;
    float speed = 0.0f;
    static const char* GetTypeString() { return "IntAndFloat"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(count, "count");
        transfer.Transfer(speed, "speed");
    }
};

// The nested struct keeps its fixed size while the string makes the enclosing root variable.
struct WithString
{
    IntAndFloat values;
    std::string label;
    static const char* GetTypeString() { return "WithString"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(values, "values");
        transfer.Transfer(label, "label");
    }
};

struct AlignedByte
{
    std::uint8_t flag = 0;
    static const char* GetTypeString() { return "AlignedByte"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "flag");
        transfer.Align();
    }
};

// Adds a level above the aligned field, so that a test can see the flag travel up through more
// than one parent.
struct HoldsAligned
{
    AlignedByte inner;
    static const char* GetTypeString() { return "HoldsAligned"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(inner, "inner");
    }
};

struct Marked
{
    std::int32_t a = 0, b = 0;
    static const char* GetTypeString() { return "Marked"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a", kMetaFlagNoIndex);
        transfer.Transfer(b, "b");
    }
};

// Runs the generator over a default-constructed T, since it is the Transfer routine that supplies
// names and types. The root becomes node 0 and the fields follow in transfer order.
template <class T> TypeTree Generate(TransferFlags flags = kTransferNoFlags)
{
    TypeTree tree;
    T value;
    TypeTreeGenerator generator(tree, flags);
    generator.Transfer(value, "Base");
    return tree;
}

// root { a { a1, a2 }, b }
TypeTree MakeSmallTree()
{
    TypeTree tree;
    tree.SetName(tree.Root(), "root");
    const TypeTreeCursor a = tree.AddChild(tree.Root());
    tree.SetName(a, "a");
    tree.SetName(tree.AddChild(a), "a1");
    tree.SetName(tree.AddChild(a), "a2");
    // Added after a's children, yet it becomes a's sibling: the parent decides the depth. The list
    // is then root, a, a1, a2, b.
    tree.SetName(tree.AddChild(tree.Root()), "b");
    return tree;
}

TEST(TypeTree, CommonNamesAreStoredAsTableOffsetsAndOthersOnceInTheBuffer)
{
    TypeTree tree;
    // The high-bit constant tells an offset into the shared table from one into the tree's own
    // buffer, so one 32-bit value covers both.
    EXPECT_EQ(427u | kCommonStringOffsetBit, tree.GetStringOffset("m_Name"));
    // An empty name is the table's own, not a copy in the buffer.
    EXPECT_EQ(1042u | kCommonStringOffsetBit, tree.GetStringOffset(""));
    EXPECT_EQ(1042u | kCommonStringOffsetBit, tree.GetStringOffset(nullptr));
    EXPECT_TRUE(tree.StringBuffer().empty());
    const std::uint32_t own = tree.GetStringOffset("m_Custom");
    EXPECT_EQ(0u, own);
    // Eight characters plus the terminator.
    EXPECT_EQ(9u, tree.StringBuffer().size());
    // The temporary string has a different address, so finding the same offset shows that text is
    // compared and not pointers.
    EXPECT_EQ(own, tree.GetStringOffset(std::string("m_Custom").c_str()));
    EXPECT_EQ(9u, tree.StringBuffer().size());
    EXPECT_STREQ("m_Custom", tree.GetString(own));
    EXPECT_STREQ("m_Name", tree.GetString(427u | kCommonStringOffsetBit));
    // Offsets outside their buffers read as "".
    EXPECT_STREQ("", tree.GetString(5000u | kCommonStringOffsetBit));
    // The tree's own buffer holds 9 bytes, so 400 lies well past its end.
    EXPECT_STREQ("", tree.GetString(400));
}

// The depth is one byte: a 256th level used to wrap to 0 and turn the node
// into a sibling of the root's children.
TEST(TypeTree, AChildDeeperThanTheDepthByteHoldsIsRefused)
{
    TypeTree tree;
    TypeTreeCursor parent = tree.Root();
    // Each pass hangs one node under the previous one, a chain whose last node has depth 255. With
    // the root that makes 256 nodes.
    for (int level = 1; level <= kMaxTypeTreeDepth; ++level)
    {
        parent = tree.AddChild(parent);
        ASSERT_FALSE(parent.IsNull()) << level;
    }
    EXPECT_EQ(255, parent.GetNode().m_Depth);
    MessageCapture capture;
    EXPECT_TRUE(tree.AddChild(parent).IsNull());
    EXPECT_EQ(1, capture.CountContaining("deeper than a tree can hold"));
    // The refused call must leave the tree as it was, with no half-added node at the end.
    EXPECT_EQ(256u, tree.Nodes().size());
    EXPECT_TRUE(parent.Children().IsNull());
}

TEST(TypeTree, CursorWalksSiblingsParentsAndPaths)
{
    const TypeTree tree = MakeSmallTree();
    const TypeTreeCursor a = tree.Root().Children();
    EXPECT_STREQ("a", a.Name());
    const TypeTreeCursor a2 = a.Children().Next();
    EXPECT_STREQ("a2", a2.Name());
    // The last child has no next sibling although "b" follows at a lower depth.
    EXPECT_TRUE(a2.Next().IsNull());
    EXPECT_STREQ("b", a.Next().Name());
    EXPECT_EQ(a, a2.Parent());
    EXPECT_EQ(a2, a.Children().Last());
    EXPECT_TRUE(tree.Root().Parent().IsNull());
    EXPECT_EQ(a2, tree.Root().FindChildByPath("a.a2"));
    EXPECT_TRUE(tree.Root().FindChildByPath("a.a3").IsNull());
    // Counts direct children, a and b; the grandchildren a1 and a2 are left out.
    EXPECT_EQ(2, tree.Root().CountChildren());
}

TEST(TypeTree, EqualityIgnoresIndicesButNotTheAlignFlag)
{
    const TypeTree base = Generate<IntAndFloat>();
    struct Case
    {
        const char* what;
        // Lambdas without captures convert to this plain function pointer, so the table needs no
        // allocation.
        void (*change)(TypeTree&);
        bool equal;
    };
    // Node 1 is count and node 2 is speed. Each row makes a single change, so a failure names the
    // property that was compared wrongly.
    const Case cases[] = {
        {"index", [](TypeTree& t) { t.Nodes()[1].m_Index = 77; }, true},
        {"other meta flags", [](TypeTree& t) { t.Nodes()[1].m_MetaFlag |= 0x1; }, true},
        {"align flag", [](TypeTree& t) { t.Nodes()[1].m_MetaFlag |= kMetaFlagAlignBytes; }, false},
        {"byte size", [](TypeTree& t) { t.Nodes()[2].m_ByteSize = 8; }, false},
        {"version", [](TypeTree& t) { t.Nodes()[2].m_Version = 2; }, false},
        {"name", [](TypeTree& t) { t.SetName(TypeTreeCursor(&t, 2), "velocity"); }, false},
        {"type", [](TypeTree& t) { t.SetType(TypeTreeCursor(&t, 2), "double"); }, false},
        {"extra child", [](TypeTree& t) { t.AddChild(t.Root()); }, false},
    };
    for (const Case& c : cases)
    {
        // A fresh copy for each case keeps the changes from adding up and leaves base untouched.
        TypeTree changed(base);
        c.change(changed);
        EXPECT_EQ(c.equal, AreTypeTreesEqual(base.Root(), changed.Root())) << c.what;
    }
}

TEST(TypeTreeGenerator, FixedFieldsSumAndAStringMakesTheRootVariable)
{
    const TypeTree fixed = Generate<IntAndFloat>();
    ASSERT_EQ(3u, fixed.Nodes().size());
    EXPECT_EQ(8, fixed.Nodes()[0].m_ByteSize);
    EXPECT_STREQ("IntAndFloat", fixed.Root().Type());
    EXPECT_STREQ("speed", TypeTreeCursor(&fixed, 2).Name());
    EXPECT_EQ(2, fixed.Nodes()[2].m_Index);

    const TypeTree variable = Generate<WithString>();
    EXPECT_EQ(-1, variable.Nodes()[0].m_ByteSize);
    const TypeTreeCursor label = variable.Root().FindChildByPath("label");
    EXPECT_STREQ("string", label.Type());
    // The string node gets the "child aligns" flag while the align flag itself sits on its Array
    // child, because the padding follows the characters.
    EXPECT_EQ(kMetaFlagAnyChildAlignsBytes,
              label.GetNode().m_MetaFlag & kMetaFlagAnyChildAlignsBytes);
    const TypeTreeCursor array = label.Children();
    EXPECT_STREQ("Array", array.Name());
    EXPECT_EQ(1, array.GetNode().m_IsArray);
    EXPECT_EQ(kMetaFlagAlignBytes, array.GetNode().m_MetaFlag & kMetaFlagAlignBytes);
    EXPECT_EQ(-1, array.GetNode().m_ByteSize);
    EXPECT_STREQ("size", array.Children().Name());
    EXPECT_EQ(4, array.Children().GetNode().m_ByteSize);
    EXPECT_STREQ("char", array.Children().Next().Type());
    EXPECT_EQ(1, array.Children().Next().GetNode().m_ByteSize);
}

TEST(TypeTreeGenerator, AlignMarksTheFieldAndEveryEnclosingNode)
{
    const TypeTree tree = Generate<HoldsAligned>();
    const TypeTreeCursor inner = tree.Root().Children();
    const TypeTreeCursor flag = inner.Children();
    // Compared without a mask: the field carries the align flag alone, and the two nodes above
    // carry just the "child aligns" flag.
    EXPECT_EQ(kMetaFlagAlignBytes, flag.GetNode().m_MetaFlag);
    EXPECT_EQ(kMetaFlagAnyChildAlignsBytes, inner.GetNode().m_MetaFlag);
    EXPECT_EQ(kMetaFlagAnyChildAlignsBytes, tree.Root().GetNode().m_MetaFlag);
    // The size counts the byte without its padding, so a reader must follow the align flag as well
    // to find the next field.
    EXPECT_EQ(1, tree.Root().GetNode().m_ByteSize);
}

TEST(TypeTreeGenerator, MarkedNodesLoseTheirIndexOnlyWhenAsked)
{
    const TypeTree plain = Generate<Marked>();
    EXPECT_EQ(1, plain.Nodes()[1].m_Index);
    const TypeTree omitted = Generate<Marked>(kTransferOmitMarkedIndices);
    EXPECT_EQ(-1, omitted.Nodes()[1].m_Index);
    // The marked node is skipped in the count, so b moves up to index 1 instead of leaving a gap.
    EXPECT_EQ(1, omitted.Nodes()[2].m_Index);
}

TEST(TypeTreeGenerator, ByteOffsetsAreRecordedInsideTheObjectRange)
{
    IntAndFloat value;
    TypeTree tree;
    TypeTreeGenerator generator(tree, kTransferNoFlags);
    // Must come before Transfer, because offsets are recorded while fields are visited, from their
    // addresses relative to this object.
    generator.SetObjectRange(&value, sizeof(value));
    generator.Transfer(value, "Base");
    EXPECT_EQ(0, TypeTreeCursor(&tree, 1).GetByteOffset());
    EXPECT_EQ(4, TypeTreeCursor(&tree, 2).GetByteOffset());
}

// The tree held by the blob and nested fixtures. It has to return void for ASSERT_EQ, which on
// failure leaves this helper and not the calling test, so the lines after a call still run.
void ExpectTestObjectTree(const TypeTree& tree)
{
    ASSERT_EQ(2u, tree.Nodes().size());
    EXPECT_STREQ("Base", tree.Root().Name());
    EXPECT_STREQ("TestObject", tree.Root().Type());
    EXPECT_EQ(4, tree.Root().GetNode().m_ByteSize);
    const TypeTreeCursor value = tree.Root().Children();
    EXPECT_STREQ("m_Value", value.Name());
    EXPECT_STREQ("int", value.Type());
    EXPECT_EQ(1, value.GetNode().m_Index);
    EXPECT_EQ(1, value.GetNode().m_Version);
}

TEST(TypeTreeIO, BlobFixturesReadInBothByteOrders)
{
    for (const char* name : {"typetree_blob_le.hex", "typetree_blob_be.hex"})
    {
        const std::vector<std::uint8_t> bytes = LoadHexFixture(name);
        TypeTree tree;
        const std::uint8_t* position = bytes.data();
        // Character 14 of the name is the first letter of "le" or "be", so it selects the swapped
        // read for the big-endian fixture.
        ASSERT_TRUE(ReadTypeTree(tree, position, bytes.data() + bytes.size(), 15, name[14] == 'b'))
            << name;
        // The reader advances position; ending exactly at the end shows that nothing was left over
        // or read twice.
        EXPECT_EQ(bytes.data() + bytes.size(), position);
        ExpectTestObjectTree(tree);
    }
}

TEST(TypeTreeIO, WriterProducesTheHandWrittenBlobBytes)
{
    TypeTree tree;
    // The order of the Set calls matters: new text is appended to the string buffer, so a
    // different order would change the stored offsets and no longer match the fixture.
    tree.SetType(tree.Root(), "TestObject");
    tree.SetName(tree.Root(), "Base");
    tree.Nodes()[0].m_ByteSize = 4;
    tree.Nodes()[0].m_Index = 0;
    const TypeTreeCursor value = tree.AddChild(tree.Root());
    tree.SetType(value, "int");
    tree.SetName(value, "m_Value");
    tree.NodeAt(value).m_ByteSize = 4;
    tree.NodeAt(value).m_Index = 1;
    for (bool swapped : {false, true})
    {
        dynamic_array<std::uint8_t> written(kMemTempAlloc);
        WriteTypeTree(tree, written, 15, swapped);
        EXPECT_EQ(LoadHexFixture(swapped ? "typetree_blob_be.hex" : "typetree_blob_le.hex"),
                  ToVector(written));
    }
}

TEST(TypeTreeIO, NestedFormOfVersion11RenamesSInt32AndVersion10IsBlob)
{
    const std::vector<std::uint8_t> nested = LoadHexFixture("typetree_nested_v11.hex");
    TypeTree tree;
    const std::uint8_t* position = nested.data();
    ASSERT_TRUE(ReadTypeTree(tree, position, nested.data() + nested.size(), 11, false));
    EXPECT_EQ(nested.data() + nested.size(), position);
    ExpectTestObjectTree(tree);
    // The nested form carries the meta flags too, which the shared helper does not look at.
    EXPECT_EQ(kMetaFlagAlignBytes, tree.Root().Children().GetNode().m_MetaFlag);

    // The same bytes as version 10 are a blob whose counts do not fit.
    position = nested.data();
    EXPECT_FALSE(ReadTypeTree(tree, position, nested.data() + nested.size(), 10, false));
}

TEST(TypeTreeIO, NestedFormsOfVersions2And3RoundTrip)
{
    const TypeTree source = Generate<WithString>();
    for (int version : {2, 3, 5, 9})
    {
        dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
        // Version 5 is written and read swapped, so one round also covers the other byte order.
        WriteTypeTree(source, bytes, version, version == 5);
        TypeTree read;
        const std::uint8_t* position = bytes.data();
        ASSERT_TRUE(
            ReadTypeTree(read, position, bytes.data() + bytes.size(), version, version == 5))
            << version;
        // Version 3 stores neither indices nor meta flags: the string's
        // alignment flag is lost, so the trees differ.
        EXPECT_EQ(version != 3, AreTypeTreesEqual(source.Root(), read.Root())) << version;
        EXPECT_EQ(version == 3 ? -1 : 1, read.Nodes()[1].m_Index) << version;
        // Even version 3 keeps the shape of the tree; what it loses is per-node data.
        EXPECT_EQ(source.Nodes().size(), read.Nodes().size()) << version;
    }
}

// A node of the nested form with `children` "int" children.
std::vector<std::uint8_t> NestedWithChildren(int children, int depth)
{
    TypeTree tree;
    TypeTreeCursor parent = tree.Root();
    // Builds a chain of depth nodes below the root and hangs the children under the last one, so
    // they end up at level depth + 1. With depth 0 they sit directly under the root.
    for (int level = 0; level < depth; ++level)
        parent = tree.AddChild(parent);
    for (int i = 0; i < children; ++i)
        tree.SetType(tree.AddChild(parent), "int");
    dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
    WriteTypeTree(tree, bytes, 11, false);
    return ToVector(bytes);
}

TEST(TypeTreeIO, NestedLimitsOf5000ChildrenAnd50LevelsAreEnforced)
{
    struct Case
    {
        int children;
        int depth;
        bool accepted;
    };
    // Both limits are inclusive. 5000 children pass and 5001 fail; a chain of 49 puts the child at
    // level 50, which passes, while a chain of 50 puts it at 51, which fails.
    for (const Case& c :
         {Case{5000, 0, true}, Case{5001, 0, false}, Case{1, 49, true}, Case{1, 50, false}})
    {
        // Created anew for each case so that its counts start at zero.
        MessageCapture capture;
        const std::vector<std::uint8_t> bytes = NestedWithChildren(c.children, c.depth);
        TypeTree tree;
        const std::uint8_t* position = bytes.data();
        EXPECT_EQ(c.accepted, ReadTypeTree(tree, position, bytes.data() + bytes.size(), 11, false))
            << c.children << " children at depth " << c.depth;
        // Exactly one message is expected even for the deep case, where the failure has to pass
        // back through many levels.
        EXPECT_EQ(c.accepted ? 0 : 1,
                  capture.CountContaining("Fatal error while reading file. Header is invalid!"));
    }
}

TEST(TypeTreeIO, TruncatedOrEmptyBlobsFailWithoutAMessage)
{
    MessageCapture capture;
    const std::vector<std::uint8_t> bytes = LoadHexFixture("typetree_blob_le.hex");
    // Tries each proper prefix, from no bytes up to one byte short, so that a cut inside the
    // header, a node or the string buffer is covered.
    for (std::size_t length = 0; length < bytes.size(); ++length)
    {
        TypeTree tree;
        const std::uint8_t* position = bytes.data();
        EXPECT_FALSE(ReadTypeTree(tree, position, bytes.data() + length, 15, false)) << length;
    }
    // A complete header that announces zero nodes and an empty string buffer. It fails as well,
    // since a tree needs at least its root.
    const std::uint8_t noNodes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    TypeTree tree;
    const std::uint8_t* position = noNodes;
    EXPECT_FALSE(ReadTypeTree(tree, position, noNodes + 8, 15, false));
    EXPECT_EQ(0, capture.Count());
}

TEST(TypeTreeIO, BlobWithAnUnterminatedBufferEndsItsLastString)
{
    std::vector<std::uint8_t> bytes = LoadHexFixture("typetree_blob_le.hex");
    bytes.pop_back(); // the buffer loses its last terminator
    // Byte 4 is the low byte of the string buffer size, lowered to match the removed byte: 11 for
    // "TestObject" with its terminator plus 7 for "m_Value" without one. Unchanged, the size would
    // exceed the data and the read would fail as truncated.
    bytes[4] = 18;
    TypeTree tree;
    const std::uint8_t* position = bytes.data();
    ASSERT_TRUE(ReadTypeTree(tree, position, bytes.data() + bytes.size(), 15, false));
    EXPECT_STREQ("m_Value", tree.Root().Children().Name());
}
} // namespace
