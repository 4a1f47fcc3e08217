// A range of bytes in a resource file, kept by audio clips for their sample
// data. Its serialized form ("m_Source", "m_Offset", "m_Size") is written and
// read by the transfer system, which is not in the tree yet.
// TODO: the transfer functions, once the serialization layer exists; until
// then nothing stores or loads a StreamedResource.
#pragma once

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
};
