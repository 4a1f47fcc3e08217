// BinaryReader and SwappedBinaryReader: the transfer kinds that read fields
// from a window over a cache reader, in the device's byte order or reversed
// (every value of 2 bytes or more is swapped after reading). They walk the
// same fields in the same order as BinaryWriter wrote them.
//
// Stored counts are checked against the bytes left in the window before any
// container grows, so a corrupted count cannot make a reader allocate more
// than the data can hold. A read past the window is reported once by the
// window and yields zeros from then on; the Transfer routine sees no error.
// One thread at a time.
#pragma once

#include "Runtime/Core/Transfer/BlobAllocator.h"
#include "Runtime/Core/Transfer/ByteSwap.h"
#include "Runtime/Core/Transfer/Cache/BufferedFileReader.h"
#include "Runtime/Core/Transfer/Kinds/CurrentLayoutVersions.h"
#include "Runtime/Core/Transfer/PersistentIDMapper.h"
#include "Runtime/Core/Transfer/SerializeTraits.h"

#include <cstdint>
#include <type_traits>

class CacheReaderBase;

template <class T> struct IsDynamicArray : std::false_type
{
};
template <class T> struct IsDynamicArray<dynamic_array<T>> : std::true_type
{
};

template <class Derived, bool kSwapped>
class StreamedBinaryReader : public CurrentLayoutVersions, public BlobAllocatorSlot
{
public:
    // A null mapper means the process-wide one.
    StreamedBinaryReader(TransferFlags flags, MemoryLabel objectLabel,
                         PersistentIDMapper* mapper = nullptr, void* userData = nullptr)
        : m_Flags(flags), m_UserData(userData), m_ObjectLabel(objectLabel),
          m_IDMapper(mapper != nullptr ? mapper : &GetPersistentIDMapper())
    {
    }

    // Opens the window [start, start + size) of the stream.
    void BeginReading(CacheReaderBase& cacheReader, std::size_t start, std::size_t size)
    {
        m_Window.Open(cacheReader, start, size);
        m_ElementBudget = size;
    }
    // Closes the window; the final position (bounds were checked once more).
    std::size_t EndReading() { return m_Window.Close(); }

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }
    // Whether stored values are byte-swapped after reading.
    static constexpr bool IsSwapped() { return kSwapped; }
    TransferFlags GetFlags() const { return m_Flags; }
    void* GetUserData() const { return m_UserData; }
    // The label for allocations made while reading the object.
    MemoryLabel GetObjectMemoryLabel() const { return m_ObjectLabel; }

    template <class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone)
    {
        SerializeTraits<T>::Transfer(data, Self());
    }
    template <class T> void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            // Any stored byte but 0 is true; copied as it is, a byte other
            // than 0 or 1 would be an invalid bool.
            std::uint8_t stored = 0;
            m_Window.Read(&stored, 1);
            data = stored != 0;
        }
        else
        {
            m_Window.Read(&data, sizeof(T));
            if constexpr (kSwapped)
                SwapEndianBytes(data);
        }
    }
    template <class Container> void TransferArray(Container& data, TransferMetaFlags metaFlags);
    // An object reference: (file ID, path ID) mapped to an instance ID with
    // kTransferFileReferences; otherwise the stored file ID itself.
    void TransferPPtr(std::int32_t& instanceID)
    {
        std::int32_t fileID = 0;
        std::int64_t pathID = 0;
        TransferBasicData(fileID);
        TransferBasicData(pathID);
        if ((m_Flags & kTransferFileReferences) != 0)
            instanceID = m_IDMapper->LocalFileAndPathIDToInstanceID(fileID, pathID);
        else
            instanceID = fileID;
    }
    // A size larger than the bytes left in the window is reported and read
    // as 0.
    void TransferTypelessDataSize(const char* name, std::uint32_t& size,
                                  TransferMetaFlags metaFlags = kMetaFlagNone)
    {
        TransferBasicData(size);
        if (!CheckStoredCount(size, 1))
            size = 0;
    }
    // Reads the bytes (skips them when destination is null), then aligns.
    void TransferTypelessData(std::uint32_t size, void* destination)
    {
        if (size != 0)
        {
            if (destination != nullptr)
                m_Window.Read(destination, size);
            else
                m_Window.Skip(size);
        }
        m_Window.Align();
    }
    void Align() { m_Window.Align(); }

    BufferedFileReader& GetWindow() { return m_Window; }

protected:
    Derived& Self() { return static_cast<Derived&>(*this); }
    // False, with the window marked out of bounds, when count elements of at
    // least minimumSize bytes cannot be in the window.
    bool CheckStoredCount(std::uint32_t count, std::size_t minimumSize)
    {
        const std::uint64_t needed = static_cast<std::uint64_t>(count) * minimumSize;
        if (needed <= m_Window.GetRemaining())
            return true;
        m_Window.CheckBounds(m_Window.GetPosition(), static_cast<std::size_t>(needed));
        return false;
    }

    TransferFlags m_Flags;
    void* m_UserData;
    MemoryLabel m_ObjectLabel;
    PersistentIDMapper* m_IDMapper;
    BufferedFileReader m_Window;
    // Elements that arrays of structs may still claim, one byte each: nested
    // arrays cannot claim the same bytes again.
    std::size_t m_ElementBudget = 0;
};

class BinaryReader : public StreamedBinaryReader<BinaryReader, false>
{
public:
    using StreamedBinaryReader::StreamedBinaryReader;

    // The file's resource images; a Transfer routine points the pending slot
    // at one of them (SetPendingResourceImage) before an array it stores there.
    void SetResourceImages(const ResourceImageSet* images) { m_Window.SetResourceImages(images); }
    // Index 0-2 of the window's images; the next array read takes its bytes
    // from that image and clears the slot.
    void SetPendingResourceImage(int index)
    {
        const ResourceImageSet* images = m_Window.GetResourceImages();
        m_Window.SetPendingResourceImage(
            images != nullptr && index >= 0 && index < kResourceImageCount ? &images->images[index]
                                                                           : nullptr);
    }
};

class SwappedBinaryReader : public StreamedBinaryReader<SwappedBinaryReader, true>
{
public:
    using StreamedBinaryReader::StreamedBinaryReader;
};

template <class Derived, bool kSwapped>
template <class Container>
void StreamedBinaryReader<Derived, kSwapped>::TransferArray(Container& data,
                                                            TransferMetaFlags metaFlags)
{
    typedef typename Container::value_type Element;
    constexpr bool kBasic = SerializeTraits<Element>::kIsBasicType;
    std::uint32_t count = 0;
    TransferBasicData(count);

    if constexpr (!kSwapped && kBasic && IsDynamicArray<Container>::value)
    {
        // An array stored in the pending resource image: count and offset
        // here, the elements there; the array points into the image.
        if (m_Window.GetPendingResourceImage() != nullptr)
        {
            std::uint32_t offset = 0;
            TransferBasicData(offset);
            const std::uint8_t* bytes = GetResourceImageData(
                m_Window, offset, static_cast<std::size_t>(count) * sizeof(Element));
            m_Window.SetPendingResourceImage(nullptr);
            data.clear();
            if (bytes != nullptr && count != 0)
            {
                Element* first = reinterpret_cast<Element*>(const_cast<std::uint8_t*>(bytes));
                data.assign_external(first, first + count);
            }
            return;
        }
    }

    if (!CheckStoredCount(count, kBasic ? sizeof(Element) : 1) ||
        (!kBasic && count > m_ElementBudget))
    {
        if (!m_Window.IsOutOfBounds())
            m_Window.CheckBounds(m_Window.GetWindowEnd(), 1);
        data.clear();
        return;
    }
    if constexpr (!kBasic)
        m_ElementBudget -= count;
    if constexpr (kBasic)
    {
        data.resize(count);
        if (count != 0)
        {
            Element* first = &*data.begin();
            m_Window.Read(first, sizeof(Element) * count);
            if constexpr (std::is_same_v<Element, bool>)
            {
                unsigned char* stored = reinterpret_cast<unsigned char*>(first);
                for (std::uint32_t i = 0; i < count; ++i)
                    stored[i] = stored[i] != 0 ? 1 : 0;
            }
            if constexpr (kSwapped && sizeof(Element) > 1)
            {
                for (std::uint32_t i = 0; i < count; ++i)
                    SwapEndianBytes(first[i]);
            }
        }
    }
    else
    {
        // Grown one element at a time: a window that runs out stops the loop,
        // so memory follows the bytes actually there.
        data.clear();
        for (std::uint32_t i = 0; i < count && !m_Window.IsOutOfBounds(); ++i)
        {
            data.emplace_back();
            Self().Transfer(data.back(), "data");
        }
    }
}
