// OrvixEngine.Hash128: the 128-bit version hash of cached downloads, as four
// unsigned words whose little-endian memory image is the engine's 16 hash
// bytes in order. The text form (32 lower-case hexadecimal digits, byte 0
// first) comes from the engine. Any attached thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace OrvixEngine
{
struct Hash128
{
    std::uint32_t m_u32_0;
    std::uint32_t m_u32_1;
    std::uint32_t m_u32_2;
    std::uint32_t m_u32_3;

    void Ctor(std::uint32_t u32_0, std::uint32_t u32_1, std::uint32_t u32_2, std::uint32_t u32_3)
    {
        m_u32_0 = u32_0;
        m_u32_1 = u32_1;
        m_u32_2 = u32_2;
        m_u32_3 = u32_3;
    }

    System::String* ToString_Impl();
    // A text shorter than two characters gives the zero hash; characters that
    // are not hexadecimal digits count as 0; nothing is raised.
    static Hash128 Parse(System::String* hashString);
    static System::String* Internal_Hash128ToString(std::uint32_t d0, std::uint32_t d1,
                                                    std::uint32_t d2, std::uint32_t d3);
};
} // namespace OrvixEngine
