/*
 * Stores a class layout as a flat pre-order node array and navigates it by comparing depths, with
 * no links between nodes. A cursor is a tree pointer and an index, so each step to a child,
 * sibling or parent looks at neighbouring nodes in the array. Building appends nodes at the end
 * and then sets their names, which are kept as offsets into either the shared common block or the
 * tree's own buffer. Comparison walks two trees in step through the same cursors and resolves
 * names to text.
 */
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Core/Transfer/TransferFlags.h"
#include "Runtime/Base/Strings/CommonString.h"

#include <cstring>

namespace
{
TypeTreeNode MakeNode(std::uint8_t depth)
{
    TypeTreeNode node;
    node.m_Version = 1;
    node.m_Depth = depth;
    node.m_IsArray = 0;
    // Offset 0 without bit 31 points at the start of the tree's own buffer, so it reads as ""
    // while that buffer is empty and as its first string afterwards.
    node.m_TypeStrOffset = 0;
    node.m_NameStrOffset = 0;
    node.m_ByteSize = -1;
    node.m_Index = -1;
    node.m_MetaFlag = 0;
    return node;
}
} // namespace

// --- cursor -----------------------------------------------------------------

const TypeTreeNode& TypeTreeCursor::GetNode() const
{
    return m_Tree->Nodes()[m_Index];
}

const char* TypeTreeCursor::Type() const
{
    return m_Tree->GetString(GetNode().m_TypeStrOffset);
}

const char* TypeTreeCursor::Name() const
{
    return m_Tree->GetString(GetNode().m_NameStrOffset);
}

TypeTreeCursor TypeTreeCursor::Children() const
{
    const auto& nodes = m_Tree->Nodes();
    const int next = m_Index + 1;
    // In pre-order a first child can only be the very next node; any other depth there means this
    // node is a leaf.
    if (next < static_cast<int>(nodes.size()) && nodes[next].m_Depth == GetNode().m_Depth + 1)
        return TypeTreeCursor(m_Tree, next);
    return TypeTreeCursor();
}

TypeTreeCursor TypeTreeCursor::Next() const
{
    const auto& nodes = m_Tree->Nodes();
    const int depth = GetNode().m_Depth;
    for (int i = m_Index + 1; i < static_cast<int>(nodes.size()); ++i)
    {
        // Deeper nodes are descendants and are skipped; the first node at this depth or above ends
        // the subtree. With depths 0,1,2,2,1, index 1 skips 2 and 3 and finds 4, while index 3
        // meets depth 1 and gets null.
        if (nodes[i].m_Depth <= depth)
            return nodes[i].m_Depth == depth ? TypeTreeCursor(m_Tree, i) : TypeTreeCursor();
    }
    return TypeTreeCursor();
}

TypeTreeCursor TypeTreeCursor::Parent() const
{
    const auto& nodes = m_Tree->Nodes();
    const int depth = GetNode().m_Depth;
    if (depth == 0)
        return TypeTreeCursor();
    // Walking back passes earlier siblings and their descendants, all at this depth or deeper,
    // before it reaches the parent.
    for (int i = m_Index - 1; i >= 0; --i)
    {
        if (nodes[i].m_Depth == depth - 1)
            return TypeTreeCursor(m_Tree, i);
        if (nodes[i].m_Depth < depth - 1)
            break;
    }
    return TypeTreeCursor();
}

TypeTreeCursor TypeTreeCursor::Last() const
{
    TypeTreeCursor last = *this;
    for (TypeTreeCursor next = Next(); next; next = next.Next())
        last = next;
    return last;
}

int TypeTreeCursor::CountChildren() const
{
    int count = 0;
    for (TypeTreeCursor child = Children(); child; child = child.Next())
        ++count;
    return count;
}

TypeTreeCursor TypeTreeCursor::FindChildByPath(std::string_view path) const
{
    TypeTreeCursor current = *this;
    while (current)
    {
        // For "a.b" the first pass looks for "a" and the second for "b"; without a dot, substr
        // takes the whole rest. The first child with a matching name is taken, and later ones of
        // the same name are not tried if the rest of the path fails.
        const std::size_t dot = path.find('.');
        const std::string_view component = path.substr(0, dot);
        TypeTreeCursor match;
        for (TypeTreeCursor child = current.Children(); child; child = child.Next())
        {
            if (component == child.Name())
            {
                match = child;
                break;
            }
        }
        if (!match || dot == std::string_view::npos)
            return match;
        current = match;
        path.remove_prefix(dot + 1);
    }
    return TypeTreeCursor();
}

std::int32_t TypeTreeCursor::GetByteOffset() const
{
    const auto& offsets = m_Tree->ByteOffsets();
    // Offsets are stored only up to the highest node that was given one, so the array can be
    // shorter than the node array.
    return m_Index < static_cast<int>(offsets.size()) ? offsets[m_Index] : -1;
}

// --- tree -------------------------------------------------------------------

TypeTree::TypeTree(MemoryLabel label) : m_Nodes(label), m_StringBuffer(label), m_ByteOffsets(label)
{
    // Root() hands out index 0 unchecked, so the node array must never be left empty; Reset adds
    // the root again for the same reason.
    m_Nodes.push_back(MakeNode(0));
}

TypeTree::TypeTree(const TypeTree& other)
    : m_Nodes(other.m_Nodes.get_memory_label()),
      m_StringBuffer(other.m_StringBuffer.get_memory_label()),
      m_ByteOffsets(other.m_ByteOffsets.get_memory_label())
{
    Assign(other);
}

TypeTree& TypeTree::operator=(const TypeTree& other)
{
    Assign(other);
    return *this;
}

void TypeTree::Assign(const TypeTree& other)
{
    // Assigning from its own ranges would read the arrays while they are being overwritten.
    if (this == &other)
        return;
    m_Nodes.assign(other.m_Nodes.begin(), other.m_Nodes.end());
    m_StringBuffer.assign(other.m_StringBuffer.begin(), other.m_StringBuffer.end());
    m_ByteOffsets.assign(other.m_ByteOffsets.begin(), other.m_ByteOffsets.end());
}

void TypeTree::Reset()
{
    m_Nodes.clear();
    m_Nodes.push_back(MakeNode(0));
    m_StringBuffer.clear();
    m_ByteOffsets.clear();
}

TypeTreeCursor TypeTree::AddChild(TypeTreeCursor parent)
{
    const int depth = parent.GetNode().m_Depth + 1;
    // Wrapped around, the node would become a sibling of the root's children.
    ORVIX_CHECK(depth <= kMaxTypeTreeDepth, TypeTreeCursor(),
                "TypeTree: a node at depth %d is deeper than a tree can hold (%d); not added",
                depth, kMaxTypeTreeDepth);
    // The node goes to the end of the array, so parent must be the last node or one of its
    // ancestors. With depths 0,1,1, adding under index 1 would place a depth-2 node after index 2
    // and make it that node's child. The append may move the array, so references from GetNode do
    // not survive it, but cursors do because they hold an index.
    m_Nodes.push_back(MakeNode(static_cast<std::uint8_t>(depth)));
    return TypeTreeCursor(this, static_cast<int>(m_Nodes.size()) - 1);
}

std::uint32_t TypeTree::GetStringOffset(const char* text)
{
    if (text == nullptr)
        text = "";
    if (const char* common = FindCommonString(text))
        return static_cast<std::uint32_t>(common - GetCommonStringBlockBegin()) |
               kCommonStringOffsetBit;
    const std::size_t length = std::strlen(text);
    const char* buffer = m_StringBuffer.data();
    const std::size_t size = m_StringBuffer.size();
    // The scan steps from one whole string to the next, so a text equal to the tail of a longer
    // string is not matched. Its cost grows with the buffer, once for each name set.
    for (std::size_t offset = 0; offset < size;)
    {
        const char* stored = buffer + offset;
        const std::size_t storedLength = strnlen(stored, size - offset);
        if (storedLength == length && std::memcmp(stored, text, length) == 0)
            return static_cast<std::uint32_t>(offset);
        offset += storedLength + 1;
    }
    // The bound includes length so that the terminator is copied too. With 3 bytes stored, "cde"
    // fills positions 3 to 6 and the returned offset is 3, the size before the append.
    for (std::size_t i = 0; i <= length; ++i)
        m_StringBuffer.push_back(text[i]);
    return static_cast<std::uint32_t>(size);
}

void TypeTree::SetType(TypeTreeCursor cursor, const char* text)
{
    const std::uint32_t offset = GetStringOffset(text);
    m_Nodes[cursor.GetIndex()].m_TypeStrOffset = offset;
}

void TypeTree::SetName(TypeTreeCursor cursor, const char* text)
{
    const std::uint32_t offset = GetStringOffset(text);
    m_Nodes[cursor.GetIndex()].m_NameStrOffset = offset;
}

void TypeTree::SetByteOffset(TypeTreeCursor cursor, std::int32_t value)
{
    const std::size_t index = static_cast<std::size_t>(cursor.GetIndex());
    if (m_ByteOffsets.size() <= index)
        m_ByteOffsets.resize(index + 1, -1);
    m_ByteOffsets[index] = value;
}

const char* TypeTree::GetString(std::uint32_t offset) const
{
    // Bit 31 selects the block and is stripped before the range check: 0x80000005 becomes offset 5
    // in the common block.
    if ((offset & kCommonStringOffsetBit) != 0)
    {
        const std::uint32_t common = offset & ~kCommonStringOffsetBit;
        return common < kCommonStringBlockSize ? GetCommonStringBlockBegin() + common : "";
    }
    // Readers keep the buffer zero-terminated, so every offset inside it
    // starts a terminated string.
    return offset < m_StringBuffer.size() ? m_StringBuffer.data() + offset : "";
}

bool AreTypeTreesEqual(TypeTreeCursor a, TypeTreeCursor b)
{
    const TypeTreeNode& nodeA = a.GetNode();
    const TypeTreeNode& nodeB = b.GetNode();
    // Names are compared as text because equal strings can have different offsets in two trees.
    // The XOR keeps only the differing flag bits, and the mask then leaves just the alignment bit,
    // which affects where the following data starts. Both cursors must be non-null.
    if (nodeA.m_ByteSize != nodeB.m_ByteSize || nodeA.m_Version != nodeB.m_Version ||
        ((nodeA.m_MetaFlag ^ nodeB.m_MetaFlag) & kMetaFlagAlignBytes) != 0 ||
        std::strcmp(a.Name(), b.Name()) != 0 || std::strcmp(a.Type(), b.Type()) != 0)
        return false;
    TypeTreeCursor childA = a.Children();
    TypeTreeCursor childB = b.Children();
    while (childA && childB)
    {
        if (!AreTypeTreesEqual(childA, childB))
            return false;
        childA = childA.Next();
        childB = childB.Next();
    }
    // The loop stops when either side runs out, so both must be at their end for the child counts
    // to match.
    return !childA && !childB;
}
