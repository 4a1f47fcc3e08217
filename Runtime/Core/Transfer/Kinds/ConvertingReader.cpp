/*
 * Matches field requests against a stored type tree and works out each field's byte position by
 * adding up the sizes of the stored siblings before it. A stack of field states mirrors the
 * nesting of the requests: a successful lookup pushes the child it found, and the matching end
 * call pops it. Arrays add a second stack that counts elements. BeginReading must come first, the
 * first lookup then opens the root, and each lookup that finds its field needs one end call, while
 * one that returns kFieldNotStored pushes nothing and needs none.
 */
#include "Runtime/Core/Transfer/Kinds/ConvertingReader.h"

#include "Runtime/Core/Transfer/Kinds/NameConversion.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <cstring>

namespace
{
// Whether storedName is one of the null-terminated list's names.
bool IsFormerName(const char* const* formerNames, const char* storedName)
{
    // A null list counts as an empty one.
    for (const char* const* former = formerNames; former != nullptr && *former != nullptr; ++former)
    {
        if (std::strcmp(*former, storedName) == 0)
            return true;
    }
    return false;
}
} // namespace

namespace
{
constexpr TransferMetaFlags kAlignFlags = kMetaFlagAlignBytes | kMetaFlagAnyChildAlignsBytes;
constexpr std::size_t kInitialStackCapacity = 64;

// Rounds up to a multiple of four: 5 becomes 8 and 8 stays 8. The position is absolute in the
// stream, not relative to the object's start.
std::size_t AlignPosition(std::size_t position)
{
    return (position + 3) & ~static_cast<std::size_t>(3);
}
} // namespace

ConvertingReader::ConvertingReader(TransferFlags flags, MemoryLabel objectLabel,
                                   PersistentIDMapper* mapper, void* userData)
    : m_Flags(flags), m_UserData(userData), m_ObjectLabel(objectLabel),
      m_IDMapper(mapper != nullptr ? mapper : &GetPersistentIDMapper()),
      m_FieldStack(kMemTempAlloc), m_ArrayStack(kMemTempAlloc)
{
    m_FieldStack.reserve(kInitialStackCapacity);
    m_ArrayStack.reserve(kInitialStackCapacity);
}

void ConvertingReader::BeginReading(CacheReaderBase& cacheReader, TypeTreeCursor storedRoot,
                                    std::size_t start, std::size_t size)
{
    m_StoredRoot = storedRoot;
    m_ObjectStart = start;
    m_ObjectEnd = start + size;
    // The budget starts at the object's size because each array element is taken to need at least
    // one byte.
    m_ElementBudget = size;
    m_FieldStack.clear();
    m_ArrayStack.clear();
    m_Window.Open(cacheReader, start, size);
}

TypeTreeCursor ConvertingReader::GetCurrentStoredNode() const
{
    return m_FieldStack.empty() ? m_StoredRoot : m_FieldStack.back().node;
}

std::size_t ConvertingReader::GetCurrentFieldStart() const
{
    return m_FieldStack.empty() ? m_ObjectStart : m_FieldStack.back().start;
}

std::uint32_t ConvertingReader::ReadStoredCount(std::size_t position)
{
    std::uint32_t count = 0;
    ReadAt(&count, sizeof(count), position);
    if (IsSwapped())
        SwapEndianBytes(count);
    return count;
}

// Elements of varying length cannot be located by multiplication. Neither can aligned ones, since
// padding makes their stride differ from the byte size: a 5-byte element padded to four occupies 8
// bytes.
bool ConvertingReader::IsVariableElement(TypeTreeCursor element) const
{
    const TypeTreeNode& node = element.GetNode();
    return node.m_ByteSize == -1 || (node.m_MetaFlag & kAlignFlags) != 0;
}

// Adds a fixed size in one step, and otherwise walks the array elements or children recursively. A
// result beyond m_ObjectEnd tells callers to stop. An array at 100 with three 4-byte elements ends
// at 100 + 4 + 12 = 116.
std::size_t ConvertingReader::SkipStoredNode(TypeTreeCursor node, std::size_t position)
{
    // Past the object's bytes nothing more can be read: stop walking.
    if (position > m_ObjectEnd)
        return position;
    const TypeTreeNode& stored = node.GetNode();
    if (stored.m_ByteSize != -1 && (stored.m_MetaFlag & kMetaFlagAnyChildAlignsBytes) == 0)
    {
        position += static_cast<std::uint32_t>(stored.m_ByteSize);
    }
    else if (stored.m_IsArray != 0)
    {
        const std::uint32_t count = ReadStoredCount(position);
        position += 4;
        // An array node's first child describes the count and its second the element.
        const TypeTreeCursor sizeNode = node.Children();
        const TypeTreeCursor element = sizeNode ? sizeNode.Next() : TypeTreeCursor();
        if (element && count != 0)
        {
            // Each element takes at least one byte: a larger count is corrupt.
            if (position > m_ObjectEnd || count > m_ObjectEnd - position)
            {
                // This range cannot fit, so the check makes the window register the overrun. The
                // position returned lies past the end, which stops the loops of the callers too.
                m_Window.CheckBounds(position, count);
                return m_ObjectEnd + 1;
            }
            if (IsVariableElement(element))
            {
                for (std::uint32_t i = 0; i < count && position <= m_ObjectEnd; ++i)
                {
                    // An element that takes no bytes reads nothing either:
                    // every further one would end at the same position.
                    const std::size_t next = SkipStoredNode(element, position);
                    if (next == position)
                        break;
                    position = next;
                }
            }
            else
            {
                // Two 32-bit factors always fit the 64-bit product, so the multiplication cannot
                // wrap.
                position += static_cast<std::uint64_t>(count) *
                            static_cast<std::uint32_t>(element.GetNode().m_ByteSize);
            }
        }
    }
    else
    {
        for (TypeTreeCursor child = node.Children(); child && position <= m_ObjectEnd;
             child = child.Next())
            position = SkipStoredNode(child, position);
    }
    // Only the node's own flag matters here, because padding inside children was added while
    // walking them. A count plus 5 single bytes from position 0 ends at 9 and is padded to 12.
    if ((stored.m_MetaFlag & kMetaFlagAlignBytes) != 0)
        position = AlignPosition(position);
    return position;
}

int ConvertingReader::ConvertingReadField(const char* name, const char* type,
                                          ConversionFunction* converter, int flags)
{
    m_LastFieldRead = false;
    if (converter != nullptr)
        *converter = nullptr;
    // Taken and cleared before any return, so the list applies to this one lookup even if it fails
    // and cannot leak into the next.
    const char* const* formerNames = m_FieldFormerNames;
    m_FieldFormerNames = nullptr;

    if (m_FieldStack.empty())
    {
        if (std::strcmp(name, m_StoredRoot.Name()) != 0)
            ReportLogMessage("name != m_OldBaseType.Name ()", 0, "", __LINE__, kLogModeError, 0);
        // The root is opened even when its name differs, which is only logged. The expected
        // version starts at 1 until the routine sets another.
        m_FieldStack.push_back(
            {m_StoredRoot, type, m_ObjectStart, 1, m_ObjectStart, m_StoredRoot.Children()});
        return kFieldReadByField;
    }

    FieldState& parent = m_FieldStack.back();
    TypeTreeCursor match;
    // The cache holds the start of the child found last, not its end. With 4-byte children a and b
    // from 100, asking for c after a skips a to 104 and b to 108. Requests in stored order
    // therefore never rescan earlier siblings.
    std::size_t position = parent.cachedPosition;
    // Fast search: on from the child found last.
    for (TypeTreeCursor child = parent.cachedChild; child; child = child.Next())
    {
        if (std::strcmp(child.Name(), name) == 0)
        {
            match = child;
            break;
        }
        position = SkipStoredNode(child, position);
    }
    // Full search from the first child, accepting old names as well.
    if (!match)
    {
        // The first child in stored order that fits any of the accepted names is taken.
        const NameConversionTable* global = GetAllowedNameConversions();
        position = parent.start;
        for (TypeTreeCursor child = parent.node.Children(); child; child = child.Next())
        {
            const char* storedName = child.Name();
            if (std::strcmp(storedName, name) == 0 || IsFormerName(formerNames, storedName) ||
                (m_NameConversions != nullptr &&
                 m_NameConversions->IsAllowedOldName(parent.requestedType, name, storedName)) ||
                (global != nullptr &&
                 global->IsAllowedOldName(parent.requestedType, name, storedName)))
            {
                match = child;
                break;
            }
            position = SkipStoredNode(child, position);
        }
    }
    if (!match)
        return kFieldNotStored;
    // A failed lookup leaves the cache untouched. For an array, the position saved here must be
    // that of element 0, before the element offset is added below, since each element lookup
    // starts from it.
    parent.cachedChild = match;
    parent.cachedPosition = position;

    // Element i of an array: from element 0, or on from the element cached
    // last when the elements differ in length.
    if (parent.node.GetNode().m_IsArray != 0 && match != parent.node.Children() &&
        !m_ArrayStack.empty())
    {
        // The first child, "size", is kept out of this branch. It is looked up before the array's
        // own state is pushed, so the top entry would still be the enclosing array's and its index
        // would advance wrongly.
        ArrayState& array = m_ArrayStack.back();
        const std::int32_t index = array.elementIndex;
        if (IsVariableElement(match))
        {
            std::int32_t at = 0;
            if (array.cachedElementIndex <= index)
            {
                at = array.cachedElementIndex;
                position = array.cachedElementPosition;
            }
            for (; at < index && position <= m_ObjectEnd; ++at)
            {
                const std::size_t next = SkipStoredNode(match, position);
                if (next == position)
                    break;
                position = next;
            }
            // Saves where this element starts, so reading in order skips just one element per
            // lookup.
            array.cachedElementIndex = index;
            array.cachedElementPosition = position;
        }
        else
        {
            // With 4-byte elements from 104, element 3 is at 104 + 3 * 4 = 116.
            position += static_cast<std::uint64_t>(static_cast<std::uint32_t>(index)) *
                        static_cast<std::uint32_t>(match.GetNode().m_ByteSize);
        }
        // The index advances on lookup, not on the end call, so asking for "data" again always
        // means the next element.
        ++array.elementIndex;
    }

    // The push may move the stack's storage, so the parent reference must not be used after it.
    m_FieldStack.push_back({match, type, position, 1, position, match.Children()});

    const TypeTreeNode& stored = match.GetNode();
    if ((flags & kFieldAcceptAnyType) != 0 || std::strcmp(match.Type(), type) == 0)
    {
        if (stored.m_ByteSize == -1)
            return kFieldReadByField;
        return (stored.m_MetaFlag & kAlignFlags) == 0 ? kFieldReadInOnePiece : kFieldReadByField;
    }
    // The converter may be null when no entry fits. The field is open all the same and must be
    // ended; the callers here then leave the value as it was.
    if (converter != nullptr)
        *converter = FindConverter(match.Type(), type);
    return kFieldConvert;
}

// No end position is recorded: the next lookup in the parent skips this field by its stored size,
// however much of it was read.
void ConvertingReader::ConvertingReadEndField()
{
    if (!m_FieldStack.empty())
        m_FieldStack.pop_back();
    m_LastFieldRead = true;
}

// Opens the array and then its "size" child, but ends only the latter. On true the array field
// stays open for the elements, until ConvertingReadEndArray.
bool ConvertingReader::ConvertingReadBeginArray(const char* name, const char* type,
                                                std::int32_t& size)
{
    if (ConvertingReadField(name, type, nullptr, 0) == kFieldNotStored)
        return false;
    ConversionFunction converter = nullptr;
    const int result = ConvertingReadField("size", "int", &converter, 0);
    if (result > 0)
    {
        // A stored count above 0x7FFFFFFF turns negative here and is rejected below.
        size = static_cast<std::int32_t>(ReadStoredCount(GetCurrentFieldStart()));
    }
    else if (result == kFieldConvert && converter != nullptr)
    {
        converter(&size, *this);
    }
    if (result != kFieldNotStored)
    {
        // Must be computed while the "size" field is still open, as the current field changes with
        // the end call. The 4 is the width of the count.
        const std::size_t elementsStart = GetCurrentFieldStart() + 4;
        ConvertingReadEndField();
        // Each element takes at least one byte: a larger count is corrupt.
        // All arrays of the object share one budget of that many elements,
        // so arrays nested in arrays cannot claim the same bytes again.
        const std::size_t available =
            elementsStart <= m_ObjectEnd ? m_ObjectEnd - elementsStart : 0;
        // With elements starting at 104 and the object ending at 120, a count of 20 exceeds the 16
        // bytes left and becomes 0. A count of 10 passes if the budget still covers it, and uses
        // up 10 of it.
        if (size < 0 || static_cast<std::size_t>(size) > available ||
            static_cast<std::size_t>(size) > m_ElementBudget)
        {
            // Asking for one byte past the end makes the window note the overrun, which also stops
            // TransferArray from growing its container.
            if (!m_Window.IsOutOfBounds())
                m_Window.CheckBounds(m_ObjectEnd, 1);
            size = 0;
        }
        m_ElementBudget -= static_cast<std::size_t>(size);
    }
    // The cached index starts at the largest int, above the indices in use, so the first
    // variable-length lookup walks from element 0.
    m_ArrayStack.push_back({0, 0x7FFFFFFF, 0});
    return true;
}

void ConvertingReader::ConvertingReadEndArray()
{
    if (!m_ArrayStack.empty())
        m_ArrayStack.pop_back();
    ConvertingReadEndField();
}

void ConvertingReader::ConvertingReadSetVersion(int version)
{
    if (!m_FieldStack.empty())
        m_FieldStack.back().expectedVersion = version;
}

bool ConvertingReader::ConvertingReadIsCurrentVersion() const
{
    if (m_FieldStack.empty())
        return false;
    return m_FieldStack.back().node.GetNode().m_Version == m_FieldStack.back().expectedVersion;
}

bool ConvertingReader::ConvertingReadIsVersion(int version) const
{
    return !m_FieldStack.empty() && m_FieldStack.back().node.GetNode().m_Version == version;
}

// The bound is inclusive: stored version 2 counts as old for 2 but not for 1.
bool ConvertingReader::ConvertingReadIsOldVersion(int version) const
{
    return !m_FieldStack.empty() && m_FieldStack.back().node.GetNode().m_Version <= version;
}

// A missing m_FileID leaves instanceID unchanged, while a missing m_PathID counts as 0. A path
// stored as "int" is widened by its converter. Without kTransferFileReferences the file ID field
// itself carries the instance ID.
void ConvertingReader::TransferPPtr(std::int32_t& instanceID)
{
    std::int32_t fileID = 0;
    std::int64_t pathID = 0;
    ConversionFunction converter = nullptr;
    int result = ConvertingReadField("m_FileID", "int", &converter, 0);
    if (result == kFieldNotStored)
        return;
    TransferStoredField(fileID, result, converter);
    ConvertingReadEndField();
    result = ConvertingReadField("m_PathID", "SInt64", &converter, 0);
    if (result != kFieldNotStored)
    {
        TransferStoredField(pathID, result, converter);
        ConvertingReadEndField();
    }
    if ((m_Flags & kTransferFileReferences) != 0)
        instanceID = m_IDMapper->LocalFileAndPathIDToInstanceID(fileID, pathID);
    else
        instanceID = fileID;
}

void ConvertingReader::TransferTypelessDataSize(const char* name, std::uint32_t& size,
                                                TransferMetaFlags metaFlags)
{
    // Starting at zero gives a missing array the size 0.
    std::int32_t stored = 0;
    if (ConvertingReadBeginArray(name, "TypelessData", stored))
        ConvertingReadEndArray();
    size = static_cast<std::uint32_t>(stored);
}

void ConvertingReader::TransferTypelessData(std::uint32_t size, void* destination)
{
    // This read names no position: it goes on from where reading the count left the window, so it
    // has to follow TransferTypelessDataSize with no other read between. Skipping it is harmless
    // to later fields, whose positions come from the tree.
    if (size != 0 && destination != nullptr)
        m_Window.Read(destination, size);
}
