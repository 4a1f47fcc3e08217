// How the building blocks of constant blobs are transferred: records behind
// an OffsetPtr, offset arrays and fixed arrays. Include in the .cpp that
// instantiates a blob's Transfer routines (it pulls in the transfer kinds).
//
//   transfer.Transfer(m_Clip, "m_Clip") does not work for these; instead:
//   TransferOffsetPtr(transfer, m_Clip, "m_Clip");                 // "OffsetPtr" > "data"
//   TransferOffsetArray(transfer, m_SampleArraySize, m_SampleArray, "m_SampleArray");  // "vector"
//   TransferFixedArray(transfer, m_DoFArray, "m_DoFArray");        // "staticvector"
//
// Stored forms: a record behind an OffsetPtr stands in the OffsetPtr's place;
// offset and fixed arrays are an int32 count and the elements, no padding (a
// fixed array is written with its capacity as the count). The blob writer
// instead writes the memory image: an OffsetPtr at 8-byte alignment as its
// reference (offset, then zero address bytes) with the target appended in a
// block of its own, an offset array as its count, the reference and the
// elements' block, a fixed array as its elements.
//
// Records and elements come from the transfer's blob allocator: a null
// OffsetPtr met while reading or writing gets a default-constructed record
// (alignment 8, or the record's kBlobRecordAlignment); a read offset array
// gets a fresh element block (at the element's own alignment: 16 for
// float4, 8 for OffsetPtrs and records holding them, 4 for 32-bit values, 1
// for bools; elements default-constructed), the old one staying in the
// allocator. An offset array of OffsetPtr<T> holds one record per element
// ("data" "OffsetPtr" > "data" T). Numbers and Vector2f elements move as one
// block in the binary kinds (swapped per 4-byte value; bools are bytes).
// Readers refuse (a read error, the array left empty) a count whose elements
// cannot be in the bytes left, so a stored count never sizes an allocation
// beyond the stream; a fixed array keeps only its capacity's worth of
// elements.
#pragma once

#include "Runtime/Animation/Kinevra/OffsetPtr.h"
#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Core/Transfer/BlobAllocator.h"
#include "Runtime/Core/Transfer/Kinds/BlobWriter.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

template <class T> struct IsOffsetPtr : std::false_type
{
};
template <class T> struct IsOffsetPtr<OffsetPtr<T>> : std::true_type
{
    typedef T Target;
};

// Bytes one element takes in the stream at least: its size for numbers and
// Vector2f, its kStoredByteSize for records (an OffsetPtr element: its
// record's).
template <class T> constexpr std::size_t GetBlobStoredByteSize()
{
    if constexpr (std::is_arithmetic_v<T>)
        return sizeof(T);
    else if constexpr (std::is_same_v<T, Vector2f>)
        return 8;
    else if constexpr (IsOffsetPtr<T>::value)
        return GetBlobStoredByteSize<typename IsOffsetPtr<T>::Target>();
    else
        return T::kStoredByteSize;
}

// Alignment of a record made for a null OffsetPtr.
template <class T> constexpr std::size_t GetBlobRecordAlignment()
{
    if constexpr (requires { T::kBlobRecordAlignment; })
        return T::kBlobRecordAlignment;
    else
        return 8;
}

// Elements the binary kinds move as one block of bytes.
template <class T> constexpr bool IsBlobBlockElement()
{
    return std::is_arithmetic_v<T> || std::is_same_v<T, Vector2f>;
}

// count default-constructed elements from the allocator; null for 0 or when
// the allocator refuses.
template <class T>
T* AllocateBlobArray(kinevra::memory::Allocator& allocator, std::size_t count, std::size_t alignment)
{
    if (count == 0 || count > SIZE_MAX / sizeof(T))
        return nullptr;
    void* memory = allocator.Allocate(count * sizeof(T), alignment);
    if (memory == nullptr)
        return nullptr;
    T* elements = static_cast<T*>(memory);
    for (std::size_t i = 0; i < count; ++i)
        ::new (elements + i) T();
    return elements;
}

// A stored blob size a reader may reserve: at most this many times the bytes
// the stream still holds (records take about their stored size in memory;
// offsets and alignment add a little), so a forged size cannot make a
// reservation the data could never fill. The reservation only groups
// allocations: reserving less just chains more blocks.
template <class TransferFunction>
std::uint64_t BoundBlobReservation(TransferFunction& transfer, std::uint32_t storedSize)
{
    constexpr std::uint64_t kReservePerStoredByte = 2;
    constexpr std::uint64_t kReserveSlack = 4096;
    std::size_t bytesLeft = 0;
    if constexpr (std::is_same_v<TransferFunction, ConvertingReader>)
    {
        const std::size_t position = transfer.GetCurrentFieldStart();
        bytesLeft = position < transfer.GetObjectEnd() ? transfer.GetObjectEnd() - position : 0;
    }
    else
    {
        bytesLeft = transfer.GetWindow().GetRemaining();
    }
    const std::uint64_t bound = kReservePerStoredByte * bytesLeft + kReserveSlack;
    return storedSize < bound ? storedSize : bound;
}

// Points a null OffsetPtr at a new default-constructed record from the
// allocator; false (reported) when there is no allocator or no memory.
template <class T>
bool EnsureBlobRecord(kinevra::memory::Allocator* allocator, OffsetPtr<T>& pointer)
{
    if (!pointer.IsNull())
        return true;
    ORVIX_PRECONDITION(allocator != nullptr, false,
                       "an OffsetPtr record needs the transfer's blob allocator");
    pointer.Set(AllocateBlobArray<T>(*allocator, 1, GetBlobRecordAlignment<T>()));
    ORVIX_CHECK(!pointer.IsNull(), false, "no memory for a %s record",
                SerializeTraits<T>::GetTypeString());
    return true;
}

namespace BlobTransferDetail
{
template <class T> struct IsBinaryReader : std::false_type
{
};
template <> struct IsBinaryReader<BinaryReader> : std::true_type
{
};
template <> struct IsBinaryReader<SwappedBinaryReader> : std::true_type
{
};

// The "OffsetPtr" node: its target's fields under "data".
template <class T> struct OffsetPtrField
{
    OffsetPtr<T>& pointer;

    static const char* GetTypeString() { return "OffsetPtr"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, TypeTreeGenerator>)
        {
            // Described from a temporary: type trees allocate nothing.
            T scratch{};
            transfer.Transfer(scratch, "data");
        }
        else if constexpr (std::is_same_v<TransferFunction, BlobWriter>)
        {
            transfer.AlignCursor(alignof(OffsetPtr<T>));
            T* target = pointer.Get();
            BlobWriter::ReferenceInfo info;
            transfer.TransferReference(target != nullptr, &info, alignof(T));
            if (target == nullptr)
                return;
            transfer.PushBlock(sizeof(T), target, alignof(T));
            transfer.Transfer(*target, "data");
            transfer.PopBlock();
            transfer.ShareDuplicate(info, alignof(T));
        }
        else
        {
            if (!EnsureBlobRecord(transfer.GetBlobAllocator(), pointer))
                return;
            transfer.Transfer(*pointer.Get(), "data");
        }
    }
};

// The "vector" node of an offset array.
template <class T> struct OffsetArrayField
{
    std::uint32_t& count;
    OffsetPtr<T>& data;

    static const char* GetTypeString() { return "vector"; }

    // count elements from the blob allocator, or none (count set to 0).
    void Renew(kinevra::memory::Allocator* allocator, std::uint32_t newCount)
    {
        data.Reset();
        count = 0;
        if (newCount == 0)
            return;
        ORVIX_PRECONDITION(allocator != nullptr, , "an offset array needs the transfer's blob allocator");
        T* elements = AllocateBlobArray<T>(*allocator, newCount, alignof(T));
        ORVIX_CHECK_VOID(elements != nullptr, "no memory for %u array elements", newCount);
        data.Set(elements);
        count = newCount;
    }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, TypeTreeGenerator>)
        {
            transfer.TypeTreeAddArrayNode("Array", "Array", &count, kMetaFlagNone);
            T element{};
            // Vector2f elements are marked as compact values.
            transfer.Transfer(element, "data",
                              std::is_same_v<T, Vector2f> ? kMetaFlagCompactValue : kMetaFlagNone);
            transfer.TypeTreeEndArrayNode();
        }
        else if constexpr (std::is_same_v<TransferFunction, BlobWriter>)
        {
            T* elements = data.Get();
            // A count without elements (a record built by hand) is written empty.
            std::uint32_t stored = elements != nullptr ? count : 0;
            transfer.TransferBasicData(stored);
            transfer.AlignCursor(alignof(OffsetPtr<T>));
            transfer.TransferArrayReference(elements, stored);
        }
        else if constexpr (std::is_same_v<TransferFunction, BinaryWriter>)
        {
            T* elements = data.Get();
            // A count without elements (a record built by hand) is written empty.
            std::int32_t stored = elements != nullptr ? static_cast<std::int32_t>(count) : 0;
            transfer.TransferBasicData(stored);
            if constexpr (IsBlobBlockElement<T>())
            {
                if (stored != 0)
                    transfer.GetWindow().Write(elements, sizeof(T) * count);
            }
            else
            {
                for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(stored); ++i)
                    transfer.Transfer(elements[i], "data");
            }
        }
        else if constexpr (IsBinaryReader<TransferFunction>::value)
        {
            std::uint32_t stored = 0;
            transfer.TransferBasicData(stored);
            BufferedFileReader& window = transfer.GetWindow();
            const std::uint64_t bytes = std::uint64_t(stored) * GetBlobStoredByteSize<T>();
            if (bytes > window.GetRemaining())
            {
                window.CheckBounds(window.GetPosition(), static_cast<std::size_t>(bytes));
                stored = 0;
            }
            Renew(transfer.GetBlobAllocator(), stored);
            T* elements = data.Get();
            if constexpr (IsBlobBlockElement<T>())
            {
                if (count != 0)
                {
                    window.Read(elements, sizeof(T) * count);
                    if constexpr (std::is_same_v<T, bool>)
                    {
                        // Any stored byte but 0 is true.
                        unsigned char* flags = reinterpret_cast<unsigned char*>(elements);
                        for (std::uint32_t i = 0; i < count; ++i)
                            flags[i] = flags[i] != 0 ? 1 : 0;
                    }
                    else if constexpr (TransferFunction::IsSwapped())
                    {
                        if constexpr (std::is_same_v<T, Vector2f>)
                        {
                            for (std::uint32_t i = 0; i < count; ++i)
                            {
                                SwapEndianBytes(elements[i].x);
                                SwapEndianBytes(elements[i].y);
                            }
                        }
                        else
                        {
                            for (std::uint32_t i = 0; i < count; ++i)
                                SwapEndianBytes(elements[i]);
                        }
                    }
                }
            }
            else
            {
                for (std::uint32_t i = 0; i < count; ++i)
                    transfer.Transfer(elements[i], "data");
            }
        }
        else if constexpr (std::is_same_v<TransferFunction, ConvertingReader>)
        {
            std::int32_t size = static_cast<std::int32_t>(count);
            if (!transfer.ConvertingReadBeginArray("Array", "Array", size))
                return;
            // The stored elements' own size when fixed, else at least a byte.
            const std::size_t elementsStart = transfer.GetCurrentFieldStart() + 4;
            const TypeTreeCursor sizeNode = transfer.GetCurrentStoredNode().Children();
            const TypeTreeCursor element = sizeNode ? sizeNode.Next() : TypeTreeCursor();
            const std::int32_t storedSize = element ? element.GetNode().m_ByteSize : -1;
            const std::uint64_t bytes = std::uint64_t(static_cast<std::uint32_t>(size)) *
                                        std::uint64_t(storedSize > 0 ? storedSize : 1);
            const std::size_t end = transfer.GetObjectEnd();
            if (size < 0 || elementsStart > end || bytes > end - elementsStart)
            {
                transfer.GetWindow().CheckBounds(elementsStart, static_cast<std::size_t>(bytes));
                size = 0;
            }
            Renew(transfer.GetBlobAllocator(), static_cast<std::uint32_t>(size));
            T* elements = data.Get();
            for (std::uint32_t i = 0; i < count; ++i)
                transfer.Transfer(elements[i], "data");
            transfer.ConvertingReadEndArray();
        }
    }
};

// The "staticvector" node of a fixed array.
template <class T, std::size_t N> struct FixedArrayField
{
    T (&elements)[N];

    static const char* GetTypeString() { return "staticvector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, TypeTreeGenerator>)
        {
            transfer.TypeTreeAddArrayNode("Array", "Array", nullptr, kMetaFlagNone);
            T element{};
            transfer.Transfer(element, "data");
            transfer.TypeTreeEndArrayNode();
        }
        else if constexpr (std::is_same_v<TransferFunction, BlobWriter>)
        {
            for (T& element : elements)
                transfer.Transfer(element, "data");
        }
        else if constexpr (std::is_same_v<TransferFunction, BinaryWriter>)
        {
            std::int32_t stored = static_cast<std::int32_t>(N);
            transfer.TransferBasicData(stored);
            for (T& element : elements)
                transfer.Transfer(element, "data");
        }
        else if constexpr (IsBinaryReader<TransferFunction>::value)
        {
            std::int32_t stored = 0;
            transfer.TransferBasicData(stored);
            const std::size_t count = stored < 0 ? 0 : static_cast<std::size_t>(stored);
            const std::size_t kept = count < N ? count : N;
            for (std::size_t i = 0; i < kept; ++i)
                transfer.Transfer(elements[i], "data");
            // Stored elements past the capacity are stepped over.
            if (count > N)
            {
                BufferedFileReader& window = transfer.GetWindow();
                const std::uint64_t extra = std::uint64_t(count - N) * GetBlobStoredByteSize<T>();
                if (extra > window.GetRemaining())
                    window.CheckBounds(window.GetPosition(), static_cast<std::size_t>(extra));
                else
                    window.Skip(static_cast<std::size_t>(extra));
            }
        }
        else if constexpr (std::is_same_v<TransferFunction, ConvertingReader>)
        {
            std::int32_t size = static_cast<std::int32_t>(N);
            if (!transfer.ConvertingReadBeginArray("Array", "Array", size))
                return;
            const std::size_t count = size < 0 ? 0 : static_cast<std::size_t>(size);
            for (std::size_t i = 0; i < count && i < N; ++i)
                transfer.Transfer(elements[i], "data");
            transfer.ConvertingReadEndArray();
        }
    }
};
} // namespace BlobTransferDetail

// The reference visitor walks none of these: blobs hold no object references.
// An OffsetPtr element of an offset array is its record's "OffsetPtr" node.
template <class T> struct SerializeTraits<OffsetPtr<T>>
{
    static const char* GetTypeString() { return "OffsetPtr"; }
    template <class TransferFunction>
    static void Transfer(OffsetPtr<T>& data, TransferFunction& transfer)
    {
        BlobTransferDetail::OffsetPtrField<T> field{data};
        field.Transfer(transfer);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
};
template <class T> struct SerializeTraits<BlobTransferDetail::OffsetPtrField<T>>
{
    static const char* GetTypeString() { return "OffsetPtr"; }
    template <class TransferFunction>
    static void Transfer(BlobTransferDetail::OffsetPtrField<T>& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
};
template <class T> struct SerializeTraits<BlobTransferDetail::OffsetArrayField<T>>
{
    static const char* GetTypeString() { return "vector"; }
    template <class TransferFunction>
    static void Transfer(BlobTransferDetail::OffsetArrayField<T>& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
};
template <class T, std::size_t N> struct SerializeTraits<BlobTransferDetail::FixedArrayField<T, N>>
{
    static const char* GetTypeString() { return "staticvector"; }
    template <class TransferFunction>
    static void Transfer(BlobTransferDetail::FixedArrayField<T, N>& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
};

template <class T, class TransferFunction>
void TransferOffsetPtr(TransferFunction& transfer, OffsetPtr<T>& pointer, const char* name)
{
    BlobTransferDetail::OffsetPtrField<T> field{pointer};
    transfer.Transfer(field, name);
}

template <class T, class TransferFunction>
void TransferOffsetArray(TransferFunction& transfer, std::uint32_t& count, OffsetPtr<T>& data, const char* name)
{
    BlobTransferDetail::OffsetArrayField<T> field{count, data};
    transfer.Transfer(field, name);
}

template <class T, std::size_t N, class TransferFunction>
void TransferFixedArray(TransferFunction& transfer, T (&elements)[N], const char* name)
{
    BlobTransferDetail::FixedArrayField<T, N> field{elements};
    transfer.Transfer(field, name);
}
