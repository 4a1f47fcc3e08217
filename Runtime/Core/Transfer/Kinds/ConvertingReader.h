// ConvertingReader: the transfer kind that reads an object whose stored type
// tree differs from its class's own. The Transfer routine asks for each field
// by name and type; the reader finds the field in the stored tree (through
// allowed old names too), computes where its bytes are from the stored byte
// sizes, and reads it directly, through a value converter, or not at all when
// the stored data lacks it (the field keeps the value it had after Reset).
// Stored fields the routine never asks for are passed over.
//
// Every position is checked: counts larger than the object's bytes and reads
// past them are reported once by the window and yield zeros. One reader per
// object read; one thread.
#pragma once

#include "Runtime/Core/Transfer/BlobAllocator.h"
#include "Runtime/Core/Transfer/ByteSwap.h"
#include "Runtime/Core/Transfer/Cache/BufferedFileReader.h"
#include "Runtime/Core/Transfer/Kinds/Converters.h"
#include "Runtime/Core/Transfer/PersistentIDMapper.h"
#include "Runtime/Core/Transfer/SerializeTraits.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

class CacheReaderBase;
class NameConversionTable;

// Results of ConvertingReadField.
enum : int
{
    kFieldConvert = -1,      // stored under another type name: use the converter
    kFieldNotStored = 0,     // the stored data lacks the field
    kFieldReadByField = 1,   // stored: read it field by field
    kFieldReadInOnePiece = 2 // stored with a fixed size and no alignment
};

enum : int
{
    // ConvertingReadField accepts any stored type name.
    kFieldAcceptAnyType = 1,
};

class ConvertingReader : public BlobAllocatorSlot
{
public:
    // A null mapper means the process-wide one.
    ConvertingReader(TransferFlags flags, MemoryLabel objectLabel,
                     PersistentIDMapper* mapper = nullptr, void* userData = nullptr);

    // Reads the object's bytes [start, start + size) of the stream against
    // the stored tree whose root is storedRoot.
    void BeginReading(CacheReaderBase& cacheReader, TypeTreeCursor storedRoot, std::size_t start,
                      std::size_t size);
    // Closes the window; the final position.
    std::size_t EndReading() { return m_Window.Close(); }
    // Old names this reader accepts besides the process-wide ones (not owned).
    void SetNameConversions(const NameConversionTable* table) { m_NameConversions = table; }
    // Names the next field looked up was stored under before (a
    // null-terminated list that outlives the lookup; null for none). The
    // next ConvertingReadField accepts them and clears the list.
    void SetFieldFormerNames(const char* const* names) { m_FieldFormerNames = names; }

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }
    TransferFlags GetFlags() const { return m_Flags; }
    void* GetUserData() const { return m_UserData; }
    MemoryLabel GetObjectMemoryLabel() const { return m_ObjectLabel; }
    bool IsSwapped() const { return (m_Flags & kTransferSwapEndianness) != 0; }

    template <class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone)
    {
        ConversionFunction converter = nullptr;
        const int result =
            ConvertingReadField(name, SerializeTraits<T>::GetTypeString(), &converter, 0);
        if (result == kFieldNotStored)
            return;
        TransferStoredField(data, result, converter);
        ConvertingReadEndField();
    }
    // A basic value whose stored type is the requested one: its bytes at the
    // current field's start.
    template <class T> void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            // Any stored byte but 0 is true; copied as it is, a byte other
            // than 0 or 1 would be an invalid bool.
            std::uint8_t stored = 0;
            ReadAt(&stored, 1, GetCurrentFieldStart());
            data = stored != 0;
        }
        else
        {
            ReadAt(&data, sizeof(T), GetCurrentFieldStart());
            if (IsSwapped())
                SwapEndianBytes(data);
        }
    }
    template <class Container> void TransferArray(Container& data, TransferMetaFlags metaFlags);
    void TransferPPtr(std::int32_t& instanceID);
    // The stored size of the typeless array name, 0 when it is not stored.
    void TransferTypelessDataSize(const char* name, std::uint32_t& size,
                                  TransferMetaFlags metaFlags = kMetaFlagNone);
    // Reads the bytes just after the stored size.
    void TransferTypelessData(std::uint32_t size, void* destination);
    // Positions come from the stored tree; nothing to align.
    void Align() {}

    void SetVersion(int version) { ConvertingReadSetVersion(version); }
    bool IsCurrentVersion() const { return ConvertingReadIsCurrentVersion(); }
    bool IsOldVersion(int version) const { return ConvertingReadIsOldVersion(version); }
    bool IsVersion(int version) const { return ConvertingReadIsVersion(version); }

    // Begins the field name of the current field (the stored root when no
    // field is open): kFieldNotStored, kFieldReadByField, kFieldReadInOnePiece,
    // or kFieldConvert with the converter (or null) in *converter.
    int ConvertingReadField(const char* name, const char* type, ConversionFunction* converter,
                            int flags);
    void ConvertingReadEndField();
    // Begins the array field and reads its element count into size (left
    // unchanged when "size" is not stored); false when the array is not
    // stored. Each element is then read as "data"; end with EndArray.
    bool ConvertingReadBeginArray(const char* name, const char* type, std::int32_t& size);
    void ConvertingReadEndArray();
    void ConvertingReadSetVersion(int version);
    bool ConvertingReadIsCurrentVersion() const;
    bool ConvertingReadIsVersion(int version) const;
    bool ConvertingReadIsOldVersion(int version) const;
    // Cleared by each begin, set by each end.
    bool DidReadLastField() const { return m_LastFieldRead; }

    // For converters: the stored node of the current field, where its bytes
    // start, and stored bytes at an absolute position.
    TypeTreeCursor GetCurrentStoredNode() const;
    std::size_t GetCurrentFieldStart() const;
    // Where the object's bytes end: stored counts are checked against it.
    std::size_t GetObjectEnd() const { return m_ObjectEnd; }
    BufferedFileReader& GetWindow() { return m_Window; }
    void ReadAt(void* destination, std::size_t size, std::size_t position)
    {
        m_Window.ReadAt(destination, size, position);
    }

private:
    struct FieldState
    {
        TypeTreeCursor node;
        const char* requestedType;
        std::size_t start;
        int expectedVersion;
        std::size_t cachedPosition;
        TypeTreeCursor cachedChild;
    };
    struct ArrayState
    {
        std::int32_t elementIndex;
        std::int32_t cachedElementIndex;
        std::size_t cachedElementPosition;
    };

    template <class T> void TransferStoredField(T& data, int result, ConversionFunction converter)
    {
        if (result > 0)
            SerializeTraits<T>::Transfer(data, *this);
        else if (converter != nullptr)
            converter(&data, *this);
    }
    // The position after the stored node's data starting at position.
    std::size_t SkipStoredNode(TypeTreeCursor node, std::size_t position);
    bool IsVariableElement(TypeTreeCursor element) const;
    std::uint32_t ReadStoredCount(std::size_t position);

    TransferFlags m_Flags;
    void* m_UserData;
    MemoryLabel m_ObjectLabel;
    PersistentIDMapper* m_IDMapper;
    BufferedFileReader m_Window;
    TypeTreeCursor m_StoredRoot;
    std::size_t m_ObjectStart = 0;
    std::size_t m_ObjectEnd = 0;
    // Elements all arrays of the object may still claim (one byte each).
    std::size_t m_ElementBudget = 0;
    dynamic_array<FieldState> m_FieldStack;
    dynamic_array<ArrayState> m_ArrayStack;
    const NameConversionTable* m_NameConversions = nullptr;
    const char* const* m_FieldFormerNames = nullptr;
    bool m_LastFieldRead = false;
};

template <class Container>
void ConvertingReader::TransferArray(Container& data, TransferMetaFlags metaFlags)
{
    typedef typename Container::value_type Element;
    std::int32_t size = StoredArraySize(data);
    if (!ConvertingReadBeginArray("Array", "Array", size))
        return;
    if constexpr (!SerializeTraits<Element>::kIsBasicType)
    {
        // A stored count only promises a byte per element, while an element
        // may take far more memory: the array grows one element at a time and
        // a read past the object's bytes stops it, so memory follows the
        // bytes actually there. Elements already present are read over.
        const std::size_t count = static_cast<std::size_t>(size);
        if (count < data.size())
            data.resize(count);
        std::size_t done = 0;
        for (auto element = data.begin(); element != data.end(); ++element, ++done)
            Transfer(*element, "data");
        for (; done < count && !m_Window.IsOutOfBounds(); ++done)
        {
            data.emplace_back();
            Transfer(data.back(), "data");
        }
        ConvertingReadEndArray();
        return;
    }
    data.resize(static_cast<std::size_t>(size));
    std::int32_t first = 0;
    if constexpr (SerializeTraits<Element>::kIsBasicType)
    {
        if (size > 0)
        {
            // A stored run of same-typed fixed elements is read in one piece.
            ConversionFunction converter = nullptr;
            const int result = ConvertingReadField(
                "data", SerializeTraits<Element>::GetTypeString(), &converter, 0);
            if (result == kFieldReadInOnePiece &&
                GetCurrentStoredNode().GetNode().m_ByteSize == sizeof(Element))
            {
                Element* elements = &*data.begin();
                ReadAt(elements, sizeof(Element) * static_cast<std::size_t>(size),
                       GetCurrentFieldStart());
                if constexpr (std::is_same_v<Element, bool>)
                {
                    unsigned char* stored = reinterpret_cast<unsigned char*>(elements);
                    for (std::int32_t i = 0; i < size; ++i)
                        stored[i] = stored[i] != 0 ? 1 : 0;
                }
                if (IsSwapped())
                {
                    for (std::int32_t i = 0; i < size; ++i)
                        SwapEndianBytes(elements[i]);
                }
                first = size;
            }
            else if (result != kFieldNotStored)
            {
                TransferStoredField(*data.begin(), result, converter);
                first = 1;
            }
            if (result != kFieldNotStored)
                ConvertingReadEndField();
            else
                first = size;
        }
    }
    auto element = data.begin();
    for (std::int32_t i = 0; i < first && element != data.end(); ++i)
        ++element;
    for (; element != data.end(); ++element)
        Transfer(*element, "data");
    ConvertingReadEndArray();
}
