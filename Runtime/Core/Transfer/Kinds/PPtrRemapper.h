// PPtrRemapper: the transfer kind that visits every object reference of an
// object. Each reference's instance ID goes to the functor with the meta flags
// in force (the flags of every enclosing field or'ed together); with
// write-back on, the reference is overwritten with the functor's answer,
// otherwise the remapper only reports. Fields that cannot hold a reference are
// not walked. One thread at a time.
#pragma once

#include "Runtime/Core/Transfer/BlobAllocator.h"
#include "Runtime/Core/Transfer/Kinds/CurrentLayoutVersions.h"
#include "Runtime/Core/Transfer/Kinds/GenerateIDFunctor.h"
#include "Runtime/Core/Transfer/SerializeTraits.h"

#include <cstdint>

class PPtrRemapper : public CurrentLayoutVersions, public BlobAllocatorSlot
{
public:
    PPtrRemapper(TransferFlags flags, GenerateIDFunctor& functor, bool writeBack,
                 void* userData = nullptr);

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    TransferFlags GetFlags() const { return m_Flags; }
    void* GetUserData() const { return m_UserData; }
    bool WritesBack() const { return m_WriteBack; }

    template <class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone)
    {
        if constexpr (SerializeTraits<T>::kMightContainPPtr)
        {
            PushMetaFlag(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            PopMetaFlag();
        }
    }
    template <class T> void TransferBasicData(T&) {}
    template <class Container> void TransferArray(Container& data, TransferMetaFlags metaFlags)
    {
        typedef typename Container::value_type Element;
        if constexpr (SerializeTraits<Element>::kMightContainPPtr)
        {
            for (Element& element : data)
                Transfer(element, "data");
        }
    }
    void TransferPPtr(std::int32_t& instanceID)
    {
        const std::int32_t result = m_Functor.GenerateInstanceID(instanceID, m_MetaFlags);
        if (m_WriteBack)
            instanceID = result;
    }
    void TransferTypelessDataSize(const char*, std::uint32_t&, TransferMetaFlags = kMetaFlagNone) {}
    void TransferTypelessData(std::uint32_t, const void*) {}
    void Align() {}

    // Pushes (flags | current) and makes it current; Pop restores the outer.
    void PushMetaFlag(TransferMetaFlags flags)
    {
        m_MetaFlagStack.push_back(flags | m_MetaFlags);
        m_MetaFlags = m_MetaFlagStack.back();
    }
    void PopMetaFlag()
    {
        if (m_MetaFlagStack.size() > 1)
            m_MetaFlagStack.pop_back();
        m_MetaFlags = m_MetaFlagStack.back();
    }
    TransferMetaFlags GetMetaFlags() const { return m_MetaFlags; }

private:
    TransferFlags m_Flags;
    void* m_UserData;
    GenerateIDFunctor& m_Functor;
    bool m_WriteBack;
    dynamic_array<TransferMetaFlags> m_MetaFlagStack;
    TransferMetaFlags m_MetaFlags = 0;
};
