// TypeTree: the serialized layout of one class as 24-byte nodes in pre-order
// (a node is followed by all its descendants; its children are the following
// nodes of depth + 1 up to the next node of its own depth or less), a buffer
// of zero-terminated names and one byte offset per node. A name is stored as
// an offset: bit 31 set means an offset into the common string block,
// otherwise into the tree's own buffer.
//
// Trees are built by the type-tree generator, read from serialized files,
// compared, and walked by the converting reader. A tree always has a root.
// One thread at a time per tree.
#pragma once

#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Base/Containers/dynamic_array.h"

#include <cstdint>
#include <string_view>

// The same 24-byte layout in memory and in blob-form files.
struct TypeTreeNode
{
    std::int16_t m_Version;
    std::uint8_t m_Depth;
    std::uint8_t m_IsArray;
    std::uint32_t m_TypeStrOffset;
    std::uint32_t m_NameStrOffset;
    // The field's fixed data size, -1 when variable.
    std::int32_t m_ByteSize;
    // Running number given during generation, -1 for none.
    std::int32_t m_Index;
    std::uint32_t m_MetaFlag;
};
static_assert(sizeof(TypeTreeNode) == 24, "blob-form node layout");

constexpr std::uint32_t kCommonStringOffsetBit = 0x80000000u;
constexpr int kMaxTypeTreeDepth = 255;

class TypeTree;

// A (tree, node position) pair; a null tree means no node. Read-only.
class TypeTreeCursor
{
public:
    TypeTreeCursor() = default;
    TypeTreeCursor(const TypeTree* tree, int index) : m_Tree(tree), m_Index(index) {}

    bool IsNull() const { return m_Tree == nullptr; }
    explicit operator bool() const { return m_Tree != nullptr; }
    const TypeTree* GetTree() const { return m_Tree; }
    int GetIndex() const { return m_Index; }

    const TypeTreeNode& GetNode() const;
    // Zero-terminated names; "" for an offset outside its buffer.
    const char* Type() const;
    const char* Name() const;
    // The first child (the next node when its depth is one more), else null.
    TypeTreeCursor Children() const;
    // The next sibling, else null (also when a node of a lower depth follows).
    TypeTreeCursor Next() const;
    // The nearest preceding node of depth - 1, else null.
    TypeTreeCursor Parent() const;
    // The last sibling reached by repeated Next (this node when it is last).
    TypeTreeCursor Last() const;
    int CountChildren() const;
    // The descendant named by "a.b.c" (each component a child's whole name).
    TypeTreeCursor FindChildByPath(std::string_view path) const;
    // The node's byte-offset entry, -1 when the array is shorter.
    std::int32_t GetByteOffset() const;

    bool operator==(const TypeTreeCursor& other) const
    {
        return m_Tree == other.m_Tree && (m_Tree == nullptr || m_Index == other.m_Index);
    }

private:
    const TypeTree* m_Tree = nullptr;
    int m_Index = 0;
};

class TypeTree
{
public:
    // One root {version 1, depth 0, not an array, names 0, byte size -1,
    // index -1, meta flags 0}, an empty buffer, no byte offsets.
    explicit TypeTree(MemoryLabel label = kMemTypeTree);
    TypeTree(const TypeTree& other);
    TypeTree& operator=(const TypeTree& other);
    TypeTree(TypeTree&&) noexcept = default;
    TypeTree& operator=(TypeTree&&) noexcept = default;

    // Copies nodes, string buffer and byte offsets.
    void Assign(const TypeTree& other);
    // Back to the state of a new tree.
    void Reset();

    TypeTreeCursor Root() const { return TypeTreeCursor(this, 0); }
    // A new last node under parent: depth + 1, version 1, names 0, byte size
    // -1, index -1, meta flags 0. Null (reported, nothing added) past
    // kMaxTypeTreeDepth, the most a node's one-byte depth holds.
    TypeTreeCursor AddChild(TypeTreeCursor parent);

    // The common block's offset | bit 31 for a text the block holds; else
    // the offset of an equal string of the own buffer, appending it when
    // there is none.
    std::uint32_t GetStringOffset(const char* text);
    void SetType(TypeTreeCursor cursor, const char* text);
    void SetName(TypeTreeCursor cursor, const char* text);
    // Grows the byte-offset array to the node's position + 1 (new entries -1).
    void SetByteOffset(TypeTreeCursor cursor, std::int32_t value);

    // The text of a stored offset; "" when the offset lies outside its buffer.
    const char* GetString(std::uint32_t offset) const;

    dynamic_array<TypeTreeNode>& Nodes() { return m_Nodes; }
    const dynamic_array<TypeTreeNode>& Nodes() const { return m_Nodes; }
    dynamic_array<char>& StringBuffer() { return m_StringBuffer; }
    const dynamic_array<char>& StringBuffer() const { return m_StringBuffer; }
    const dynamic_array<std::int32_t>& ByteOffsets() const { return m_ByteOffsets; }
    TypeTreeNode& NodeAt(TypeTreeCursor cursor) { return m_Nodes[cursor.GetIndex()]; }

private:
    dynamic_array<TypeTreeNode> m_Nodes;
    dynamic_array<char> m_StringBuffer;
    dynamic_array<std::int32_t> m_ByteOffsets;
};

// Equal byte size, version, field name, type name and kMetaFlagAlignBytes bit,
// the same number of children and pairwise equal children. Index and the
// other meta flags do not count.
bool AreTypeTreesEqual(TypeTreeCursor a, TypeTreeCursor b);

// Reads one stored tree into tree (replacing it). Versions 10 and 12 and later
// use the blob form, 2 to 9 and 11 the nested form. position advances past the
// tree. False, with the tree unspecified, on data that ends early; nested
// trees with more than 5,000 children or 50 levels also report "Fatal error
// while reading file. Header is invalid!".
bool ReadTypeTree(TypeTree& tree, const std::uint8_t*& position, const std::uint8_t* end,
                  int fileVersion, bool swapped);
// Appends tree in the form of fileVersion (as ReadTypeTree reads it).
void WriteTypeTree(const TypeTree& tree, dynamic_array<std::uint8_t>& output, int fileVersion,
                   bool swapped);
// True when fileVersion stores trees in the blob form.
inline bool IsBlobTypeTreeVersion(int fileVersion)
{
    return fileVersion == 10 || fileVersion >= 12;
}
