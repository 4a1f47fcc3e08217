// Reading and writing stored type trees in the two forms of the serialized
// file format: the blob form (node records and the string buffer as they are)
// and the older nested form (each node with its names and its children).
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"

#include "Runtime/Core/Transfer/ByteSwap.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <cstring>
#include <string>

namespace
{
// The nested form recurses once per level, so these two limits bound the work and the stack a
// stored child count can demand. With a depth limit of 50, a node at depth 49 may still have
// children, while one at depth 50 must be a leaf.
constexpr std::uint32_t kMaxNestedChildren = 5000;
constexpr int kMaxNestedDepth = 50;

// Bounded reads of stored integers in the file's byte order.
class StoredBytes
{
public:
    // The position is held by reference, so each read moves the caller's own pointer and code that
    // uses that pointer afterwards continues right behind the last value.
    StoredBytes(const std::uint8_t*& position, const std::uint8_t* end, bool swapped)
        : m_Position(position), m_End(end), m_Swapped(swapped)
    {
    }

    template <class T> bool Read(T& value)
    {
        // With too few bytes left, neither the value nor the position changes.
        if (static_cast<std::size_t>(m_End - m_Position) < sizeof(T))
            return false;
        // Copied rather than dereferenced, because in the nested form integers follow strings of
        // any length and may be unaligned.
        std::memcpy(&value, m_Position, sizeof(T));
        m_Position += sizeof(T);
        if (m_Swapped)
            SwapEndianBytes(value);
        return true;
    }
    // Up to a zero byte or the end of the data (not a failure).
    void ReadString(std::string& text)
    {
        const std::size_t available = static_cast<std::size_t>(m_End - m_Position);
        const std::size_t length = strnlen(reinterpret_cast<const char*>(m_Position), available);
        text.assign(reinterpret_cast<const char*>(m_Position), length);
        // The terminator is skipped when there is one: "int" and its zero byte move the position
        // by 4. Without a terminator, length equals available and the position stops at the end.
        m_Position += length < available ? length + 1 : length;
    }

private:
    const std::uint8_t*& m_Position;
    const std::uint8_t* m_End;
    bool m_Swapped;
};

// Used when a nested child count or depth breaks the limits; data that merely ends too early
// returns false without a message.
void ReportInvalidHeader()
{
    ReportLogMessage("Fatal error while reading file. Header is invalid!", 0, "", __LINE__,
                     kLogModeError, 0);
}

bool ReadBlob(TypeTree& tree, const std::uint8_t*& position, const std::uint8_t* end, bool swapped)
{
    StoredBytes bytes(position, end, swapped);
    std::uint32_t nodeCount = 0;
    std::uint32_t bufferSize = 0;
    if (!bytes.Read(nodeCount) || !bytes.Read(bufferSize))
        return false;
    // Computed in 64 bits so that a large node count cannot wrap around and pass the size check
    // below. The two counts are already consumed here, so position stands at the first node.
    const std::uint64_t needed =
        static_cast<std::uint64_t>(nodeCount) * sizeof(TypeTreeNode) + bufferSize;
    // A tree always has its root.
    if (nodeCount == 0 || needed > static_cast<std::uint64_t>(end - position))
        return false;
    dynamic_array<TypeTreeNode>& nodes = tree.Nodes();
    nodes.resize(nodeCount);
    // The records are copied whole, so the memory layout of TypeTreeNode is the file layout.
    // WriteTypeTree emits the same fields in the same order, and a change to the struct has to
    // keep both in step.
    std::memcpy(nodes.data(), position, nodeCount * sizeof(TypeTreeNode));
    position += nodeCount * sizeof(TypeTreeNode);
    if (swapped)
    {
        // Depth and array flag are single bytes and need no swap.
        for (TypeTreeNode& node : nodes)
        {
            SwapEndianBytes(node.m_Version);
            SwapEndianBytes(node.m_TypeStrOffset);
            SwapEndianBytes(node.m_NameStrOffset);
            SwapEndianBytes(node.m_ByteSize);
            SwapEndianBytes(node.m_Index);
            SwapEndianBytes(node.m_MetaFlag);
        }
    }
    dynamic_array<char>& buffer = tree.StringBuffer();
    buffer.assign(reinterpret_cast<const char*>(position),
                  reinterpret_cast<const char*>(position) + bufferSize);
    position += bufferSize;
    // A last string without its terminator ends at the buffer's end.
    if (!buffer.empty() && buffer.back() != '\0')
        buffer.push_back('\0');
    return true;
}

// Fills the existing node at index, then adds and reads its children depth first. On failure the
// tree keeps what was read so far.
bool ReadNestedNode(TypeTree& tree, int index, StoredBytes& bytes, int fileVersion)
{
    std::string type;
    std::string name;
    bytes.ReadString(type);
    bytes.ReadString(name);
    // These two stored type names are replaced by their C spellings; WriteNestedNode does not turn
    // them back.
    if (type == "SInt32")
        type = "int";
    else if (type == "UInt32")
        type = "unsigned int";
    const TypeTreeCursor cursor(&tree, index);
    tree.SetType(cursor, type.c_str());
    tree.SetName(cursor, name.c_str());

    // The defaults stand for fields a version does not store: version 3 has no index and no meta
    // flags, so they stay -1 and 0.
    std::int32_t byteSize = 0;
    std::int32_t nodeIndex = -1;
    std::uint32_t isArray = 0;
    std::uint32_t version = 1;
    std::uint32_t metaFlags = 0;
    std::uint32_t skipped = 0;
    bool ok = bytes.Read(byteSize);
    if (fileVersion == 2)
        ok = ok && bytes.Read(skipped) && bytes.Read(nodeIndex) && bytes.Read(isArray) &&
             bytes.Read(version) && bytes.Read(metaFlags);
    else if (fileVersion == 3)
        ok = ok && bytes.Read(isArray) && bytes.Read(version);
    else
        ok = ok && bytes.Read(nodeIndex) && bytes.Read(isArray) && bytes.Read(version) &&
             bytes.Read(metaFlags);
    std::uint32_t childCount = 0;
    ok = ok && bytes.Read(childCount);
    if (!ok)
        return false;

    // This reference is not used once children are being added, since AddChild may grow the node
    // array and move it. The loop below goes by index for the same reason.
    TypeTreeNode& node = tree.Nodes()[index];
    node.m_ByteSize = byteSize;
    node.m_Index = nodeIndex;
    node.m_IsArray = static_cast<std::uint8_t>(isArray & 0xFF);
    node.m_Version = static_cast<std::int16_t>(version & 0xFFFF);
    node.m_MetaFlag = metaFlags;

    // Negative counts read as unsigned fall here too.
    if (childCount > kMaxNestedChildren || (childCount != 0 && node.m_Depth + 1 > kMaxNestedDepth))
    {
        ReportInvalidHeader();
        return false;
    }
    for (std::uint32_t i = 0; i < childCount; ++i)
    {
        const TypeTreeCursor child = tree.AddChild(TypeTreeCursor(&tree, index));
        if (!ReadNestedNode(tree, child.GetIndex(), bytes, fileVersion))
            return false;
    }
    return true;
}

// The value is a copy, so swapping leaves the caller's data alone.
template <class T> void Append(dynamic_array<std::uint8_t>& output, T value, bool swapped)
{
    if (swapped)
        SwapEndianBytes(value);
    const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        output.push_back(bytes[i]);
}

void AppendString(dynamic_array<std::uint8_t>& output, const char* text)
{
    // The zero byte is written before the test, so an empty string still yields its terminator.
    for (const char* c = text;; ++c)
    {
        output.push_back(static_cast<std::uint8_t>(*c));
        if (*c == '\0')
            break;
    }
}

// Writes the fields in the order ReadNestedNode expects, including the extra word of version 2,
// with children directly after their parent.
void WriteNestedNode(TypeTreeCursor cursor, dynamic_array<std::uint8_t>& output, int fileVersion,
                     bool swapped)
{
    const TypeTreeNode& node = cursor.GetNode();
    AppendString(output, cursor.Type());
    AppendString(output, cursor.Name());
    Append<std::int32_t>(output, node.m_ByteSize, swapped);
    if (fileVersion == 2)
        Append<std::uint32_t>(output, 0, swapped);
    if (fileVersion != 3)
        Append<std::int32_t>(output, node.m_Index, swapped);
    Append<std::uint32_t>(output, node.m_IsArray, swapped);
    // Widened through 16 unsigned bits: a version of -1 is stored as 0x0000FFFF, not 0xFFFFFFFF.
    Append<std::uint32_t>(output, static_cast<std::uint16_t>(node.m_Version), swapped);
    if (fileVersion != 3)
        Append<std::uint32_t>(output, node.m_MetaFlag, swapped);
    Append<std::int32_t>(output, cursor.CountChildren(), swapped);
    for (TypeTreeCursor child = cursor.Children(); child; child = child.Next())
        WriteNestedNode(child, output, fileVersion, swapped);
}
} // namespace

// On success position is just past the tree. On failure it may have moved, and the tree's former
// content is gone either way.
bool ReadTypeTree(TypeTree& tree, const std::uint8_t*& position, const std::uint8_t* end,
                  int fileVersion, bool swapped)
{
    tree.Reset();
    if (IsBlobTypeTreeVersion(fileVersion))
        return ReadBlob(tree, position, end, swapped);
    StoredBytes bytes(position, end, swapped);
    // Reading starts in node 0, so it relies on Reset leaving a root there.
    return ReadNestedNode(tree, 0, bytes, fileVersion);
}

// Appends to output without clearing it.
void WriteTypeTree(const TypeTree& tree, dynamic_array<std::uint8_t>& output, int fileVersion,
                   bool swapped)
{
    if (!IsBlobTypeTreeVersion(fileVersion))
    {
        WriteNestedNode(tree.Root(), output, fileVersion, swapped);
        return;
    }
    const auto& nodes = tree.Nodes();
    const auto& buffer = tree.StringBuffer();
    Append<std::uint32_t>(output, static_cast<std::uint32_t>(nodes.size()), swapped);
    Append<std::uint32_t>(output, static_cast<std::uint32_t>(buffer.size()), swapped);
    for (const TypeTreeNode& node : nodes)
    {
        Append(output, node.m_Version, swapped);
        output.push_back(node.m_Depth);
        output.push_back(node.m_IsArray);
        Append(output, node.m_TypeStrOffset, swapped);
        Append(output, node.m_NameStrOffset, swapped);
        Append(output, node.m_ByteSize, swapped);
        Append(output, node.m_Index, swapped);
        Append(output, node.m_MetaFlag, swapped);
    }
    for (char c : buffer)
        output.push_back(static_cast<std::uint8_t>(c));
}
