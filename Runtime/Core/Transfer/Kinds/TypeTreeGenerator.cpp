/*
 * Turns a walk over an object's fields into tree nodes, with m_Current as the open node. Adding a
 * node descends; ending it folds its size into the parent and climbs back, so adds and ends must
 * pair up. A refused subtree is only counted, and writes meant for it land in a scratch node.
 */
#include "Runtime/Core/Transfer/Kinds/TypeTreeGenerator.h"

void TypeTreeGenerator::TypeTreeAddNode(const char* name, const char* type, const void* data,
                                        TransferMetaFlags metaFlags)
{
    TypeTreeCursor node;
    if (m_RefusedLevels != 0)
    {
        // Below a refused node nothing is added either.
        ++m_RefusedLevels;
        return;
    }
    if (m_Current.IsNull())
    {
        node = m_Tree.Root();
        m_Tree.NodeAt(node).m_MetaFlag = metaFlags;
    }
    else
    {
        const TransferMetaFlags inherited = m_Current.GetNode().m_MetaFlag;
        node = m_Tree.AddChild(m_Current);
        if (node.IsNull())
        {
            // Too deep (reported): the field and its children are left out;
            // the matching end calls are counted off.
            m_RefusedLevels = 1;
            return;
        }
        // The any-child-aligns bit describes a node's own children, so it is not handed down;
        // TypeTreeEndNode passes it upwards instead.
        m_Tree.NodeAt(node).m_MetaFlag = (metaFlags | inherited) & ~kMetaFlagAnyChildAlignsBytes;
    }
    m_Tree.SetType(node, type);
    m_Tree.SetName(node, name);
    TypeTreeNode& stored = m_Tree.NodeAt(node);
    stored.m_ByteSize = 0;
    // An omitted index does not advance the counter: the neighbours of a marked node can get 4 and
    // 5.
    if ((stored.m_MetaFlag & kMetaFlagNoIndex) != 0 && (m_Flags & kTransferOmitMarkedIndices) != 0)
        stored.m_Index = -1;
    else
        stored.m_Index = m_IndexCounter++;

    if (data != nullptr)
    {
        const std::uint8_t* address = static_cast<const std::uint8_t*>(data);
        // A field 12 bytes into the object records 12. An address outside both ranges, such as
        // TransferArray's temporary element, sets no offset.
        if (m_ObjectStart != nullptr && address >= m_ObjectStart &&
            address < m_ObjectStart + m_ObjectSize)
            m_Tree.SetByteOffset(node, static_cast<std::int32_t>(address - m_ObjectStart));
        else if (m_SecondStart != nullptr && address >= m_SecondStart &&
                 address < m_SecondStart + m_SecondSize)
            m_Tree.SetByteOffset(node, static_cast<std::int32_t>(address - m_SecondStart) |
                                           static_cast<std::int32_t>(kCommonStringOffsetBit));
    }
    m_Current = node;
}

void TypeTreeGenerator::TypeTreeEndNode()
{
    if (m_RefusedLevels != 0)
    {
        // m_Current never moved during the refusal, so once the count is back at 0 the next
        // sibling attaches to the right parent.
        --m_RefusedLevels;
        return;
    }
    if (m_Current.IsNull())
        return;
    const TypeTreeCursor parent = m_Current.Parent();
    if (parent.IsNull())
    {
        m_Current = TypeTreeCursor();
        return;
    }
    const TypeTreeNode child = m_Current.GetNode();
    TypeTreeNode& node = m_Tree.NodeAt(parent);
    // -1 is sticky: one variable-sized child makes each enclosing node variable as it is closed.
    if (node.m_ByteSize == -1 || child.m_ByteSize == -1)
        node.m_ByteSize = -1;
    else
        node.m_ByteSize += child.m_ByteSize;
    if ((child.m_MetaFlag & kMetaFlagAnyChildAlignsBytes) != 0)
        node.m_MetaFlag |= kMetaFlagAnyChildAlignsBytes;
    m_Current = parent;
}

void TypeTreeGenerator::TypeTreeAddArrayNode(const char* name, const char* type,
                                             const void* sizeData, TransferMetaFlags metaFlags)
{
    TypeTreeAddNode(name, type, nullptr, metaFlags);
    CurrentNode().m_IsArray = 1;
    TypeTreeAddNode("size", "int", sizeData, kMetaFlagNone);
    CurrentNode().m_ByteSize = 4;
    TypeTreeEndNode();
}

void TypeTreeGenerator::TypeTreeEndArrayNode()
{
    if (m_Current.IsNull() && m_RefusedLevels == 0)
        return;
    // Replaces the sum of "size" and one element, for example 4 + 1, because the element count
    // varies. It must precede the end call, which carries the -1 into the parent.
    CurrentNode().m_ByteSize = -1;
    TypeTreeEndNode();
}

void TypeTreeGenerator::TypeTreeSetVersion(int version)
{
    if (!m_Current.IsNull() || m_RefusedLevels != 0)
        CurrentNode().m_Version = static_cast<std::int16_t>(version);
}

void TypeTreeGenerator::TypeTreeAlign()
{
    if (m_Current.IsNull() || m_RefusedLevels != 0)
        return;
    const TypeTreeCursor first = m_Current.Children();
    if (first.IsNull())
        return;
    // For a string this marks its "Array" child, the last thing written before the padding.
    m_Tree.NodeAt(first.Last()).m_MetaFlag |= kMetaFlagAlignBytes;
    CurrentNode().m_MetaFlag |= kMetaFlagAnyChildAlignsBytes;
}

void TypeTreeGenerator::TypeTreeAddTypelessData(const char* name, TransferMetaFlags metaFlags)
{
    TypeTreeAddArrayNode(name, "TypelessData", nullptr, metaFlags);
    TypeTreeAddNode("data", "UInt8", nullptr, kMetaFlagNone);
    CurrentNode().m_ByteSize = 1;
    TypeTreeEndNode();
    TypeTreeEndArrayNode();
    // The array is already closed here, so it is the last child of the enclosing node and receives
    // the align flag.
    TypeTreeAlign();
}

void TypeTreeGenerator::TransferPPtr(std::int32_t&)
{
    // The two leaves add up to 4 + 8 = 12 bytes in the reference's node.
    TypeTreeAddNode("m_FileID", "int", nullptr, kMetaFlagNotEditable);
    CurrentNode().m_ByteSize = 4;
    TypeTreeEndNode();
    TypeTreeAddNode("m_PathID", "SInt64", nullptr, kMetaFlagNotEditable);
    CurrentNode().m_ByteSize = 8;
    TypeTreeEndNode();
}
