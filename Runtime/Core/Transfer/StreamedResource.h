// A range of bytes in a resource file, kept by audio clips for their sample
// data, and its serialized form.
#pragma once

#include "Runtime/Core/Transfer/TransferFlags.h"

#include <cstdint>
#include <string>

struct StreamedResource
{
    std::string m_Source; // the resource file's path
    std::uint64_t m_Offset = 0;
    std::uint64_t m_Size = 0;

    bool operator==(const StreamedResource& other) const
    {
        return m_Source == other.m_Source && m_Offset == other.m_Offset && m_Size == other.m_Size;
    }
    bool operator!=(const StreamedResource& other) const { return !(*this == other); }

    static const char* GetTypeString() { return "StreamedResource"; }
    // "m_Source" (a string, aligned to 4 after its bytes), "m_Offset" and
    // "m_Size" (UInt64), all not editable. Swapped readers swap the 64-bit
    // values; the converting reader matches the fields by name and type.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Source, "m_Source", kMetaFlagNotEditable);
        transfer.Transfer(m_Offset, "m_Offset", kMetaFlagNotEditable);
        transfer.Transfer(m_Size, "m_Size", kMetaFlagNotEditable);
    }
};
