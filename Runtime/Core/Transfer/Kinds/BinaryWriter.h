// BinaryWriter: the transfer kind that writes fields into a cache writer in
// the device's byte order. Basic values take their natural width with nothing
// between fields; arrays are a 32-bit count and the elements; zero bytes of
// alignment appear only where a Transfer routine calls Align. With
// kTransferFileReferences, references are written as (local file ID, path ID)
// through the mapper, otherwise as (instance ID, 0). One thread at a time.
#pragma once

#include "Runtime/Core/Transfer/BlobAllocator.h"
#include "Runtime/Core/Transfer/Cache/BufferedFileWriter.h"
#include "Runtime/Core/Transfer/Kinds/CurrentLayoutVersions.h"
#include "Runtime/Core/Transfer/PersistentIDMapper.h"
#include "Runtime/Core/Transfer/SerializeTraits.h"

#include <cstdint>

class CacheWriterBase;

class BinaryWriter : public CurrentLayoutVersions, public BlobAllocatorSlot
{
public:
    // A null mapper means the process-wide one.
    explicit BinaryWriter(TransferFlags flags, PersistentIDMapper* mapper = nullptr,
                          void* userData = nullptr)
        : m_Flags(flags), m_UserData(userData),
          m_IDMapper(mapper != nullptr ? mapper : &GetPersistentIDMapper())
    {
    }

    // Locks block 0 of the cache writer; false when it refused.
    bool BeginWriting(CacheWriterBase& cacheWriter) { return m_Window.Begin(cacheWriter); }
    // Completes the stream at the written length; false on any failure.
    bool EndWriting() { return m_Window.Complete(); }
    std::size_t GetPosition() const { return m_Window.GetPosition(); }

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }
    TransferFlags GetFlags() const { return m_Flags; }
    void* GetUserData() const { return m_UserData; }
    // -2 (the running system) unless the caller targets another platform.
    std::int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    void SetTargetPlatform(std::int32_t platform) { m_TargetPlatform = platform; }

    template <class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    template <class T> void TransferBasicData(T& data) { m_Window.Write(&data, sizeof(T)); }
    template <class Container> void TransferArray(Container& data, TransferMetaFlags metaFlags)
    {
        typedef typename Container::value_type Element;
        std::int32_t size = StoredArraySize(data);
        m_Window.Write(&size, sizeof(size));
        if constexpr (SerializeTraits<Element>::kIsBasicType)
        {
            if (size != 0)
                m_Window.Write(&*data.begin(), sizeof(Element) * static_cast<std::size_t>(size));
        }
        else
        {
            for (Element& element : data)
                Transfer(element, "data");
        }
    }
    // An object reference held as an instance ID.
    void TransferPPtr(std::int32_t& instanceID);
    // Typeless data: the 32-bit size, then the bytes and alignment.
    void TransferTypelessDataSize(const char* name, std::uint32_t& size,
                                  TransferMetaFlags metaFlags = kMetaFlagNone)
    {
        m_Window.Write(&size, sizeof(size));
    }
    void TransferTypelessData(std::uint32_t size, const void* source)
    {
        if (size != 0)
            m_Window.Write(source, size);
        m_Window.Align();
    }
    void Align() { m_Window.Align(); }

    BufferedFileWriter& GetWindow() { return m_Window; }

private:
    TransferFlags m_Flags;
    void* m_UserData;
    PersistentIDMapper* m_IDMapper;
    BufferedFileWriter m_Window;
    std::int32_t m_TargetPlatform = -2;
};
