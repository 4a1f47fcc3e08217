// TypeTreeGenerator: the transfer kind that records a class's layout as a
// type tree instead of moving data. Each field becomes a node (name, type
// name, byte size, meta flags, running index); a node's byte size is the sum
// of its children's, or -1 when any part is variable (arrays and strings).
// Byte offsets of fields inside the object (or inside a script component's
// managed instance) are recorded when the generator knows those ranges.
// One thread at a time.
#pragma once

#include "Runtime/Core/Transfer/BlobAllocator.h"
#include "Runtime/Core/Transfer/SerializeTraits.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"

#include <cstddef>
#include <cstdint>

class TypeTreeGenerator : public BlobAllocatorSlot
{
public:
    // Builds into tree, which should be a new (reset) tree.
    TypeTreeGenerator(TypeTree& tree, TransferFlags flags) : m_Tree(tree), m_Flags(flags) {}

    // The object being described; addresses inside it give byte offsets.
    void SetObjectRange(const void* start, std::size_t size)
    {
        m_ObjectStart = static_cast<const std::uint8_t*>(start);
        m_ObjectSize = size;
    }
    // A script component's managed instance (offsets recorded with bit 31).
    void SetSecondRange(const void* start, std::size_t size)
    {
        m_SecondStart = static_cast<const std::uint8_t*>(start);
        m_SecondSize = size;
    }

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    TransferFlags GetFlags() const { return m_Flags; }

    template <class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone)
    {
        TypeTreeAddNode(name, SerializeTraits<T>::GetTypeString(), &data,
                        metaFlags | GetNodeMetaFlags<T>());
        SerializeTraits<T>::Transfer(data, *this);
        TypeTreeEndNode();
    }
    template <class T> void TransferBasicData(T&)
    {
        CurrentNode().m_ByteSize = static_cast<std::int32_t>(sizeof(T));
    }
    template <class Container> void TransferArray(Container& data, TransferMetaFlags metaFlags)
    {
        typedef typename Container::value_type Element;
        TypeTreeAddArrayNode("Array", "Array", nullptr, metaFlags);
        Element element{};
        Transfer(element, "data");
        TypeTreeEndArrayNode();
    }
    // "m_FileID" ("int", 4 bytes) and "m_PathID" ("SInt64", 8 bytes), both
    // with meta flag kMetaFlagNotEditable, under the reference's node.
    void TransferPPtr(std::int32_t& instanceID);
    void TransferTypelessDataSize(const char* name, std::uint32_t&,
                                  TransferMetaFlags metaFlags = kMetaFlagNone)
    {
        TypeTreeAddTypelessData(name, metaFlags);
    }
    void TransferTypelessData(std::uint32_t, const void*) {}
    void Align() { TypeTreeAlign(); }

    void SetVersion(int version) { TypeTreeSetVersion(version); }
    bool IsCurrentVersion() const { return true; }
    bool IsOldVersion(int) const { return false; }
    bool IsVersion(int) const { return false; }

    // Opens a node under the current one (the root when there is none) and
    // makes it current: byte size 0, index from the counter, flags inherited
    // from the parent (kMetaFlagAnyChildAlignsBytes excepted).
    void TypeTreeAddNode(const char* name, const char* type, const void* data,
                         TransferMetaFlags metaFlags);
    // Closes the current node into its parent's byte size and align flag.
    void TypeTreeEndNode();
    // An array node with its "size" child ("int", 4 bytes); the caller adds
    // the element node "data" and calls TypeTreeEndArrayNode.
    void TypeTreeAddArrayNode(const char* name, const char* type, const void* sizeData,
                              TransferMetaFlags metaFlags);
    // Marks the array variable-sized (-1) and closes it.
    void TypeTreeEndArrayNode();
    void TypeTreeSetVersion(int version);
    // The last child aligns after its data; the current node is marked.
    void TypeTreeAlign();
    // A "TypelessData" array of "UInt8", closed and aligned.
    void TypeTreeAddTypelessData(const char* name, TransferMetaFlags metaFlags);

    TypeTreeCursor GetCurrent() const { return m_Current; }

private:
    // The current node, or a scratch node while inside a refused one.
    TypeTreeNode& CurrentNode()
    {
        return m_RefusedLevels != 0 ? m_RefusedNode : m_Tree.NodeAt(m_Current);
    }

    TypeTree& m_Tree;
    TypeTreeCursor m_Current;
    // Open levels below a node the tree refused (too deep); while non-zero,
    // nodes are neither added nor changed.
    int m_RefusedLevels = 0;
    TypeTreeNode m_RefusedNode{};
    TransferFlags m_Flags;
    const std::uint8_t* m_ObjectStart = nullptr;
    std::size_t m_ObjectSize = 0;
    const std::uint8_t* m_SecondStart = nullptr;
    std::size_t m_SecondSize = 0;
    std::int32_t m_IndexCounter = 0;
};
